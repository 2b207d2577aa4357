#include "synth/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "song/tests/song_bytes.h"
#include "synth/tests/load_into.h"
#include "synth/tests/reference_render.h"
#include "synth/voice_mapping.h"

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
  for (int f = 0; f < frames; ++f) {
    for (int v = 0; v < voices; ++v) {
      for (int b : {0x00, 0x04, 0x80, 0x20, (f + 1) & 0xFF, 0xFF}) s.frameData.push_back(static_cast<uint8_t>(b));
    }
  }
  return s;
}

class EngineTest : public ::testing::Test {
 protected:
  void Start(const SongBytes& bytes, int repeat = PlayOnce) {
    ASSERT_EQ(testing::LoadInto(*engine, bytes.Build()), SongStatus::SongOk);
    engine->SetRepeat(repeat);
  }
  // Renders n output samples in one call of the frame clock.
  std::vector<int16_t> RenderAudio(uint32_t n) {
    std::vector<int16_t> buffer(2 * size_t{n});
    engine->RenderAudio(buffer.data(), n);
    return buffer;
  }
  // The song's timeline: asks for n sample frames, returns what came.
  std::vector<int16_t> Render(size_t n) {
    std::vector<int16_t> lr(2 * n);
    lr.resize(2 * engine->Render(lr.data(), n));
    return lr;
  }
  int MappedFrame() const { return engine->VoiceState().Voices[0].volume - 1; }

  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
};

TEST_F(EngineTest, TicksEverySamplesPerFrameAndCountsPlayTime) {
  const struct {
    uint32_t sampleRate;
    uint16_t frameRate;
    uint32_t samples;
  } cases[] = {{48000, 50, 960}, {48000, 60, 800}, {48000, 7, 6857}, {44100, 50, 882}, {8000, 60, 133}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.frameRate) + " frames/s at " + std::to_string(c.sampleRate) + " Hz");
    engine = std::make_unique<Engine>(c.sampleRate);
    Start(NumberedSong(10, c.frameRate));
    RenderAudio(1);  // the first sample is preceded by a tick
    EXPECT_EQ(MappedFrame(), 0);
    EXPECT_EQ(engine->PlayTime(), 300000u / c.frameRate);
    RenderAudio(c.samples - 1);
    EXPECT_EQ(MappedFrame(), 0);
    RenderAudio(1);
    EXPECT_EQ(MappedFrame(), 1);
    EXPECT_EQ(engine->Position(), 2u);
    EXPECT_EQ(engine->SamplesLeft(), c.samples - 1);
    EXPECT_EQ(engine->PlayTime(), 2 * (300000u / c.frameRate));
  }
}

TEST_F(EngineTest, PlayTimeStopsAtItsLimit) {
  Start(NumberedSong(3));
  engine->SetPlayTime(PlayTimeLimit - 100);
  RenderAudio(1);
  EXPECT_EQ(engine->PlayTime(), PlayTimeLimit);
  RenderAudio(960);
  EXPECT_EQ(engine->PlayTime(), PlayTimeLimit);
}

TEST_F(EngineTest, SongEndsAtItsLastFrameAndLaterTicksDoNothing) {
  Start(NumberedSong(3));
  RenderAudio(2 * 960 + 1);  // three ticks
  EXPECT_TRUE(engine->Ended());
  EXPECT_EQ(engine->Position(), 3u);
  EXPECT_EQ(MappedFrame(), 2);
  const uint32_t playTime = engine->PlayTime();
  const Voice voice = engine->VoiceState().Voices[0];
  const CurrentFrame frame = engine->VoiceState().CurrentFrame;
  const std::vector<int16_t> after = RenderAudio(3 * 960);
  EXPECT_EQ(engine->Position(), 3u);
  EXPECT_EQ(engine->PlayTime(), playTime);
  EXPECT_EQ(engine->VoiceState().CurrentFrame, frame);
  EXPECT_EQ(engine->VoiceState().Voices[0].volume, voice.volume);
  EXPECT_EQ(engine->SamplesLeft(), 959u);  // still counting
  // The voice keeps sounding with its last registers.
  EXPECT_NE(std::vector<int16_t>(after.size()), after);
}

TEST_F(EngineTest, RepeatsPlayTheLoopSectionAgain) {
  SongBytes bytes = NumberedSong(4);
  bytes.loopFrame = 2;
  const struct {
    int repeat;
    std::vector<int> frames;  // mapped at ticks 1, 2, ...
  } cases[] = {{PlayOnce, {0, 1, 2, 3}},
               {1, {0, 1, 2, 3, 2, 3}},
               {2, {0, 1, 2, 3, 2, 3, 2, 3}},
               {RepeatForever, {0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("repeat " + std::to_string(c.repeat));
    Start(bytes, c.repeat);
    for (size_t tick = 0; tick < c.frames.size(); ++tick) {
      RenderAudio(tick == 0 ? 1 : 960);
      EXPECT_EQ(MappedFrame(), c.frames[tick]) << "tick " << tick;
    }
    RenderAudio(960);
    EXPECT_EQ(engine->Ended(), c.repeat != RepeatForever);
    RenderAudio(959);
  }
}

TEST_F(EngineTest, MuteAndPulseFoldTakeEffectAtTheNextTick) {
  Start(NumberedSong(4, 50, 2));
  engine->SetVoiceMute(1, true);
  RenderAudio(1);
  EXPECT_EQ(engine->VoiceState().Voices[0].volume, 1);
  EXPECT_EQ(engine->VoiceState().Voices[1].volume, 0);
  engine->SetVoiceMute(1, false);
  RenderAudio(959);
  EXPECT_EQ(engine->VoiceState().Voices[1].volume, 0);
  RenderAudio(1);
  EXPECT_EQ(engine->VoiceState().Voices[1].volume, 2);
}

TEST_F(EngineTest, BufferLengthsAndTheScopeTap) {
  auto scope = std::make_unique<ScopeTap>();
  EXPECT_EQ(scope->Length, 2048u);
  engine->SetScopeTap(scope.get());
  Start(NumberedSong(2));
  std::vector<int16_t> buffer(6, 0x5A5A);
  engine->RenderAudio(buffer.data(), 2);
  EXPECT_EQ(scope->Length, 2u);
  EXPECT_EQ(std::vector<int16_t>(buffer.begin() + 4, buffer.end()), std::vector<int16_t>(2, 0x5A5A));
  engine->RenderAudio(buffer.data(), 0);
  EXPECT_EQ(scope->Length, 0u);
  EXPECT_EQ(engine->SamplesLeft(), 958u);
  // A call longer than the scope keeps its first samples there.
  const std::vector<int16_t> long_call = RenderAudio(ScopeCapacity + 100);
  EXPECT_EQ(scope->Length, ScopeCapacity);
  EXPECT_EQ(scope->Buffer[ScopeCapacity - 1], long_call[2 * (ScopeCapacity - 1)]);
}

// The whole clock against its per-sample definition: before each sample a
// due tick (fetch, advance or loop, map), then one sample of the reference
// engine. An 8-voice CQV song with random frames (sync, ring, noise, test
// bit, every level code), odd buffer sizes, a loop and a mid-song seek.
TEST_F(EngineTest, RenderAudioMatchesTheSampleBySampleClock) {
  std::mt19937 random(11);
  SongBytes bytes;
  bytes.magic = "CQV";
  bytes.flags = 0x18;
  bytes.frameRate = 173;  // 277 samples per frame: ticks fall anywhere
  bytes.loopFrame = 5;
  for (int i = 0; i < 40 * 48; ++i) bytes.frameData.push_back(static_cast<uint8_t>(random()));
  auto scope = std::make_unique<ScopeTap>();
  engine->SetScopeTap(scope.get());
  Start(bytes, RepeatForever);

  Song song;
  testing::LoadBytes(song, bytes.Build());
  ASSERT_EQ(PrepareSong(song, 48000, false), SongStatus::SongOk);
  auto reference = std::make_unique<Synth>(InitSynth(), 48000);
  reference->LastVoice = 7;
  reference->WaveTable = engine->VoiceState().WaveTable;
  reference->PulseFold = true;
  uint32_t position = 0;
  uint32_t samplesLeft = 0;

  for (int call = 0; call < 60; ++call) {
    if (call == 30) {
      engine->SetPosition(17);
      position = 17;
    }
    const uint32_t n = static_cast<uint32_t>(random() % 1500);
    const std::vector<int16_t> buffer = RenderAudio(n);
    for (uint32_t k = 0; k < n; ++k) {
      if (samplesLeft == 0) {
        ASSERT_TRUE(song.FetchFrame(position, reference->CurrentFrame));
        position = position + 1 == song.FrameCount ? song.LoopFrame : position + 1;
        MapFrame(*reference, true);
        samplesLeft = song.SamplesPerFrame;
      }
      --samplesLeft;
      const testing::StereoSample expected = testing::ReferenceRenderSample(
          reference->Voices, reference->LastVoice, reference->Tables, reference->WaveTable);
      testing::StereoSample got;
      std::memcpy(&got, &buffer[2 * size_t{k}], 4);
      ASSERT_EQ(got, expected) << "call " << call << " sample " << k;
      ASSERT_EQ(scope->Buffer[k], expected.left);
    }
    ASSERT_EQ(scope->Length, n);
    ASSERT_EQ(engine->VoiceState().Voices, reference->Voices) << "call " << call;
    ASSERT_EQ(engine->VoiceState().CurrentFrame, reference->CurrentFrame);
    ASSERT_EQ(engine->Position(), position);
  }
}

// The library's timeline: a song lasts FrameCount x SamplesPerFrame sample
// frames played once, each repeat adds the loop section, and the samples
// are those the frame clock renders from the start-up state.
TEST_F(EngineTest, RenderFollowsTheSongTimeline) {
  SongBytes bytes = NumberedSong(7, 60);
  bytes.loopFrame = 3;
  const struct {
    uint32_t rate;
    int repeat;
    size_t length;
  } cases[] = {{48000, PlayOnce, 7 * 800}, {48000, 1, 11 * 800}, {44100, 2, 15 * 735}, {8000, PlayOnce, 7 * 133}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, repeat " + std::to_string(c.repeat));
    engine = std::make_unique<Engine>(c.rate);
    Start(bytes, c.repeat);
    // Asked in odd pieces: the end must not depend on them.
    std::vector<int16_t> all;
    for (size_t piece = 1;; piece = piece * 3 % 1001 + 1) {
      const std::vector<int16_t> got = Render(piece);
      all.insert(all.end(), got.begin(), got.end());
      if (got.size() < 2 * piece) break;
    }
    EXPECT_EQ(all.size(), 2 * c.length);
    EXPECT_TRUE(Render(100).empty());
    EXPECT_EQ(engine->Position(), 7u);

    // The same samples as the frame clock's own render from start-up.
    Engine clock(c.rate);
    ASSERT_EQ(testing::LoadInto(clock, bytes.Build()), SongStatus::SongOk);
    clock.SetRepeat(c.repeat);
    std::vector<int16_t> expected(2 * c.length);
    clock.RenderAudio(expected.data(), c.length);
    EXPECT_EQ(all, expected);
  }
}

TEST_F(EngineTest, SeekStartsTheFrameAtTheNextSample) {
  SongBytes bytes = NumberedSong(10);
  Start(bytes);
  Render(1000);  // into frame 1
  engine->Seek(6);
  EXPECT_EQ(engine->Position(), 6u);
  ASSERT_EQ(Render(1).size(), 2u);
  EXPECT_EQ(MappedFrame(), 6);
  // To the end, and a seek back starts it again.
  EXPECT_EQ(Render(100000).size(), 2u * (4 * 960 - 1));
  EXPECT_EQ(engine->Position(), 10u);
  engine->Seek(9);
  EXPECT_EQ(Render(100000).size(), 2u * 960);
  EXPECT_EQ(MappedFrame(), 9);
}

TEST_F(EngineTest, RatesAndFrameRates) {
  const struct {
    uint32_t sampleRate;
    uint16_t frameRate;
    SongStatus status;
  } cases[] = {{48000, 48000, SongStatus::SongOk},           {44100, 44100, SongStatus::SongOk},
               {44100, 44101, SongStatus::FrameRateTooHigh}, {8000, 8001, SongStatus::FrameRateTooHigh},
               {65535, 65535, SongStatus::SongOk},           {48000, 0, SongStatus::BadSongData}};
  for (auto c : cases) {
    SongStatus status;
    const auto opened = Engine::Open(NumberedSong(2, c.frameRate).Build(), c.sampleRate, status);
    EXPECT_EQ(status, c.status) << c.frameRate << " at " << c.sampleRate;
    EXPECT_EQ(opened != nullptr, c.status == SongStatus::SongOk);
  }
}

// In the program one engine plays song after song: the voices, the clock's
// phase, the play time and the options carry over, and a rejected song
// leaves no song behind.
TEST_F(EngineTest, NextSongContinuesTheSynthesizersState) {
  Start(NumberedSong(3));
  engine->SetVoiceMute(2, true);
  engine->SetPulseFold(false);
  RenderAudio(3 * 960 - 100);
  const uint32_t playTime = engine->PlayTime();
  ASSERT_EQ(testing::LoadInto(*engine, NumberedSong(5, 50, 3).Build()), SongStatus::SongOk);
  EXPECT_EQ(engine->SamplesLeft(), 100u);
  EXPECT_EQ(engine->PlayTime(), playTime);
  EXPECT_EQ(engine->Position(), 0u);
  EXPECT_FALSE(engine->Ended());
  EXPECT_TRUE(engine->VoiceMuted(2));
  EXPECT_FALSE(engine->PulseFold());
  RenderAudio(100);
  EXPECT_EQ(MappedFrame(), 2);  // the old song's registers until the first tick
  RenderAudio(1);
  EXPECT_EQ(MappedFrame(), 0);

  SongBytes bad = NumberedSong(2);
  bad.magic = "XQV";
  EXPECT_EQ(testing::LoadInto(*engine, bad.Build()), SongStatus::NotASongFile);
  EXPECT_FALSE(engine->HasSong());
  EXPECT_TRUE(Render(10).empty());
}

}  // namespace
}  // namespace playqrt

namespace playqrt {
namespace {

// The player's main thread mutes voices, toggles the fold, seeks and stops
// while the audio thread renders; these are the values it may touch without
// the audio lock (ThreadSanitizer checks the claim).
TEST_F(EngineTest, ControlsFromAnotherThreadWhileRendering) {
  Start(NumberedSong(200, 1000, 3), RepeatForever);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::array<int16_t, 2 * 2048> buffer;
    while (!stop) engine->RenderAudio(buffer.data(), 2048);
  });
  for (int i = 0; i < 2000; ++i) {
    engine->SetVoiceMute(i % 3, (i & 4) != 0);
    engine->SetPulseFold((i & 8) != 0);
    if (i % 100 == 0) engine->SetPosition(static_cast<uint32_t>(i % 200));
  }
  engine->Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let a render call see it
  stop = true;
  audio.join();
  // Once ended, ticks leave the position where it is.
  const uint32_t position = engine->Position();
  RenderAudio(48000);
  EXPECT_EQ(engine->Position(), position);
  EXPECT_LT(position, 200u);
}

}  // namespace
}  // namespace playqrt
