#pragma once

// The texts the player screen is made of: hex and time fields, note names,
// the song line.

#include <cstdint>
#include <string>
#include <string_view>

namespace playqrt {

inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

std::string FormatHex2(uint8_t b);
// The low 12 bits of w as three hex digits.
std::string FormatHex3(uint16_t w);
// MM:SS. Tens of minutes past 9 continue with hex digits (A0:00 is 100
// minutes); from 160 minutes on, the field shows its ceiling, F9:59.
std::string FormatTime(uint32_t seconds);

// Note name by bits 4-7 of the pitch word, two characters ("C-", "C#").
std::string_view NoteName(unsigned index);
// One character per note, upper case for the sharps.
char NoteLetter(unsigned index);

// A song name (UTF-8) as the song line shows it, in code page 437: names
// longer than 28 characters become "..." and their last 28 characters.
std::string ShortSongName(std::string_view name);

std::string SongLine(std::string_view shownName, uint16_t frameRate, unsigned voiceCount, uint32_t sampleRate);

}  // namespace playqrt
