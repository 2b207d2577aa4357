#include "tools/qrtplay/keyboard.h"

#include <poll.h>
#include <unistd.h>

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
  termios raw = saved_;
  // Keys one at a time without echo; Ctrl+C still sends SIGINT, which ends
  // the program through the stop signals and so restores the settings.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

Keyboard::~Keyboard() {
  if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

std::vector<KeyPress> Keyboard::Read(int milliseconds) {
  if (!active_) {
    Sleep(milliseconds);
    return {};
  }
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, milliseconds) <= 0 || (in.revents & (POLLIN | POLLHUP)) == 0) return {};
  char bytes[64];
  const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
  if (n <= 0) {
    // The terminal went away (hang-up): no more keys, play on.
    if (n == 0 || errno != EINTR) active_ = false, ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    return {};
  }
  return DecodeKeys(pending_, bytes, static_cast<size_t>(n));
}

void Keyboard::Sleep(int milliseconds) {
  if (milliseconds > 0) ::poll(nullptr, 0, milliseconds);  // a signal ends it at once
}

}  // namespace qrtplay
