#pragma once

// Keys from the terminal on standard input, read one by one in raw mode
// (no line editing, no echo). The terminal's settings are restored when the
// Keyboard goes away, which every way out of the program passes through:
// the stop signals unwind to it too (hostio/stop_signals.h). Ctrl+Z
// (SIGTSTP) hands the terminal back as it was before the program stops, and
// raw mode returns when the program is continued in the foreground.

#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

namespace qrtplay {

enum class Key {
  None, PauseResume, Next, Previous, SeekForward, SeekBack, Voice, UnmuteAll, Loop, Quit, Help,
  // Not keys but the terminal's job control, which Read reports in their
  // place: Ctrl+Z asks to stop (the caller ends its status line, then calls
  // Keyboard::Suspend); Redraw, the program was continued and the screen
  // may have been written over.
  Suspend, Redraw
};

struct KeyPress {
  Key key = Key::None;
  unsigned voice = 0;  // for Key::Voice, 1 to 8
};

// Decodes the bytes a terminal sends: single keys, and the arrows' escape
// sequences (ESC [ C, ESC O C, and with a modifier ESC [ 1 ; m C, which
// moves to the next or previous song). Bytes of a sequence that has not
// arrived whole stay in `pending` for the next call; unknown keys are
// dropped.
std::vector<KeyPress> DecodeKeys(std::string& pending, const char* bytes, size_t count);

class Keyboard {
 public:
  // Raw mode on standard input when it is a terminal; otherwise Active() is
  // false and no key ever comes.
  Keyboard();
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  bool Active() const { return active_; }
  // Waits up to `milliseconds` (0: not at all) for keys; a stop signal ends
  // the wait early.
  std::vector<KeyPress> Read(int milliseconds);
  // Sleeps like Read without reading (no terminal).
  static void Sleep(int milliseconds);
  // Puts the terminal's settings back and stops the program, as Ctrl+Z
  // would have without the keyboard; returns once it is continued.
  void Suspend();

 private:
  // Raw mode, when the program is the terminal's foreground job (setting
  // the terminal from the background would stop the program again).
  void EnterRawMode();
  void Restore();
  // No more keys: the settings and the signals' handlers as they were.
  void Deactivate();

  bool active_ = false;
  bool raw_ = false;
  bool catching_ = false;  // SIGTSTP and SIGCONT have this keyboard's handlers
  termios saved_{};
  std::string pending_;
  struct sigaction savedStop_{}, savedContinue_{};
};

}  // namespace qrtplay
