#pragma once

#include <cstdint>
#include <string>

#include "textscreen/keyboard.h"
#include "textscreen/video_output.h"

struct SDL_Surface;

namespace playqrt {

// The largest whole multiple of 640x400 that fits within 90 % of the width and
// the height of a desktop of the given size, at least 1: the window keeps
// exact square pixels and stays readable on today's large screens, and clear
// of panels and window frames.
int WindowScale(int desktopWidth, int desktopHeight);

// Starts the SDL sub-systems (SDL_InitSubSystem's result: negative on
// failure). Starting video here first asks sdl12-compat for nearest-neighbour
// scaling, which it reads only while video starts, so that an enlarged window
// shows exact square pixels.
int StartSdl(uint32_t subsystems);

// The 640x400 8-bit SDL surface. Needs SDL video started with StartSdl.
class SdlVideoOutput : public VideoOutput {
 public:
  bool SetMode(bool fullscreen, const Palette& palette) override;
  void ShowFrame(const uint8_t* frame) override;
  void SetTitle(const std::string& title) override;

  SDL_Surface* ScreenSurface() const { return surface_; }

 private:
  void ChooseWindowScale();

  SDL_Surface* surface_ = nullptr;
  bool scaleChosen_ = false;
  int ownScale_ = 1;  // the enlargement drawn here where SDL does not scale
  std::string title_;
};

// The SDL event queue, its key presses as the screens read them.
class SdlEventSource : public EventSource {
 public:
  bool PollEvent(InputEvent& event) override;
};

}  // namespace playqrt
