// The browser as a person uses it: the real binary started without an
// argument in a prepared folder, under a private X server. Every picture it
// shows must equal, pixel for pixel, what the browser code draws for the
// same folder and the same keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// Everything here waits for a condition; these only bound a broken run and
// are generous because sanitizer builds start and draw slowly.
constexpr auto StartTimeout = 90s;
constexpr auto EventTimeout = 30s;
// 1920x1080 has room for the window at twice its size.
constexpr int Scale = 2;

std::vector<uint8_t> ShortSong(uint8_t fine) {
  songwriter::SongFile song;
  for (int f = 0; f < 25; ++f) {
    CurrentFrame frame{};
    frame[0] = songwriter::MakeVoiceFrame(songwriter::MakePitchWord({fine, 4}), 128, 0x20, 180);
    song.frames.push_back(frame);
  }
  return songwriter::WriteSong(song);
}

class BrowserWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = std::make_unique<testing::XDisplay>(1920, 1080, false); }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    fs::create_directory(dir_.Path() / "folder");
    dir_.Write("folder/inner.qrt", ShortSong(1));
    std::ofstream(dir_.Path() / "bad.qrt") << "this is not a song file";
    for (int i = 0; i < 60; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "s%02d.qrt", i);
      dir_.Write(name, ShortSong(static_cast<uint8_t>(i)));
    }
    // The same browser, in this process, tells what the window must show.
    previous_ = fs::current_path();
    fs::current_path(dir_.Path());
    InitFileBrowser(model_);
    model_.Cursor.ListRows = 47;

    program_ = std::make_unique<ProgramWindow>(*display_, PLAYQRT_BINARY, std::vector<std::string>{},
                                               std::map<std::string, std::string>{{"SDL_AUDIODRIVER", "dummy"}},
                                               dir_.Path().string());
    ASSERT_TRUE(program_->WaitForWindow(StartTimeout));
  }
  void TearDown() override {
    fs::current_path(previous_);
    program_.reset();
  }

  testing::Image Expected() {
    auto screen = std::make_unique<TextScreen>();
    screen->CurrentAttr = 0x07;
    DrawBrowser(model_, *screen);
    screen->PresentScreen();
    return testing::ScaledFrame(screen->FrameBuffer, screen->ScreenPalette(), Scale);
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

  static inline std::unique_ptr<testing::XDisplay> display_;
  testing::TempDir dir_;
  fs::path previous_;
  FileBrowser model_;
  std::unique_ptr<ProgramWindow> program_;
};

TEST_F(BrowserWindow, ShowsTheListingAndMovesAsTheKeysSay) {
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "first picture";
  const std::pair<const char*, uint16_t> steps[] = {
      {"Down", KeyDown}, {"End", KeyEnd},       {"Prior", KeyPageUp}, {"Next", KeyPageDown},
      {"Home", KeyHome}, {"Down", KeyDown},     {"Return", KeyReturn},  // into <folder>
  };
  for (auto [xKey, sym] : steps) {
    Press(xKey, sym);
    EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "after " << xKey;
  }
  ASSERT_EQ(model_.Listing.Entries.size(), 2u) << "inside the folder: <..> and inner.qrt";
  Press("Return", KeyReturn);  // back up through <..>
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "back in the start folder";
  EXPECT_EQ(model_.Listing.Entries.size(), 63u);

  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
}

TEST_F(BrowserWindow, RecordsWithSNextToTheSong) {
  ASSERT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  Press("Down", KeyDown);
  Press("Down", KeyDown);
  Press("Down", KeyDown);  // s00.qrt
  program_->Keys({"s"});
  // The file appears whole, under its name, once the recording is done.
  const fs::path wav = dir_.Path() / "s00.wav";
  for (auto until = std::chrono::steady_clock::now() + EventTimeout;
       !fs::exists(wav) && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists(wav));
  EXPECT_TRUE(program_->WaitForPicture(Expected(), EventTimeout)) << "the browser again, same highlight";

  testing::TempDir batch;
  auto result = testing::RunProcess(PLAYQRT_BINARY, {dir_.File("s00.qrt"), batch.File("s00.wav")});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(dir_.Read("s00.wav"), batch.Read("s00.wav"));

  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
}

TEST_F(BrowserWindow, ReturnPlaysASongAndEscapeBringsTheBrowserBack) {
  const testing::Image browserPicture = Expected();
  ASSERT_TRUE(program_->WaitForPicture(browserPicture, EventTimeout));
  Press("Down", KeyDown);
  Press("Down", KeyDown);
  Press("Down", KeyDown);  // s00.qrt
  const testing::Image highlighted = Expected();
  ASSERT_TRUE(program_->WaitForPicture(highlighted, EventTimeout));
  program_->Keys({"Return"});
  // The player's screen replaces the browser; the song loops until Escape.
  bool playerShown = false;
  for (auto until = std::chrono::steady_clock::now() + EventTimeout;
       !playerShown && std::chrono::steady_clock::now() < until;) {
    const testing::Image shot = program_->Screenshot();
    playerShown = shot.width > 0 && !(shot == highlighted);
  }
  ASSERT_TRUE(playerShown);
  std::this_thread::sleep_for(1500ms);  // longer than the song: it must still be playing
  program_->Keys({"Escape"});
  EXPECT_TRUE(program_->WaitForPicture(highlighted, EventTimeout)) << "the browser, with the same highlight";

  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
}

TEST_F(BrowserWindow, ASongWithABadMagicShowsTheRedBoxAndLeavesNoFile) {
  ASSERT_TRUE(program_->WaitForPicture(Expected(), EventTimeout));
  Press("Down", KeyDown);
  Press("Down", KeyDown);  // bad.qrt
  const testing::Image browserPicture = Expected();
  EXPECT_TRUE(program_->WaitForPicture(browserPicture, EventTimeout));

  auto box = std::make_unique<TextScreen>();
  box->CurrentAttr = 0x07;
  box->ClearScreen();
  const std::string message = "?No SID-DUMP file  ERROR";
  box->CurrentAttr = 0x4F;
  const auto left = static_cast<uint8_t>(39 - message.size() / 2);
  box->WriteTextAt(left, 24, "\xDA" + std::string(message.size(), '\xC4') + "\xBF");
  box->WriteTextAt(left, 25, "\xB3" + message + "\xB3");
  box->WriteTextAt(left, 26, "\xC0" + std::string(message.size(), '\xC4') + "\xD9");
  box->PresentScreen();
  const testing::Image redBox = testing::ScaledFrame(box->FrameBuffer, box->ScreenPalette(), Scale);

  for (const char* key : {"Return", "s"}) {  // play, then record
    program_->Keys({key});
    EXPECT_TRUE(program_->WaitForPicture(redBox, EventTimeout)) << key;
    program_->Keys({"space"});
    EXPECT_TRUE(program_->WaitForPicture(browserPicture, EventTimeout)) << "the browser after the key, " << key;
  }
  EXPECT_FALSE(fs::exists(dir_.Path() / "bad.wav"));
  program_->Keys({"Escape"});
  EXPECT_EQ(program_->Process().Wait(60s), 0);
}

}  // namespace
}  // namespace playqrt
