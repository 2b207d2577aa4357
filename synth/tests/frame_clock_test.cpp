#include "synth/frame_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "song/tests/song_bytes.h"
#include "synth/render_frames.h"
#include "synth/tests/reference_render.h"

namespace playqrt {
namespace {

using testing::SongBytes;

// Interleaved frames whose volume byte is the frame number + 1, so the
// voices tell which frame was mapped last.
SongBytes NumberedSong(int frames, uint16_t frameRate = 50, int voices = 1, const char* magic = "TQV") {
  SongBytes s;
  s.magic = magic;
  s.flags = static_cast<uint8_t>(0x10 | voices);
  s.frameRate = frameRate;
  for (uint8_t f = 0; f < frames; ++f) {
    for (int v = 0; v < voices; ++v) {
      for (uint8_t b : {0x00, 0x04, 0x80, 0x20, f + 1, 0xFF}) s.frameData.push_back(b);
    }
  }
  return s;
}

class FrameClockTest : public ::testing::Test {
 protected:
  void Start(const SongBytes& bytes, bool loop = false) {
    testing::LoadBytes(song, bytes.Build());
    ASSERT_EQ(PrepareSong(song, false), SongStatus::SongOk);
    song.SongEnded = false;
    AttachSong(*synth, song);
    synth->LoopEnabled = loop;
  }
  // Renders n output samples in one call.
  std::vector<uint8_t> Render(uint32_t n) {
    std::vector<uint8_t> buffer(4 * n);
    RenderAudio(synth.get(), buffer.data(), static_cast<int>(buffer.size()));
    return buffer;
  }
  int MappedFrame() const { return synth->Voices[0].volume - 1; }

  Song song;
  std::unique_ptr<Synth> synth = std::make_unique<Synth>(InitSynth());
};

TEST_F(FrameClockTest, TicksEverySamplesPerFrameAndCountsPlayTime) {
  const struct {
    uint16_t rate;
    uint32_t samples;
  } rates[] = {{50, 960}, {60, 800}, {7, 6857}};
  for (auto r : rates) {
    synth = std::make_unique<Synth>(InitSynth());
    Start(NumberedSong(10, r.rate));
    Render(1);  // the first sample is preceded by a tick
    EXPECT_EQ(MappedFrame(), 0);
    EXPECT_EQ(synth->PlayTime, 300000u / r.rate);
    Render(r.samples - 1);
    EXPECT_EQ(MappedFrame(), 0) << r.rate;
    Render(1);
    EXPECT_EQ(MappedFrame(), 1) << r.rate;
    EXPECT_EQ(song.FramePosition, 2u);
    EXPECT_EQ(synth->SamplesLeft, r.samples - 1);
    EXPECT_EQ(synth->PlayTime, 2 * (300000u / r.rate));
  }
}

TEST_F(FrameClockTest, PlayTimeStopsAtItsLimit) {
  Start(NumberedSong(3));
  synth->PlayTime = PlayTimeLimit - 100;
  Render(1);
  EXPECT_EQ(synth->PlayTime, PlayTimeLimit);
  Render(960);
  EXPECT_EQ(synth->PlayTime, PlayTimeLimit);
}

TEST_F(FrameClockTest, SongEndsAtItsLastFrameAndLaterTicksDoNothing) {
  Start(NumberedSong(3));
  Render(2 * 960 + 1);  // three ticks
  EXPECT_TRUE(song.SongEnded);
  EXPECT_EQ(song.FramePosition, 3u);
  EXPECT_EQ(MappedFrame(), 2);
  const uint32_t playTime = synth->PlayTime;
  const Voice voice = synth->Voices[0];
  const CurrentFrame frame = synth->CurrentFrame;
  const std::vector<uint8_t> after = Render(3 * 960);
  EXPECT_EQ(song.FramePosition, 3u);
  EXPECT_EQ(synth->PlayTime, playTime);
  EXPECT_EQ(synth->CurrentFrame, frame);
  EXPECT_EQ(synth->Voices[0].volume, voice.volume);
  EXPECT_EQ(synth->SamplesLeft, 959u);  // still counting
  // The voice keeps sounding with its last registers.
  EXPECT_NE(std::vector<uint8_t>(after.size()), after);
}

TEST_F(FrameClockTest, LoopingSongContinuesAtItsLoopFrame) {
  SongBytes bytes = NumberedSong(4);
  bytes.loopFrame = 2;
  Start(bytes, true);
  Render(3 * 960 + 1);  // four ticks: frames 0..3
  EXPECT_EQ(MappedFrame(), 3);
  EXPECT_EQ(song.FramePosition, 2u);
  EXPECT_FALSE(song.SongEnded);
  Render(960);
  EXPECT_EQ(MappedFrame(), 2);
  Render(960);
  EXPECT_EQ(MappedFrame(), 3);
}

TEST_F(FrameClockTest, MuteAndPulseFoldTakeEffectAtTheNextTick) {
  Start(NumberedSong(4, 50, 2));
  synth->VoiceMute[1] = true;
  Render(1);
  EXPECT_EQ(synth->Voices[0].volume, 1);
  EXPECT_EQ(synth->Voices[1].volume, 0);
  synth->VoiceMute[1] = false;
  Render(959);
  EXPECT_EQ(synth->Voices[1].volume, 0);
  Render(1);
  EXPECT_EQ(synth->Voices[1].volume, 2);
}

TEST_F(FrameClockTest, BufferLengthsThatAreNotWholeSamples) {
  Start(NumberedSong(2));
  std::vector<uint8_t> buffer(11, 0xAB);
  RenderAudio(synth.get(), buffer.data(), 11);
  EXPECT_EQ(synth->ScopeLength, 2u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 8, buffer.end()), std::vector<uint8_t>(3, 0xAB));
  RenderAudio(synth.get(), buffer.data(), 0);
  EXPECT_EQ(synth->ScopeLength, 0u);
  EXPECT_EQ(synth->SamplesLeft, 958u);
}

// The whole clock against its per-sample definition: before each sample a
// due tick, then one sample of the reference engine. An 8-voice CQV song
// with random frames (sync, ring, noise, test bit, every level code), odd
// buffer sizes, a loop and a mid-song seek.
TEST_F(FrameClockTest, RenderAudioMatchesTheSampleBySampleClock) {
  std::mt19937 random(11);
  SongBytes bytes;
  bytes.magic = "CQV";
  bytes.flags = 0x18;
  bytes.frameRate = 173;  // 277 samples per frame: ticks fall anywhere
  bytes.loopFrame = 5;
  for (int i = 0; i < 40 * 48; ++i) bytes.frameData.push_back(static_cast<uint8_t>(random()));
  Start(bytes, true);
  for (int slot = 0; slot < 2; ++slot) {
    synth->CustomWaves[slot] = DefaultOperators[slot];
    BuildCustomWave(*synth, slot);
  }
  synth->PulseFold = true;

  Song referenceSong;
  testing::LoadBytes(referenceSong, bytes.Build());
  ASSERT_EQ(PrepareSong(referenceSong, false), SongStatus::SongOk);
  auto reference = std::make_unique<Synth>(InitSynth());
  AttachSong(*reference, referenceSong);
  reference->LoopEnabled = true;
  reference->WaveTable = synth->WaveTable;
  reference->PulseFold = true;

  for (int call = 0; call < 60; ++call) {
    if (call == 30) {
      song.FramePosition = 17;
      referenceSong.FramePosition = 17;
    }
    const uint32_t n = random() % 1500;
    const std::vector<uint8_t> buffer = Render(n);
    for (uint32_t k = 0; k < n; ++k) {
      if (reference->SamplesLeft == 0) {
        FrameTick(*reference);
        reference->SamplesLeft = referenceSong.SamplesPerFrame;
      }
      --reference->SamplesLeft;
      const testing::StereoSample expected = testing::ReferenceRenderSample(
          reference->Voices, reference->LastVoice, reference->Tables, reference->WaveTable);
      testing::StereoSample got;
      std::memcpy(&got, &buffer[4 * k], 4);
      ASSERT_EQ(got, expected) << "call " << call << " sample " << k;
      ASSERT_EQ(synth->ScopeBuffer[k], expected.left);
    }
    ASSERT_EQ(synth->ScopeLength, n);
    ASSERT_EQ(synth->Voices, reference->Voices) << "call " << call;
    ASSERT_EQ(synth->CurrentFrame, reference->CurrentFrame);
  }
}

}  // namespace
}  // namespace playqrt

namespace playqrt {
namespace {

// The player's main thread mutes voices, toggles the fold, seeks and stops
// while the audio thread renders; these are the values it may touch without
// the audio lock (ThreadSanitizer checks the claim).
TEST_F(FrameClockTest, ControlsFromAnotherThreadWhileRendering) {
  Start(NumberedSong(200, 1000, 3), true);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::array<uint8_t, 8192> buffer;
    while (!stop) RenderAudio(synth.get(), buffer.data(), static_cast<int>(buffer.size()));
  });
  for (int i = 0; i < 2000; ++i) {
    synth->VoiceMute[i % 3] = (i & 4) != 0;
    synth->PulseFold = (i & 8) != 0;
    if (i % 100 == 0) song.FramePosition = static_cast<uint32_t>(i % 200);
  }
  song.SongEnded = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let a render call see it
  stop = true;
  audio.join();
  // Once ended, ticks leave the position where it is.
  const uint32_t position = song.FramePosition;
  Render(48000);
  EXPECT_EQ(song.FramePosition, position);
  EXPECT_LT(position, 200u);
}

}  // namespace
}  // namespace playqrt
