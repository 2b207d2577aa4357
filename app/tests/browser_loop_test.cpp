#include "app/browser_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;

// The browser loop in a prepared folder, driven by scripted keys, with a
// player that only notes what it was asked to play.
class BrowserLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.Path());
    std::ofstream("a.qrt") << "not a song";
    std::ofstream("b.qrt") << "not a song either";
    InitFileBrowser(browser_);
    browser_.Cursor.ListRows = 47;
  }
  void TearDown() override { fs::current_path(previous_); }

  void Run(std::initializer_list<uint16_t> keys) {
    for (uint16_t key : keys) events_.PushKey(key);
    int passes = 0;
    WindowedSession session{screen_, keys_, [&](uint32_t) {
                              if (++passes > 1000) throw std::runtime_error("the loop never ended");
                            }};
    RunBrowserLoop(browser_, *engine_, session, [&](const std::string& name) {
      played_.push_back(name);
      // The player comes back with the browser's highlight untouched.
      EXPECT_EQ(browser_.Listing.Entries[static_cast<size_t>(browser_.Cursor.Selected())].name, name);
      return name == "b.qrt" ? SongStatus::NotASongFile : SongStatus::SongOk;
    });
  }

  testing::TempDir dir_;
  fs::path previous_;
  FileBrowser browser_;
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
  TextScreen screen_;
  ScriptedEvents events_;
  Keyboard keys_{events_};
  std::vector<std::string> played_;
};

TEST_F(BrowserLoop, PlaysChosenSongsUntilEscape) {
  // Listing: <..>, a.qrt, b.qrt. Play a.qrt twice, then b.qrt, whose
  // rejection shows the red box until a key (Space) is pressed.
  Run({KeyDown, KeyReturn, KeyReturn, KeyDown, KeyReturn, KeySpace, KeyEscape});
  EXPECT_EQ(played_, (std::vector<std::string>{"a.qrt", "a.qrt", "b.qrt"}));
  EXPECT_TRUE(events_.Empty());
  EXPECT_EQ(browser_.Cursor.CursorLine, 2) << "the highlight stays on the last song";
}

TEST_F(BrowserLoop, RecordsWithSAndShowsRejectionsInTheRedBox) {
  Run({KeyDown, KeyS, KeySpace, KeyEscape});
  EXPECT_TRUE(played_.empty());
  EXPECT_TRUE(events_.Empty()) << "the red box waited for the space key";
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.qrt", "b.qrt"})) << "a rejected song leaves no file";
}

}  // namespace
}  // namespace playqrt
