/*
 * Fills the SDL function table once and keeps the outcome, success or failure, for the rest of the
 * process.
 */
#include "textscreen/sdl_library.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace playqrt {

namespace {

struct LoadedSdl {
  SdlLibrary functions;
  bool loaded = false;
  std::string error;
};

LoadedSdl Open() {
  LoadedSdl sdl;
#ifdef _WIN32
#define PLAYQRT_SDL_LINKED(name) sdl.functions.name = &::SDL_##name;
  PLAYQRT_SDL_FUNCTIONS(PLAYQRT_SDL_LINKED)
#undef PLAYQRT_SDL_LINKED
  sdl.loaded = true;
#else
  // Kept open for the rest of the process, as a linked library would be:
  // SDL's own threads run its code until the program ends.
  void* library = dlopen(PLAYQRT_SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // loaded stays false and dlerror's text becomes the reason SdlErrorText reports.
  if (library == nullptr) {
    sdl.error = dlerror();
    return sdl;
  }
// The first function not found ends the lookup: pointers found before it stay set, but loaded
// stays false.
#define PLAYQRT_SDL_FOUND(name)                                                                     \
  sdl.functions.name = reinterpret_cast<decltype(sdl.functions.name)>(dlsym(library, "SDL_" #name)); \
  if (sdl.functions.name == nullptr) {                                                              \
    sdl.error = PLAYQRT_SDL_LIBRARY " has no SDL_" #name;                                           \
    return sdl;                                                                                     \
  }
  PLAYQRT_SDL_FUNCTIONS(PLAYQRT_SDL_FOUND)
#undef PLAYQRT_SDL_FOUND
  sdl.loaded = true;
#endif
  return sdl;
}

const LoadedSdl& Loaded() {
  // A function-local static is initialised once even when threads call at the same time, so a
  // failed load is never retried.
  static const LoadedSdl sdl = Open();
  return sdl;
}

}  // namespace

bool LoadSdl() { return Loaded().loaded; }

const SdlLibrary& Sdl() { return Loaded().functions; }

std::string SdlErrorText() {
  const LoadedSdl& sdl = Loaded();
  // GetError is only called once every function was found; before that the stored reason is
  // returned.
  return sdl.loaded ? sdl.functions.GetError() : sdl.error;
}

}  // namespace playqrt
