#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "textscreen/keyboard.h"
#include "textscreen/text_screen.h"

namespace playqrt {

inline constexpr uint8_t ProgressBoxAttr = 0x2F;  // white on green
inline constexpr uint8_t ErrorBoxAttr = 0x4F;     // white on red
inline constexpr uint8_t BoxRow = 24;             // top row; the text is on the next

// Clears the screen and draws `text` in a framed box centred on rows 24-26,
// then presents it. A text longer than 78 characters is cut so that the box
// stays inside the 80 columns. With `waitForKey`, polls every 50 ms until a
// key is pressed. Returns the box's left column.
int ShowBox(TextScreen& screen, Keyboard& keys, const std::function<void(uint32_t)>& delay, std::string_view text,
            uint8_t attr, bool waitForKey);

}  // namespace playqrt
