#include "app/program.h"

#include <memory>

#include "app/console_text.h"
#include "app/run_mode.h"
#include "app/windowed_session.h"
#include "app/browser_loop.h"
#include "browser/message_box.h"
#include "browser/browser_screen.h"
#include "hostio/file_io.h"
#include "record/batch_recorder.h"
#include "synth/synth.h"

namespace playqrt {
namespace {

int ShowUsage(std::ostream& console) {
  // The banner fills exactly 80 columns; it still gets a line end of its
  // own, since consoles here are seldom exactly that wide.
  console << Cp437ToUtf8(BannerText()) << '\n' << UsageText << '\n';
  return 0;
}

int NotAvailable(std::ostream& console, const char* what) {
  console << "PlayQRT: " << what << " is not available in this build yet\n";
  return 1;
}

int Dispatch(const std::vector<std::string>& args, std::ostream& console) {
  // Module start-up: the synthesizer's constant tables (built for the one
  // output rate, so there is no separate rebuild of the increment table).
  const SynthTables& tables = InitSynth();

  const RunMode mode = SelectRunMode(args);
  if (mode == RunMode::Usage) return ShowUsage(console);

  // InitProgram: the browser remembers the start directory and lists it in
  // every mode but the usage text, so that it can change back at the end.
  FileBrowser browser;
  InitFileBrowser(browser);

  // The synthesizer for the whole run: default waves in both slots, pulse
  // widths folded.
  auto synth = StartSynth(tables);

  // The windowed browser lists on rows 2 to 48.
  browser.Cursor.ListRows = 47;

  int code = 1;
  switch (mode) {
    case RunMode::Batch: return RecordBatch(*synth, args[0], args[1], console);
    case RunMode::Play:
      code = RunWindowed(console, [&](WindowedSession&) { return NotAvailable(console, "the player"); });
      break;
    case RunMode::Browser:
      code = RunWindowed(console, [&](WindowedSession& session) {
        // Playback joins the browser with the player; until then the
        // browser says so instead of pretending to play.
        RunBrowserLoop(browser, *synth, session, [&](const std::string&) {
          ShowBox(session.Screen, session.Keys, session.Delay, "?Player not available in this build yet  ERROR",
                  ErrorBoxAttr, true);
          return SongStatus::SongOk;
        });
        return 0;
      });
      break;
    case RunMode::Usage: break;
  }
  // The windowed modes end SDL first, then go back to the start directory.
  DoneBrowser(browser.Listing);
  return code;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::ostream& console) {
  try {
    return Dispatch(args, console);
  } catch (const FileFailure& failure) {
    // A failing file operation ends the program in every mode.
    console << FileFailureReport(failure) << std::endl;
    return failure.Number();
  }
}

}  // namespace playqrt
