// qrtrender: renders songs to audio files, or prints what they hold.
#include <algorithm>
#include <iostream>
#include <new>
#include <set>
#include <string>

#include "hostio/stop_signals.h"
#include "playqrt/playqrt.h"
#include "playqrt/version.h"
#include "tools/qrtrender/audio_format.h"
#include "tools/qrtrender/audio_writer.h"
#include "tools/qrtrender/batch.h"
#include "tools/qrtrender/options.h"
#include "tools/qrtrender/output_names.h"
#include "tools/qrtrender/song_info.h"

namespace {

int UsageError(const std::string& message) {
  std::cerr << "qrtrender: " << message << "\nTry 'qrtrender --help' for more information.\n";
  return 2;
}

// A setting that none of the chosen formats uses is a mistake worth
// stopping for: the user expects it to change the output.
std::string UnusedSetting(const qrtrender::Options& options, const std::set<qrtrender::AudioFormat>& formats) {
  using namespace qrtrender;
  const bool quality = std::any_of(formats.begin(), formats.end(), FormatTakesQuality);
  const bool compression = std::any_of(formats.begin(), formats.end(), FormatTakesCompression);
  if (options.quality && !quality) return "--quality applies to vorbis, opus and mp3 only";
  if (options.compression && !compression) return "--compression applies to flac only";
  return "";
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
      std::cout << "qrtrender " << QRT_VERSION_STRING << " (library " << qrt_version() << ")\n";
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
  const std::string unused = UnusedSetting(options, formats);
  if (!unused.empty()) return UsageError(unused);
  return RenderBatch(options, plan);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is read: a song on a pipe that never ends gives way to
  // Ctrl+C too.
  playqrt::InstallStopSignals();
  // Each song's own allocations fail that song alone (render and --info
  // catch them per song); what is left is the command line and the plan.
  try {
    return Run(argc, argv);
  } catch (const playqrt::StopRequested& stop) {
    return stop.ExitCode();
  } catch (const std::bad_alloc&) {
    std::cerr << "qrtrender: out of memory\n";
    return 1;
  }
}
