/*
 * Takes argv's bytes unchanged; Utf8Argv owns copies plus a null-ended pointer array over them.
 */
#include "hostio/program_arguments.h"

namespace playqrt {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

Utf8Argv::Utf8Argv(int argc, char** argv) : strings_(ProgramArguments(argc, argv)) {
  strings_.insert(strings_.begin(), argc > 0 ? argv[0] : "");
  // Pointers are taken only after the insert, which may reallocate.
  for (std::string& value : strings_) values_.push_back(value.data());
  values_.push_back(nullptr);
}

}  // namespace playqrt
