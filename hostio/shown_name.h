#pragma once

// File names as they are shown. Names here are bytes, mostly UTF-8; what
// shows them (a terminal, the window's title, the code page 437 screen) must
// not be steered by them: an escape sequence in a name would otherwise
// retitle or clear the user's terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace playqrt {

// The next character of UTF-8 text at `at`, which moves past it. A byte that
// does not start a well-formed sequence (overlong forms and surrogates
// included) gives InvalidUtf8 and moves on by that one byte.
inline constexpr char32_t InvalidUtf8 = 0xFFFFFFFF;
char32_t NextUtf8(std::string_view text, size_t& at);

// Control characters: C0 (below 0x20), DEL and C1 (0x80 to 0x9F).
bool IsControlCharacter(char32_t c);

// A name for a console line: control characters and bytes that are not
// UTF-8 become \xNN escapes of their bytes (ESC is \x1b); everything else,
// backslashes included, stays as it is.
std::string ConsoleName(std::string_view name);

// A name for the window's title: well-formed UTF-8 with each control
// character and each stray byte replaced by '?'.
std::string TitleName(std::string_view name);

}  // namespace playqrt
