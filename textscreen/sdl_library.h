#pragma once

#include <SDL.h>

#include <string>

namespace playqrt {

// The SDL 1.2 functions the program calls. On Linux the library is opened
// when a window or the sound is first wanted, not when the program starts:
// sdl12-compat loads SDL 2 and some forty libraries of the desktop as it is
// loaded, which a batch recording never uses and which cost it more time than
// writing its WAV header. On Windows the program links SDL as usual and the
// table holds the linked functions.
#define PLAYQRT_SDL_FUNCTIONS(X)                                                                           \
  X(InitSubSystem) X(Quit) X(GetError) X(SetError) X(VideoDriverName) X(Linked_Version) X(GetVideoInfo)  \
  X(SetVideoMode) X(SetColors) X(WM_SetCaption) X(LockSurface) X(UnlockSurface) X(UpdateRect) X(PollEvent) \
  X(EnableKeyRepeat) X(Delay) X(OpenAudio) X(PauseAudio) X(CloseAudio) X(LockAudio) X(UnlockAudio)

struct SdlLibrary {
#define PLAYQRT_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  PLAYQRT_SDL_FUNCTIONS(PLAYQRT_SDL_MEMBER)
#undef PLAYQRT_SDL_MEMBER
};

// Opens SDL once, on the first call from any thread; false when the library
// or one of its functions cannot be found (SdlErrorText says why).
bool LoadSdl();

// The functions. Only after LoadSdl() returned true: every SDL call of the
// program follows StartSdl or an opened audio device, which load it.
const SdlLibrary& Sdl();

// SDL's last error, or why SDL could not be loaded.
std::string SdlErrorText();

}  // namespace playqrt
