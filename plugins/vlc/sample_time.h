/*
 * Times of the demuxer's sample frames at its rate, both ways. Kept apart
 * from the module so that unit tests reach the arithmetic without loading
 * VLC; the song's timeline itself is the library's (qrt_get_timeline).
 */
#ifndef PLAYQRT_VLC_SAMPLE_TIME_H
#define PLAYQRT_VLC_SAMPLE_TIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Microseconds to the first sample frame that starts at or after them, and
 * back to the time a sample frame starts (rounded down), at `rate`. A
 * sample frame so found never starts before the time asked for, so that a
 * player which drops what lies before a seek's target keeps all of it. */
uint64_t qrt_sample_at_or_after(int64_t microseconds, unsigned rate);
int64_t qrt_sample_time(uint64_t sample, unsigned rate);

#ifdef __cplusplus
}
#endif

#endif
