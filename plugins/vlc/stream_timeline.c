/*
 * Maps the demuxer's stream of sample frames onto the song: qrt_make_stream_timeline derives pass
 * and loop sizes from the header, which qrt_stream_length totals and qrt_stream_locate inverts
 * into pass, frame and offset. The microsecond conversions round so that seeks never land early.
 */
#include "plugins/vlc/stream_timeline.h"

#include <limits.h>

qrt_stream_timeline qrt_make_stream_timeline(const qrt_info *info, int64_t repeats) {
  qrt_stream_timeline t = {0};
  /* 48000 Hz at 50 frames per second gives 960; a zero frame rate gives 0. */
  t.samples_per_frame = info->frame_rate == 0 ? 0 : info->sample_rate / info->frame_rate;
  t.frame_count = info->frame_count;
  /* A loop frame at or past the end loops the whole song. */
  t.loop_frame = info->loop_frame < info->frame_count ? info->loop_frame : 0;
  t.length = info->length;
  /* Ten frames looping from frame 4 at 960 each: 5760. */
  t.loop_length = (uint64_t)(t.frame_count - t.loop_frame) * t.samples_per_frame;
  t.repeats = repeats < 0 ? -1 : repeats;
  return t;
}

uint64_t qrt_stream_length(const qrt_stream_timeline *t) {
  if (t->repeats < 0) return QRT_ENDLESS_STREAM;
  const uint64_t count = (uint64_t)t->repeats;
  /* Checks that length plus count times loop_length stays below the marker without overflowing. */
  if (t->loop_length != 0 && count > (QRT_ENDLESS_STREAM - 1 - t->length) / t->loop_length) return QRT_ENDLESS_STREAM;
  return t->length + count * t->loop_length;
}

qrt_stream_place qrt_stream_locate(const qrt_stream_timeline *t, uint64_t sample) {
  qrt_stream_place place = {0};
  place.remaining = t->repeats < 0 ? -1 : (int)(t->repeats > INT_MAX ? INT_MAX : t->repeats);
  /* Without a frame size, the place stays at the start. */
  if (t->samples_per_frame == 0) return place;
  uint64_t into_pass = sample;
  uint64_t first_frame = 0;
  if (sample >= t->length && t->loop_length != 0) {
    /* Sample 16321 with length 9600 and loop 5760 gives pass 2, frame 5, skip 1. */
    place.pass = 1 + (sample - t->length) / t->loop_length;
    into_pass = (sample - t->length) % t->loop_length;
    first_frame = t->loop_frame;
  }
  place.frame = (uint32_t)(first_frame + into_pass / t->samples_per_frame);
  place.skip = into_pass % t->samples_per_frame;
  /* The library counts its repeats from the next time the song reaches its
   * end, which lies ahead of any frame a seek puts it at. */
  if (t->repeats >= 0) {
    const int64_t left = t->repeats - (int64_t)place.pass;
    place.remaining = left <= 0 ? 0 : (int)(left > INT_MAX ? INT_MAX : left);
  }
  return place;
}

uint64_t qrt_sample_at_or_after(int64_t microseconds, unsigned rate) {
  if (microseconds <= 0) return 0;
  const unsigned __int128 scaled = (unsigned __int128)microseconds * rate;
  return (uint64_t)((scaled + 999999u) / 1000000u);
}

int64_t qrt_sample_time(uint64_t sample, unsigned rate) {
  if (rate == 0) return 0;
  return (int64_t)((unsigned __int128)sample * 1000000u / rate);
}
