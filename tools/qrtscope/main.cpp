// qrtscope: makes an oscilloscope video of a song, one panel per voice.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <new>
#include <string>

#include "hostio/stop_signals.h"
#include "playqrt/playqrt.h"
#include "playqrt/version.h"
#include "tools/qrtscope/options.h"
#include "tools/qrtscope/progress_line.h"
#include "tools/qrtscope/render_video.h"

namespace {

int UsageError(const std::string& message) {
  std::cerr << "qrtscope: " << message << "\nTry 'qrtscope --help' for more information.\n";
  return 2;
}

void WriteError(const std::string& text) {
  // Whole lines in one write, so that nothing runs into the bar.
  const ssize_t ignored = ::write(2, text.data(), text.size());
  (void)ignored;
}

int Run(int argc, char** argv) {
  using namespace qrtscope;
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const Options& options = parsed.options;
  switch (options.action) {
    case Action::Help:
      std::cout << UsageText();
      return 0;
    case Action::Version:
      std::cout << "qrtscope " << QRT_VERSION_STRING << " (library " << qrt_version() << ")\n";
      return 0;
    case Action::Render:
      break;
  }

  // The bar only on a terminal, redrawn a few times a second.
  const bool bar = !options.quiet && ::isatty(2) == 1;
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  double lastDrawn = -1;
  bool barShown = false;
  VideoProgress last;
  const std::string error = RenderVideo(options, [&](const VideoProgress& progress) {
    last = progress;
    if (!bar) return;
    const double now = elapsed();
    if (now - lastDrawn < 0.1 && progress.pictures != progress.picturesTotal) return;
    lastDrawn = now;
    WriteError("\r" + ProgressLine(progress, now) + "\033[K");
    barShown = true;
  });
  const std::string clear = barShown ? "\r\033[K" : "";
  if (!error.empty()) {
    WriteError(clear + "qrtscope: " + error + "\n");
    return 1;
  }
  if (bar) WriteError(clear + SummaryLine(last, elapsed()) + "\n");
  return 0;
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
  } catch (const std::bad_alloc&) {
    std::cerr << "qrtscope: out of memory\n";
    return 1;
  }
}
