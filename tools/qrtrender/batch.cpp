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
#include "hostio/stop_signals.h"
#include "tools/qrtrender/console.h"
#include "tools/qrtrender/render_song.h"

namespace qrtrender {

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
  std::atomic<bool> readerGone{false};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < songs && playqrt::StopSignal() == 0 && !readerGone; i = next++) {
        std::string error;
        try {
          RenderSong(options.songs[i], plan.outputs[i], options, &counters);
        } catch (const SongFailed& failed) {
          error = failed.what();
        } catch (const playqrt::StopRequested&) {
          break;  // the song's unfinished output is already gone
        } catch (const ReaderGone&) {
          readerGone = true;
          break;
        } catch (const std::bad_alloc&) {
          // Memory for one song's buffers ran out: that song fails (its
          // temporary file is already gone with its OutputFile), the others go on.
          error = playqrt::ConsoleName(options.songs[i]) + ": out of memory";
        } catch (const std::exception& e) {
          error = playqrt::ConsoleName(options.songs[i]) + ": " + e.what();
        }
        // A write cut short by a stop signal is no failure to report.
        if (!error.empty() && playqrt::StopSignal() == 0) {
          console.Error(error);
          ++failures;
        }
        ++filesDone;
      }
      --workersLeft;
    });
  }

  // The main thread only waits: for the workers to end (each looks at the
  // stop signal before every block, and unwinds, removing its unfinished
  // output), checked every 20 ms so a finished batch does not linger, and
  // for the next redraw of the progress bar (five times a second).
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
  while (workersLeft > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto now = Clock::now();
    if (now >= nextDraw && playqrt::StopSignal() == 0) {
      console.Progress(progress());
      nextDraw = now + std::chrono::milliseconds(200);
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (const int signal = playqrt::StopSignal(); signal != 0) {
    console.EndProgress();
    return 128 + signal;
  }
  // Ended as a shell reports a program that SIGPIPE killed, without a word.
  if (readerGone) {
    console.EndProgress();
    return 128 + SIGPIPE;
  }
  console.Summary(progress());
  return failures > 0 ? 1 : 0;
}

}  // namespace qrtrender
