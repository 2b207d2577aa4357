#include <windows.h>
#include <shellapi.h>

#include "hostio/program_arguments.h"
#include "hostio/windows_host.h"

namespace playqrt {

std::vector<std::string> ProgramArguments(int, char**) {
  // The C runtime's own splitting rules (quotes, backslashes before them)
  // are the system's: CommandLineToArgvW follows them too.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8Path(wide[i]));
  LocalFree(wide);
  return args;
}

Utf8Argv::Utf8Argv(int argc, char** argv) : strings_(ProgramArguments(argc, argv)) {
  strings_.insert(strings_.begin(), argc > 0 ? argv[0] : "");
  for (std::string& value : strings_) values_.push_back(value.data());
  values_.push_back(nullptr);
}

}  // namespace playqrt
