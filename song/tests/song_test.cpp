/*
 * Tests the song loader. Files are built field by field with SongBytes, loaded into a Song and
 * prepared for a 48000 Hz output. The tests then check the returned status, the header fields and
 * frame geometry the Song takes on, and the frames FetchFrame copies out of planar, interleaved
 * and packed data. ReadSongHeader is checked against the loader on the same bytes. Files with two
 * faults pin down the order in which the loader's checks run.
 */
#include "song/song.h"

#include <gtest/gtest.h>


#include "song/tests/song_bytes.h"
#include "song/tests/stream_builder.h"

namespace playqrt {
namespace {

using testing::Counting;
using testing::SongBytes;

// Loads the built file into the given Song and prepares it, so a test can check both the status
// and the Song's fields.
SongStatus Prepare(Song& song, const SongBytes& bytes, bool readInfo = false) {
  testing::LoadBytes(song, bytes.Build());
  return PrepareSong(song, 48000, readInfo);
}

SongStatus Prepare(const SongBytes& bytes) {
  Song song;
  return Prepare(song, bytes);
}

// Stores the same song packed: it sets flag 0x40 and takes the unpacked size from the frame data
// before that data is replaced by a stream of literals. After the swap, frameData.size() would
// give the stream's length instead.
SongBytes Packed(SongBytes s) {
  s.flags |= 0x40;
  s.unpackedSize = static_cast<uint32_t>(s.frameData.size());
  s.frameData = testing::PackAsLiterals(s.frameData);
  return s;
}

TEST(PrepareSong, AcceptsBothMagicsAndOnlyCqvSetsTheMapping) {
  SongBytes s;
  s.frameData = Counting(6);
  for (const char* magic : {"TQV", "CQV"}) {
    s.magic = magic;
    Song song;
    ASSERT_EQ(Prepare(song, s), SongStatus::SongOk) << magic;
    // Only the C magic turns on the mapping.
    EXPECT_EQ(song.CqvMapping, magic[0] == 'C');
  }
}

TEST(PrepareSong, StatusOfEachRejectedFile) {
  SongBytes good;
  good.frameData = Counting(12);
  auto with = [&](auto change) {
    SongBytes s = good;
    change(s);
    return s;
  };
  // Where two faults meet, the expected status fixes the order of the checks: unpacking before the
  // voice count, the voice count before the frame rate, and the frame rate before the whole-frame
  // test. Voice count 8 needs 48 bytes, one frame of 8 × 6.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    SongStatus status;
  } cases[] = {
      {"empty file", {}, SongStatus::NotASongFile},
      {"two bytes", {'T', 'Q'}, SongStatus::NotASongFile},
      {"lower-case magic", with([](SongBytes& s) { s.magic = "tqv"; }).Build(), SongStatus::NotASongFile},
      {"other magic", with([](SongBytes& s) { s.magic = "TQW"; }).Build(), SongStatus::NotASongFile},
      {"magic only", {'C', 'Q', 'V'}, SongStatus::BadSongData},
      {"15-byte header", {'T', 'Q', 'V', 0x11, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, SongStatus::BadSongData},
      {"info text beyond the end",
       [&] {
         // Byte 10 is the low byte of the info length.
         auto f = good.Build();
         f[10] = 200;  // InfoLength 200 but only 12 bytes follow
         return f;
       }(),
       SongStatus::BadSongData},
      {"packed without size", with([](SongBytes& s) { s.flags |= 0x40; }).Build(), SongStatus::NoUnpackedSize},
      {"packed, broken stream",
       with([](SongBytes& s) {
         // The stream {0x41, 0x00} has no end marker.
         s.flags |= 0x40;
         s.unpackedSize = 12;
         s.frameData = {0x41, 0x00};
       }).Build(),
       SongStatus::UnpackFailed},
      {"unpack is checked before the voice count",
       with([](SongBytes& s) {
         // Flags 0x40 alone mean packed with a voice count of 0, yet the broken stream is what
         // gets reported.
         s.flags = 0x40;
         s.unpackedSize = 12;
         s.frameData = {0x41, 0x00};
       }).Build(),
       SongStatus::UnpackFailed},
      {"packed, with a trailing byte", Packed(with([](SongBytes& s) { s.frameData = Counting(11); })).Build(),
       SongStatus::SongOk},
      {"voice count 0", with([](SongBytes& s) { s.flags = 0x10; }).Build(), SongStatus::BadVoiceCount},
      {"voice count 9", with([](SongBytes& s) { s.flags = 0x19; }).Build(), SongStatus::BadVoiceCount},
      {"voice count 15", with([](SongBytes& s) { s.flags = 0x1F; }).Build(), SongStatus::BadVoiceCount},
      {"voice count 8", with([](SongBytes& s) { s.flags = 0x18; s.frameData = Counting(48); }).Build(),
       SongStatus::SongOk},
      {"frame rate 0", with([](SongBytes& s) { s.frameRate = 0; }).Build(), SongStatus::BadSongData},
      {"frame rate 48001", with([](SongBytes& s) { s.frameRate = 48001; }).Build(), SongStatus::FrameRateTooHigh},
      {"frame rate 48001, no voices", with([](SongBytes& s) { s.frameRate = 48001, s.flags = 0x10; }).Build(),
       SongStatus::BadVoiceCount},
      {"frame rate 48001, no whole frame",
       with([](SongBytes& s) { s.frameRate = 48001, s.frameData = Counting(5); }).Build(),
       SongStatus::FrameRateTooHigh},
      {"frame rate 48000", with([](SongBytes& s) { s.frameRate = 48000; }).Build(), SongStatus::SongOk},
      {"no whole frame", with([](SongBytes& s) { s.frameData = Counting(5); }).Build(), SongStatus::BadSongData},
      {"no frame data", with([](SongBytes& s) { s.frameData.clear(); }).Build(), SongStatus::BadSongData},
  };
  // Each file loads into its own Song.
  for (const auto& c : cases) {
    Song song;
    testing::LoadBytes(song, c.file);
    EXPECT_EQ(PrepareSong(song, 48000, false), c.status) << c.name;
    // The header alone gives the same answer, but for a stream that does
    // not unpack: that takes the unpacking.
    SongHeader header;
    if (c.status != SongStatus::UnpackFailed) {
      EXPECT_EQ(ReadSongHeader(c.file, 48000, header), c.status) << c.name;
    }
  }
}

// A packed song's frames as its unpacked size announces them, the stream
// never looked at; the other fields as the loader reads them.
TEST(ReadSongHeader, FromTheHeaderAloneAsTheLoaderReadsIt) {
  SongBytes s;
  s.magic = "CQV";
  s.flags = 0xA3;  // 3 voices, planar; bits 5 and 7 mean nothing
  s.frameRate = 7;
  s.loopFrame = 9;  // beyond the end: kept as stored
  s.info = "hello";
  // 89 bytes: four frames of 18 with 17 bytes left over.
  s.frameData = Counting(3 * 6 * 4 + 17);
  const std::vector<uint8_t> plain = s.Build();
  Song song;
  testing::LoadBytes(song, plain);
  // The loader's own reading, with info text, is what the header fields are compared against.
  ASSERT_EQ(PrepareSong(song, 44100, true), SongStatus::SongOk);
  SongHeader h;
  ASSERT_EQ(ReadSongHeader(plain, 44100, h), SongStatus::SongOk);
  EXPECT_TRUE(h.CqvMapping);
  EXPECT_EQ(h.VoiceCount, song.VoiceCount);
  EXPECT_FALSE(h.Interleaved);
  EXPECT_FALSE(h.Compressed);
  EXPECT_EQ(h.FrameRate, 7);
  EXPECT_EQ(h.StoredLoopFrame, 9u);
  EXPECT_EQ(h.InfoLength, 5);
  EXPECT_EQ(h.HeaderLength, song.HeaderLength);
  EXPECT_EQ(h.FrameCount, song.FrameCount);
  EXPECT_EQ(h.SamplesPerFrame, 44100u / 7);

  s.flags = 0x51;  // one voice, interleaved, packed
  s.unpackedSize = MaxUnpackedSize;
  s.frameData = {0xFF, 0xFF};  // no stream at all
  // SongOk for bytes that are no stream shows that ReadSongHeader does not unpack. The frame rate
  // stays 7, and the frame count is MaxUnpackedSize / 6 for one voice of 6 bytes.
  ASSERT_EQ(ReadSongHeader(s.Build(), 48000, h), SongStatus::SongOk);
  EXPECT_TRUE(h.Compressed);
  EXPECT_TRUE(h.Interleaved);
  EXPECT_EQ(h.FrameCount, MaxUnpackedSize / 6);
  EXPECT_EQ(h.SamplesPerFrame, 48000u / 7);
}

TEST(PrepareSong, UnpackedSizeMustMatchTheStreamExactly) {
  SongBytes s;
  s.frameData = Counting(12);
  SongBytes packed = Packed(s);
  // The literal stream unpacks to exactly 12 bytes, so an announced size one short or one over
  // fails.
  for (int delta : {-1, 1}) {
    SongBytes wrong = packed;
    wrong.unpackedSize += delta;
    EXPECT_EQ(Prepare(wrong), SongStatus::UnpackFailed) << delta;
  }
}

// Above 1 GiB a song is refused from its header; below, by its stream.
TEST(PrepareSong, HugeAnnouncedUnpackedSizeIsRejected) {
  SongBytes s;
  s.flags = 0x41;
  s.frameData = {0x41, 0xC0, 0x00};  // one byte, then the end marker
  // At MaxUnpackedSize the header passes but the stream yields 1 byte instead of the announced
  // size; above it, the header itself fails. Prepare therefore reports UnpackFailed every time,
  // and only ReadSongHeader tells the two cases apart.
  for (uint32_t announced : {MaxUnpackedSize, MaxUnpackedSize + 1, 0xFFFFFF00u, 0xFFFFFFFFu}) {
    s.unpackedSize = announced;
    EXPECT_EQ(Prepare(s), SongStatus::UnpackFailed) << announced;
    SongHeader header;
    EXPECT_EQ(ReadSongHeader(s.Build(), 48000, header),
              announced > MaxUnpackedSize ? SongStatus::UnpackFailed : SongStatus::SongOk)
        << announced;
  }
}

TEST(PrepareSong, MessagesForTheConsoleAndTheRedBox) {
  EXPECT_EQ(SongStatusMessage(SongStatus::NotASongFile), "?No SID-DUMP file  ERROR");
  EXPECT_EQ(SongStatusMessage(SongStatus::NoUnpackedSize), "?Compressed Data  ERROR");
  EXPECT_EQ(SongStatusMessage(SongStatus::UnpackFailed), "?Decompression  ERROR");
  EXPECT_EQ(SongStatusMessage(SongStatus::BadVoiceCount), "?Voice Count  ERROR");
  EXPECT_EQ(SongStatusMessage(SongStatus::BadSongData), "?Damaged File  ERROR");
  // The program plays at 48000 Hz only, so a faster song is damaged to it.
  EXPECT_EQ(SongStatusMessage(SongStatus::FrameRateTooHigh), "?Damaged File  ERROR");
  EXPECT_EQ(SongStatusMessage(SongStatus::OutOfMemory), "?Out Of Memory  ERROR");
  // A song that prepared without error has no message.
  EXPECT_EQ(SongStatusMessage(SongStatus::SongOk), "");
}

TEST(PrepareSong, HeaderFieldsAndGeometry) {
  SongBytes s;
  s.magic = "CQV";
  s.flags = 0xA3;  // 3 voices, planar; bits 5 and 7 mean nothing
  s.frameRate = 7;
  s.loopFrame = 2;
  s.info = "hello";
  s.frameData = Counting(3 * 6 * 4 + 17);  // four frames and 17 trailing bytes
  Song song;
  ASSERT_EQ(Prepare(song, s, /*readInfo=*/true), SongStatus::SongOk);
  EXPECT_EQ(song.VoiceCount, 3);
  // 18 = 3 voices × 6 bytes, and 89 / 18 gives 4 whole frames.
  EXPECT_EQ(song.FrameBytes, 18);
  EXPECT_FALSE(song.Interleaved);
  // The 16-byte header plus the 5 info bytes.
  EXPECT_EQ(song.HeaderLength, 21u);
  EXPECT_EQ(song.InfoText, "hello");
  EXPECT_EQ(song.FrameCount, 4u);
  // Integer division: 6857 samples per frame.
  EXPECT_EQ(song.SamplesPerFrame, 48000u / 7);
  EXPECT_EQ(song.LoopFrame, 2u);

  // Without readInfo the text is not copied.
  Song quiet;
  ASSERT_EQ(Prepare(quiet, s, /*readInfo=*/false), SongStatus::SongOk);
  EXPECT_EQ(quiet.InfoText, "");

  // 0x23 differs from 0xA3 only in bit 7, which must leave the frame count unchanged.
  s.flags = 0x23;
  Song same;
  ASSERT_EQ(Prepare(same, s), SongStatus::SongOk);
  EXPECT_EQ(same.FrameCount, song.FrameCount);
}

TEST(PrepareSong, LoopFrameOutsideTheSongLoopsToTheStart) {
  SongBytes s;
  s.frameData = Counting(6 * 10);
  // 60 bytes of one voice make frames 0 to 9. A loop frame of 9 is kept, while 10 and beyond fall
  // back to 0; StoredLoopFrame keeps the value from the file either way.
  for (auto [given, kept] : {std::pair<uint32_t, uint32_t>{9, 9}, {10, 0}, {0xFFFFFFFF, 0}}) {
    s.loopFrame = given;
    Song song;
    ASSERT_EQ(Prepare(song, s), SongStatus::SongOk);
    EXPECT_EQ(song.LoopFrame, kept) << given;
    EXPECT_EQ(song.StoredLoopFrame, given);
  }
}

// The worked planar example: 2 voices, 3 frames, 36 bytes in six planes of 6.
TEST(FetchFrame, PlanarTwoVoicesThreeFrames) {
  SongBytes s;
  // Two voices with bit 4 clear: planar.
  s.flags = 0x02;
  s.frameData = Counting(36 + 5);  // trailing bytes lie after plane 5
  Song song;
  ASSERT_EQ(Prepare(song, s), SongStatus::SongOk);
  ASSERT_EQ(song.FrameCount, 3u);
  CurrentFrame frame{};
  // Voice v of frame f sits at offset v × 3 + f within each plane of 6, which is 2 for voice 0 and
  // 5 for voice 1 in frame 2. Plane 0 supplies bytes[1], plane 1 supplies bytes[0], and planes 2
  // to 5 supply bytes[2] to bytes[5]. So voice 1 gets 5 from plane 0, 11 from plane 1 and 35 from
  // plane 5.
  ASSERT_TRUE(song.FetchFrame(2, frame));
  EXPECT_EQ(frame[1].bytes[1], 5);
  EXPECT_EQ(frame[1].bytes[0], 11);
  EXPECT_EQ(frame[1].bytes[5], 35);
  EXPECT_EQ(frame[0].bytes, (std::array<uint8_t, 6>{8, 2, 14, 20, 26, 32}));
  // PitchWord takes bytes[0] as the low byte and bytes[1] as the high one.
  EXPECT_EQ(frame[1].PitchWord(), 11 | (5 << 8));
}

TEST(FetchFrame, InterleavedPackedAndUnpackedAgree) {
  SongBytes s;
  // Three interleaved voices make 18 bytes a frame, so 94 bytes give five frames with 4 bytes left
  // over.
  s.flags = 0x13;
  s.info = "info";
  s.frameData = Counting(18 * 5 + 4);
  Song plain;
  Song packed;
  ASSERT_EQ(Prepare(plain, s), SongStatus::SongOk);
  SongBytes p = Packed(s);
  testing::LoadBytes(packed, p.Build());
  // The packed file is longer than the unpacked one; the frame count must
  // come from UnpackedSize.
  ASSERT_EQ(PrepareSong(packed, 48000, false), SongStatus::SongOk);
  ASSERT_EQ(plain.FrameCount, 5u);
  ASSERT_EQ(packed.FrameCount, 5u);
  for (uint32_t f = 0; f < 5; ++f) {
    CurrentFrame a{}, b{};
    ASSERT_TRUE(plain.FetchFrame(f, a));
    ASSERT_TRUE(packed.FetchFrame(f, b));
    EXPECT_EQ(a, b) << f;
    // Voice 2 starts 12 bytes into each interleaved frame, with bytes[0] first.
    EXPECT_EQ(a[2].bytes[0], 18 * f + 12);
  }
}

TEST(FetchFrame, PositionOutsideTheSongCopiesNothing) {
  SongBytes s;
  s.frameData = Counting(12);
  Song song;
  ASSERT_EQ(Prepare(song, s), SongStatus::SongOk);
  CurrentFrame frame{};
  // 12 bytes of one voice give only frames 0 and 1; the failed fetch leaves the frame zeroed.
  EXPECT_FALSE(song.FetchFrame(2, frame));
  EXPECT_EQ(frame[0].bytes, (std::array<uint8_t, 6>{}));
}

}  // namespace
}  // namespace playqrt
