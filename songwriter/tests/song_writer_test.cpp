/*
 * Checks WriteSong by loading its bytes back with PrepareSong and comparing every header field and
 * every fetched frame. The runs cover both magics, both layouts, packed and unpacked data, and 1,
 * 3 and 8 voices. Further tests pin the exact header bytes and planar order, the refusals
 * WriteSong throws, and the bit positions used by MakePitchWord and MakeVoiceFrame.
 */
#include "songwriter/song_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "song/song.h"

namespace playqrt::songwriter {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes into a buffer the Song takes ownership of, before preparing it.
SongStatus Load(Song& song, const Bytes& bytes) {
  auto data = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(data.get(), bytes.data(), bytes.size());
  song.SetData(std::move(data), static_cast<uint32_t>(bytes.size()));
  return PrepareSong(song, 48000, true);
}

// Frames whose registers change slowly, as in real songs, with now and then
// a random record so that every byte value turns up.
std::vector<CurrentFrame> RandomFrames(std::mt19937& rng, size_t count) {
  std::vector<CurrentFrame> frames(count);
  // f carries over from frame to frame, so each frame is a copy of the one before with a few
  // records changed.
  CurrentFrame f{};
  for (auto& frame : frames) {
    for (auto& record : f) {
      // About one record in eight becomes fully random; of the rest, about one in three bumps byte
      // 2 by 3.
      if (rng() % 8 == 0) {
        for (auto& b : record.bytes) b = static_cast<uint8_t>(rng());
      } else if (rng() % 3 == 0) {
        record.bytes[2] = static_cast<uint8_t>(record.bytes[2] + 3);
      }
    }
    frame = f;
  }
  return frames;
}

TEST(WriteSong, RoundTripsThroughTheLoader) {
  std::mt19937 rng(42);
  for (Magic magic : {Magic::Tqv, Magic::Cqv}) {
    for (Layout layout : {Layout::Planar, Layout::Interleaved}) {
      for (bool packed : {false, true}) {
        for (uint8_t voices : {uint8_t{1}, uint8_t{3}, uint8_t{8}}) {
          SongFile file;
          file.magic = magic;
          file.layout = layout;
          file.packed = packed;
          file.voiceCount = voices;
          // Covers both bounds of the frame rate, 1 and 48000, and a common 60.
          file.frameRate = voices == 3 ? 60 : voices == 8 ? 48000 : 1;
          file.frames = RandomFrames(rng, 1 + rng() % 700);
          // size - 1 minus a value in 0..size-1 keeps the loop frame within 0..size-1.
          file.loopFrame = static_cast<uint32_t>(file.frames.size() - 1 - rng() % file.frames.size());
          // A single voice gets an empty info text; more voices get 201 to 208 bytes.
          file.infoText = voices == 1 ? "" : std::string(200 + voices, 'i');

          const std::string what = std::string(magic == Magic::Cqv ? "CQV" : "TQV") +
                                   (layout == Layout::Planar ? " planar" : " interleaved") +
                                   (packed ? " packed " : " ") + std::to_string(voices) + " voices";
          Song song;
          ASSERT_EQ(Load(song, WriteSong(file)), SongStatus::SongOk) << what;
          EXPECT_EQ(song.CqvMapping, magic == Magic::Cqv) << what;
          EXPECT_EQ(song.Interleaved, layout == Layout::Interleaved) << what;
          EXPECT_EQ(song.Compressed, packed) << what;
          EXPECT_EQ(song.VoiceCount, voices) << what;
          EXPECT_EQ(song.FrameRate, file.frameRate) << what;
          EXPECT_EQ(song.LoopFrame, file.loopFrame) << what;
          EXPECT_EQ(song.InfoText, file.infoText) << what;
          ASSERT_EQ(song.FrameCount, file.frames.size()) << what;
          for (uint32_t f = 0; f < song.FrameCount; ++f) {
            CurrentFrame got{};
            ASSERT_TRUE(song.FetchFrame(f, got));
            for (int v = 0; v < voices; ++v)
              ASSERT_EQ(got[v], file.frames[f][v]) << what << " frame " << f << " voice " << v;
          }
        }
      }
    }
  }
}

TEST(WriteSong, HeaderAndPlanarOrder) {
  // Two voices, three frames; every record byte says where it belongs:
  // frame f, voice v, byte b holds f * 100 + v * 10 + b.
  SongFile file;
  file.layout = Layout::Planar;
  file.voiceCount = 2;
  file.frameRate = 0x1234;
  file.loopFrame = 2;
  file.infoText = "hi";
  file.frames.resize(3);
  for (int f = 0; f < 3; ++f) {
    for (int v = 0; v < 2; ++v) {
      for (int b = 0; b < 6; ++b) file.frames[f][v].bytes[b] = static_cast<uint8_t>(f * 100 + v * 10 + b);
    }
  }
  Bytes out = WriteSong(file);
  // Flags 0x02 mean two voices, planar and unpacked. The rate 0x1234 comes low byte first, then
  // loop 2 in four bytes and info length 2. The unpacked size is 0 because the song is not packed,
  // and the info text follows.
  const Bytes header = {'T', 'Q', 'V', 0x02, 0x34, 0x12, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 'h', 'i'};
  // 3 frames times 2 voices times 6 bytes gives 36.
  ASSERT_EQ(out.size(), header.size() + 36);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 18), header);
  const uint8_t* frames = out.data() + 18;
  // Plane p starts at p * 6 and holds voice v, frame f at v * 3 + f, so index 5 is voice 1, frame
  // 2, and 11 and 35 are the same record in planes 1 and 5.
  EXPECT_EQ(frames[5], 211);   // plane 0: voice 1, frame 2, record byte 1 (pitch high byte)
  EXPECT_EQ(frames[11], 210);  // plane 1: the same record's byte 0
  EXPECT_EQ(frames[35], 215);  // plane 5: its byte 5
  EXPECT_EQ(frames[0], 1);     // voice 0, frame 0, byte 1

  file.layout = Layout::Interleaved;
  file.packed = true;
  file.magic = Magic::Cqv;
  out = WriteSong(file);
  EXPECT_EQ(out[0], 'C');
  // 0x52 is 2 | 0x10 | 0x40.
  EXPECT_EQ(out[3], 0x52);  // two voices, interleaved, packed
  // Offset 12 is the low byte of the unpacked-size field: 3 magic, 1 flag, 2 rate, 4 loop and 2
  // info-length bytes come before it.
  EXPECT_EQ(out[12], 36);   // the unpacked size
}

TEST(WriteSong, RefusesSongsTheLoaderWouldRejectOrMend) {
  SongFile good;
  good.frames.resize(2);
  EXPECT_NO_THROW(WriteSong(good));
  auto broken = [&](auto change) {
    SongFile f = good;
    change(f);
    return f;
  };
  // Each case changes one field of a valid two-frame song; loopFrame 2 equals the frame count, one
  // past the last frame.
  const SongFile cases[] = {
      broken([](SongFile& f) { f.voiceCount = 0; }),
      broken([](SongFile& f) { f.voiceCount = 9; }),
      broken([](SongFile& f) { f.frames.clear(); }),
      broken([](SongFile& f) { f.frameRate = 0; }),
      broken([](SongFile& f) { f.frameRate = 48001; }),
      broken([](SongFile& f) { f.loopFrame = 2; }),
      broken([](SongFile& f) { f.infoText.assign(65536, 'x'); }),
  };
  for (const auto& f : cases) EXPECT_THROW(WriteSong(f), std::invalid_argument);
}

TEST(MakePitchWord, PutsEveryFieldInItsBits) {
  EXPECT_EQ(MakePitchWord({0xAB, 5}), 0x05AB);
  EXPECT_EQ(MakePitchWord({0, 7}, true), 0x0F00);
  EXPECT_EQ(MakePitchWord({0, 0}, false, 2, 1), 0x9000);  // left code in 14-15, right in 12-13
  // Every field at its maximum fills every bit.
  EXPECT_EQ(MakePitchWord({255, 7}, true, 3, 3), 0xFFFF);
  VoiceFrame f = MakeVoiceFrame(0x9F12, 1, 2, 3, 4);
  EXPECT_EQ(f.PitchWord(), 0x9F12);
  EXPECT_EQ(f.bytes, (std::array<uint8_t, 6>{0x12, 0x9F, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace playqrt::songwriter
