#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

namespace playqrt {

// The one reader of the event queue: the SDL queue in the program, a script of
// events in tests.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Takes one event without waiting; false when the queue is empty.
  virtual bool PollEvent(SDL_Event& event) = 0;
};

// Takes one key press per call. Key codes are SDL 1.2's own symbols and
// modifier masks, read from KeyEvent by the screens' key handlers.
class Keyboard {
 public:
  explicit Keyboard(EventSource& events) : events_(events) {}

  // Takes one event from the queue into KeyEvent, without waiting. True only
  // for a key press; any other event (a key release, the mouse, the window's
  // close request) is taken and dropped, so quitting is up to the screens'
  // own keys.
  bool PollKey();

  // The low 8 bits of the last key symbol (17 for SDLK_UP, 27 for Escape).
  uint8_t LastKeyCode() const { return static_cast<uint8_t>(KeyEvent.key.keysym.sym & 0xFF); }

  // The last event taken; its key fields mean something after PollKey
  // returned true.
  SDL_Event KeyEvent{};

 private:
  EventSource& events_;
};

// Modifier groups: either Alt, either Ctrl, either Shift key.
inline bool AltHeld(const SDL_Event& event) { return (event.key.keysym.mod & KMOD_ALT) != 0; }
inline bool CtrlHeld(const SDL_Event& event) { return (event.key.keysym.mod & KMOD_CTRL) != 0; }
inline bool ShiftHeld(const SDL_Event& event) { return (event.key.keysym.mod & KMOD_SHIFT) != 0; }

// Alt+Return switches between window and full screen on every screen.
inline bool IsFullscreenToggle(const SDL_Event& event) {
  return event.key.keysym.sym == SDLK_RETURN && AltHeld(event);
}

// A key press as SDL reports it, for scripted input.
SDL_Event KeyDownEvent(SDLKey sym, SDLMod mod = KMOD_NONE);

// Events handed out in the order they were queued: lets tests drive a screen
// with keys and no window.
class ScriptedEvents : public EventSource {
 public:
  bool PollEvent(SDL_Event& event) override;
  void Push(const SDL_Event& event) { queue_.push_back(event); }
  void PushKey(SDLKey sym, SDLMod mod = KMOD_NONE) { Push(KeyDownEvent(sym, mod)); }
  bool Empty() const { return queue_.empty(); }

 private:
  std::deque<SDL_Event> queue_;
};

}  // namespace playqrt
