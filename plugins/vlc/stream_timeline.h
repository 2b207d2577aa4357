/*
 * The demuxer's output as one line of sample frames: the song's first pass,
 * then its loop section as often as it repeats. Kept apart from the module
 * so that unit tests reach the arithmetic without loading VLC.
 */
#ifndef PLAYQRT_VLC_STREAM_TIMELINE_H
#define PLAYQRT_VLC_STREAM_TIMELINE_H

#include <stdint.h>

#include "playqrt/playqrt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QRT_ENDLESS_STREAM UINT64_MAX

typedef struct qrt_stream_timeline {
  uint64_t samples_per_frame;
  uint32_t frame_count;
  uint32_t loop_frame;  /* where a repeat resumes: 0 when the header's is past the end */
  uint64_t length;      /* sample frames of the first pass */
  uint64_t loop_length; /* sample frames of each repeat */
  int64_t repeats;      /* loop passes after the first; -1: endless */
} qrt_stream_timeline;

/* Where a sample frame of the stream lies in the song. */
typedef struct qrt_stream_place {
  uint64_t pass;     /* 0: the first pass, n: the nth repeat */
  uint32_t frame;    /* the song frame that holds the sample */
  uint64_t skip;     /* sample frames of that frame before it */
  int remaining;     /* the library's repeat count from its next end */
} qrt_stream_place;

qrt_stream_timeline qrt_make_stream_timeline(const qrt_info *info, int64_t repeats);

/* Sample frames of the whole stream; QRT_ENDLESS_STREAM when it loops
 * forever (or would not fit 64 bits). */
uint64_t qrt_stream_length(const qrt_stream_timeline *timeline);

/* The place of `sample`, which must lie before the stream's end. */
qrt_stream_place qrt_stream_locate(const qrt_stream_timeline *timeline, uint64_t sample);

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
