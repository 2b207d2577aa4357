// Every voice on its own through the C API: qrt_render_voices against
// qrt_render on the example songs and on generated songs of every layout
// (the mix is the sum of the shares, a share is the song with every other
// voice muted, a muted voice is silent), and qrt_voice_phase against the
// pitch the song plays.

#include <gtest/gtest.h>
#include <playqrt/playqrt.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "songwriter/song_writer.h"

namespace {

namespace sw = playqrt::songwriter;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Handle {
  qrt_song* song = nullptr;
  explicit Handle(const std::vector<uint8_t>& bytes) : song(qrt_open(bytes.data(), bytes.size(), 0, nullptr)) {}
  ~Handle() { qrt_close(song); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// How a render is set up before it starts.
struct Start {
  unsigned mute = 0;
  int repeat = 0;
  int64_t seek = -1;  // a frame, or none
};

void Prepare(qrt_song* song, const Start& setup) {
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(qrt_set_mute(song, setup.mute), QRT_OK);
  ASSERT_EQ(qrt_set_repeat(song, setup.repeat), QRT_OK);
  if (setup.seek >= 0) {
    ASSERT_EQ(qrt_seek(song, static_cast<uint32_t>(setup.seek)), QRT_OK);
  }
}

// The whole timeline with qrt_render.
std::vector<int16_t> RenderMix(const std::vector<uint8_t>& bytes, const Start& setup) {
  Handle h(bytes);
  Prepare(h.song, setup);
  std::vector<int16_t> lr;
  std::vector<int16_t> block(2 * 4096);
  while (size_t got = qrt_render(h.song, block.data(), 4096)) lr.insert(lr.end(), block.begin(), block.begin() + 2 * got);
  return lr;
}

struct VoicesRender {
  std::vector<int16_t> mix;
  std::vector<std::vector<int16_t>> shares;
};

// The whole timeline with qrt_render_voices, in pieces of changing sizes
// (single samples, runs that end inside a vector, song frames, long runs),
// each voice's piece in a buffer of exactly its size and the array of
// destinations exactly qrt_info.voices long, so that the sanitizers see any
// write or read beyond them.
VoicesRender RenderVoices(const std::vector<uint8_t>& bytes, const Start& setup) {
  Handle h(bytes);
  Prepare(h.song, setup);
  qrt_info info;
  EXPECT_EQ(qrt_get_info(h.song, &info), QRT_OK);
  VoicesRender out;
  out.shares.resize(info.voices);
  const size_t pieces[] = {1, 7, 960, 3, 4096, 13, 1024, 2, 20000};
  for (size_t i = 0;; ++i) {
    const size_t frames = pieces[i % std::size(pieces)];
    std::vector<int16_t> lr(2 * frames);
    std::vector<std::vector<int16_t>> rows(info.voices, std::vector<int16_t>(2 * frames));
    std::vector<int16_t*> voices(info.voices);
    for (unsigned v = 0; v < info.voices; ++v) voices[v] = rows[v].data();
    const size_t got = qrt_render_voices(h.song, lr.data(), voices.data(), frames);
    if (got == 0) break;
    out.mix.insert(out.mix.end(), lr.begin(), lr.begin() + 2 * got);
    for (unsigned v = 0; v < info.voices; ++v) {
      out.shares[v].insert(out.shares[v].end(), rows[v].begin(), rows[v].begin() + 2 * got);
    }
  }
  return out;
}

// The exactness rules, for one song and one set-up.
void ExpectExactVoices(const std::vector<uint8_t>& bytes, const Start& setup, const std::string& name) {
  SCOPED_TRACE(name + " repeat " + std::to_string(setup.repeat) + " seek " + std::to_string(setup.seek));
  qrt_info info;
  ASSERT_EQ(qrt_probe(bytes.data(), bytes.size(), &info), QRT_OK);
  const unsigned all = (1u << info.voices) - 1;

  const std::vector<int16_t> plain = RenderMix(bytes, setup);
  const VoicesRender voices = RenderVoices(bytes, setup);
  // The same timeline and samples as qrt_render.
  ASSERT_EQ(voices.mix, plain);
  // The mix is the 16-bit sum of the shares.
  for (size_t i = 0; i < plain.size(); ++i) {
    uint16_t sum = 0;
    for (const auto& share : voices.shares) sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(share[i]));
    ASSERT_EQ(static_cast<int16_t>(sum), plain[i]) << "value " << i;
  }
  // A share is the song with every other voice muted.
  bool sounds = false;
  for (unsigned v = 0; v < info.voices; ++v) {
    Start alone = setup;
    alone.mute = all & ~(1u << v);
    ASSERT_EQ(voices.shares[v], RenderMix(bytes, alone)) << "voice " << v + 1;
    for (int16_t x : voices.shares[v]) sounds = sounds || (x != 0 && x != -1);
  }
  EXPECT_TRUE(sounds) << "a song that is silent throughout checks nothing";
  // Muted voices are silent and the others do not change.
  Start muted = setup;
  muted.mute = 0x55 & all;
  const VoicesRender some = RenderVoices(bytes, muted);
  for (unsigned v = 0; v < info.voices; ++v) {
    if (muted.mute >> v & 1) {
      ASSERT_EQ(some.shares[v], std::vector<int16_t>(plain.size(), 0)) << "muted voice " << v + 1;
    } else {
      ASSERT_EQ(some.shares[v], voices.shares[v]) << "voice " << v + 1;
    }
  }
  ASSERT_EQ(some.mix, RenderMix(bytes, muted));
}

TEST(RenderVoices, ExactOnEveryExampleSong) {
  int songs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PLAYQRT_SOURCE_DIR "/examples/songs")) {
    if (entry.path().extension() != ".qrt") continue;
    ExpectExactVoices(ReadFile(entry.path()), {}, entry.path().filename().string());
    ++songs;
  }
  EXPECT_GE(songs, 4);
}

// Short songs of every kind, with random records that use every level
// code, sync, ring, noise and the test bit; half of them played with a
// repeat of the loop section and from a seek.
TEST(RenderVoices, ExactOnGeneratedSongsOfEveryLayout) {
  std::mt19937 random(23);
  for (int voices = 1; voices <= 8; ++voices) {
    for (sw::Magic magic : {sw::Magic::Tqv, sw::Magic::Cqv}) {
      for (sw::Layout layout : {sw::Layout::Interleaved, sw::Layout::Planar}) {
        for (bool packed : {false, true}) {
          sw::SongFile song;
          song.magic = magic;
          song.layout = layout;
          song.packed = packed;
          song.voiceCount = static_cast<uint8_t>(voices);
          song.frameRate = static_cast<uint16_t>(50 + random() % 100);
          song.frames.resize(20 + random() % 40);
          for (auto& frame : song.frames) {
            for (auto& record : frame) {
              const uint8_t controls[] = {0x00, 0x10, 0x20, 0x41, 0x15, 0x23, 0x81, 0x47, 0x49, 0x00};
              const uint8_t control = controls[random() % std::size(controls)];
              const uint16_t pitch = sw::MakePitchWord({static_cast<uint8_t>(random()), static_cast<uint8_t>(random() % 8)},
                                                       random() % 6 == 0, random() % 4, random() % 4);
              record = sw::MakeVoiceFrame(pitch, static_cast<uint8_t>(random()), control,
                                          static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
            }
          }
          song.loopFrame = static_cast<uint32_t>(random() % song.frames.size());
          const std::vector<uint8_t> bytes = sw::WriteSong(song);
          const std::string name = std::to_string(voices) + " voices, " + (magic == sw::Magic::Cqv ? "CQV" : "TQV") +
                                   (layout == sw::Layout::Planar ? " planar" : " interleaved") +
                                   (packed ? " packed" : "");
          Start setup;
          if (random() % 2) {
            setup.repeat = 1;
            setup.seek = static_cast<int64_t>(random() % song.frames.size());
          }
          ExpectExactVoices(bytes, setup, name);
        }
      }
    }
  }
}

// Destinations that are not given are not written, the count is
// qrt_render's, and rendering into nothing still moves the song on.
TEST(RenderVoices, NullDestinationsAndCounts) {
  sw::SongFile song;
  song.voiceCount = 3;
  song.frames.resize(5);
  for (auto& frame : song.frames) {
    for (int v = 0; v < 3; ++v) frame[v] = sw::MakeVoiceFrame(sw::MakePitchWord({static_cast<uint8_t>(40 * v), 4}), 128, 0x20, 200);
  }
  const std::vector<uint8_t> bytes = sw::WriteSong(song);
  const std::vector<int16_t> plain = RenderMix(bytes, {});
  ASSERT_EQ(plain.size(), 2u * 5 * 960);

  EXPECT_EQ(qrt_render_voices(nullptr, nullptr, nullptr, 10), 0u);
  int16_t* none[3] = {};
  EXPECT_EQ(qrt_render_voices(nullptr, nullptr, none, 10), 0u);

  Handle h(bytes);
  // No voices and no mix is qrt_render with a NULL buffer: nothing happens.
  EXPECT_EQ(qrt_render_voices(h.song, nullptr, nullptr, 100), 0u);
  // Voices without any destination render and discard.
  EXPECT_EQ(qrt_render_voices(h.song, nullptr, none, 100), 100u);
  // Only voice 2 asked for, then only the mix.
  std::vector<int16_t> second(2 * 5000, 12345), lr(2 * 5000, 12345);
  int16_t* onlySecond[3] = {nullptr, second.data(), nullptr};
  EXPECT_EQ(qrt_render_voices(h.song, nullptr, onlySecond, 5000), 4700u);  // the song ends
  EXPECT_EQ(second[2 * 4700], 12345) << "written beyond the frames rendered";
  EXPECT_EQ(qrt_render_voices(h.song, lr.data(), onlySecond, 5000), 0u);

  Handle again(bytes);
  ASSERT_EQ(qrt_render_voices(again.song, nullptr, none, 100), 100u);
  ASSERT_EQ(qrt_render_voices(again.song, lr.data(), nullptr, 5000), 4700u);
  EXPECT_TRUE(std::equal(lr.begin(), lr.begin() + 2 * 4700, plain.begin() + 200)) << "the song did not move on";
}

// Frame 0 (0-based in the file) of the songs below plays fine 0x40, octave
// 4: (256 + 64) x 16 / 16 = 320 Hz.
constexpr uint32_t Increment320Hz = static_cast<uint32_t>(320ull * (1u << 24) / 48000);

TEST(VoicePhase, FollowsTheIncrementAndRestartsWithTheTestBit) {
  const struct {
    const char* name;
    sw::Magic magic;
    uint8_t control;
    bool restartsEachFrame;
  } cases[] = {
      {"TQV whole wave", sw::Magic::Tqv, 0x20, false},
      {"CQV sawtooth", sw::Magic::Cqv, 0x21, false},
      {"CQV sawtooth with the test bit", sw::Magic::Cqv, 0x29, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sw::SongFile song;
    song.magic = c.magic;
    song.voiceCount = 2;
    song.frames.resize(10);
    for (auto& frame : song.frames) {
      frame[0] = sw::MakeVoiceFrame(sw::MakePitchWord({0x40, 4}), 0, c.control, 200);
      frame[1] = sw::MakeVoiceFrame(sw::MakePitchWord({0x40, 5}), 0, c.control, 200);
    }
    Handle h(sw::WriteSong(song));
    uint32_t phase = 1, increment = 1;
    ASSERT_EQ(qrt_voice_phase(h.song, 0, &phase, &increment), QRT_OK);
    EXPECT_EQ(phase, 0u);
    EXPECT_EQ(increment, 0u) << "before the first frame's tick";
    std::vector<int16_t> lr(2 * 3000);
    uint64_t rendered = 0;
    for (size_t step : {1, 99, 859, 1, 1, 2038}) {
      ASSERT_EQ(qrt_render(h.song, lr.data(), step), step);
      rendered += step;
      const uint64_t sinceTick = c.restartsEachFrame ? (rendered - 1) % 960 + 1 : rendered;
      ASSERT_EQ(qrt_voice_phase(h.song, 0, &phase, &increment), QRT_OK);
      EXPECT_EQ(increment, Increment320Hz) << "after " << rendered;
      EXPECT_EQ(phase, static_cast<uint32_t>(sinceTick * Increment320Hz)) << "after " << rendered;
      ASSERT_EQ(qrt_voice_phase(h.song, 1, &phase, &increment), QRT_OK);
      EXPECT_EQ(increment, static_cast<uint32_t>(640ull * (1u << 24) / 48000)) << "voice 2 an octave up";
    }
  }
}

TEST(VoicePhase, Arguments) {
  sw::SongFile song;
  song.voiceCount = 3;
  song.frames.resize(1);
  Handle h(sw::WriteSong(song));
  uint32_t phase = 7, increment = 7;
  EXPECT_EQ(qrt_voice_phase(nullptr, 0, &phase, &increment), QRT_BAD_ARGUMENT);
  EXPECT_EQ(qrt_voice_phase(h.song, 3, &phase, &increment), QRT_BAD_ARGUMENT);
  EXPECT_EQ(qrt_voice_phase(h.song, 8, &phase, &increment), QRT_BAD_ARGUMENT);
  EXPECT_EQ(phase, 7u);
  EXPECT_EQ(qrt_voice_phase(h.song, 2, nullptr, nullptr), QRT_OK);
  EXPECT_EQ(qrt_voice_phase(h.song, 2, &phase, nullptr), QRT_OK);
  EXPECT_EQ(phase, 0u);
}

}  // namespace
