// Key polling with scripted events: one event per poll, key presses only.
#include <gtest/gtest.h>

#include "textscreen/keyboard.h"

namespace playqrt {
namespace {

SDL_Event EventOfType(Uint8 type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

TEST(Keyboard, EmptyQueueGivesNoKey) {
  ScriptedEvents events;
  Keyboard keyboard(events);
  EXPECT_FALSE(keyboard.PollKey());
}

TEST(Keyboard, OtherEventsAreTakenAndDroppedOnePerPoll) {
  ScriptedEvents events;
  Keyboard keyboard(events);
  SDL_Event release = KeyDownEvent(SDLK_a);
  release.type = release.key.type = SDL_KEYUP;
  events.Push(EventOfType(SDL_MOUSEMOTION));
  events.Push(release);
  events.Push(EventOfType(SDL_QUIT));  // the window's close button
  events.PushKey(SDLK_s, KMOD_LSHIFT);
  events.PushKey(SDLK_ESCAPE);

  EXPECT_FALSE(keyboard.PollKey());
  EXPECT_FALSE(keyboard.PollKey());
  EXPECT_FALSE(keyboard.PollKey());
  EXPECT_EQ(keyboard.KeyEvent.type, SDL_QUIT);
  ASSERT_TRUE(keyboard.PollKey());
  EXPECT_EQ(keyboard.KeyEvent.key.keysym.sym, SDLK_s);
  EXPECT_TRUE(ShiftHeld(keyboard.KeyEvent));
  ASSERT_TRUE(keyboard.PollKey());
  EXPECT_EQ(keyboard.KeyEvent.key.keysym.sym, SDLK_ESCAPE);
  EXPECT_FALSE(keyboard.PollKey());
  EXPECT_TRUE(events.Empty());
}

TEST(Keyboard, LastKeyCodeIsTheLowByteOfTheSymbol) {
  const std::pair<SDLKey, uint8_t> cases[] = {
      {SDLK_UP, 17}, {SDLK_F1, 26}, {SDLK_ESCAPE, 27}, {SDLK_LALT, 52}, {SDLK_s, 115}, {SDLK_PAGEDOWN, 25}};
  ScriptedEvents events;
  Keyboard keyboard(events);
  for (auto [sym, code] : cases) {
    events.PushKey(sym);
    ASSERT_TRUE(keyboard.PollKey());
    EXPECT_EQ(keyboard.LastKeyCode(), code) << sym;
  }
}

TEST(Keyboard, ModifierGroupsAndTheFullscreenKey) {
  struct Case {
    SDLKey sym;
    int mod;
    bool alt, ctrl, shift, toggle;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, false, false, false, false},
      {SDLK_RETURN, KMOD_LALT, true, false, false, true},
      {SDLK_RETURN, KMOD_RALT | KMOD_NUM, true, false, false, true},
      {SDLK_KP_ENTER, KMOD_LALT, true, false, false, false},
      {SDLK_2, KMOD_RCTRL, false, true, false, false},
      {SDLK_1, KMOD_LSHIFT | KMOD_CAPS, false, false, true, false},
      {SDLK_1, KMOD_RSHIFT | KMOD_LCTRL | KMOD_LALT, true, true, true, false},
  };
  for (const Case& c : cases) {
    SDL_Event event = KeyDownEvent(c.sym, static_cast<SDLMod>(c.mod));
    EXPECT_EQ(AltHeld(event), c.alt) << c.sym << " " << c.mod;
    EXPECT_EQ(CtrlHeld(event), c.ctrl) << c.sym << " " << c.mod;
    EXPECT_EQ(ShiftHeld(event), c.shift) << c.sym << " " << c.mod;
    EXPECT_EQ(IsFullscreenToggle(event), c.toggle) << c.sym << " " << c.mod;
  }
  // The masks are SDL 1.2's.
  EXPECT_EQ(KMOD_ALT, 0x0300);
  EXPECT_EQ(KMOD_CTRL, 0x00C0);
  EXPECT_EQ(KMOD_SHIFT, 0x0003);
}

}  // namespace
}  // namespace playqrt
