// Exact seeks: after Engine::Seek(f) the engine is in the state continuous
// play from the song's start has at frame f's tick, and renders the same
// samples from there on. Checked against one straight play per song, rate
// and settings: the whole voice state and the play time at every target
// frame's tick, and the samples that follow.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "synth/engine.h"
#include "songwriter/song_writer.h"

namespace playqrt {
namespace {

namespace sw = songwriter;

struct TestSong {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Random registers in every frame. CQV: any control byte, so sync, ring,
// the test bit, noise and the control values that keep the previous wave
// slot all come up; TQV: the three fixed controls (control 0 is folded) and
// others, with every smoothing.
std::vector<uint8_t> RandomSong(sw::Magic magic, uint8_t voices, uint16_t frameRate, uint32_t frames, uint32_t loop,
                                uint32_t seed) {
  sw::SongFile song;
  song.magic = magic;
  song.voiceCount = voices;
  song.frameRate = frameRate;
  song.loopFrame = loop;
  std::mt19937 random(seed);
  constexpr uint8_t TqvControls[] = {sw::TqvControl::Pulse, sw::TqvControl::Pulse, sw::TqvControl::HalfWave,
                                     sw::TqvControl::WholeWave, 0x33};
  // Registers are held for a few frames now and then, so that pulse widths
  // wait for wraps and smoothing has time to settle.
  CurrentFrame frame{};
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint8_t v = 0; v < voices; ++v) {
      if (random() % 4 == 0 && f > 0) continue;
      const uint16_t word = static_cast<uint16_t>(random());
      const uint8_t control = magic == sw::Magic::Cqv ? static_cast<uint8_t>(random()) : TqvControls[random() % 5];
      frame[v] = sw::MakeVoiceFrame(word, static_cast<uint8_t>(random()), control,
                                    static_cast<uint8_t>(128 + random() % 128), static_cast<uint8_t>(random()));
    }
    song.frames.push_back(frame);
  }
  return sw::WriteSong(song);
}

const std::vector<TestSong>& Songs() {
  static const std::vector<TestSong> songs = [] {
    std::vector<TestSong> list;
    const std::filesystem::path dir = std::filesystem::path(PLAYQRT_SOURCE_DIR) / "examples" / "songs";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".qrt") list.push_back({entry.path().filename(), ReadFile(entry.path())});
    }
    std::sort(list.begin(), list.end(), [](const TestSong& a, const TestSong& b) { return a.name < b.name; });
    list.push_back({"cqv 8 voices", RandomSong(sw::Magic::Cqv, 8, 50, 1500, 700, 1)});
    list.push_back({"cqv 2 voices, 7 frames/s", RandomSong(sw::Magic::Cqv, 2, 7, 120, 119, 2)});
    list.push_back({"tqv 3 voices, 60 frames/s", RandomSong(sw::Magic::Tqv, 3, 60, 1000, 0, 3)});
    list.push_back({"cqv 3 voices, 48000 frames/s", RandomSong(sw::Magic::Cqv, 3, 48000, 60000, 25000, 4)});
    return list;
  }();
  return songs;
}

std::unique_ptr<Engine> Open(const TestSong& song, uint32_t rate) {
  SongStatus status;
  auto engine = Engine::Open(song.bytes, rate, status);
  EXPECT_EQ(status, SongStatus::SongOk);
  return engine;
}

void SetMutes(Engine& engine, unsigned mask) {
  for (int v = 0; v < MaxVoices; ++v) engine.SetVoiceMute(v, (mask >> v) & 1);
}

struct TickState {
  std::array<Voice, MaxVoices> voices;
  uint32_t playTime;

  bool operator==(const TickState&) const = default;
};

// The state at a tick, less the volume registers: the tick rewrites them
// (from the frame and the mutes) before they scale a sample, so a seek point
// keeps them as the mutes were when it was made.
TickState StateOf(const Engine& engine) {
  TickState state{engine.VoiceState().Voices, engine.PlayTime()};
  for (Voice& voice : state.voices) voice.volume = 0;
  return state;
}

// Continuous play from the start: every sample, and the state at the first
// tick of each target frame.
struct Straight {
  std::vector<int16_t> samples;
  std::map<uint32_t, TickState> states;
};

Straight PlayStraight(const TestSong& song, uint32_t rate, unsigned mask, int repeat, std::vector<uint32_t> targets) {
  const auto engine = Open(song, rate);
  SetMutes(*engine, mask);
  engine->SetRepeat(repeat);
  const size_t samplesPerFrame = engine->LoadedSong().SamplesPerFrame;
  std::sort(targets.begin(), targets.end());
  Straight s;
  for (uint32_t target : targets) {
    const size_t at = 2 * target * samplesPerFrame;
    const size_t before = s.samples.size();
    s.samples.resize(at);
    EXPECT_EQ(engine->Render(s.samples.data() + before, (at - before) / 2), (at - before) / 2);
    EXPECT_EQ(engine->Position(), target);
    s.states[target] = StateOf(*engine);
  }
  for (;;) {
    const size_t before = s.samples.size();
    s.samples.resize(before + 2 * 65536);
    const size_t got = engine->Render(s.samples.data() + before, 65536);
    s.samples.resize(before + 2 * got);
    if (got == 0) return s;
  }
}

std::vector<int16_t> Render(Engine& engine, size_t frames) {
  std::vector<int16_t> lr(2 * frames);
  lr.resize(2 * engine.Render(lr.data(), frames));
  return lr;
}

// After Seek(frame): the state and the next `frames` samples (fewer at the
// end) are the straight play's.
void ExpectAtTick(Engine& engine, const Straight& straight, uint32_t frame, size_t frames) {
  SCOPED_TRACE("frame " + std::to_string(frame));
  EXPECT_EQ(engine.Position(), frame);
  EXPECT_EQ(engine.SamplesLeft(), 0u);
  EXPECT_FALSE(engine.Ended());
  EXPECT_TRUE(StateOf(engine) == straight.states.at(frame));
  const size_t from = 2 * size_t{frame} * engine.LoadedSong().SamplesPerFrame;
  const size_t count = std::min(2 * frames, straight.samples.size() - from);
  const std::vector<int16_t> got = Render(engine, count / 2);
  ASSERT_EQ(got.size(), count);
  const auto mismatch = std::mismatch(got.begin(), got.end(), straight.samples.begin() + from);
  EXPECT_TRUE(mismatch.first == got.end()) << "first differing sample frame " << (mismatch.first - got.begin()) / 2;
}

// 0, 1, the middle, the last frame, the loop frame, both sides of the first
// seek points, and random frames.
std::vector<uint32_t> Targets(const Engine& engine, uint32_t seed) {
  const Song& song = engine.LoadedSong();
  const uint32_t n = song.FrameCount;
  const uint32_t interval = engine.SeekPointsOfSong().Interval();
  std::vector<uint32_t> t = {0, 1, n / 2, n - 1, song.LoopFrame, interval - 1, interval, interval + 1, 2 * interval};
  std::mt19937 random(seed);
  for (int k = 0; k < 6; ++k) t.push_back(static_cast<uint32_t>(random() % n));
  std::erase_if(t, [n](uint32_t f) { return f >= n; });
  std::sort(t.begin(), t.end());
  t.erase(std::unique(t.begin(), t.end()), t.end());
  return t;
}

class SeekTest : public ::testing::TestWithParam<uint32_t> {};

// Every song at every rate: seeks in random order on an engine whose mutes
// changed before, with a repeat; then the whole rest of the song from one
// seek (the loop section again included); then seeks after the end and
// after the repeat; and on a second engine, seeks after a straight play
// that made the seek points as it went.
TEST_P(SeekTest, SamplesAfterASeekAreThoseOfContinuousPlay) {
  const uint32_t rate = GetParam();
  for (const TestSong& song : Songs()) {
    // A song of 48000 frames per second does not play at lower rates.
    if (song.name.find("48000") != std::string::npos && rate < 48000) continue;
    SCOPED_TRACE(song.name + " at " + std::to_string(rate) + " Hz");
    auto engine = Open(song, rate);
    ASSERT_NE(engine, nullptr);
    const uint32_t samplesPerFrame = engine->LoadedSong().SamplesPerFrame;
    const size_t window = 2 * size_t{samplesPerFrame} + 1000;
    std::vector<uint32_t> targets = Targets(*engine, rate);
    const unsigned mask = 0x02;  // voice 2 muted
    const Straight straight = PlayStraight(song, rate, mask, 1, targets);

    engine->SetRepeat(1);
    Render(*engine, 5000);
    SetMutes(*engine, mask);
    std::shuffle(targets.begin(), targets.end(), std::mt19937(rate));
    for (uint32_t frame : targets) {
      engine->Seek(frame);
      ExpectAtTick(*engine, straight, frame, window);
    }

    const uint32_t middle = targets[targets.size() / 2];
    engine->Seek(middle);
    ExpectAtTick(*engine, straight, middle, straight.samples.size());
    EXPECT_TRUE(Render(*engine, 100).empty());
    for (uint32_t frame : {targets.front(), targets.back(), middle}) {
      engine->Seek(frame);
      ExpectAtTick(*engine, straight, frame, window);
    }

    auto played = Open(song, rate);
    SetMutes(*played, mask);
    played->SetRepeat(1);
    Render(*played, straight.samples.size());
    EXPECT_TRUE(played->Ended());
    EXPECT_EQ(played->SeekPointsOfSong().Count(),
              (played->LoadedSong().FrameCount - 1) / played->SeekPointsOfSong().Interval() + 1);
    std::sort(targets.begin(), targets.end(), std::greater<>());
    for (uint32_t frame : targets) {
      played->Seek(frame);
      ExpectAtTick(*played, straight, frame, window);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, SeekTest, ::testing::Values(8000u, 44100u, 48000u, 65535u));

// What the state at a tick depends on. Not on the mutes (a muted voice's
// oscillator and smoothed output run on; only the volume register, which
// every tick rewrites, differs), nor on the repeat count; but on the fold
// option, and a seek made after it changed plays as continuous play with
// the new option from the start does. The same for a wave slot.
TEST(SeekStateTest, WhatTheStateAtATickDependsOn) {
  const TestSong song{"tqv", RandomSong(sw::Magic::Tqv, 3, 50, 800, 100, 7)};
  const std::vector<uint32_t> targets = {1, 99, 100, 101, 450, 799};
  const Straight plain = PlayStraight(song, 48000, 0, 0, targets);
  const Straight muted = PlayStraight(song, 48000, 0x07, 2, targets);
  for (uint32_t frame : targets) EXPECT_EQ(plain.states.at(frame), muted.states.at(frame)) << "frame " << frame;
  // Yet the samples differ: the mutes took effect.
  EXPECT_FALSE(std::equal(plain.samples.begin(), plain.samples.begin() + 100000, muted.samples.begin()));

  // Fold off from the start: another path.
  Straight unfolded;
  {
    auto engine = Open(song, 48000);
    engine->SetPulseFold(false);
    unfolded.samples = Render(*engine, 900 * 960);
    for (uint32_t frame : targets) {
      auto at = Open(song, 48000);
      at->SetPulseFold(false);
      Render(*at, size_t{frame} * 960);
      unfolded.states[frame] = StateOf(*at);
    }
  }
  EXPECT_NE(unfolded.states.at(450), plain.states.at(450));
  auto engine = Open(song, 48000);
  engine->Seek(799);  // every seek point made with the fold on
  engine->Seek(101);  // and the engine on the way to 450 with it
  engine->SetPulseFold(false);
  for (uint32_t frame : {450u, 101u}) {
    engine->Seek(frame);
    ExpectAtTick(*engine, unfolded, frame, 3000);
  }

  // Another wave slot 0 (the only one TQV plays), from the start or after
  // the seek points were made.
  WaveSlot wave;
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<uint8_t>(i * 7 / 3);
  auto other = Open(song, 48000);
  other->InstallWaveSlot(0, wave);
  const std::vector<int16_t> otherSamples = Render(*other, 800 * 960);
  auto seeking = Open(song, 48000);
  seeking->Seek(700);
  seeking->InstallWaveSlot(0, wave);
  seeking->Seek(450);
  const std::vector<int16_t> got = Render(*seeking, 3000);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), otherSamples.begin() + 2 * 450 * 960));
}

// In the program one engine plays song after song, and a song starts from
// the state the previous one left, its first tick included up to a frame
// late: seeks count from there.
TEST(SeekStateTest, ASongLoadedAfterAnotherStartsFromWhatTheOtherLeft) {
  const std::vector<uint8_t> first = RandomSong(sw::Magic::Cqv, 6, 50, 40, 0, 11);
  const std::vector<uint8_t> second = RandomSong(sw::Magic::Cqv, 4, 60, 300, 0, 12);
  auto afterFirst = [&] {
    auto engine = std::make_unique<Engine>(44100);
    auto data = std::make_unique<uint8_t[]>(first.size());
    std::copy(first.begin(), first.end(), data.get());
    EXPECT_EQ(engine->Load(std::move(data), static_cast<uint32_t>(first.size())), SongStatus::SongOk);
    std::vector<int16_t> block(2 * 3000);
    for (int k = 0; k < 7; ++k) engine->RenderAudio(block.data(), 3000);
    data = std::make_unique<uint8_t[]>(second.size());
    std::copy(second.begin(), second.end(), data.get());
    EXPECT_EQ(engine->Load(std::move(data), static_cast<uint32_t>(second.size())), SongStatus::SongOk);
    return engine;
  };
  const auto straight = afterFirst();
  const uint32_t late = straight->SamplesLeft();
  ASSERT_NE(late, 0u);
  const std::vector<int16_t> samples = Render(*straight, 400 * 735);
  ASSERT_EQ(samples.size(), 2 * (size_t{late} + 300 * 735));

  const auto seeking = afterFirst();
  Render(*seeking, 1000);
  for (uint32_t frame : {250u, 0u, 123u}) {
    seeking->Seek(frame);
    const std::vector<int16_t> got = Render(*seeking, 2000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin() + 2 * (late + frame * 735))) << "frame " << frame;
  }
}

// The points cost little: about 2 seconds of song apart, the voices in use
// and the play time each.
TEST(SeekStateTest, SeekPointsAreAboutTwoSecondsApart) {
  EXPECT_EQ(SeekPoints::IntervalFor(50), 100u);
  EXPECT_EQ(SeekPoints::IntervalFor(1), 16u);
  EXPECT_EQ(SeekPoints::IntervalFor(48000), 1024u);
  const TestSong song{"cqv", RandomSong(sw::Magic::Cqv, 8, 50, 1001, 0, 9)};
  const auto engine = Open(song, 44100);
  EXPECT_EQ(engine->SeekPointsOfSong().BytesForAll(), 11 * (8 * sizeof(Voice) + 4));
  EXPECT_EQ(engine->SeekPointsOfSong().Count(), 1u);
  engine->Seek(1000);
  EXPECT_EQ(engine->SeekPointsOfSong().Count(), 11u);
}

}  // namespace
}  // namespace playqrt
