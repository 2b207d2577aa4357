#pragma once

// The program's arguments as UTF-8, whatever the system hands over: the
// bytes of argv here; on Windows the wide command line (argv there is in the
// ANSI code page, which cannot hold most names).

#include <string>
#include <vector>

namespace playqrt {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The whole command line (the program's name first, as given) in UTF-8, as
// an argv for parsers that take one (getopt and the like).
class Utf8Argv {
 public:
  Utf8Argv(int argc, char** argv);
  Utf8Argv(const Utf8Argv&) = delete;
  Utf8Argv& operator=(const Utf8Argv&) = delete;

  int Count() const { return static_cast<int>(strings_.size()); }
  char** Values() { return values_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> values_;
};

}  // namespace playqrt
