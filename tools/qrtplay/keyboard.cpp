#include "tools/qrtplay/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qrtplay {

namespace {

KeyPress Single(char c) {
  switch (c) {
    case ' ': return {Key::PauseResume};
    case 'n': case 'N': return {Key::Next};
    case 'p': case 'P': return {Key::Previous};
    case '0': return {Key::UnmuteAll};
    case 'l': case 'L': return {Key::Loop};
    case 'q': case 'Q': return {Key::Quit};
    case '?': case 'h': case 'H': return {Key::Help};
    default:
      if (c >= '1' && c <= '8') return {Key::Voice, static_cast<unsigned>(c - '0')};
      return {};
  }
}

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers may only touch lock-free atomics");

// Noted by the handlers, acted on by Read in the main loop: stopping needs
// the status line ended and the terminal restored first, which no handler
// can do safely.
std::atomic<bool> suspendAsked{false};
std::atomic<bool> continued{false};

extern "C" void OnSuspend(int) { suspendAsked.store(true); }
extern "C" void OnContinue(int) { continued.store(true); }

void Handle(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait for keys returns at once
  ::sigaction(signal, &action, previous);
}

// Whether the program's process group is the terminal's foreground job.
bool InForeground() { return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp(); }

}  // namespace

std::vector<KeyPress> DecodeKeys(std::string& pending, const char* bytes, size_t count) {
  pending.append(bytes, count);
  std::vector<KeyPress> keys;
  size_t at = 0;
  while (at < pending.size()) {
    if (pending[at] != '\033') {
      const KeyPress key = Single(pending[at++]);
      if (key.key != Key::None) keys.push_back(key);
      continue;
    }
    // ESC [ or ESC O, then parameters (digits and ';'), then one final byte.
    if (at + 1 >= pending.size()) break;  // the rest may come with the next read
    if (pending[at + 1] != '[' && pending[at + 1] != 'O') {
      ++at;  // a lone Escape: not a key of this program
      continue;
    }
    size_t end = at + 2;
    while (end < pending.size() && ((pending[end] >= '0' && pending[end] <= '9') || pending[end] == ';')) ++end;
    if (end >= pending.size()) break;
    const std::string parameters = pending.substr(at + 2, end - at - 2);
    const char final = pending[end];
    const bool modified = parameters.find(';') != std::string::npos;
    if (final == 'C') keys.push_back({modified ? Key::Next : Key::SeekForward});
    if (final == 'D') keys.push_back({modified ? Key::Previous : Key::SeekBack});
    at = end + 1;
  }
  pending.erase(0, at);
  return keys;
}

Keyboard::Keyboard() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  active_ = true;
  // Ctrl+Z is caught only where it would stop the program: a shell without
  // job control starts programs with it ignored, and then it stays so.
  ::sigaction(SIGTSTP, nullptr, &savedStop_);
  if (savedStop_.sa_handler != SIG_IGN) {
    Handle(SIGTSTP, OnSuspend, nullptr);
    Handle(SIGCONT, OnContinue, &savedContinue_);
    catching_ = true;
  }
  EnterRawMode();
}

Keyboard::~Keyboard() { Deactivate(); }

void Keyboard::Deactivate() {
  Restore();
  if (catching_) {
    ::sigaction(SIGTSTP, &savedStop_, nullptr);
    ::sigaction(SIGCONT, &savedContinue_, nullptr);
    catching_ = false;
  }
  active_ = false;
}

void Keyboard::EnterRawMode() {
  if (raw_ || !InForeground()) return;
  termios raw = saved_;
  // Keys one at a time without echo; Ctrl+C still sends SIGINT, which ends
  // the program through the stop signals and so restores the settings, and
  // Ctrl+Z still sends SIGTSTP, which Suspend answers.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void Keyboard::Restore() {
  if (raw_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  raw_ = false;
}

void Keyboard::Suspend() {
  Restore();
  // Stopped by the signal's default action, as without a handler; the
  // process stops inside raise and goes on from here when continued. (A
  // job no shell could continue, an orphaned one, is not stopped: the
  // system drops the signal.)
  struct sigaction ours {};
  Handle(SIGTSTP, SIG_DFL, &ours);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
  continued.store(false);
  EnterRawMode();
}

std::vector<KeyPress> Keyboard::Read(int milliseconds) {
  if (!active_) {
    Sleep(milliseconds);
    return {};
  }
  if (suspendAsked.exchange(false)) return {{Key::Suspend}};
  if (continued.exchange(false)) {
    // Stopped by someone else (SIGSTOP, or reading from the background):
    // whoever had the terminal meanwhile may have changed its settings.
    raw_ = false;
    EnterRawMode();
    return {{Key::Redraw}};
  }
  if (!raw_) EnterRawMode();
  if (!raw_) {
    // In the background: reading the terminal would stop the program, so
    // it plays on without keys until it is brought back.
    Sleep(milliseconds);
    return {};
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, milliseconds) <= 0 || (in.revents & (POLLIN | POLLHUP)) == 0) return {};
  char bytes[64];
  const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (n <= 0) {
    // The terminal went away (hang-up): no more keys, play on.
    if (n == 0 || errno != EINTR) Deactivate();
    return {};
  }
  return DecodeKeys(pending_, bytes, static_cast<size_t>(n));
}

void Keyboard::Sleep(int milliseconds) {
  if (milliseconds > 0) ::poll(nullptr, 0, milliseconds);  // a signal ends it at once
}

}  // namespace qrtplay
