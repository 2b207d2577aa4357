#include "app/windowed_session.h"

#include <SDL.h>

#include <memory>

namespace playqrt {

int SdlWindowSystem::StartSubsystems() { return StartSdl(SDL_INIT_AUDIO | SDL_INIT_VIDEO); }
std::string SdlWindowSystem::ErrorText() { return SDL_GetError(); }
void SdlWindowSystem::EnableKeyRepeat(int delay, int interval) { SDL_EnableKeyRepeat(delay, interval); }
void SdlWindowSystem::Delay(uint32_t milliseconds) { SDL_Delay(milliseconds); }
void SdlWindowSystem::Quit() { SDL_Quit(); }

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
