#pragma once

#include "hostio/file_io.h"

namespace playqrt::testing {

// The error number of the FileFailure an operation throws; 0 when it throws
// none.
int FailureNumber(auto&& operation) {
  try {
    operation();
  } catch (const FileFailure& failure) {
    return failure.Number();
  }
  return 0;
}

}  // namespace playqrt::testing
