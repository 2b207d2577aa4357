// The Windows zip's program under Wine, in a window on a private X server:
// unpacked as a user unpacks it, started without an argument in a prepared folder, its browser lists the
// folder and the drives the Wine prefix has, exactly as the browser code
// draws them; Return on a song shows the player and plays it (SDL's disk
// audio driver takes the sound), Escape brings the browser back and a second
// Escape ends the program with exit code 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "browser/browser_screen.h"
#include "testsupport/process.h"
#include "testsupport/program_window.h"
#include "testsupport/temp_dir.h"
#include "songwriter/song_writer.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramWindow;

// Wine starts slowly the first time in a prefix; these only bound a broken
// run.
constexpr auto StartTimeout = 120s;
constexpr auto EventTimeout = 30s;

// A Wine prefix has drive C: (its own folder) and Z: (the Unix root), so the
// count from Z down stops at once: every letter from A to Z is listed.
class WinePrefixDrives : public DriveQuery {
 public:
  bool DriveAnswers(int drive) const override { return drive == 3 || drive == 26; }
};

// A folder name beyond every code page: listed, entered and shown in the
// title by its real name, in code page 437 on the screen.
const std::string UnicodeFolder = "M\xC3\xBCller \xE6\x97\xA5\xE6\x9C\xAC";

std::vector<uint8_t> LongSong() {
  songwriter::SongFile song;
  for (int f = 0; f < 50 * 60; ++f) {
    CurrentFrame frame{};
    frame[0] = songwriter::MakeVoiceFrame(songwriter::MakePitchWord({static_cast<uint8_t>(f), 4}), 128, 0x20, 180);
    song.frames.push_back(frame);
  }
  return songwriter::WriteSong(song);
}

class WindowsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = std::make_unique<testing::XDisplay>(1024, 768, false);
    prefix_ = std::make_unique<testing::TempDir>();
    zip_ = std::make_unique<testing::TempDir>();
    const auto unzip = testing::RunProcess("/usr/bin/unzip", {"-q", WINDOWS_ZIP, "-d", zip_->Path().string()});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.output;
    ASSERT_EQ(zip_->Names().size(), 1u) << "the zip holds one folder";
    program_exe_ = (zip_->Path() / zip_->Names().front() / "playqrt.exe").string();
    // The prefix is made once, without a display, so that none of Wine's own
    // first-start windows shows up beside the program's.
    const auto made = testing::RunProcess("/usr/bin/wine", {"wineboot", "-i"},
                                          {.environment = WineEnvironment(), .unsetEnvironment = {"DISPLAY"},
                                           .timeout = 300s});
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  static void TearDownTestSuite() {
    testing::RunProcess("/usr/bin/wineserver", {"-k"}, {.environment = WineEnvironment()});
    prefix_.reset();
    zip_.reset();
    display_.reset();
  }

  static std::map<std::string, std::string> WineEnvironment() {
    return {{"WINEPREFIX", prefix_->Path().string()},
            {"WINEDEBUG", "-all"},
            // No sound card here, and no prompts for Wine's optional parts.
            {"WINEDLLOVERRIDES", "winealsa.drv,winepulse.drv=d;mscoree,mshtml=;winemenubuilder.exe=d"}};
  }

  void SetUp() override {
    fs::create_directory(dir_.Path() / "folder");
    fs::create_directory(dir_.Path() / "folder" / UnicodeFolder);
    dir_.Write("song.qrt", LongSong());
    dir_.Write("other.qrt", LongSong());
    previous_ = fs::current_path();
    fs::current_path(dir_.Path());
    InitBrowser(model_.Listing, WinePrefixDrives());
    model_.Cursor.Reset();
    model_.Cursor.ListRows = 47;
    fs::current_path(previous_);

    auto environment = WineEnvironment();
    environment["SDL_VIDEODRIVER"] = "windib";
    environment["SDL_AUDIODRIVER"] = "disk";
    environment["SDL_DISKAUDIOFILE"] = audio_.File("audio.raw");
    program_ = std::make_unique<ProgramWindow>(*display_, "/usr/bin/wine", std::vector<std::string>{program_exe_},
                                               environment, dir_.Path().string());
    ASSERT_TRUE(program_->WaitForWindow(StartTimeout));
  }
  void TearDown() override {
    program_.reset();
    fs::current_path(previous_);
  }

  // Sends one key to the program and to the model; Return enters folders.
  void Press(const std::string& xKey, uint16_t sym) {
    program_->Keys({xKey});
    if (HandleBrowserKey(model_.Cursor, model_.Listing, KeyPress{sym}) == BrowserAction::EnterDirectory) {
      ChangeDirectory(model_.Listing.Entries[static_cast<size_t>(model_.Cursor.Selected())].name);
      BuildListing(model_.Listing);
      model_.Cursor.Reset();
    }
  }

  testing::Image Expected() {
    auto screen = std::make_unique<TextScreen>();
    screen->CurrentAttr = 0x07;
    DrawBrowser(model_, *screen);
    screen->PresentScreen();
    return testing::ScaledFrame(screen->FrameBuffer, screen->ScreenPalette(), 1);
  }

  static inline std::unique_ptr<testing::XDisplay> display_;
  static inline std::unique_ptr<testing::TempDir> prefix_;
  static inline std::unique_ptr<testing::TempDir> zip_;
  static inline std::string program_exe_;
  testing::TempDir dir_;
  testing::TempDir audio_;
  fs::path previous_;
  FileBrowser model_;
  std::unique_ptr<ProgramWindow> program_;
};

TEST_F(WindowsWindow, BrowserWithDrivesThenPlayerThenEscapeEndsIt) {
  ASSERT_EQ(model_.Listing.DriveCount, 26);
  ASSERT_EQ(model_.Listing.Entries[4].caption, "<A:>") << "<..>, <folder>, other.qrt, song.qrt, then the drives";
  const testing::Image browser = Expected();
  EXPECT_TRUE(program_->WaitForPicture(browser, EventTimeout)) << "the browser with the drive entries";
  EXPECT_EQ(program_->Title(), "playqrt - " + dir_.Path().filename().string());

  program_->Keys({"Down", "Down", "Down"});  // song.qrt
  HandleBrowserKey(model_.Cursor, model_.Listing, KeyPress{KeyDown});
  HandleBrowserKey(model_.Cursor, model_.Listing, KeyPress{KeyDown});
  HandleBrowserKey(model_.Cursor, model_.Listing, KeyPress{KeyDown});
  const testing::Image highlighted = Expected();
  ASSERT_TRUE(program_->WaitForPicture(highlighted, EventTimeout));

  program_->Keys({"Return"});
  bool playerShown = false;
  for (auto until = std::chrono::steady_clock::now() + EventTimeout;
       !playerShown && std::chrono::steady_clock::now() < until;) {
    const testing::Image shot = program_->Screenshot();
    playerShown = shot.width == 640 && shot.height == 400 && !(shot == highlighted) && !(shot == browser);
  }
  ASSERT_TRUE(playerShown) << "the player's screen";
  EXPECT_EQ(program_->Title(), "playqrt - song.qrt");
  // The audio callback runs: the disk driver has taken sound.
  for (auto until = std::chrono::steady_clock::now() + EventTimeout;
       std::chrono::steady_clock::now() < until && !(fs::exists(audio_.Path() / "audio.raw") &&
                                                      fs::file_size(audio_.Path() / "audio.raw") > 64 * 1024);) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GT(fs::file_size(audio_.Path() / "audio.raw"), 64u * 1024);

  program_->Keys({"Escape"});
  EXPECT_TRUE(program_->WaitForPicture(highlighted, EventTimeout)) << "the browser again, same highlight";
  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
}

TEST_F(WindowsWindow, FoldersKeepTheirUnicodeNames) {
  ASSERT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  fs::current_path(dir_.Path());  // the model walks the same folders
  Press("Down", KeyDown);
  Press("Return", KeyReturn);  // into <folder>
  ASSERT_EQ(model_.Listing.Entries[1].caption, "<M\x81ller ?" "?>");
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "inside folder";
  Press("Down", KeyDown);
  Press("Return", KeyReturn);  // into the folder with the Unicode name
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "inside " << UnicodeFolder;
  EXPECT_EQ(program_->Title(), "playqrt - " + UnicodeFolder);
  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
}

}  // namespace
}  // namespace playqrt
