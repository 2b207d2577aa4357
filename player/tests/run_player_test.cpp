/*
 * Drives RunPlayer and the player's key handling against a fake audio device, a scripted keyboard
 * and songs written into a temporary directory. The fixture wires every collaborator into one
 * PlayerContext. Its delay callback counts pauses and renders the paused time through the fake
 * device, so playback advances only while the player loop sleeps, and a song ends after enough
 * passes. Key tests skip RunPlayer: they load a song straight into the engine and call
 * ActOnPlayerKey, then RebuildEditedWave, the order a pass uses.
 */
#include "player/run_player.h"

#include <gtest/gtest.h>

#include <memory>

#include "hostio/file_io.h"
#include "player/tests/fake_audio_device.h"
#include "player/player_text.h"
#include "player/tests/screen_text.h"
#include "player/wave_editor.h"
#include "synth/tests/load_into.h"
#include "testsupport/temp_dir.h"
#include "songwriter/song_writer.h"

namespace playqrt {
namespace {

using songwriter::MakeVoiceFrame;

// A song of `frames` equal frames: every voice a loud pulse.
std::vector<uint8_t> SongBytes(uint32_t frames, uint8_t voices = 2, uint16_t rate = 50, const std::string& info = "") {
  songwriter::SongFile file;
  file.magic = songwriter::Magic::Cqv;
  file.voiceCount = voices;
  file.frameRate = rate;
  file.infoText = info;
  CurrentFrame frame{};
  // Voice v gets pitch 0x380 + 16 * v, so the two default voices show different notes (0x380 and
  // 0x390).
  for (int v = 0; v < voices; ++v) frame[v] = MakeVoiceFrame(static_cast<uint16_t>(0x0380 + 16 * v), 100, 0x41, 200);
  file.frames.assign(frames, frame);
  return songwriter::WriteSong(file);
}

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() { engine_->SetScopeTap(scope_.get()); }

  // Plays the named song; every pause of the player renders its time.
  SongStatus Play(const std::string& name, bool loop = false) {
    // RunPlayer receives a full path inside the temporary directory, so it loads the file through
    // the real song loader.
    return RunPlayer(context_, temp_.File(name), loop);
  }

  // A song loaded into the engine, for single keys.
  void Attach(uint32_t frames, uint16_t rate = 50) {
    temp_.Write("keys.qrt", SongBytes(frames, 2, rate));
    // The song goes into the engine with no device opened and no screen set up; only the key
    // handler and the wave rebuild run against it.
    LoadSongFileForKeys(temp_.File("keys.qrt"));
  }

  void LoadSongFileForKeys(const std::string& path);

  void Key(uint16_t sym, uint16_t mod = ModNone) {
    // Same order as a player pass: the key acts first, then the edited slot is rebuilt whatever
    // the key was.
    ActOnPlayerKey(context_, KeyPress{sym, mod});
    RebuildEditedWave(context_);
  }

  std::array<uint8_t, 16> Wave(int slot) const { return WaveBytes(waves_.CustomWaves[slot]); }
  const WaveSlot& Slot(int slot) const { return engine_->WaveSlotSamples(slot); }

  testing::TempDir temp_;
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
  std::unique_ptr<ScopeTap> scope_ = std::make_unique<ScopeTap>();
  WaveEditorState waves_;
  std::unique_ptr<TextScreen> screen_ = std::make_unique<TextScreen>();
  ScriptedEvents events_;
  Keyboard keys_{events_};
  FakeAudioDevice audio_;
  PlayerView view_;
  int delays_ = 0;
  // Declared after every member it refers to, because members are initialised in declaration
  // order. The delay is the only way time passes: each call renders ms milliseconds, or 2400
  // samples for 50 ms at 48 kHz, which the fake device plays as whole 2048-sample buffers.
  PlayerContext context_{*engine_, waves_, *screen_, keys_,
                         [this](uint32_t ms) {
                           ++delays_;
                           audio_.Render(ms);
                         },
                         audio_, view_};
};

void PlayerTest::LoadSongFileForKeys(const std::string& path) {
  // temp_.Read takes a name inside the temporary directory, so the path is reduced to its file
  // name.
  const std::vector<uint8_t> bytes = temp_.Read(std::filesystem::path(path).filename().string());
  ASSERT_EQ(testing::LoadInto(*engine_, bytes), SongStatus::SongOk);
}

TEST_F(PlayerTest, RejectedSongReturnsItsStatusWithoutAudioOrOutput) {
  std::vector<uint8_t> bytes = SongBytes(10);
  // A wrong first byte makes the loader reject the file as not a song.
  bytes[0] = 'X';
  temp_.Write("bad.qrt", bytes);
  bytes = SongBytes(10);
  // The low nibble of byte 3 holds the voice count; 9 is out of range.
  bytes[3] = (bytes[3] & 0xF0) | 9;  // nine voices
  temp_.Write("nine.qrt", bytes);
  screen_->WriteText("before");
  const auto cells = screen_->Cells;
  EXPECT_EQ(Play("bad.qrt"), SongStatus::NotASongFile);
  EXPECT_EQ(Play("nine.qrt"), SongStatus::BadVoiceCount);
  EXPECT_TRUE(audio_.steps.empty());
  // Both rejections leave the screen cell for cell as it was.
  EXPECT_EQ(screen_->Cells, cells);
  EXPECT_FALSE(engine_->HasSong());
}

TEST_F(PlayerTest, MissingFileIsAFileFailure) {
  // The load throws before the device is touched.
  EXPECT_THROW(Play("missing.qrt"), FileFailure);
  EXPECT_TRUE(audio_.steps.empty());
}

TEST_F(PlayerTest, SongPlaysToItsEndAndTheDeviceClosesBeforeTheSongGoes) {
  temp_.Write("short.qrt", SongBytes(20));  // 0.4 seconds
  EXPECT_EQ(Play("short.qrt"), SongStatus::SongOk);
  ASSERT_GE(audio_.steps.size(), 3u);
  EXPECT_EQ(audio_.steps.front(), "open");
  EXPECT_EQ(audio_.steps[1], "play");
  EXPECT_EQ(audio_.steps.back(), "close");
  EXPECT_TRUE(audio_.songHeldAtClose);
  EXPECT_FALSE(engine_->HasSong());
  EXPECT_TRUE(engine_->Ended());
  // About 0.4 s of passes at 50 ms, plus the buffer that ends the song.
  EXPECT_GE(delays_, 8);
  EXPECT_LE(delays_, 12);
  // The ResetPhases lock before playback plus one snapshot lock per pass exceed the pass count.
  EXPECT_GT(audio_.locks, delays_ - 2) << "every pass takes its snapshot under the lock";

  const std::string songLine = "Playing " + ShortSongName(temp_.File("short.qrt")) + " at 50hz on Kalvio2 (48khz)";
  EXPECT_EQ(CellText(*screen_, 0, 1, static_cast<int>(songLine.size())), songLine);
  EXPECT_EQ(CellText(*screen_, 0, 0, 2), "02");
  EXPECT_EQ(CellAttr(*screen_, 0, 0), 0xF8) << "PulseFold is on";
  EXPECT_EQ(CellText(*screen_, 0, 7, 9), "1G-3[380]");
  EXPECT_EQ(CellText(*screen_, 0, 8, 9), "2G#3[390]");
  EXPECT_EQ(CellText(*screen_, 69, 1, 11), "00:00/00:00");
  EXPECT_EQ(CellText(*screen_, 4, 15, 16), "1.0 +08 SIN MAX ");
  // The play time is in the presented picture only, not kept in the cells.
  std::string shownTime;
  for (int col = 74; col < 80; ++col) shownTime += static_cast<char>(screen_->ShownCells[49 * 80 + col] & 0xFF);
  EXPECT_EQ(shownTime, " 00:00");
  EXPECT_EQ(CellText(*screen_, 74, 49, 6), std::string(6, '\xDF')) << "the grey line of the column view";
  EXPECT_EQ(screen_->CursorCol, 0);
}

TEST_F(PlayerTest, AudioFailureShowsTwoLinesAndWaitsForAKey) {
  temp_.Write("song.qrt", SongBytes(20));
  audio_.opens = false;
  screen_->SetCursor(0, 5);
  screen_->CurrentAttr = 0x1E;
  // Releases are not key presses: each is consumed by one poll that finds no key, so the wait
  // pauses twice before the press ends it.
  events_.Push({false, {KeyX, ModNone}});  // key releases
  events_.Push({false, {KeyX, ModNone}});
  events_.PushKey(KeyX);
  EXPECT_EQ(Play("song.qrt"), SongStatus::SongOk);
  const std::string first = "?Audio: Audio target 'nowhere' not available  ERROR";
  EXPECT_EQ(CellText(*screen_, 0, 5, static_cast<int>(first.size())), first);
  EXPECT_EQ(CellText(*screen_, 0, 6, 29), "..press any key to continue..");
  EXPECT_EQ(CellAttr(*screen_, 0, 6), 0x1E);
  EXPECT_EQ(delays_, 2) << "one pause for each poll without a key";
  EXPECT_TRUE(events_.Empty());
  // The device never opened, so it is never paused or closed, yet the engine still lets go of the
  // song.
  EXPECT_EQ(audio_.steps, std::vector<std::string>{"open"});
  EXPECT_FALSE(engine_->HasSong());
}

TEST_F(PlayerTest, EscapeEndsALoopingSongAndMutesCarryOver) {
  temp_.Write("song.qrt", SongBytes(20));
  events_.PushKey(KeyI);
  events_.PushKey(KeyP);
  events_.PushKey(KeyEscape);
  // With looping on, only Escape can end the song; each pass takes one key, so three keys mean
  // three passes.
  EXPECT_EQ(Play("song.qrt", true), SongStatus::SongOk);
  EXPECT_TRUE(events_.Empty());
  EXPECT_EQ(delays_, 3) << "one key per pass";
  EXPECT_TRUE(engine_->VoiceMuted(0));
  EXPECT_FALSE(engine_->VoiceMuted(1));
  EXPECT_TRUE(engine_->VoiceMuted(2));

  // The next song starts with the mutes as they were; i again restores.
  events_.PushKey(KeyI);
  // Without looping, this play ends at the song's last frame.
  EXPECT_EQ(Play("song.qrt"), SongStatus::SongOk);
  EXPECT_FALSE(engine_->VoiceMuted(0));
  EXPECT_TRUE(engine_->VoiceMuted(2));
}

TEST_F(PlayerTest, MutedVoiceIsSilentButStillShown) {
  temp_.Write("one.qrt", SongBytes(40, 1));
  engine_->SetVoiceMute(0, true);
  EXPECT_EQ(Play("one.qrt"), SongStatus::SongOk);
  ASSERT_FALSE(audio_.output.empty());
  // Rendering happened, since the output is not empty, but every byte of it is zero.
  EXPECT_EQ(audio_.output, std::vector<uint8_t>(audio_.output.size(), 0));
  EXPECT_EQ(CellText(*screen_, 0, 7, 4), "1G-3");
  EXPECT_EQ(CellText(*screen_, 11, 7, 2), "C8");
  // The volume bar in the voice column (under "Vl", column 7) is empty.
  EXPECT_EQ(CellAttr(*screen_, 7, 48) >> 4, 0);
}

TEST_F(PlayerTest, SeekKeysStayInsideTheSong) {
  Attach(250);  // five seconds at 50 frames per second
  struct Case {
    uint32_t from;
    uint16_t key;
    uint32_t to;
  };
  // 250 frames run from 0 to 249. Right adds 50, stopping at 249 (199 goes to 249), but from 200
  // on it wraps to 0. Left subtracts 50 and stops at 0, so 120 goes to 70 and 10 goes to 0. Return
  // goes to 0.
  const Case cases[] = {
      {0, KeyRight, 50},   {199, KeyRight, 249}, {200, KeyRight, 0}, {249, KeyRight, 0},
      {120, KeyLeft, 70},  {51, KeyLeft, 1},     {50, KeyLeft, 0},   {10, KeyLeft, 0},
      {0, KeyLeft, 0},     {180, KeyReturn, 0},
  };
  for (const Case& c : cases) {
    engine_->SetPosition(c.from);
    Key(c.key);
    EXPECT_EQ(engine_->Position(), c.to) << c.from << " key " << c.key;
  }
  // Alt+Return switches the screen mode and leaves the position alone.
  engine_->SetPosition(100);
  Key(KeyReturn, ModLAlt);
  EXPECT_EQ(engine_->Position(), 100u);
  EXPECT_TRUE(screen_->Fullscreen);
}

TEST_F(PlayerTest, TabSwitchesTheViewAndBlanksIt) {
  Attach(10);
  // Every cell and pixel is pre-filled so the test can see exactly which area Tab blanks.
  screen_->FillRows(0, 50, 0x17);
  std::fill(screen_->FrameBuffer.begin(), screen_->FrameBuffer.end(), uint8_t{5});
  Key(KeyTab);
  EXPECT_FALSE(view_.ColumnView);
  EXPECT_EQ(screen_->Cells[16 * 80 + 79], MakeCell(0, 0x17));
  for (int row = 17; row < 50; ++row) EXPECT_EQ(screen_->Cells[row * 80 + 40], 0) << row;
  // Only pixel rows 136 to 391 are cleared; the rows just above and below keep their fill.
  EXPECT_EQ(screen_->FrameBuffer[135 * 640 + 639], 5);
  EXPECT_EQ(screen_->FrameBuffer[136 * 640], 0);
  EXPECT_EQ(screen_->FrameBuffer[391 * 640 + 639], 0);
  EXPECT_EQ(screen_->FrameBuffer[392 * 640], 5);
  Key(KeyTab);
  EXPECT_TRUE(view_.ColumnView);
}

TEST_F(PlayerTest, OptionKeysToggle) {
  Attach(10);
  // PulseFold starts on and Backspace toggles it off.
  Key(KeyBackspace);
  EXPECT_FALSE(engine_->PulseFold());
  Key(KeyO);
  EXPECT_TRUE(engine_->VoiceMuted(1));
  Key(KeyO);
  Key(KeyBackspace);
  EXPECT_FALSE(engine_->VoiceMuted(1));
  EXPECT_TRUE(engine_->PulseFold());
  // Pressing each toggle twice restores it, and voices 3 to 7 are never touched.
  for (int v = 3; v < 8; ++v) EXPECT_FALSE(engine_->VoiceMuted(v));
}

TEST_F(PlayerTest, EditorKeysChangeTheEditedHalfAndRebuildTheSlot) {
  Attach(10);
  // Wave 0 starts as half 0: (1, 0x08, SIN, MAX), (7, 0x08, SIN, MAX).
  Key(Key1, ModLShift);  // oct 1 - 1
  Key(Key2, ModLCtrl);   // amp + 64: the sign flips
  Key(Key6, static_cast<uint16_t>(ModLCtrl | ModLShift));  // amp - 64 of operator 1
  Key(Key3);                                                 // SIN -> COS
  EXPECT_EQ(Wave(0)[0], 0);
  EXPECT_EQ(Wave(0)[1], 0x48);
  EXPECT_EQ(Wave(0)[5], 0x48) << "0x08 - 64 is 0xC8, masked to 0x48";
  EXPECT_EQ(Wave(0)[2], 1);
  // The installed slot equals a fresh computation from the edited bytes, so the rebuild swapped it
  // in.
  EXPECT_EQ(Slot(0), ComputeCustomWave(waves_.CustomWaves[0], engine_->Tables()));

  Key(KeySpace);  // half 1: the digit keys now change bytes 8-15
  Key(Key1, ModLShift);
  Key(Key1, ModLShift);  // oct 1 - 2 wraps to 15
  EXPECT_EQ(Wave(0)[8], 15);
  EXPECT_EQ(Wave(0)[0], 0);

  // Changing the wave keeps the edited half, so Key8 changes byte 15 of wave 1.
  Key(KeyDown);  // wave 1, still half 1
  EXPECT_EQ(view_.EditWave, 1);
  Key(Key8);
  EXPECT_EQ(Wave(1)[15], 1);
  EXPECT_EQ(Slot(1), ComputeCustomWave(waves_.CustomWaves[1], engine_->Tables()));
  Key(KeyUp);
  EXPECT_EQ(view_.EditWave, 0);
}

TEST_F(PlayerTest, HalfKeysClearRandomizeAndSwap) {
  Attach(10);
  view_.EditHalf = 1;  // q, w, e, r, t act on their halves whatever the edited half
  // Called without a rebuild so the raw random bytes can be compared before masking.
  ActOnPlayerKey(context_, KeyPress{KeyE});
  const std::array<uint8_t, 8> first = {223, 131, 168, 218, 81, 60, 8, 85};
  EXPECT_TRUE(std::equal(first.begin(), first.end(), Wave(0).begin())) << "the first e";
  // The rebuild masks each byte in place. The table below is what the first eight bytes become;
  // the sixth byte, 60, passes unchanged.
  RebuildEditedWave(context_);
  const std::array<uint8_t, 8> masked = {15, 3, 0, 2, 1, 60, 0, 1};
  const std::array<uint8_t, 16> w = Wave(0);
  EXPECT_TRUE(std::equal(masked.begin(), masked.end(), w.begin())) << "masked by the rebuild";
  EXPECT_EQ(OperatorLine(w, 0, 0), "8.0 +03 SIN RDN ");
  EXPECT_EQ(OperatorLine(w, 0, 1), "1.0 +60 SIN RUP ");
  EXPECT_EQ(OperatorHexLine(w, 0, 0), "00F 003 000 002 ");
  EXPECT_EQ(OperatorHexLine(w, 0, 1), "001 03C 000 001 ");

  const std::array<uint8_t, 16> beforeSwap = Wave(0);
  // t swaps the two halves, so two swaps restore the wave and a third puts the masked half 0 into
  // bytes 8 to 15.
  Key(KeyT);
  Key(KeyT);
  EXPECT_EQ(Wave(0), beforeSwap) << "t twice restores the wave";
  Key(KeyT);
  EXPECT_TRUE(std::equal(masked.begin(), masked.end(), Wave(0).begin() + 8));

  // w clears half 1 (bytes 8 to 15) and q clears half 0; together they leave an all-zero wave.
  Key(KeyW);
  EXPECT_EQ(Wave(0)[8], 0);
  EXPECT_EQ(Wave(0)[13], 0);
  Key(KeyQ);
  EXPECT_EQ(Wave(0), (std::array<uint8_t, 16>{}));
  WaveSlot flat;
  flat.fill(128);
  EXPECT_EQ(Slot(0), flat) << "cleared halves are flat at the zero level";

  Key(KeyR);  // the generator continues: half 1 gets the next eight bytes
  // A generator with the same seed, advanced by the same count of draws, predicts the byte r
  // writes first. That byte is the top eight bits of the next draw, and the mask then keeps its
  // low nibble.
  std::mt19937 reference(0x12345678);
  reference.discard(4096 + 8);
  const uint8_t next = static_cast<uint8_t>(reference() >> 24);
  EXPECT_EQ(Wave(0)[8], next & 0x0F);
  EXPECT_EQ(Wave(0)[0], 0);
}

TEST_F(PlayerTest, EveryKeyRebuildsTheEditedSlotUnderTheLock) {
  Attach(10);
  // The slot is zeroed first, so a match afterwards proves the rebuild reinstalled it.
  engine_->InstallWaveSlot(0, WaveSlot{});
  const int locks = audio_.locks;
  // A key outside the table still costs one lock, the lock taken for the swap.
  Key(KeyF5);  // not in the key table
  EXPECT_EQ(audio_.locks, locks + 1);
  EXPECT_EQ(Slot(0), ComputeCustomWave(DefaultOperators[0], engine_->Tables()));
}

}  // namespace
}  // namespace playqrt
