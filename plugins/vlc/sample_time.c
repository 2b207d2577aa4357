/*
 * Converts microseconds to sample frame indices, rounding up, and back again, rounding down.
 */
#include "plugins/vlc/sample_time.h"

uint64_t qrt_sample_at_or_after(int64_t microseconds, unsigned rate) {
  if (microseconds <= 0) return 0;
  const unsigned __int128 scaled = (unsigned __int128)microseconds * rate;
  /* Adding 999999 rounds up: 1000001 µs at 48000 gives 48001. */
  return (uint64_t)((scaled + 999999u) / 1000000u);
}

int64_t qrt_sample_time(uint64_t sample, unsigned rate) {
  if (rate == 0) return 0;
  return (int64_t)((unsigned __int128)sample * 1000000u / rate);
}
