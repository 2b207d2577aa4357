/*
 * Runs RecordFromBrowser inside a temporary directory and checks its WAV byte for byte against
 * RecordBatch, the progress and done boxes it presents, replacement of an existing WAV, and the
 * red error box that waits for a key when a song is rejected.
 */
#include "browser/browser_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "browser/message_box.h"
#include "record/batch_recorder.h"
#include "testsupport/temp_dir.h"
#include "songwriter/song_writer.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;
using namespace songwriter;

// A one-voice song of `frames` frames whose pitch climbs.
std::vector<uint8_t> ClimbingSong(int frames) {
  SongFile song;
  song.magic = Magic::Cqv;
  for (int f = 0; f < frames; ++f) {
    CurrentFrame frame{};
    frame[0] = MakeVoiceFrame(MakePitchWord(Pitch{static_cast<uint8_t>(f), 4}), 100, CqvControl::Pulse, 200);
    song.frames.push_back(frame);
  }
  return WriteSong(song);
}

std::string BoxText(const TextScreen& screen) {
  std::string text;
  // Cells keep the character in the low byte and the attribute in the high byte; this reads the
  // characters of the box's text row.
  for (int c = 0; c < 80; ++c) text += static_cast<char>(screen.Cells[(BoxRow + 1) * 80 + c] & 0xFF);
  return text;
}

// Notes the box row of every frame the recorder shows.
class ShownBoxes : public VideoOutput {
 public:
  bool SetMode(bool, const Palette&) override { return true; }
  // Every presented frame records the box row, so the test can follow the progress digits frame by
  // frame.
  void ShowFrame(const uint8_t*) override { shown.push_back(BoxText(*screen)); }
  const TextScreen* screen = nullptr;
  std::vector<std::string> shown;
};

class BrowserRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // The WAV appears beside the song in the current directory, so the test works from the
    // temporary directory and TearDown restores the previous one.
    fs::current_path(dir_.Path());
    video_.screen = &screen_;
    screen_.SetScreenMode(false);
    screen_.CurrentAttr = 0x07;
  }
  void TearDown() override { fs::current_path(previous_); }

  void Record(const std::string& song, const std::string& chosen) {
    RecordFromBrowser(*engine_, screen_, keys_, [this](uint32_t) { ++waits_; }, song, chosen);
  }

  testing::TempDir dir_;
  fs::path previous_;
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
  ShownBoxes video_;
  TextScreen screen_{&video_};
  ScriptedEvents events_;
  Keyboard keys_{events_};
  int waits_ = 0;
};

TEST_F(BrowserRecorder, WritesTheSameWavAsTheBatchRecorderWithProgress) {
  dir_.Write("a.qrt", ClimbingSong(1000));
  Record("a.qrt", "a");

  Engine batchEngine;
  std::ostringstream console;
  ASSERT_EQ(RecordBatch(batchEngine, "a.qrt", "batch.wav", console), 0);
  EXPECT_EQ(dir_.Read("a.wav"), dir_.Read("batch.wav"));
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.qrt", "a.wav", "batch.wav"}));

  // 29 characters: the box starts at column 25 and the digits at 26..28.
  ASSERT_GE(video_.shown.size(), 3u);
  EXPECT_EQ(video_.shown.front().substr(25, 31), "\xB3" "000%|Recording a.qrt to a.wav\xB3");
  std::vector<std::string> digits;
  for (const auto& row : video_.shown) digits.push_back(row.substr(26, 3));
  EXPECT_NE(std::find(digits.begin(), digits.end(), "050"), digits.end());
  // The final frame is the done box, so only the frames before it must rise, the last of them at
  // 100%.
  EXPECT_TRUE(std::is_sorted(digits.begin(), digits.end() - 1));
  EXPECT_EQ(digits[digits.size() - 2], "100");
  EXPECT_NE(video_.shown.back().find("\xB3Recording Done\xB3"), std::string::npos);
  EXPECT_FALSE(engine_->HasSong()) << "the song's buffer is released";
  EXPECT_EQ(waits_, 0) << "nothing waits for a key";
}

TEST_F(BrowserRecorder, RecordingAgainReplacesTheWav) {
  dir_.Write("a.qrt", ClimbingSong(10));
  dir_.Write("a.wav", {1, 2, 3});
  Record("a.qrt", "a");
  const auto first = dir_.Read("a.wav");
  // A result longer than 44 bytes, the size of a plain WAV header, shows samples replaced the
  // three stray bytes; recording again yields the same size and no extra file.
  EXPECT_GT(first.size(), 44u);
  Record("a.qrt", "a");
  EXPECT_EQ(dir_.Read("a.wav").size(), first.size());
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"a.qrt", "a.wav"}));
}

TEST_F(BrowserRecorder, RejectedSongShowsTheRedBoxAndCreatesNoFile) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {{'t', 'q', 'v', 0x11, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, "?No SID-DUMP file  ERROR"},
      {{'T', 'Q', 'V', 0x10, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, "?Voice Count  ERROR"},
  };
  for (const auto& c : cases) {
    dir_.Write("bad.qrt", c.bytes);
    // Without this queued Space the error box's key wait would never end, since the delay only
    // counts.
    events_.PushKey(KeySpace);
    Record("bad.qrt", "bad");
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"bad.qrt"}) << c.message;
    EXPECT_NE(BoxText(screen_).find(c.message), std::string::npos) << c.message;
    // The frame's first text cell, one right of the left border computed as ShowBox does, must
    // carry the red error attribute.
    const int left = 39 - static_cast<int>(std::string_view(c.message).size() / 2);
    EXPECT_EQ(screen_.Cells[(BoxRow + 1) * 80 + left + 1] >> 8, ErrorBoxAttr) << c.message;
    EXPECT_TRUE(events_.Empty()) << "the key was waited for";
    EXPECT_FALSE(engine_->HasSong());
  }
}

}  // namespace
}  // namespace playqrt
