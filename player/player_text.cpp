/*
 * Builds the fixed-width text fields of the player screen: upper-case hex in two or three digits,
 * a clamped minutes:seconds time, two sixteen-entry note tables and a song name shortened in code
 * page 437. It also builds the song line that states the frame rate, voice count and sample rate.
 */
#include "player/player_text.h"

#include <algorithm>
#include <array>

#include "hostio/cp437_text.h"

namespace playqrt {
namespace {

constexpr std::array<std::string_view, 16> NoteNames = {"C-", "C#", "D-", "D#", "E-", "F-", "F-", "F#",
                                                        "G-", "G#", "G#", "A-", "A-", "A#", "B-", "B-"};
constexpr std::string_view NoteLetters = "cCdDeffFgGGaaAbb";
constexpr size_t ShownNameChars = 28;
// The largest time the two-digit minute field can show: F9:59.
constexpr uint32_t MaxShownSeconds = (15 * 10 + 9) * 60 + 59;

}  // namespace

// Each nibble picks one character of HexDigits, so 0xAB gives "AB".
std::string FormatHex2(uint8_t b) { return {HexDigits[b >> 4], HexDigits[b & 15]}; }

std::string FormatHex3(uint16_t w) { return {HexDigits[(w >> 8) & 15], HexDigits[(w >> 4) & 15], HexDigits[w & 15]}; }

std::string FormatTime(uint32_t seconds) {
  // Clamping to 9599 keeps minutes at 159 or less, so minutes / 10 never indexes past 'F'. For
  // example, 6000 s is 100 minutes and shows as "A0:00".
  seconds = std::min(seconds, MaxShownSeconds);
  const uint32_t minutes = seconds / 60;
  const uint32_t rest = seconds % 60;
  return {HexDigits[minutes / 10], HexDigits[minutes % 10], ':', HexDigits[rest / 10], HexDigits[rest % 10]};
}

// Only the low four bits are used, so any index lands inside the table.
std::string_view NoteName(unsigned index) { return NoteNames[index & 15]; }

char NoteLetter(unsigned index) { return NoteLetters[index & 15]; }

std::string ShortSongName(std::string_view name) {
  const std::string shown = Utf8ToCp437(name);
  // The length is counted after conversion, in code page 437 bytes.
  if (shown.size() <= ShownNameChars) return shown;
  return "..." + shown.substr(shown.size() - ShownNameChars);
}

std::string SongLine(std::string_view shownName, uint16_t frameRate, unsigned voiceCount, uint32_t sampleRate) {
  std::string line = "Playing ";
  line += shownName;
  // The sample rate is truncated to whole kilohertz, so 44100 shows as 44khz.
  line += " at " + std::to_string(frameRate) + "hz on Kalvio" + std::to_string(voiceCount) + " (" +
          std::to_string(sampleRate / 1000) + "khz)";
  return line;
}

}  // namespace playqrt
