#include "tools/qrtrender/batch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "hostio/shown_name.h"
#include "tools/qrtrender/console.h"
#include "tools/qrtrender/render_song.h"
#include "tools/qrtrender/temp_files.h"

namespace qrtrender {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A reader that goes away (qrtrender -o - | head -c 100) and a file-size
  // limit make the write fail with an error the song reports, instead of
  // killing the process with a temporary file left behind.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

int RenderBatch(const Options& options, const OutputPlan& plan) {
  const size_t songs = options.songs.size();
  Console console(!options.quiet && ::isatty(2));
  std::atomic<size_t> next{0};
  std::atomic<size_t> filesDone{0};
  std::atomic<size_t> failures{0};
  std::atomic<size_t> workersLeft{0};
  RenderCounters counters;

  unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<size_t>(jobs, songs));
  workersLeft = jobs;
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < songs; i = next++) {
        std::string error;
        try {
          error = RenderSong(options.songs[i], plan.outputs[i], options, &counters);
        } catch (const std::bad_alloc&) {
          // Memory for one song's buffers ran out: that song fails (its
          // temporary file is already gone with its OutputFile), the others go on.
          error = playqrt::ConsoleName(options.songs[i]) + ": out of memory";
        } catch (const std::exception& e) {
          error = playqrt::ConsoleName(options.songs[i]) + ": " + e.what();
        }
        if (!error.empty()) {
          console.Error(error);
          ++failures;
        }
        ++filesDone;
      }
      --workersLeft;
    });
  }

  // The main thread only waits: for a stop signal, for the workers to end
  // (checked every 20 ms, so a finished batch does not linger) and for the
  // next redraw of the progress bar (five times a second).
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto progress = [&] {
    BatchProgress p;
    p.filesDone = filesDone;
    p.filesStarted = std::min(next.load(), songs);
    p.filesPlanned = counters.songsPlanned;
    p.filesTotal = songs;
    p.failures = failures;
    p.framesDone = counters.framesDone;
    p.framesPlanned = counters.framesPlanned;
    p.sampleRate = options.sampleRate;
    p.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return p;
  };
  auto nextDraw = start;
  const sigset_t stop = StopSignals();
  const timespec tick{0, 20'000'000};
  while (workersLeft > 0) {
    const int signal = sigtimedwait(&stop, nullptr, &tick);
    if (signal > 0) {
      console.EndProgress();
      RemoveTempFilesAndExit(128 + signal);
    }
    const auto now = Clock::now();
    if (now >= nextDraw) {
      console.Progress(progress());
      nextDraw = now + std::chrono::milliseconds(200);
    }
  }
  for (std::thread& worker : workers) worker.join();
  console.Summary(progress());
  return failures > 0 ? 1 : 0;
}

}  // namespace qrtrender
