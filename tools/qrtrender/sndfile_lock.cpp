#include "tools/qrtrender/sndfile_lock.h"

#include <sndfile.h>

namespace qrtrender {

std::mutex& SndfileLock() {
  static std::mutex lock;
  return lock;
}

// libsndfile's messages start with "Error : "; the line that quotes them
// already says it is an error.
std::string SndfileMessage(const char* message) {
  std::string text = message != nullptr ? message : "unknown libsndfile error";
  for (const char* prefix : {"Error : ", "Error: "}) {
    if (text.rfind(prefix, 0) == 0) text.erase(0, std::char_traits<char>::length(prefix));
  }
  while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string SndfileErrorText(int code) {
  if (code <= 0) return "the encoder failed without giving a reason";
  return SndfileMessage(sf_error_number(code));
}

}  // namespace qrtrender
