// qrtplay: plays songs in the terminal, with keys and a status line.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "hostio/file_io.h"
#include "hostio/shown_name.h"
#include "hostio/stop_signals.h"
#include "hostio/target_conflict.h"
#include "playqrt/playqrt.h"
#include "playqrt/version.h"
#include "tools/qrtplay/audio_output.h"
#include "tools/qrtplay/console.h"
#include "tools/qrtplay/keyboard.h"
#include "tools/qrtplay/options.h"
#include "tools/qrtplay/list_player.h"
#include "tools/qrtplay/playlist.h"

namespace {

// Why the WAV output must not be written, or nothing: it would replace a
// song (one of the list, or any file that starts like a song), or it is a
// terminal, which binary samples would only garble.
std::string OutputRefusal(const std::string& output, const std::vector<std::string>& songs) {
  std::vector<playqrt::FileIdentity> inputs;
  for (const std::string& song : songs) {
    struct stat st {};
    if (::stat(song.c_str(), &st) == 0) {
      inputs.push_back({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    }
  }
  const bool standard = output == "-";
  const std::string name = standard ? "standard output" : playqrt::ConsoleName(output);
  if (standard && ::isatty(STDOUT_FILENO)) return "standard output is a terminal; redirect it or give -o FILE.wav";
  const playqrt::TargetConflict conflict =
      standard ? playqrt::StandardOutputConflict(inputs) : playqrt::ConflictOf(output, inputs);
  if (conflict == playqrt::TargetConflict::IsInput) return name + ": is one of the songs; not replaced";
  if (conflict == playqrt::TargetConflict::HoldsSong) return name + ": holds a song; not replaced";
  return "";
}

int Run(const qrtplay::Options& options) {
  qrtplay::Playlist list = qrtplay::MakePlaylist(options.inputs, options.recursive);
  if (options.shuffle) {
    const uint64_t seed = options.seed ? *options.seed
                                       : static_cast<uint64_t>(
                                             std::chrono::system_clock::now().time_since_epoch().count());
    qrtplay::Shuffle(list.songs, seed);
  }
  qrtplay::Console console(qrtplay::DetectConsoleStyle(options.quiet));
  for (const std::string& error : list.errors) console.Line(error);
  if (list.songs.empty()) {
    console.Line("qrtplay: no songs to play");
    return 1;
  }

  qrtplay::Deck deck;
  std::unique_ptr<qrtplay::AudioOutput> output;
  if (!options.output.empty()) {
    if (const std::string refusal = OutputRefusal(options.output, list.songs); !refusal.empty()) {
      console.Line("qrtplay: " + refusal);
      return 1;
    }
    output = qrtplay::OpenWavOutput(deck, options.output);
  } else {
    try {
      output = qrtplay::OpenSdlOutput(deck, options.driver);
    } catch (const qrtplay::NoSoundDevice& failure) {
      console.Line(std::string("qrtplay: no sound device: ") + failure.what());
      return 1;
    }
  }
  // The keyboard goes before the output is finished, and its destructor
  // restores the terminal on every way out of this block.
  qrtplay::Keyboard keyboard;
  // Without a terminal no key could ever resume.
  deck.SetPaused(options.paused && keyboard.Active());
  const qrtplay::PlayResult result = qrtplay::PlayList(list.songs, options, deck, *output, keyboard, console);
  output->Finish();
  return result.played > 0 ? 0 : 1;
}

[[noreturn]] void EndBySignal(int signal) {
  // Ended the way the signal would have ended it, now that the terminal is
  // restored, so that a shell sees the signal.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
  const qrtplay::ParsedCommandLine parsed = qrtplay::ParseCommandLine(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "qrtplay: %s\nTry 'qrtplay --help'.\n", parsed.error.c_str());
    return 2;
  }
  const qrtplay::Options& options = parsed.options;
  if (!options.output.empty() && options.repeat < 0 && !options.lengthSeconds && !::isatty(STDIN_FILENO)) {
    // Without a terminal no key can move on: the file would grow for ever.
    std::fputs("qrtplay: --loop with -o and no terminal never ends; give --length too\n"
               "Try 'qrtplay --help'.\n", stderr);
    return 2;
  }
  if (options.action == qrtplay::Action::Help) {
    std::fputs(qrtplay::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.action == qrtplay::Action::Version) {
    std::printf("qrtplay %s (library %s)\n", QRT_VERSION_STRING, qrt_version());
    return 0;
  }
  playqrt::InstallStopSignals();
  int stoppedBy = 0;
  int code = 0;
  try {
    code = Run(options);
  } catch (const playqrt::StopRequested& stop) {
    stoppedBy = stop.Signal();
  } catch (const playqrt::FileFailure& failure) {
    qrtplay::WriteError("qrtplay: " + (failure.Path() == "standard output" ? failure.Path()
                                                                            : playqrt::ConsoleName(failure.Path())) +
                        ": " + failure.what() + "\n");
    code = 1;
  } catch (const std::exception& e) {
    qrtplay::WriteError(std::string("qrtplay: ") + e.what() + "\n");
    code = 1;
  }
  if (stoppedBy == 0) stoppedBy = playqrt::StopSignal();
  if (stoppedBy != 0) EndBySignal(stoppedBy);
  return code;
}
