// Start-up and shut-down of the windowed modes: the order of the SDL steps,
// the two start-up failures, and the real binary without an X server.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/windowed_session.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

// Records the SDL steps in order; single steps can be made to fail.
class FakeWindowSystem : public WindowSystem, public VideoOutput {
 public:
  int StartSubsystems() override {
    steps.push_back("start");
    return startResult;
  }
  std::string ErrorText() override { return "the reason"; }
  VideoOutput& Video() override { return *this; }
  EventSource& Events() override { return events; }
  void EnableKeyRepeat(int delay, int interval) override {
    steps.push_back("repeat " + std::to_string(delay) + " " + std::to_string(interval));
  }
  void Delay(uint32_t) override {}
  void Quit() override { steps.push_back("quit"); }

  bool SetMode(bool fullscreen, const Palette&) override {
    steps.push_back(fullscreen ? "mode full" : "mode window");
    return modeWorks;
  }
  void ShowFrame(const uint8_t*) override { steps.push_back("show"); }

  int startResult = 0;
  bool modeWorks = true;
  ScriptedEvents events;
  std::vector<std::string> steps;
};

TEST(WindowedSession, StartsSdlOpensTheWindowRunsAndQuits) {
  FakeWindowSystem system;
  system.events.PushKey(KeyEscape);
  std::ostringstream console;
  int code = RunWindowed(system, console, [&](WindowedSession& session) {
    system.steps.push_back("body");
    EXPECT_FALSE(session.Screen.Fullscreen);
    session.Screen.PresentScreen();
    EXPECT_TRUE(session.Keys.PollKey());
    EXPECT_EQ(session.Keys.KeyEvent.sym, KeyEscape);
    return 7;
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(system.steps, (std::vector<std::string>{"start", "mode window", "repeat 300 30", "body", "show", "quit"}));
}

TEST(WindowedSession, SdlThatCannotStartIsReportedWith254) {
  FakeWindowSystem system;
  system.startResult = -1;
  std::ostringstream console;
  int code = RunWindowed(system, console, [](WindowedSession&) -> int { throw std::logic_error("must not run"); });
  EXPECT_EQ(code, SdlStartFailure);
  EXPECT_EQ(code, 254);
  EXPECT_EQ(console.str(), "?SDL: the reason  ERROR\n");
  EXPECT_EQ(system.steps, (std::vector<std::string>{"start", "quit"}));
}

TEST(WindowedSession, WindowThatCannotOpenIsReportedWith254) {
  FakeWindowSystem system;
  system.modeWorks = false;
  std::ostringstream console;
  int code = RunWindowed(system, console, [](WindowedSession&) -> int { throw std::logic_error("must not run"); });
  EXPECT_EQ(code, 254);
  EXPECT_EQ(console.str(), "Could not init video mode: the reason\n");
  EXPECT_EQ(system.steps, (std::vector<std::string>{"start", "mode window", "quit"}));
}

TEST(WindowedSession, SdlIsEndedWhenTheBodyFailsFatally) {
  FakeWindowSystem system;
  std::ostringstream console;
  EXPECT_THROW(RunWindowed(system, console, [](WindowedSession&) -> int { throw std::runtime_error("file failure"); }),
               std::runtime_error);
  ASSERT_FALSE(system.steps.empty());
  EXPECT_EQ(system.steps.back(), "quit");
}

// The real binary: without an X server the windowed modes fail at start-up
// with SDL's own reason; with SDL's off-screen drivers they start.
TEST(WindowedStartup, NoXServerEndsWindowedModesWith254) {
  testing::ProcessOptions noDisplay{"", {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}}};
  for (const std::vector<std::string>& args : {std::vector<std::string>{"song.qrt"}, std::vector<std::string>{}}) {
    auto result = testing::RunProcess(PLAYQRT_BINARY, args, noDisplay);
    EXPECT_EQ(result.exitCode, 254) << args.size();
    std::string firstLine = result.output.substr(0, result.output.find('\n'));
    EXPECT_TRUE(firstLine.starts_with("?SDL: ")) << result.output;
    EXPECT_NE(firstLine.find("x11"), std::string::npos) << result.output;
    EXPECT_TRUE(firstLine.ends_with("  ERROR")) << result.output;
  }
}

// With no display and no driver named, SDL would fall back on a driver that
// shows nothing, and the browser would run unseen until killed.
TEST(WindowedStartup, NoDisplayAndNoNamedDriverEndsWith254) {
  testing::ProcessOptions noDisplay{.environment = {{"SDL_AUDIODRIVER", "dummy"}},
                                    .unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
                                    .timeout = std::chrono::seconds(60)};
  for (const std::vector<std::string>& args : {std::vector<std::string>{"song.qrt"}, std::vector<std::string>{}}) {
    auto result = testing::RunProcess(PLAYQRT_BINARY, args, noDisplay);
    EXPECT_EQ(result.exitCode, 254) << args.size() << ": " << result.output;
    // SDL's own probes may print first (its Wayland driver without a
    // runtime folder); the program's line is the last.
    const size_t line = result.output.rfind("?SDL: No display to open the window on");
    EXPECT_NE(line, std::string::npos) << result.output;
    EXPECT_TRUE(line != std::string::npos && result.output.find('\n', line) == result.output.size() - 1 &&
                result.output.ends_with("  ERROR\n"))
        << result.output;
    EXPECT_LT(result.seconds, 10.0);
  }
}

// A driver the user named is the user's choice, even one that shows nothing.
TEST(WindowedStartup, OffScreenDriversOpenTheWindow) {
  testing::ProcessOptions offScreen{"", {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}};
  // The window opens; then the player finds no song file, which is fatal.
  auto result = testing::RunProcess(PLAYQRT_BINARY, {"no-such-song.qrt"}, offScreen);
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("no-such-song.qrt"), std::string::npos) << result.output;
}

// Play mode with a song the checks reject: no sound, the song's line on the
// console and exit code 1.
TEST(WindowedStartup, RejectedSongInPlayModeIsReported) {
  testing::TempDir dir;
  dir.Write("bad.qrt", {'X', 'Q', 'V', 1, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6});
  testing::ProcessOptions offScreen{"", {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}};
  auto result = testing::RunProcess(PLAYQRT_BINARY, {dir.File("bad.qrt")}, offScreen);
  EXPECT_TRUE(result.output.starts_with("?No SID-DUMP file  ERROR\n")) << result.output;
  EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
}  // namespace playqrt
