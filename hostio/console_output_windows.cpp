/*
 * On Windows, std::cout and std::cerr, where they write to a console, get a ConsoleBuffer that
 * gathers UTF-8 text and writes each complete part to the console as UTF-16. PrepareConsoleOutput
 * installs these buffers and RestoreConsoleOutput flushes them, puts back the original buffers and
 * deletes the new ones. Both go through the shared `streams` table, which records for each stream
 * whether it was redirected.
 */
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <streambuf>
#include <string>

#include "hostio/console_output.h"
#include "hostio/wide_text.h"

namespace playqrt {
namespace {

// Collects UTF-8 text and writes it to the console as UTF-16 at each line
// end and each flush; a character cut between two writes waits for its
// remaining bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { WritePending(); }

 protected:
  int_type overflow(int_type c) override {
    // An end-of-file character only reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n') WritePending();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    // Whenever the new text holds a line end, all that is pending is written, including whatever
    // follows the last line end.
    if (pending_.find('\n') != std::string::npos) WritePending();
    return count;
  }
  int sync() override {
    WritePending();
    return 0;
  }

 private:
  void WritePending() {
    // The trailing bytes of a character cut short stay in pending_ until the rest of them arrive;
    // with no complete character, nothing is written.
    const size_t complete = CompleteUtf8Length(pending_);
    if (complete == 0) return;
    const std::u16string wide = Utf16FromUtf8(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    for (size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      // The text goes out in pieces of at most 8192 units; a failed or empty write gives up on
      // what is left, which has already been taken out of pending_.
      const auto piece = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(console_, units + done, piece, &written, nullptr) || written == 0) return;
      done += written;
    }
  }

  HANDLE console_;
  std::string pending_;
};

struct Redirected {
  std::ostream& stream;
  DWORD handle;
  std::streambuf* original = nullptr;
  ConsoleBuffer* buffer = nullptr;
};
Redirected streams[] = {{std::cout, STD_OUTPUT_HANDLE}, {std::cerr, STD_ERROR_HANDLE}};

}  // namespace

void PrepareConsoleOutput() {
  for (Redirected& redirected : streams) {
    HANDLE handle = GetStdHandle(redirected.handle);
    DWORD mode = 0;
    // A stream is skipped when it already has a buffer, so a second call changes nothing, or when
    // its handle is no console, as with redirected output.
    if (redirected.buffer != nullptr || !GetConsoleMode(handle, &mode)) continue;
    redirected.buffer = new ConsoleBuffer(handle);
    // Text already buffered goes out through the original buffer before the swap.
    redirected.stream.flush();
    redirected.original = redirected.stream.rdbuf(redirected.buffer);
  }
}

void RestoreConsoleOutput() {
  for (Redirected& redirected : streams) {
    if (redirected.buffer == nullptr) continue;
    redirected.stream.flush();
    redirected.stream.rdbuf(redirected.original);
    delete redirected.buffer;
    redirected.buffer = nullptr;
  }
}

}  // namespace playqrt
