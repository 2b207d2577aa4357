// The demuxer's sample times: a seek's time never lands before the time
// asked for.
#include "plugins/vlc/sample_time.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleTime, TimesRoundSoASeekNeverLandsBeforeItsTarget) {
  // 1 s is sample 48000 exactly; a microsecond later is the next sample.
  EXPECT_EQ(qrt_sample_at_or_after(1000000, 48000), 48000u);
  EXPECT_EQ(qrt_sample_at_or_after(1000001, 48000), 48001u);
  EXPECT_EQ(qrt_sample_at_or_after(0, 48000), 0u);
  EXPECT_EQ(qrt_sample_at_or_after(-5, 48000), 0u);
  for (uint64_t sample : {0ull, 1ull, 2ull, 47999ull, 48001ull, 123456789ull}) {
    const int64_t time = qrt_sample_time(sample, 48000);
    EXPECT_EQ(qrt_sample_at_or_after(time, 48000), sample == 0 ? 0 : sample) << "time of " << sample;
    EXPECT_GE(qrt_sample_time(qrt_sample_at_or_after(time + 7, 48000), 48000), time + 7);
  }
}

}  // namespace
