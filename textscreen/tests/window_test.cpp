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

#include "testsupport/child_process.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/x_display.h"
#include "textscreen/keyboard.h"
#include "textscreen/tests/test_pattern.h"

namespace playqrt {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::ProcessOptions;
using testing::RunProcess;
using testing::TempDir;
using testing::XDisplay;
using Clock = std::chrono::steady_clock;

// A desktop with room for the window at twice its size, but not three times.
constexpr int DesktopWidth = 1920, DesktopHeight = 1080;
// Everything here waits for a condition; these only bound a broken run, and
// are generous because sanitizer builds start and draw slowly.
constexpr auto StartTimeout = 90s;
constexpr auto EventTimeout = 30s;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = std::make_unique<XDisplay>(DesktopWidth, DesktopHeight, true); }
  static void TearDownTestSuite() { display_.reset(); }

  void TearDown() override {
    if (probe_ != nullptr && probe_->Pid() > 0) {
      Xdotool({"key", "q"});
      probe_->Wait(30s);
    }
    probe_.reset();
  }

  ProcessOptions XEnv() const { return {"", {{"DISPLAY", display_->Name()}}}; }

  std::string Xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"30", "/usr/bin/xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess("/usr/bin/timeout", all, XEnv()).output;
  }

  // Starts the probe and waits until its window is up, shown and focused.
  void StartProbe() {
    std::map<std::string, std::string> env{{"DISPLAY", display_->Name()}, {"SDL_VIDEODRIVER", "x11"}};
    // Sanitizer builds of the probe inherit the test's settings; when the test
    // was started by hand, give it the project's suppressions of SDL's and
    // Mesa's own reports. Leak checking stays off for the windowed probe: SDL
    // unloads the GL driver at SDL_Quit, and what that driver leaves behind
    // can no longer be told apart by library. The drawing code's own leaks
    // are checked by the unit tests.
    const std::string scripts = std::string(PLAYQRT_SOURCE_DIR) + "/scripts/";
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    if (std::getenv("TSAN_OPTIONS") == nullptr) env["TSAN_OPTIONS"] = "halt_on_error=1:suppressions=" + scripts + "tsan.supp";
    probe_ = std::make_unique<ChildProcess>(WINDOW_PROBE, std::vector<std::string>{}, ChildProcess::Options{env, -1});
    ASSERT_TRUE(WaitForLine("presented", StartTimeout));
    std::string pid = std::to_string(probe_->Pid());
    for (auto until = Clock::now() + StartTimeout; window_.empty() && Clock::now() < until;) {
      std::istringstream found(Xdotool({"search", "--onlyvisible", "--pid", pid}));
      found >> window_;
      if (window_.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(window_.empty()) << "no window for the probe";
    Xdotool({"windowactivate", "--sync", window_});
    Xdotool({"windowfocus", "--sync", window_});
  }

  // Reads the probe's lines until one equals `wanted`; the others are kept
  // in `seen_`.
  bool WaitForLine(const std::string& wanted, std::chrono::milliseconds timeout) {
    auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      auto line = probe_->ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
      if (!line) break;
      if (*line == wanted) return true;
      seen_.push_back(*line);
    }
    return false;
  }

  // Ends the probe with its Q key; it must exit by itself, with code 0 (a
  // sanitizer report makes it fail, and then shows here).
  void ExpectCleanExit() {
    Xdotool({"key", "q"});
    std::string rest;
    while (auto line = probe_->ReadLine(60s)) rest += *line + "\n";
    EXPECT_EQ(probe_->Wait(60s), 0) << rest;
  }

  std::pair<int, int> WindowSize() const {
    std::string shape = Xdotool({"getwindowgeometry", "--shell", window_});
    int width = 0, height = 0;
    std::istringstream lines(shape);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    return {width, height};
  }

  bool WaitForWindowSize(int width, int height) const {
    for (auto until = Clock::now() + EventTimeout; Clock::now() < until;) {
      if (WindowSize() == std::pair{width, height}) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  Image Screenshot() const {
    std::string file = temp_.File("shot.ppm");
    RunProcess("/usr/bin/timeout", {"60", "/usr/bin/import", "-window", window_, "-depth", "8", "ppm:" + file}, XEnv());
    std::ifstream in(file, std::ios::binary);
    Image image;
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255) return {};
    image.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return {};
    return image;
  }

  // The pattern as the window must show it at `scale` times its size: every
  // frame pixel a scale x scale square of its palette colour.
  static Image ExpectedPattern(int scale) {
    auto screen = std::make_unique<TextScreen>();
    DrawTestPattern(*screen);
    screen->PresentScreen();
    Image image{FrameWidth * scale, FrameHeight * scale, {}};
    image.rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        PaletteColour c = screen->ScreenPalette()[screen->FrameBuffer[(y / scale) * FrameWidth + x / scale]];
        image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
      }
    }
    return image;
  }

  // Takes screenshots until one shows the expected picture: the window
  // manager and the X server show a new frame a little after it was sent.
  ::testing::AssertionResult WaitForPicture(const Image& expected) const {
    Image shot;
    for (auto until = Clock::now() + EventTimeout; Clock::now() < until;) {
      shot = Screenshot();
      if (shot.width == expected.width && shot.height == expected.height && shot.rgb == expected.rgb) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(100ms);
    }
    if (shot.width != expected.width || shot.height != expected.height) {
      return ::testing::AssertionFailure() << "screenshot is " << shot.width << "x" << shot.height << ", expected "
                                           << expected.width << "x" << expected.height;
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < shot.rgb.size(); i += 3) {
      if (!std::equal(&shot.rgb[i], &shot.rgb[i] + 3, &expected.rgb[i]) && differing++ == 0) first = i / 3;
    }
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at x " << first % shot.width
                                         << ", y " << first / shot.width;
  }

  static inline std::unique_ptr<XDisplay> display_;
  std::unique_ptr<ChildProcess> probe_;
  std::string window_;
  std::vector<std::string> seen_;
  TempDir temp_;
};

TEST_F(WindowTest, PatternShowsExactPixelsBeforeAndAfterFullScreen) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  // 1920x1080 has room for 1280x800, not for 1920x1200.
  ASSERT_TRUE(WaitForWindowSize(2 * FrameWidth, 2 * FrameHeight));
  const Image expected = ExpectedPattern(2);
  EXPECT_TRUE(WaitForPicture(expected));

  Xdotool({"key", "alt+Return"});
  ASSERT_TRUE(WaitForLine("mode 1", EventTimeout));
  EXPECT_TRUE(WaitForWindowSize(DesktopWidth, DesktopHeight)) << "the window did not fill the screen";

  Xdotool({"key", "alt+Return"});
  ASSERT_TRUE(WaitForLine("mode 0", EventTimeout));
  ASSERT_TRUE(WaitForWindowSize(2 * FrameWidth, 2 * FrameHeight));
  EXPECT_TRUE(WaitForPicture(expected)) << "after the return from full screen";

  ExpectCleanExit();
}

TEST_F(WindowTest, KeysArriveWithSdlSymbolsAndModifiers) {
  ASSERT_NO_FATAL_FAILURE(StartProbe());
  Xdotool({"key", "--delay", "40", "Up", "Down", "Left", "Right", "Return", "shift+1", "ctrl+2", "Escape", "s", "F1",
           "alt+Return"});
  ASSERT_TRUE(WaitForLine("mode 1", EventTimeout)) << "Alt+Return did not arrive";

  // Which of the three modifier groups a key came with: a(lt), c(trl), s(hift).
  auto groups = [](int mod) {
    std::string g;
    if (mod & KMOD_ALT) g += 'a';
    if (mod & KMOD_CTRL) g += 'c';
    if (mod & KMOD_SHIFT) g += 's';
    return g;
  };
  std::vector<std::pair<int, std::string>> keys, modifierKeys;
  for (const std::string& line : seen_) {
    int sym = 0, mod = 0;
    if (std::sscanf(line.c_str(), "key %d %d", &sym, &mod) != 2) continue;
    bool isModifierKey = sym >= SDLK_NUMLOCK && sym <= SDLK_COMPOSE;
    (isModifierKey ? modifierKeys : keys).emplace_back(sym, groups(mod));
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {SDLK_UP, ""},     {SDLK_DOWN, ""},  {SDLK_LEFT, ""}, {SDLK_RIGHT, ""}, {SDLK_RETURN, ""}, {SDLK_1, "s"},
      {SDLK_2, "c"},     {SDLK_ESCAPE, ""}, {SDLK_s, ""},   {SDLK_F1, ""},    {SDLK_RETURN, "a"}};
  EXPECT_EQ(keys, expected);
  // The modifier keys themselves arrive as presses of their own symbols.
  const std::vector<int> wantModifiers = {SDLK_LSHIFT, SDLK_LCTRL, SDLK_LALT};
  std::vector<int> gotModifiers;
  for (auto& [sym, g] : modifierKeys) gotModifiers.push_back(sym);
  EXPECT_EQ(gotModifiers, wantModifiers);
  EXPECT_EQ(SDLK_UP, 273);
  EXPECT_EQ(SDLK_F1, 282);
  EXPECT_EQ(SDLK_LALT, 308);

  ExpectCleanExit();
}

}  // namespace
}  // namespace playqrt
