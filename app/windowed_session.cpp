#include "app/windowed_session.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "hostio/stop_signals.h"
#include "textscreen/sdl_library.h"

namespace playqrt {

bool ShowsNothing(std::string_view videoDriver) { return videoDriver == "offscreen" || videoDriver == "dummy"; }

int SdlWindowSystem::StartSubsystems() {
  // Without a display SDL falls back on a driver that draws into memory: the
  // program would run with a window nobody sees. Only a user who named such a
  // driver gets one.
  const char* named = std::getenv("SDL_VIDEODRIVER");
  const bool driverNamed = named != nullptr && *named != '\0';
  if (StartSdl(SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) return -1;
  char driver[32] = "";
  if (!driverNamed && Sdl().VideoDriverName(driver, sizeof driver) != nullptr && ShowsNothing(driver)) {
    Sdl().SetError("No display to open the window on (SDL fell back on its %s driver, which shows nothing)", driver);
    return -1;
  }
  return 0;
}

std::string SdlWindowSystem::ErrorText() { return SdlErrorText(); }
void SdlWindowSystem::EnableKeyRepeat(int delay, int interval) { Sdl().EnableKeyRepeat(delay, interval); }

void SdlWindowSystem::Delay(uint32_t milliseconds) {
  // Every screen loop waits here between its passes, so a stop signal ends
  // the player, the browser and every wait for a key within one pass.
  ThrowIfStopRequested();
  Sdl().Delay(milliseconds);
  ThrowIfStopRequested();
}
void SdlWindowSystem::Quit() {
  if (LoadSdl()) Sdl().Quit();
}

namespace {

// Ends SDL however the windowed part is left, a fatal file failure included,
// so the window is gone before the failure is reported.
class DoneProgram {
 public:
  explicit DoneProgram(WindowSystem& system) : system_(system) {}
  ~DoneProgram() { system_.Quit(); }
  DoneProgram(const DoneProgram&) = delete;
  DoneProgram& operator=(const DoneProgram&) = delete;

 private:
  WindowSystem& system_;
};

}  // namespace

int RunWindowed(WindowSystem& system, std::ostream& console, const std::function<int(WindowedSession&)>& body) {
  DoneProgram done(system);
  if (system.StartSubsystems() < 0) {
    console << "?SDL: " << system.ErrorText() << "  ERROR\n";
    return SdlStartFailure;
  }
  auto screen = std::make_unique<TextScreen>(&system.Video());
  if (!screen->SetScreenMode(false)) {
    console << "Could not init video mode: " << system.ErrorText() << '\n';
    return SdlStartFailure;
  }
  system.EnableKeyRepeat(300, 30);
  Keyboard keys(system.Events());
  WindowedSession session{*screen, keys, [&system](uint32_t ms) { system.Delay(ms); }};
  return body(session);
}

int RunWindowed(std::ostream& console, const std::function<int(WindowedSession&)>& body) {
  SdlWindowSystem system;
  return RunWindowed(system, console, body);
}

}  // namespace playqrt
