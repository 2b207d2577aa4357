// The example songs and the pitch fixture, rendered by the engine: each
// example records to the length its frames ask for at a sensible level, and
// every note of a one-voice melody sounds at the frequency it was written for.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

#include "record/recording.h"
#include "record/wav_format.h"
#include "song/load_song_file.h"
#include "songwriter/song_text.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;
const fs::path SourceDir = PLAYQRT_SOURCE_DIR;

struct Rendered {
  std::vector<int16_t> left, right;
  uint64_t blocks = 0;
  uint64_t predictedBlocks = 0;
};

// Records a loaded song the way the recorders do, keeping the samples.
Rendered Record(Engine& engine) {
  Rendered r;
  r.predictedBlocks = RecordingBlockCount(engine);
  RecordingBlock values;
  while (RenderRecordingBlock(engine, values)) {
    ++r.blocks;
    // The WAV file's bytes, little-endian whatever the host.
    const std::span<const uint8_t> block = BlockBytes(values);
    for (size_t i = 0; i < block.size(); i += 4) {
      r.left.push_back(static_cast<int16_t>(block[i] | block[i + 1] << 8));
      r.right.push_back(static_cast<int16_t>(block[i + 2] | block[i + 3] << 8));
    }
  }
  return r;
}

TEST(ExampleRender, EachExampleRecordsItsWholeLengthAtASensibleLevel) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(SourceDir / "examples" / "songs")) {
    if (entry.path().extension() != ".qrt") continue;
    ++examples;
    SCOPED_TRACE(entry.path().filename().string());
    Engine engine;
    FileBytes file = LoadSongFile(entry.path().string());
    ASSERT_EQ(engine.Load(std::move(file.data), file.size), SongStatus::SongOk);
    const Song& song = engine.LoadedSong();
    const Rendered r = Record(engine);

    // The last frame is fetched (FrameCount - 1) frame lengths after the
    // first sample; recording ends with the block holding that moment.
    const uint64_t lastFetch = uint64_t{song.FrameCount - 1} * song.SamplesPerFrame;
    EXPECT_EQ(r.blocks, lastFetch / (RenderBlockSize / 4) + 1);
    EXPECT_EQ(r.blocks, r.predictedBlocks);
    EXPECT_EQ(r.left.size(), r.blocks * RenderBlockSize / 4);

    // Loud enough to hear, and never pinned at the rails: the mix keeps
    // every channel inside -255 x 128 .. 255 x 127.
    for (const auto* channel : {&r.left, &r.right}) {
      double power = 0;
      int peak = 0;
      for (int16_t s : *channel) {
        power += static_cast<double>(s) * s;
        peak = std::max(peak, std::abs(int{s}));
      }
      const double rms = std::sqrt(power / static_cast<double>(channel->size()));
      EXPECT_GT(rms, 1000.0);
      EXPECT_LE(peak, 255 * 128);
    }
  }
  EXPECT_GE(examples, 4);
}

// A Hann-windowed stretch of samples.
std::vector<double> Windowed(const std::vector<int16_t>& samples, size_t first, size_t count) {
  std::vector<double> out(count);
  for (size_t n = 0; n < count; ++n) {
    const double phase = 2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(count);
    out[n] = samples[first + n] * (0.5 - 0.5 * std::cos(phase));
  }
  return out;
}

// The power of frequency `hz` in the samples (Goertzel's recurrence).
double Strength(const std::vector<double>& samples, double hz) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / 48000.0);
  double s1 = 0, s2 = 0;
  for (double x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency in [low, high]: a coarse scan, then a fine one
// around its best.
double StrongestFrequency(const std::vector<double>& samples, double low, double high, double resolution) {
  auto scan = [&](double from, double to, double step) {
    double best = -1, bestHz = from;
    for (double hz = from; hz <= to; hz += step) {
      const double strength = Strength(samples, hz);
      if (strength > best) best = strength, bestHz = hz;
    }
    return bestHz;
  };
  const double coarse = scan(low, high, resolution * 8);
  return scan(coarse - resolution * 8, coarse + resolution * 8, resolution);
}

TEST(ExampleRender, OneVoiceMelodySoundsAtTheWrittenPitches) {
  std::ifstream in(SourceDir / "songwriter" / "testdata" / "pitch_melody.txt");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  songwriter::SongTextDetails details;
  const std::vector<uint8_t> bytes = songwriter::WriteSong(songwriter::ParseSongText(text, &details));
  SongStatus status;
  const std::unique_ptr<Engine> engine = Engine::Open(bytes, DefaultSampleRate, status);
  ASSERT_EQ(status, SongStatus::SongOk);
  const Song& song = engine->LoadedSong();
  const Rendered r = Record(*engine);
  ASSERT_GE(details.notes.size(), 10u);

  for (const auto& note : details.notes) {
    SCOPED_TRACE("note at frame " + std::to_string(note.firstFrame) + ", " + std::to_string(note.requestedHz) + " Hz");
    // The middle of the note, away from its attack and release.
    const size_t first = (note.firstFrame + 5) * size_t{song.SamplesPerFrame};
    const size_t count = (note.frames - 10) * size_t{song.SamplesPerFrame};
    ASSERT_LE(first + count, r.left.size());
    // The synthesizer's pitch step in this octave: 1 Hz up to octave 4,
    // then 2, 4 and 8 Hz.
    const double pitchStep = std::max(1.0, std::ldexp(1.0, note.pitch.octave - 4));
    // Search the strongest frequency between a fifth below and a fifth
    // above: a wrong octave would put the peak at an edge of this range.
    const double heard = StrongestFrequency(Windowed(r.left, first, count), note.requestedHz / 1.5,
                                            note.requestedHz * 1.5, pitchStep / 16);
    EXPECT_NEAR(heard, note.requestedHz, pitchStep);
  }
}

}  // namespace
}  // namespace playqrt
