#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "textscreen/keyboard.h"
#include "textscreen/sdl_video_output.h"
#include "textscreen/text_screen.h"

namespace playqrt {

// The exit code of the windowed modes when SDL or the window cannot start.
inline constexpr int SdlStartFailure = 254;

// What the start-up of the windowed modes asks of SDL. The program uses
// SdlWindowSystem; tests replace it to make single steps fail.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Starts the audio and video sub-systems; negative on failure.
  virtual int StartSubsystems() = 0;
  // SDL's text for the last failure.
  virtual std::string ErrorText() = 0;
  virtual VideoOutput& Video() = 0;
  virtual EventSource& Events() = 0;
  virtual void EnableKeyRepeat(int delay, int interval) = 0;
  // Waits between the passes of a screen loop.
  virtual void Delay(uint32_t milliseconds) = 0;
  // Ends SDL, closing the window and the audio device.
  virtual void Quit() = 0;
};

// SDL's video drivers that show no window (they draw into memory).
bool ShowsNothing(std::string_view videoDriver);

// SDL itself. A video driver that shows nothing counts as a start-up failure
// unless the user named it in SDL_VIDEODRIVER; Delay ends with StopRequested
// once a stop signal has arrived.
class SdlWindowSystem : public WindowSystem {
 public:
  int StartSubsystems() override;
  std::string ErrorText() override;
  VideoOutput& Video() override { return video_; }
  EventSource& Events() override { return events_; }
  void EnableKeyRepeat(int delay, int interval) override;
  void Delay(uint32_t milliseconds) override;
  void Quit() override;

 private:
  SdlVideoOutput video_;
  SdlEventSource events_;
};

// The open window that the player and the browser draw in and read keys from.
struct WindowedSession {
  TextScreen& Screen;
  Keyboard& Keys;
  std::function<void(uint32_t)> Delay;
};

// The windowed modes' start-up and shut-down around `body`: starts SDL audio
// and video, opens the 640x400 window, sets key repeat to 300/30 ms, runs
// `body` and ends SDL (also when `body` throws). Returns body's exit code, or
// SdlStartFailure after a console line when SDL or the window fails.
int RunWindowed(WindowSystem& system, std::ostream& console, const std::function<int(WindowedSession&)>& body);
int RunWindowed(std::ostream& console, const std::function<int(WindowedSession&)>& body);

}  // namespace playqrt
