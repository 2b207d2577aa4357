/*
 * Reads one event per poll, keeping only key presses; scripted events come back in queued order.
 */
#include "textscreen/keyboard.h"

namespace playqrt {

bool Keyboard::PollKey() {
  InputEvent event;
  if (!events_.PollEvent(event) || !event.isKeyPress) return false;
  KeyEvent = event.key;
  return true;
}

bool ScriptedEvents::PollEvent(InputEvent& event) {
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

}  // namespace playqrt
