#include "tools/cli/getopt_error.h"

#include <getopt.h>

namespace qrtcli {

std::string GetoptError(int c, int argc, char** argv) {
  // A long option is the word getopt just passed (without any value); a
  // short one is optopt, which may sit inside a cluster such as -qx.
  const std::string last = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  const std::string word =
      last.rfind("--", 0) == 0 ? last.substr(0, last.find('=')) : std::string("-") + static_cast<char>(optopt);
  if (c == ':') return "option " + word + " needs a value";
  return "unknown option " + word;
}

}  // namespace qrtcli
