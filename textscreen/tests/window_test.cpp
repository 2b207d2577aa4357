// The real SDL window under a private X server: the test pattern must appear
// with exactly the expected pixels, enlarged by a whole factor; Alt+Return
// must switch to full screen and back with the picture whole again; keys sent
// through the X server must arrive with SDL 1.2's symbols and modifiers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "testsupport/program_window.h"
#include "textscreen/keyboard.h"
#include "textscreen/tests/test_pattern.h"

namespace playqrt {
namespace {

using namespace std::chrono_literals;
using testing::Image;
using testing::ProgramWindow;
using testing::XDisplay;
using Clock = std::chrono::steady_clock;

// A desktop with room for the window at twice its size, but not three times.
constexpr int DesktopWidth = 1920, DesktopHeight = 1080;
// Everything here waits for a condition; these only bound a broken run, and
// are generous because sanitizer builds start and draw slowly.
constexpr auto StartTimeout = 90s;
constexpr auto EventTimeout = 30s;

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = std::make_unique<XDisplay>(DesktopWidth, DesktopHeight, true); }
  static void TearDownTestSuite() { display_.reset(); }

  void TearDown() override {
    if (probe_ != nullptr && probe_->Process().Pid() > 0) {
      probe_->Keys({"q"});
      probe_->Process().Wait(30s);
    }
    probe_.reset();
  }

  // Starts the probe and waits until its window is up, shown and focused.
  void StartProbe() {
    probe_ = std::make_unique<ProgramWindow>(*display_, WINDOW_PROBE, std::vector<std::string>{});
    ASSERT_TRUE(WaitForLine("presented", StartTimeout));
    ASSERT_TRUE(probe_->WaitForWindow(StartTimeout));
  }

  // Reads the probe's lines until one equals `wanted`; the others are kept
  // in `seen_`.
  bool WaitForLine(const std::string& wanted, std::chrono::milliseconds timeout) {
    auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      auto line =
          probe_->Process().ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
      if (!line) break;
      if (*line == wanted) return true;
      seen_.push_back(*line);
    }
    return false;
  }

  // Ends the probe with its Q key; it must exit by itself, with code 0 (a
  // sanitizer report makes it fail, and then shows here).
  void ExpectCleanExit() {
    probe_->Keys({"q"});
    std::string rest;
    while (auto line = probe_->Process().ReadLine(60s)) rest += *line + "\n";
    EXPECT_EQ(probe_->Process().Wait(60s), 0) << rest;
  }

  bool WaitForWindowSize(int width, int height) const {
    for (auto until = Clock::now() + EventTimeout; Clock::now() < until;) {
      if (probe_->WindowSize() == std::pair{width, height}) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The pattern as the window must show it at `scale` times its size.
  static Image ExpectedPattern(int scale) {
    auto screen = std::make_unique<TextScreen>();
    DrawTestPattern(*screen);
    screen->PresentScreen();
    return testing::ScaledFrame(screen->FrameBuffer, screen->ScreenPalette(), scale);
  }

  static inline std::unique_ptr<XDisplay> display_;
  std::unique_ptr<ProgramWindow> probe_;
  std::vector<std::string> seen_;
};

TEST_F(WindowTest, PatternShowsExactPixelsBeforeAndAfterFullScreen) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  // 1920x1080 has room for 1280x800, not for 1920x1200.
  ASSERT_TRUE(WaitForWindowSize(2 * FrameWidth, 2 * FrameHeight));
  const Image expected = ExpectedPattern(2);
  EXPECT_TRUE(probe_->WaitForPicture(expected, EventTimeout));

  probe_->Keys({"alt+Return"});
  ASSERT_TRUE(WaitForLine("mode 1", EventTimeout));
  EXPECT_TRUE(WaitForWindowSize(DesktopWidth, DesktopHeight)) << "the window did not fill the screen";

  probe_->Keys({"alt+Return"});
  ASSERT_TRUE(WaitForLine("mode 0", EventTimeout));
  ASSERT_TRUE(WaitForWindowSize(2 * FrameWidth, 2 * FrameHeight));
  EXPECT_TRUE(probe_->WaitForPicture(expected, EventTimeout)) << "after the return from full screen";

  ExpectCleanExit();
}

TEST_F(WindowTest, KeysArriveWithSdlSymbolsAndModifiers) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  probe_->Keys({"Up", "Down", "Left", "Right", "Return", "shift+1", "ctrl+2", "Escape", "s", "F1", "alt+Return"});
  ASSERT_TRUE(WaitForLine("mode 1", EventTimeout)) << "Alt+Return did not arrive";

  // Which of the three modifier groups a key came with: a(lt), c(trl), s(hift).
  auto groups = [](int mod) {
    std::string g;
    if (mod & ModAlt) g += 'a';
    if (mod & ModCtrl) g += 'c';
    if (mod & ModShift) g += 's';
    return g;
  };
  std::vector<std::pair<int, std::string>> keys, modifierKeys;
  for (const std::string& line : seen_) {
    int sym = 0, mod = 0;
    if (std::sscanf(line.c_str(), "key %d %d", &sym, &mod) != 2) continue;
    bool isModifierKey = sym >= KeyNumLock && sym <= KeyCompose;
    (isModifierKey ? modifierKeys : keys).emplace_back(sym, groups(mod));
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {KeyUp, ""},     {KeyDown, ""},  {KeyLeft, ""}, {KeyRight, ""}, {KeyReturn, ""}, {Key1, "s"},
      {Key2, "c"},     {KeyEscape, ""}, {KeyS, ""},   {KeyF1, ""},    {KeyReturn, "a"}};
  EXPECT_EQ(keys, expected);
  // The modifier keys themselves arrive as presses of their own symbols.
  const std::vector<int> wantModifiers = {KeyLShift, KeyLCtrl, KeyLAlt};
  std::vector<int> gotModifiers;
  for (auto& [sym, g] : modifierKeys) gotModifiers.push_back(sym);
  EXPECT_EQ(gotModifiers, wantModifiers);
  EXPECT_EQ(KeyUp, 273);
  EXPECT_EQ(KeyF1, 282);
  EXPECT_EQ(KeyLAlt, 308);

  ExpectCleanExit();
}

}  // namespace
}  // namespace playqrt
