#include "textscreen/sdl_video_output.h"

#include <SDL.h>
#ifdef _WIN32
#include <SDL_syswm.h>
#include <windows.h>

#include "hostio/wide_text.h"
#endif

#include <algorithm>
#include <cstdlib>
#include <string>

#include "textscreen/sdl_library.h"

namespace playqrt {
namespace {

// Sets a variable of the process's environment, where SDL reads its
// settings; an existing value is kept unless `replace`.
void SetEnvironment(const char* name, const char* value, bool replace) {
  if (!replace && std::getenv(name) != nullptr) return;
#ifdef _WIN32
  _putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

// sdl12-compat (SDL 1.2 on SDL 2, numbered from 1.2.50 on) enlarges the
// surface itself; classic SDL 1.2, the one built for Windows, does not.
bool SdlScalesTheSurface() {
  const SDL_version* linked = Sdl().Linked_Version();
  return linked != nullptr && linked->major == 1 && linked->minor == 2 && linked->patch >= 50;
}

}  // namespace

int WindowScale(int desktopWidth, int desktopHeight) {
  // Desktops keep part of their height for panels and every window gets a
  // frame: a window that filled the desktop would lose its bottom rows under
  // them. Within 90 % of each side it stays whole on the usual desktops.
  const int byWidth = desktopWidth * 9 / (FrameWidth * 10);
  const int byHeight = desktopHeight * 9 / (FrameHeight * 10);
  return std::max(1, std::min(byWidth, byHeight));
}

int StartSdl(uint32_t subsystems) {
  // sdl12-compat takes its settings from the process's environment. A choice
  // the user made there is left alone.
  if (subsystems & SDL_INIT_VIDEO) SetEnvironment("SDL12COMPAT_SCALE_METHOD", "nearest", false);
  // SDL would turn SIGINT and SIGTERM into a quit event, which the screens
  // drop (a close request has no effect); the program handles them itself.
  // Not the user's choice: with SDL's handlers the program cannot be stopped.
  SetEnvironment("SDL_NO_SIGNAL_HANDLERS", "1", true);
  if (!LoadSdl()) return -1;
  return Sdl().InitSubSystem(subsystems);
}

void SdlVideoOutput::ChooseWindowScale() {
  // The program draws one 640x400 frame; sdl12-compat can show it enlarged
  // by a whole factor. It reads the factor when the mode is set, and the
  // desktop size is known only before the first mode set, so the factor is
  // chosen once, then. Classic SDL 1.2 shows the surface as it is: the
  // surface itself is then that many times larger, and every frame is drawn
  // into it enlarged.
  scaleChosen_ = true;
  const bool sdlScales = SdlScalesTheSurface();
  if (sdlScales && std::getenv("SDL12COMPAT_WINDOW_SCALING") != nullptr) return;
  const SDL_VideoInfo* info = Sdl().GetVideoInfo();
  if (info == nullptr) return;
  int scale = WindowScale(info->current_w, info->current_h);
  if (!sdlScales) {
    ownScale_ = scale;
  } else if (scale > 1) {
    SetEnvironment("SDL12COMPAT_WINDOW_SCALING", std::to_string(scale).c_str(), true);
  }
}

bool SdlVideoOutput::SetMode(bool fullscreen, const Palette& palette) {
  if (!scaleChosen_) ChooseWindowScale();
  Uint32 flags = SDL_HWPALETTE | (fullscreen ? SDL_FULLSCREEN : 0);
  surface_ = Sdl().SetVideoMode(FrameWidth * ownScale_, FrameHeight * ownScale_, 8, flags);
  if (surface_ == nullptr) return false;
  SDL_Color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = SDL_Color{palette[i].r, palette[i].g, palette[i].b, 0};
  // The result is not checked: sdl12-compat returns 0 where classic SDL 1.2
  // returned 1, and the palette of an 8-bit surface cannot fail to take.
  Sdl().SetColors(surface_, colours, 0, 256);
  return true;
}

void SdlVideoOutput::SetTitle(const std::string& title) {
  if (title == title_) return;  // the browser sets it on every pass
  title_ = title;
  // SDL 2 underneath takes the title as UTF-8.
  Sdl().WM_SetCaption(title_.c_str(), title_.c_str());
#ifdef _WIN32
  // Classic SDL 1.2 hands the title to Windows in the ANSI code page, which
  // holds few of the names a title shows: the window gets it in Unicode.
  // Its window is an ANSI one, whose own procedure would turn the title back
  // into the ANSI code page; the Unicode default procedure stores it whole.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWMInfo(&info) == 1) {
    const std::u16string wide = Utf16FromUtf8(title_);
    DefWindowProcW(info.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
#endif
}

void SdlVideoOutput::ShowFrame(const uint8_t* frame) {
  if (surface_ == nullptr) return;
  // When the surface cannot be locked the frame is skipped this time; it is
  // complete in the frame buffer and the next call shows it.
  // A full-screen mode may come smaller than asked for: the frame is then
  // drawn as large as it fits, never past the surface.
  int scale = ownScale_;
  while (scale > 1 && (surface_->w < FrameWidth * scale || surface_->h < FrameHeight * scale)) --scale;
  if (surface_->w < FrameWidth || surface_->h < FrameHeight) return;
  if (Sdl().LockSurface(surface_) == 0) {
    CopyFrameScaled(frame, static_cast<uint8_t*>(surface_->pixels), surface_->pitch, scale);
    Sdl().UnlockSurface(surface_);
  }
  Sdl().UpdateRect(surface_, 0, 0, 0, 0);
}

// The screens' key symbols and modifier masks are SDL 1.2's own values.
constexpr int SameValues[][2] = {
    {KeyBackspace, SDLK_BACKSPACE}, {KeyTab, SDLK_TAB}, {KeyReturn, SDLK_RETURN}, {KeyEscape, SDLK_ESCAPE},
    {KeySpace, SDLK_SPACE}, {Key0, SDLK_0}, {Key9, SDLK_9}, {KeyA, SDLK_a}, {KeyZ, SDLK_z},
    {KeyKpEnter, SDLK_KP_ENTER}, {KeyUp, SDLK_UP}, {KeyDown, SDLK_DOWN}, {KeyRight, SDLK_RIGHT}, {KeyLeft, SDLK_LEFT},
    {KeyInsert, SDLK_INSERT}, {KeyHome, SDLK_HOME}, {KeyEnd, SDLK_END}, {KeyPageUp, SDLK_PAGEUP},
    {KeyPageDown, SDLK_PAGEDOWN}, {KeyF1, SDLK_F1}, {KeyF12, SDLK_F12}, {KeyNumLock, SDLK_NUMLOCK},
    {KeyLShift, SDLK_LSHIFT}, {KeyLCtrl, SDLK_LCTRL}, {KeyLAlt, SDLK_LALT}, {KeyCompose, SDLK_COMPOSE},
    {ModLShift, KMOD_LSHIFT}, {ModRShift, KMOD_RSHIFT}, {ModLCtrl, KMOD_LCTRL}, {ModRCtrl, KMOD_RCTRL},
    {ModLAlt, KMOD_LALT}, {ModRAlt, KMOD_RALT}, {ModNum, KMOD_NUM}, {ModCaps, KMOD_CAPS},
};
constexpr bool AllSame() {
  for (const auto& pair : SameValues) {
    if (pair[0] != pair[1]) return false;
  }
  return true;
}
static_assert(AllSame());

bool SdlEventSource::PollEvent(InputEvent& event) {
  SDL_Event sdl;
  if (Sdl().PollEvent(&sdl) != 1) return false;
  event.isKeyPress = sdl.type == SDL_KEYDOWN;
  // Only a key event holds a key: another event's bytes there are no SDLKey
  // (UBSan stops on the load).
  if (event.isKeyPress) {
    event.key = {static_cast<uint16_t>(sdl.key.keysym.sym), static_cast<uint16_t>(sdl.key.keysym.mod)};
  }
  return true;
}

}  // namespace playqrt
