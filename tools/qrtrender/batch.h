#pragma once

// Renders every song of the command line on worker threads while the main
// thread draws the progress bar and waits for them.

#include "tools/qrtrender/options.h"
#include "tools/qrtrender/output_names.h"

namespace qrtrender {

// Returns the exit code: 0 when every song was rendered, 1 when some failed,
// 141 (as for SIGPIPE) when standard output's reader went away. After a stop
// signal (hostio/stop_signals.h, installed by the caller) the workers stop at
// their next block, their unfinished outputs are removed, every target stays
// as it was, and the code is 128 + the signal's number.
int RenderBatch(const Options& options, const OutputPlan& plan);

}  // namespace qrtrender
