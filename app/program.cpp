#include "app/program.h"

#include <memory>
#include <new>

#include "app/browser_loop.h"
#include "app/console_text.h"
#include "app/run_mode.h"
#include "app/windowed_session.h"
#include "browser/browser_screen.h"
#include "hostio/file_io.h"
#include "hostio/output_file.h"
#include "hostio/stop_signals.h"
#include "player/run_player.h"
#include "player/sdl_audio_device.h"
#include "record/batch_recorder.h"
#include "record/wav_recorder.h"
#include "synth/engine.h"

namespace playqrt {
namespace {

int ShowUsage(std::ostream& console) {
  // The banner fills exactly 80 columns; it still gets a line end of its
  // own, since consoles here are seldom exactly that wide.
  console << Cp437ToUtf8(BannerText()) << '\n' << UsageText << '\n';
  return 0;
}

// The windowed modes: one song played until its end or Escape, or the
// browser loop, whose chosen songs loop until the user leaves the player. A
// song rejected on the command line is not silent: its line goes to the
// console and the exit code is 1.
int RunWindowedMode(RunMode mode, const std::vector<std::string>& args, Engine& engine, FileBrowser& browser,
                    std::ostream& console) {
  return RunWindowed(console, [&](WindowedSession& session) {
    SdlAudioDevice audio;
    // Kept from song to song.
    PlayerView view;
    WaveEditorState waves;
    PlayerContext player{engine, waves, session.Screen, session.Keys, session.Delay, audio, view,
                         mode == RunMode::Play ? &console : nullptr};
    if (mode == RunMode::Play) {
      const SplitPathResult parts = SplitPath(args[0]);
      session.Screen.SetWindowTitle(WindowTitle(parts.name + parts.ext));
      const SongStatus status = RunPlayer(player, args[0], false);
      // A song that could not be heard (no audio device) was not played.
      if (status == SongStatus::SongOk) return audio.OpenFailed() ? 1 : 0;
      console << SongStatusMessage(status) << std::endl;
      return 1;
    }
    RunBrowserLoop(browser, engine, session, [&](const std::string& songName) {
      session.Screen.SetWindowTitle(WindowTitle(songName));
      return RunPlayer(player, songName, true);
    });
    return 0;
  });
}

int Dispatch(const std::vector<std::string>& args, std::ostream& console) {
  const RunMode mode = SelectRunMode(args);
  if (mode == RunMode::Usage) return ShowUsage(console);

  // InitProgram: the browser remembers the start directory and lists it in
  // every mode but the usage text, so that it can change back at the end.
  FileBrowser browser;
  InitFileBrowser(browser);

  // The engine for the whole run at the program's rate: default waves in
  // both slots, pulse widths folded. Its voices, clock, options and waves
  // carry over from song to song.
  auto engine = std::make_unique<Engine>();
  if (mode == RunMode::Batch) return RecordBatch(*engine, args[0], args[1], console);

  // The scope shows the player's last render call; a recording shows
  // nothing, so it keeps no copy of its samples.
  auto scope = std::make_unique<ScopeTap>();
  engine->SetScopeTap(scope.get());

  // The windowed browser lists on rows 2 to 48.
  browser.Cursor.ListRows = 47;
  const int code = RunWindowedMode(mode, args, *engine, browser, console);
  // SDL has ended; now back to the start directory.
  DoneBrowser(browser.Listing);
  return code;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::ostream& console, std::ostream& diverted) {
  // A recording written to standard output must stay a clean WAV stream:
  // the console lines then go to the diverted stream (standard error).
  std::ostream& lines =
      SelectRunMode(args) == RunMode::Batch && IsStandardOutput(args[1]) ? diverted : console;
  try {
    return Dispatch(args, lines);
  } catch (const FileFailure& failure) {
    // A failing file operation ends the program in every mode.
    lines << FileFailureReport(failure) << std::endl;
    return failure.Number();
  } catch (const RefusedTarget& refused) {
    lines << refused.what() << std::endl;
    return 1;
  } catch (const StopRequested& stop) {
    // Everything was closed and removed on the way here.
    return stop.ExitCode();
  } catch (const std::bad_alloc&) {
    // A song too large for the memory at hand (or a limit the user set):
    // a line like the other refusals, never an abort. What was taken has
    // been given back on the way here, so the line can be written.
    lines << OutOfMemoryMessage << std::endl;
    return 1;
  }
}

}  // namespace playqrt
