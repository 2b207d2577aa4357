#include "app/browser_loop.h"

#include "browser/browser_recorder.h"
#include "browser/message_box.h"

namespace playqrt {

void RunBrowserLoop(FileBrowser& browser, Engine& engine, WindowedSession& session, const PlayChosenSong& play) {
  std::string songName;
  for (;;) {
    const bool chosen = Browse(browser, session.Screen, session.Keys, session.Delay, songName);
    session.Screen.PresentScreen();
    if (!chosen) return;
    if (browser.RecordRequested) {
      RecordFromBrowser(engine, session.Screen, session.Keys, session.Delay, songName, browser.ChosenName);
    } else {
      const SongStatus status = play(songName);
      if (status != SongStatus::SongOk) {
        ShowBox(session.Screen, session.Keys, session.Delay, SongStatusMessage(status), ErrorBoxAttr, true);
      }
    }
    session.Screen.PresentScreen();
  }
}

}  // namespace playqrt
