/*
 * Clears the screen, frames a text of at most 78 characters with box-drawing characters of the
 * screen's code page, and can poll for a key through the supplied delay.
 */
#include "browser/message_box.h"

#include <string>

namespace playqrt {
namespace {

constexpr size_t MaxBoxText = 78;
constexpr uint32_t KeyWaitDelayMs = 50;

}  // namespace

int ShowBox(TextScreen& screen, Keyboard& keys, const std::function<void(uint32_t)>& delay, std::string_view text,
            uint8_t attr, bool waitForKey) {
  text = text.substr(0, MaxBoxText);
  screen.ClearScreen();
  screen.CurrentAttr = attr;
  const size_t length = text.size();
  // A 29-character text gives 39 - 14 = 25; at 78 characters the frame spans columns 0..79.
  const auto left = static_cast<uint8_t>(39 - length / 2);
  const std::string line(length, '\xC4');
  screen.WriteTextAt(left, BoxRow, "\xDA" + line + "\xBF");
  screen.WriteTextAt(left, BoxRow + 1, "\xB3" + std::string(text) + "\xB3");
  screen.WriteTextAt(left, BoxRow + 2, "\xC0" + line + "\xD9");
  screen.CurrentAttr = 0x07;
  screen.PresentScreen();
  if (waitForKey) {
    while (!keys.PollKey()) delay(KeyWaitDelayMs);
  }
  return left;
}

}  // namespace playqrt
