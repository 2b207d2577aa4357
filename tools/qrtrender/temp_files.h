#pragma once

// Every temporary output file that exists, so that a signal can remove them
// all before the program exits. A file is created and entered in one step,
// and renamed into place and left out in one step, under one lock: whoever
// holds the lock sees exactly the temporary files on disk.

#include <sys/types.h>

#include <functional>
#include <string>

namespace qrtrender {

// Creates a hidden temporary file in `folder` (mode 0600), enters its name
// and returns its descriptor, or -1 with errno set.
int CreateTempFile(const std::string& folder, std::string* path);

// Runs `commit` (the rename into place) under the lock, and forgets the
// temporary name when it succeeds.
bool CommitTempFile(const std::string& path, const std::function<bool()>& commit);

// Removes the temporary file and forgets its name.
void RemoveTempFile(const std::string& path);

// Removes every temporary file, keeps the lock so that none is created or
// renamed afterwards, and ends the process with the exit code: the way out
// on SIGINT, SIGTERM and SIGHUP.
[[noreturn]] void RemoveTempFilesAndExit(int exitCode);

}  // namespace qrtrender
