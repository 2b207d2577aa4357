// qrtrender: renders songs to audio files, or prints what they hold.
#include <iostream>
#include <set>
#include <string>

#include "hostio/stop_signals.h"
#include "playqrt/playqrt.h"
#include "tools/qrtrender/audio_format.h"
#include "tools/qrtrender/batch.h"
#include "tools/qrtrender/options.h"
#include "tools/qrtrender/output_names.h"
#include "tools/qrtrender/song_info.h"

namespace {

int UsageError(const std::string& message) {
  std::cerr << "qrtrender: " << message << "\nTry 'qrtrender --help' for more information.\n";
  return 2;
}

int Run(int argc, char** argv) {
  using namespace qrtrender;
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const Options& options = parsed.options;

  switch (options.action) {
    case Action::Help:
      std::cout << UsageText();
      return 0;
    case Action::Version:
      std::cout << "qrtrender " << QRTRENDER_VERSION << " (library " << qrt_version() << ")\n";
      return 0;
    case Action::ListFormats:
      for (AudioFormat format : AvailableFormats()) std::cout << FormatName(format) << '\n';
      return 0;
    case Action::Info:
      return PrintSongInfo(options.songs, options.sampleRate, options.json);
    case Action::Render:
      break;
  }

  const OutputPlan plan = PlanOutputs(options);
  if (!plan.error.empty()) return UsageError(plan.error);
  std::set<AudioFormat> formats;
  for (const PlannedOutput& output : plan.outputs) formats.insert(output.format);
  for (AudioFormat format : formats) {
    const std::string problem = CheckEncoder(format, options.sampleRate);
    if (!problem.empty()) return UsageError(std::string(FormatName(format)) + ": " + problem);
  }
  return RenderBatch(options, plan);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is read: a song on a pipe that never ends gives way to
  // Ctrl+C too.
  playqrt::InstallStopSignals();
  try {
    return Run(argc, argv);
  } catch (const playqrt::StopRequested& stop) {
    return stop.ExitCode();
  }
}
