/*
 * Converts between sample counts and milliseconds at a given rate, and builds the codec name and
 * the UTF-8 info text shown in the plugin's tags.
 */
#include "plugins/audacious/song_bytes.h"

namespace playqrt::audacious {

int64_t SamplesToMs(uint64_t samples, unsigned rate) {
  if (rate == 0) return 0;
  // Rounds to the nearest millisecond: 24 samples at 48000 Hz give (24000 + 24000) / 48000 = 1 ms.
  return static_cast<int64_t>((samples * 1000 + rate / 2) / rate);
}

// Truncates, and gives sample 0 for negative times.
uint64_t MsToSample(int64_t ms, unsigned rate) { return ms <= 0 ? 0 : static_cast<uint64_t>(ms) * rate / 1000; }

std::string CodecName(const qrt_info& info) {
  std::string name = info.cqv ? "CQV song" : "TQV song";
  if (info.packed) name += ", packed";
  return name;
}

std::string InfoTextUtf8(const qrt_info& info) {
  std::string text(qrt_cp437_to_utf8(info.info_text, info.info_length, nullptr, 0), '\0');
  // One more for the NUL, which lands on the string's own.
  qrt_cp437_to_utf8(info.info_text, info.info_length, text.data(), text.size() + 1);
  return text;
}

}  // namespace playqrt::audacious
