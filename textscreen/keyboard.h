#pragma once

// Key presses as the screens read them. The symbols and modifier masks have
// SDL 1.2's values, which the window's event adapter passes through as they
// are; the screens, their key tables and their tests need no SDL header.

#include <cstdint>
#include <deque>

namespace playqrt {

enum KeySym : uint16_t {
  KeyBackspace = 8,
  KeyTab = 9,
  KeyReturn = 13,
  KeyEscape = 27,
  KeySpace = 32,
  Key0 = '0', Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
  KeyA = 'a', KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  KeyKpEnter = 271,
  KeyUp = 273, KeyDown, KeyRight, KeyLeft, KeyInsert, KeyHome, KeyEnd, KeyPageUp, KeyPageDown,
  KeyF1 = 282, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyF11, KeyF12,
  KeyNumLock = 300, KeyCapsLock, KeyScrollLock, KeyRShift, KeyLShift, KeyRCtrl, KeyLCtrl, KeyRAlt, KeyLAlt,
  KeyCompose = 314,
};

enum KeyModifier : uint16_t {
  ModNone = 0,
  ModLShift = 0x0001,
  ModRShift = 0x0002,
  ModLCtrl = 0x0040,
  ModRCtrl = 0x0080,
  ModLAlt = 0x0100,
  ModRAlt = 0x0200,
  ModNum = 0x1000,
  ModCaps = 0x2000,
  ModShift = ModLShift | ModRShift,
  ModCtrl = ModLCtrl | ModRCtrl,
  ModAlt = ModLAlt | ModRAlt,
};

struct KeyPress {
  uint16_t sym = 0;  // a KeySym value, or another symbol of the same table
  uint16_t mod = ModNone;
  bool operator==(const KeyPress&) const = default;
};

// One event of the queue: a key press, or something else the screens take
// and drop (a key release, the mouse, the window's close request).
struct InputEvent {
  bool isKeyPress = false;
  KeyPress key;
};

// The one reader of the event queue: the SDL queue in the program, a script of
// events in tests.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Takes one event without waiting; false when the queue is empty.
  virtual bool PollEvent(InputEvent& event) = 0;
};

// Takes one key press per call.
class Keyboard {
 public:
  explicit Keyboard(EventSource& events) : events_(events) {}

  // Takes one event from the queue, without waiting. True only for a key
  // press, which is then in KeyEvent; any other event is taken and dropped,
  // so quitting is up to the screens' own keys.
  bool PollKey();

  // The low 8 bits of the last key symbol (17 for KeyUp, 27 for Escape).
  uint8_t LastKeyCode() const { return static_cast<uint8_t>(KeyEvent.sym & 0xFF); }

  // The last key press taken.
  KeyPress KeyEvent{};

 private:
  EventSource& events_;
};

// Modifier groups: either Alt, either Ctrl, either Shift key.
inline bool AltHeld(const KeyPress& key) { return (key.mod & ModAlt) != 0; }
inline bool CtrlHeld(const KeyPress& key) { return (key.mod & ModCtrl) != 0; }
inline bool ShiftHeld(const KeyPress& key) { return (key.mod & ModShift) != 0; }

// Alt+Return switches between window and full screen on every screen.
inline bool IsFullscreenToggle(const KeyPress& key) { return key.sym == KeyReturn && AltHeld(key); }

// Events handed out in the order they were queued: lets tests drive a screen
// with keys and no window.
class ScriptedEvents : public EventSource {
 public:
  bool PollEvent(InputEvent& event) override;
  void Push(const InputEvent& event) { queue_.push_back(event); }
  void PushKey(uint16_t sym, uint16_t mod = ModNone) { Push({true, {sym, mod}}); }
  // An event that is not a key press.
  void PushOther() { Push({}); }
  bool Empty() const { return queue_.empty(); }

 private:
  std::deque<InputEvent> queue_;
};

}  // namespace playqrt
