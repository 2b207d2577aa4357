// Key polling with scripted events: one event per poll, key presses only.
#include <gtest/gtest.h>

#include "textscreen/keyboard.h"

namespace playqrt {
namespace {

// With nothing queued, PollKey reports no key.
TEST(Keyboard, EmptyQueueGivesNoKey) {
  ScriptedEvents events;
  Keyboard keyboard(events);
  EXPECT_FALSE(keyboard.PollKey());
}

// Each PollKey takes exactly one event from the source. An event that is not a key press is
// consumed and PollKey returns false, so the five events here need three empty polls before the
// two keys arrive.
TEST(Keyboard, OtherEventsAreTakenAndDroppedOnePerPoll) {
  ScriptedEvents events;
  Keyboard keyboard(events);
  events.PushOther();                   // the mouse
  events.Push({false, {KeyA, ModNone}});  // a key release
  events.PushOther();                   // the window's close button
  events.PushKey(KeyS, ModLShift);
  events.PushKey(KeyEscape);

  EXPECT_FALSE(keyboard.PollKey());
  EXPECT_FALSE(keyboard.PollKey());
  EXPECT_FALSE(keyboard.PollKey());
  // Dropped events leave KeyEvent at its default value rather than filling it from the mouse or
  // release event.
  EXPECT_EQ(keyboard.KeyEvent, KeyPress{}) << "no key press was taken yet";
  ASSERT_TRUE(keyboard.PollKey());
  EXPECT_EQ(keyboard.KeyEvent.sym, KeyS);
  EXPECT_TRUE(ShiftHeld(keyboard.KeyEvent));
  ASSERT_TRUE(keyboard.PollKey());
  EXPECT_EQ(keyboard.KeyEvent.sym, KeyEscape);
  // The sixth poll finds the queue drained.
  EXPECT_FALSE(keyboard.PollKey());
  EXPECT_TRUE(events.Empty());
}

// KeyUp is 273 (0x111), whose low byte 0x11 gives 17. KeyF1 is 282 (0x11A), giving 26, and KeyLAlt
// is 308 (0x134), giving 52, so distinct symbols can share a code.
TEST(Keyboard, LastKeyCodeIsTheLowByteOfTheSymbol) {
  const std::pair<uint16_t, uint8_t> cases[] = {
      {KeyUp, 17}, {KeyF1, 26}, {KeyEscape, 27}, {KeyLAlt, 52}, {KeyS, 115}, {KeyPageDown, 25}};
  ScriptedEvents events;
  Keyboard keyboard(events);
  for (auto [sym, code] : cases) {
    events.PushKey(sym);
    ASSERT_TRUE(keyboard.PollKey());
    EXPECT_EQ(keyboard.LastKeyCode(), code) << sym;
  }
}

// Left and right Alt, Ctrl and Shift each count for their group, and Caps and Num lock count for
// none. Only Return with Alt is the fullscreen toggle; keypad Enter with Alt is not.
TEST(Keyboard, ModifierGroupsAndTheFullscreenKey) {
  struct Case {
    uint16_t sym;
    int mod;
    bool alt, ctrl, shift, toggle;
  };
  const Case cases[] = {
      {KeyReturn, ModNone, false, false, false, false},
      {KeyReturn, ModLAlt, true, false, false, true},
      {KeyReturn, ModRAlt | ModNum, true, false, false, true},
      {KeyKpEnter, ModLAlt, true, false, false, false},
      {Key2, ModRCtrl, false, true, false, false},
      {Key1, ModLShift | ModCaps, false, false, true, false},
      {Key1, ModRShift | ModLCtrl | ModLAlt, true, true, true, false},
  };
  for (const Case& c : cases) {
    const KeyPress event{c.sym, static_cast<uint16_t>(c.mod)};
    EXPECT_EQ(AltHeld(event), c.alt) << c.sym << " " << c.mod;
    EXPECT_EQ(CtrlHeld(event), c.ctrl) << c.sym << " " << c.mod;
    EXPECT_EQ(ShiftHeld(event), c.shift) << c.sym << " " << c.mod;
    EXPECT_EQ(IsFullscreenToggle(event), c.toggle) << c.sym << " " << c.mod;
  }
  // The masks are SDL 1.2's (the SDL adapter checks every value at compile
  // time).
  EXPECT_EQ(ModAlt, 0x0300);
  EXPECT_EQ(ModCtrl, 0x00C0);
  EXPECT_EQ(ModShift, 0x0003);
}

}  // namespace
}  // namespace playqrt
