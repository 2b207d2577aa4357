// Drives the C API as a client would, with arbitrary song bytes and an
// arbitrary sequence of calls: open at any rate (valid or not), render in
// pieces of any size, seek (to a frame or a sample of the whole timeline),
// repeat, mute. Checks what every client relies
// on: nothing crashes or reads outside its buffers (ASan), bad arguments are
// refused, render never gives more than asked nor anything after the end,
// the samples after a seek are those of a straight render from the start
// with the same repeat count and mutes (in a later pass, from the same place
// of the first), and the place on the timeline counts what was rendered.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "playqrt/playqrt.h"

namespace {

// Keeps one input cheap: the renders of a run stop after this many frames.
constexpr size_t RenderBudget = 1 << 18;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Up to `frames` sample frames of `handle` from where it stands.
std::vector<int16_t> RenderSome(qrt_song* handle, size_t frames) {
  std::vector<int16_t> lr(2 * frames);
  lr.resize(2 * qrt_render(handle, lr.data(), frames));
  return lr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // The calls come from the end of the input, the song from its front, so a
  // plain song file is a good seed.
  const unsigned rate = input.ConsumeBool() ? 0u : input.ConsumeIntegralInRange<unsigned>(7000, 70000);
  struct Call {
    uint8_t kind;
    uint32_t value;
  };
  std::vector<Call> calls(input.ConsumeIntegralInRange<size_t>(0, 24));
  for (Call& call : calls) call = {input.ConsumeIntegral<uint8_t>(), input.ConsumeIntegral<uint32_t>()};
  const std::vector<uint8_t> song = input.ConsumeRemainingBytes<uint8_t>();
  // A packed song may announce up to 1 GiB; ASan's shadow for such a buffer
  // would starve the search (the unit tests cover large sizes).
  if (song.size() >= 16 && (song[3] & 0x40) != 0) {
    const uint32_t unpacked = song[12] | (song[13] << 8) | (song[14] << 16) | (uint32_t{song[15]} << 24);
    if (unpacked > (1u << 24)) return -1;
  }

  qrt_info probed;
  const int probeStatus = qrt_probe(song.data(), song.size(), &probed);

  int status = -1;
  qrt_song* handle = qrt_open(song.data(), song.size(), rate, &status);
  const bool rateOk = rate == 0 || (rate >= 8000 && rate <= 65535);
  Check(rateOk || (handle == nullptr && status == QRT_BAD_ARGUMENT));
  Check((handle != nullptr) == (status == QRT_OK));
  Check(qrt_status_text(status) != nullptr);
  // At 48000 Hz the header's verdict is the open's, unless only the packed
  // stream tells (the probe never reads it).
  const bool packed = song.size() >= 4 && (song[3] & 0x40) != 0;
  if (rate == 0 || rate == 48000) {
    Check(status == probeStatus || (packed && (status == QRT_UNPACK_FAILED || status == QRT_OUT_OF_MEMORY)));
  }
  if (handle == nullptr) return 0;

  qrt_info info;
  Check(qrt_get_info(handle, &info) == QRT_OK);
  if (rate == 0 || rate == 48000) {
    Check(probeStatus == QRT_OK && probed.frame_count == info.frame_count && probed.length == info.length &&
          probed.voices == info.voices && probed.info_length == info.info_length);
  }
  // The info text in UTF-8: the same from the song as from its bytes, cut
  // to whole characters in a small buffer.
  const size_t needed = qrt_cp437_to_utf8(info.info_text, info.info_length, nullptr, 0);
  char small[8];
  Check(qrt_info_text_utf8(handle, small, sizeof small) == needed);
  Check(__builtin_strlen(small) <= needed && __builtin_strlen(small) < sizeof small);
  Check(info.voices >= 1 && info.voices <= 8 && info.frame_count > 0);
  Check(info.frame_rate >= 1 && info.frame_rate <= info.sample_rate);
  Check(info.length == uint64_t{info.frame_count} * (info.sample_rate / info.frame_rate));
  Check(qrt_tell(handle) == 0);

  std::vector<int16_t> buffer;
  size_t budget = RenderBudget;
  bool ended = false;  // the last render gave less than asked
  int repeat = 0;
  unsigned mutes = 0;
  const size_t samplesPerFrame = info.sample_rate / info.frame_rate;
  for (const Call& call : calls) {
    switch (call.kind % 4) {
      case 0: {
        const size_t asked = call.value % 5000;
        buffer.assign(2 * asked + 2, 0x5A5A);
        const uint64_t before = qrt_tell_sample(handle);
        const size_t got = qrt_render(handle, buffer.data(), asked > budget ? budget : asked);
        Check(got <= asked && got <= budget);
        Check(qrt_tell_sample(handle) == before + got);
        Check(!ended || got == 0);
        // Nothing beyond what was asked is written.
        Check(buffer[2 * asked] == 0x5A5A && buffer[2 * asked + 1] == 0x5A5A);
        if (got < asked && asked <= budget) ended = true;
        budget -= got;
        break;
      }
      case 1: {
        if (call.value & 0x80000000u) {
          // A sample of the whole timeline, up to two beyond its total.
          qrt_timeline t{};
          t.size = sizeof t;
          Check(qrt_get_timeline(handle, &t) == QRT_OK);
          Check(t.first_pass == info.length && t.samples_per_frame == samplesPerFrame && t.loop_length > 0);
          const uint64_t span = t.total == QRT_FOREVER ? t.first_pass + 3 * t.loop_length : t.total + 2;
          const uint64_t sample = (call.value & 0x7FFFFFFFu) % span;
          const int result = qrt_seek_sample(handle, sample);
          Check(result == (sample <= t.total ? QRT_OK : QRT_BAD_ARGUMENT));
          if (result != QRT_OK) break;
          Check(qrt_tell_sample(handle) == sample);
          // Playing again, unless the seek was to the very end.
          ended = sample == t.total;
          const uint64_t pass = sample < t.first_pass ? 0 : 1 + (sample - t.first_pass) / t.loop_length;
          const uint64_t same = sample - pass * t.loop_length;
          const size_t compared = static_cast<size_t>(std::min<uint64_t>(t.total - sample, 4000));
          if (same + 2 * compared > budget) break;
          qrt_song* straight = qrt_open(song.data(), song.size(), rate, nullptr);
          qrt_set_repeat(straight, repeat);
          qrt_set_mute(straight, mutes);
          for (uint64_t left = same; left > 0;) {
            left -= RenderSome(straight, static_cast<size_t>(std::min<uint64_t>(left, 65536))).size() / 2;
          }
          const std::vector<int16_t> expected = RenderSome(straight, compared);
          qrt_close(straight);
          const std::vector<int16_t> got = RenderSome(handle, compared);
          Check(got == expected && got.size() == 2 * compared);
          ended = compared == t.total - sample;
          budget -= static_cast<size_t>(same) + 2 * compared;
          break;
        }
        const uint32_t frame = call.value % (info.frame_count + 2);
        const int result = qrt_seek(handle, frame);
        Check(result == (frame < info.frame_count ? QRT_OK : QRT_BAD_ARGUMENT));
        if (result == QRT_OK) {
          Check(qrt_tell(handle) == frame);
          Check(qrt_tell_sample(handle) == uint64_t{frame} * samplesPerFrame);
          ended = false;
          // The next samples against a straight render from the start to
          // the frame's tick.
          const size_t skip = size_t{frame} * samplesPerFrame;
          const size_t compared = std::min<size_t>(2 * samplesPerFrame, 4000);
          if (skip + 2 * compared > budget) break;
          qrt_song* straight = qrt_open(song.data(), song.size(), rate, nullptr);
          qrt_set_repeat(straight, repeat);
          qrt_set_mute(straight, mutes);
          for (size_t left = skip; left > 0;) left -= RenderSome(straight, std::min<size_t>(left, 65536)).size() / 2;
          const std::vector<int16_t> expected = RenderSome(straight, compared);
          qrt_close(straight);
          const std::vector<int16_t> got = RenderSome(handle, compared);
          Check(got == expected);
          ended = got.size() < 2 * compared;
          budget -= skip + 2 * compared;
        }
        break;
      }
      case 2: {
        const int count = static_cast<int>(call.value % 6) - 2;
        Check(qrt_set_repeat(handle, count) == (count >= -1 ? QRT_OK : QRT_BAD_ARGUMENT));
        if (count >= -1) repeat = count;
        break;
      }
      default: {
        const unsigned mask = call.value % 300;
        Check(qrt_set_mute(handle, mask) == (mask <= 0xFF ? QRT_OK : QRT_BAD_ARGUMENT));
        if (mask <= 0xFF) mutes = mask;
        break;
      }
    }
    Check(qrt_tell(handle) <= info.frame_count);
  }
  // Bad arguments change nothing and crash nothing.
  Check(qrt_render(nullptr, buffer.data(), 1) == 0);
  Check(qrt_render(handle, nullptr, 1) == 0);
  Check(qrt_get_info(handle, nullptr) == QRT_BAD_ARGUMENT);
  qrt_close(handle);
  return 0;
}
