#pragma once

// Code page 437: the character set of song info texts and of the screen's
// font, and its text in UTF-8.

#include <cstddef>
#include <cstdint>

namespace playqrt {

// The Unicode character the font draws for `byte`. Bytes below 0x20 and
// 0x7F are the symbols drawn for them (0x01 the smiling face, 0x0A the
// inverse circle), not control characters; 0x00 is drawn blank: a space.
char32_t Cp437Glyph(uint8_t byte);

// The UTF-8 bytes of Cp437Glyph(byte) (1 to 3) at `out`; returns how many.
size_t Cp437GlyphUtf8(uint8_t byte, char out[3]);

}  // namespace playqrt
