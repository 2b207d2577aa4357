#pragma once

// Renders every song of the command line on worker threads while the main
// thread draws the progress bar and waits for SIGINT, SIGTERM and SIGHUP.

#include "tools/qrtrender/options.h"
#include "tools/qrtrender/output_names.h"

namespace qrtrender {

// Blocks the signals the batch handles, in the calling thread and every
// thread it starts later. Call first thing, before any thread exists, so
// that no thread can take a signal the main loop should handle.
void BlockStopSignals();

// Returns the exit code: 0 when every song was rendered, 1 when some failed.
// On a stop signal, removes every temporary file and exits with 128 + the
// signal's number, leaving every target as it was.
int RenderBatch(const Options& options, const OutputPlan& plan);

}  // namespace qrtrender
