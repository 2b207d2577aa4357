#pragma once

// libsndfile keeps the reason of a failed open in one process-wide place
// (sf_strerror(NULL)); opening encoders under this lock keeps the reason of
// one song's failure from being overwritten by another thread's.

#include <mutex>
#include <string>

namespace qrtrender {

std::mutex& SndfileLock();

// libsndfile's message without its "Error : " prefix and final full stop.
std::string SndfileMessage(const char* message);

// libsndfile's message for one of its error numbers (sf_error). It prints
// "Not a valid error number" to standard output for numbers it does not
// know (its Vorbis writer sets -1), so those never reach it.
std::string SndfileErrorText(int code);

}  // namespace qrtrender
