#pragma once

// Renders one song into its output.

#include <atomic>
#include <cstdint>
#include <string>

#include "tools/qrtrender/options.h"
#include "tools/qrtrender/output_names.h"

namespace qrtrender {

// Thrown when the output is a pipe whose reader has gone away.
struct ReaderGone {};

// Checks the song completely before its output is touched, so a rejected
// song creates, truncates and replaces nothing. Adds each block's sample
// frames to *framesDone as it goes. Returns an empty string on success,
// otherwise the error line ("song: reason" or "song: output: reason").
// Throws playqrt::StopRequested on a stop signal and ReaderGone when the
// output's reader went away; the unfinished output is gone either way.
std::string RenderSong(const std::string& songPath, const PlannedOutput& output, const Options& options,
                       std::atomic<uint64_t>* framesDone);

}  // namespace qrtrender
