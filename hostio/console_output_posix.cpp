#include "hostio/console_output.h"

namespace playqrt {

// Terminals here take the program's UTF-8 as it is.
void PrepareConsoleOutput() {}
void RestoreConsoleOutput() {}

}  // namespace playqrt
