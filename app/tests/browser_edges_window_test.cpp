// The real program under a private X server where users hit the edges: names
// that are not ASCII, folders that cannot be read, files that go away or
// cannot be written, and signals. The desktop is 1280x800, where a window at
// twice its size would not fit within 90 % of it: it opens at 640x400.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "browser/browser_screen.h"
#include "browser/message_box.h"
#include "testsupport/program_window.h"
#include "testsupport/temp_dir.h"
#include "songwriter/song_writer.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Image;
using testing::ProgramWindow;

// Generous bounds for slow sanitizer builds; the waits end as soon as the
// condition holds.
constexpr auto StartTimeout = 90s;
constexpr auto EventTimeout = 30s;

// Five and a half hours of eight voices at one frame a second: recording it
// takes seconds even in the plain build.
std::vector<uint8_t> LongSong() {
  songwriter::SongFile song;
  song.frameRate = 1;
  song.voiceCount = 8;
  for (int f = 0; f < 20000; ++f) {
    CurrentFrame frame{};
    for (int v = 0; v < 8; ++v) {
      frame[v] = songwriter::MakeVoiceFrame(songwriter::MakePitchWord({static_cast<uint8_t>(f + v), static_cast<uint8_t>(3 + v % 4)}),
                                            static_cast<uint8_t>(f), 0x20, 150);
    }
    song.frames.push_back(frame);
  }
  return songwriter::WriteSong(song);
}

std::vector<uint8_t> Song(int frames) {
  songwriter::SongFile song;
  for (int f = 0; f < frames; ++f) {
    CurrentFrame frame{};
    frame[0] = songwriter::MakeVoiceFrame(songwriter::MakePitchWord({static_cast<uint8_t>(f), 4}), 128, 0x20, 180);
    song.frames.push_back(frame);
  }
  return songwriter::WriteSong(song);
}

Image Picture(TextScreen& screen) {
  screen.PresentScreen();
  return testing::ScaledFrame(screen.FrameBuffer, screen.ScreenPalette(), 1);
}

// The red (or green) box with `text`, as ShowBox draws it on a cleared screen.
Image Box(std::string_view text, uint8_t attr) {
  auto screen = std::make_unique<TextScreen>();
  ScriptedEvents none;
  Keyboard keys(none);
  screen->CurrentAttr = 0x07;
  ShowBox(*screen, keys, [](uint32_t) {}, text, attr, false);
  return Picture(*screen);
}

class BrowserEdges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = std::make_unique<testing::XDisplay>(1280, 800, false); }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    previous_ = fs::current_path();
    ::chmod(dir_.Path().c_str(), 0755);
  }
  void TearDown() override {
    program_.reset();
    fs::current_path(previous_);
  }

  // Starts the browser in `folder`, with the model browser of this process
  // listing the same folder (as this process's user).
  void Start(const fs::path& folder, std::optional<testing::RunAs> user = std::nullopt) {
    fs::current_path(folder);
    InitFileBrowser(model_);
    model_.Cursor.ListRows = 47;
    program_ = std::make_unique<ProgramWindow>(*display_, PLAYQRT_BINARY, std::vector<std::string>{},
                                               std::map<std::string, std::string>{{"SDL_AUDIODRIVER", "dummy"}},
                                               folder.string(), user);
    ASSERT_TRUE(program_->WaitForWindow(StartTimeout));
  }

  Image Expected() {
    auto screen = std::make_unique<TextScreen>();
    screen->CurrentAttr = 0x07;
    DrawBrowser(model_, *screen);
    return Picture(*screen);
  }

  void Press(const std::string& xKey, uint16_t sym) {
    program_->Keys({xKey});
    if (HandleBrowserKey(model_.Cursor, model_.Listing, KeyPress{sym}) == BrowserAction::EnterDirectory) {
      ChangeDirectory(model_.Listing.Entries[static_cast<size_t>(model_.Cursor.Selected())].name);
      BuildListing(model_.Listing);
      model_.Cursor.Reset();
    }
  }

  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& entry : model_.Listing.Entries) captions.push_back(entry.caption);
    return captions;
  }

  // Takes screenshots until one differs from `shown`.
  bool WaitForChange(const Image& shown) {
    for (auto until = Clock::now() + EventTimeout; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
      const Image shot = program_->Screenshot();
      if (shot.width == 640 && !(shot == shown)) return true;
    }
    return false;
  }

  bool WaitForTitle(const std::string& title) {
    for (auto until = Clock::now() + EventTimeout; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
      if (program_->Title() == title) return true;
    }
    return false;
  }

  // Row `row` from column 0 of a screenshot against `text` drawn in `attr`.
  bool WaitForText(int row, std::string_view text, uint8_t attr) {
    auto screen = std::make_unique<TextScreen>();
    screen->CurrentAttr = attr;
    screen->WriteTextAt(0, static_cast<uint8_t>(row), text);
    const Image expected = Picture(*screen);
    for (auto until = Clock::now() + EventTimeout; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
      const Image shot = program_->Screenshot();
      if (shot.width != 640) continue;
      bool same = true;
      for (int y = row * 8; same && y < row * 8 + 8; ++y) {
        const size_t from = (static_cast<size_t>(y) * 640) * 3;
        same = std::equal(shot.rgb.begin() + from, shot.rgb.begin() + from + text.size() * 8 * 3,
                          expected.rgb.begin() + from);
      }
      if (same) return true;
    }
    return false;
  }

  static inline std::unique_ptr<testing::XDisplay> display_;
  testing::TempDir dir_;
  fs::path previous_;
  FileBrowser model_;
  std::unique_ptr<ProgramWindow> program_;
};

// UTF-8 names appear in code page 437, sorted by what is shown; the window
// says which folder or song it shows.
TEST_F(BrowserEdges, NamesInCodePage437AndTheWindowsTitle) {
  const fs::path folder = dir_.Path() / "Lieder f\xC3\xBCr \xC3\x96";
  fs::create_directories(folder / "\xC3\x9C" "bungen");
  for (const char* name : {"M\xC3\xBCller.qrt", "Zebra.qrt", "\xC3\x84rger.qrt", "\xE6\x97\xA5\xE6\x9C\xAC.qrt",
                           "ab\x1b[2J.qrt"}) {
    const std::vector<uint8_t> song = Song(25);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(song.data()), song.size());
  }
  ASSERT_NO_FATAL_FAILURE(Start(folder));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"<..>", "<\x9A" "bungen>", "??.qrt", "ab?[2J.qrt",
                                                  "M\x81ller.qrt", "Zebra.qrt", "\x8Erger.qrt"}));
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  EXPECT_EQ(program_->WindowSize(), std::make_pair(640, 400));
  EXPECT_TRUE(WaitForTitle("playqrt - Lieder f\xC3\xBCr \xC3\x96")) << program_->Title();

  for (int i = 0; i < 4; ++i) Press("Down", KeyDown);  // Müller.qrt
  ASSERT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  program_->Keys({"Return"});
  EXPECT_TRUE(WaitForText(1, "Playing M\x81ller.qrt at 50hz", 0x07)) << "the player's song line";
  EXPECT_TRUE(WaitForTitle("playqrt - M\xC3\xBCller.qrt")) << program_->Title();
  program_->Keys({"Escape"});
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  EXPECT_TRUE(WaitForTitle("playqrt - Lieder f\xC3\xBCr \xC3\x96")) << program_->Title();
  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
}

// A folder that can be entered but not read still lists <..>, and the user
// can leave it. (As root the program runs as "nobody": root reads anything.)
TEST_F(BrowserEdges, AFolderThatCannotBeReadListsItsParent) {
  fs::create_directory(dir_.Path() / "locked");
  ::chmod((dir_.Path() / "locked").c_str(), 0111);
  ASSERT_NO_FATAL_FAILURE(Start(dir_.Path(), testing::UnprivilegedUserIfRoot()));
  ASSERT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  Press("Down", KeyDown);
  Press("Return", KeyReturn);  // into <locked>
  EXPECT_EQ(Captions(), std::vector<std::string>{"<..>"});
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "<..> inside the folder";
  Press("Return", KeyReturn);  // back out through <..>
  EXPECT_EQ(Captions(), (std::vector<std::string>{"<..>", "<locked>"}));
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "back in the start folder";
  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
  ::chmod((dir_.Path() / "locked").c_str(), 0755);
}

// A song that went away since it was listed, a recording the folder does not
// take, and a target that is a song: each is reported in the red box, a key
// brings the browser back, and nothing is left behind. (As root the program
// runs as "nobody", for whom the folder is read-only.)
TEST_F(BrowserEdges, FileFailuresAreShownInTheRedBox) {
  const fs::path folder = dir_.Path() / "songs";
  fs::create_directory(folder);
  for (const char* name : {"a.qrt", "b.qrt", "c.qrt", "c.wav"}) {
    const std::vector<uint8_t> song = Song(25);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(song.data()), song.size());
  }
  const auto user = testing::UnprivilegedUserIfRoot();
  ::chmod(folder.c_str(), user ? 0755 : 0555);  // not writable for the program's user
  ASSERT_NO_FATAL_FAILURE(Start(folder, user));
  ASSERT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  ::chmod(folder.c_str(), 0755);
  fs::remove(folder / "b.qrt");  // gone since it was listed
  ::chmod(folder.c_str(), user ? 0755 : 0555);

  const struct {
    int downs;
    const char* key;
    std::string report;
  } cases[] = {
      {2, "Return", "?File error 2 (file not found): b.qrt: No such file or directory"},
      {0, "s", "?File error 2 (file not found): b.qrt: No such file or directory"},
      {-1, "s", "?File error 5 (access denied): a.wav: Permission denied"},
      {2, "s", "?Target Is A Song File  ERROR"},  // c.wav is a song
  };
  for (const auto& c : cases) {
    for (int i = 0; i < c.downs; ++i) Press("Down", KeyDown);
    if (c.downs < 0) Press("Up", KeyUp);
    const Image browser = Expected();
    ASSERT_TRUE(program_->WaitForPicture(browser, EventTimeout)) << c.report;
    program_->Keys({c.key});
    EXPECT_TRUE(program_->WaitForPicture(Box(c.report, ErrorBoxAttr), EventTimeout)) << c.report;
    program_->Keys({"space"});
    EXPECT_TRUE(program_->WaitForPicture(browser, EventTimeout)) << "the browser again after " << c.report;
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.qrt", "c.qrt", "c.wav"})) << "nothing half written";
  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
  ::chmod(folder.c_str(), 0755);
}

// SIGINT and SIGTERM end the browser, the player and a recording from the
// browser promptly, with 128 + the signal's number, and leave no file.
TEST_F(BrowserEdges, SignalsStopTheBrowserThePlayerAndARecording) {
  const std::vector<uint8_t> song = LongSong();
  std::ofstream(dir_.Path() / "long.qrt", std::ios::binary).write(reinterpret_cast<const char*>(song.data()),
                                                                  song.size());
  for (int signal : {SIGINT, SIGTERM}) {
    for (const std::string what : {"browser", "player", "recording"}) {
      if (what == "player") {
        program_ = std::make_unique<ProgramWindow>(*display_, PLAYQRT_BINARY, std::vector<std::string>{"long.qrt"},
                                                   std::map<std::string, std::string>{{"SDL_AUDIODRIVER", "dummy"}},
                                                   dir_.Path().string());
        ASSERT_TRUE(program_->WaitForWindow(StartTimeout));
        ASSERT_TRUE(WaitForText(1, "Playing long.qrt", 0x07));
      } else {
        ASSERT_NO_FATAL_FAILURE(Start(dir_.Path()));
        ASSERT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
        if (what == "recording") {
          Press("Down", KeyDown);
          const Image browser = Expected();
          ASSERT_TRUE(program_->WaitForPicture(browser, EventTimeout));
          program_->Keys({"s"});
          ASSERT_TRUE(WaitForChange(browser)) << "the progress box";
        }
      }
      const auto sent = Clock::now();
      program_->Process().Signal(signal);
      const int code = program_->Process().Wait(30s);
      const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
      EXPECT_EQ(code, 128 + signal) << what << ", " << strsignal(signal);
      EXPECT_LT(seconds, 2.0) << what << ", " << strsignal(signal);
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"long.qrt"}) << what << ": no file is left";
      std::cout << strsignal(signal) << " to the " << what << ": exit after " << seconds * 1000 << " ms\n";
      program_.reset();
      fs::current_path(previous_);
    }
  }
}

}  // namespace
}  // namespace playqrt
