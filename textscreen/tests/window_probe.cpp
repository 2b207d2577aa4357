// Opens the real SDL window, shows the test pattern and reports what it
// receives, one line per event, for the window test to check:
//   "presented"              the pattern is on screen
//   "key SYM MOD"            a key press with its SDL 1.2 symbol and modifiers
//   "mode FULLSCREEN"        after Alt+Return switched the mode (0 or 1)
// Q ends it. It also ends by itself after two minutes, so it can never hang a
// test run.
#include <SDL.h>

#include <cstdio>
#include <memory>

#include "textscreen/keyboard.h"
#include "textscreen/sdl_video_output.h"
#include "textscreen/tests/test_pattern.h"

using namespace playqrt;

int main() {
  if (StartSdl(SDL_INIT_VIDEO) < 0) {
    std::printf("?SDL: %s\n", SDL_GetError());
    return 2;
  }
  SdlVideoOutput output;
  auto screen = std::make_unique<TextScreen>(&output);
  if (!screen->SetScreenMode(false)) {
    std::printf("Could not init video mode: %s\n", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  SDL_EnableKeyRepeat(300, 30);
  DrawTestPattern(*screen);
  screen->PresentScreen();
  std::printf("presented\n");
  std::fflush(stdout);

  SdlEventSource events;
  Keyboard keyboard(events);
  Uint32 start = SDL_GetTicks();
  while (SDL_GetTicks() - start < 120000) {
    if (keyboard.PollKey()) {
      const KeyPress& key = keyboard.KeyEvent;
      std::printf("key %d %d\n", static_cast<int>(key.sym), static_cast<int>(key.mod));
      if (IsFullscreenToggle(keyboard.KeyEvent)) {
        screen->SetScreenMode(true);
        screen->PresentScreen();
        std::printf("mode %d\n", screen->Fullscreen ? 1 : 0);
      }
      std::fflush(stdout);
      if (key.sym == SDLK_q) break;
    }
    screen->PresentScreen();
    SDL_Delay(10);
  }
  SDL_Quit();
  return 0;
}
