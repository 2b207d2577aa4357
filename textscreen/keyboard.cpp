#include "textscreen/keyboard.h"

namespace playqrt {

bool Keyboard::PollKey() {
  if (!events_.PollEvent(KeyEvent)) return false;
  return KeyEvent.type == SDL_KEYDOWN;
}

SDL_Event KeyDownEvent(SDLKey sym, SDLMod mod) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}

bool ScriptedEvents::PollEvent(SDL_Event& event) {
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

}  // namespace playqrt
