#include "app/browser_loop.h"

#include <new>

#include "app/program.h"
#include "browser/browser_recorder.h"
#include "browser/message_box.h"
#include "hostio/file_io.h"
#include "record/wav_recorder.h"
#include "hostio/cp437_text.h"

namespace playqrt {
namespace {

// The red box with `text` until a key is pressed.
void ShowError(WindowedSession& session, std::string_view text) {
  // A failure in the middle of a recording leaves the progress box's colour
  // set; the box clears the screen with the one in force.
  session.Screen.CurrentAttr = 0x07;
  ShowBox(session.Screen, session.Keys, session.Delay, text, ErrorBoxAttr, true);
}

// Plays or records the chosen song. A song that cannot be read (deleted
// since it was listed, no permission) or a recording that cannot be written
// is reported in the red box, where a user of the window sees it, and the
// browser comes back: the recorders leave nothing half written behind.
void ActOnChosenSong(FileBrowser& browser, Engine& engine, WindowedSession& session, const PlayChosenSong& play,
                     const std::string& songName) {
  try {
    if (browser.RecordRequested) {
      RecordFromBrowser(engine, session.Screen, session.Keys, session.Delay, songName, browser.ChosenName);
      return;
    }
    const SongStatus status = play(songName);
    if (status != SongStatus::SongOk) ShowError(session, SongStatusMessage(status));
  } catch (const FileFailure& failure) {
    ShowError(session, FileFailureReport(failure, Utf8ToCp437(failure.Path())));
  } catch (const RefusedTarget& refused) {
    ShowError(session, refused.what());
  } catch (const std::bad_alloc&) {
    // The song's buffers were released on the way here: the browser goes on.
    ShowError(session, OutOfMemoryMessage);
  }
}

}  // namespace

void RunBrowserLoop(FileBrowser& browser, Engine& engine, WindowedSession& session, const PlayChosenSong& play) {
  std::string songName;
  for (;;) {
    const bool chosen = Browse(browser, session.Screen, session.Keys, session.Delay, songName);
    session.Screen.PresentScreen();
    if (!chosen) return;
    ActOnChosenSong(browser, engine, session, play, songName);
    session.Screen.PresentScreen();
  }
}

}  // namespace playqrt
