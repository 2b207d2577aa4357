/*
 * Builds song files for the program's tests and produces the library's own rendering of them as
 * the reference. SongFileBytes turns SongFields into a header, the info text and the frame data,
 * and LivelySong fills the frame data from a seeded random generator. RenderWithLibrary opens
 * those bytes with playqrt and collects stereo samples block by block. The other helpers read and
 * write files, decode little-endian samples and find where a WAV's samples start.
 */
#include "tools/cli/tests/test_songs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "playqrt/playqrt.h"

namespace qrtcli::testing {

std::vector<uint8_t> SongFileBytes(const SongFields& fields) {
  std::vector<uint8_t> b(fields.magic.begin(), fields.magic.end());
  // The magic is cut or zero-padded to exactly three bytes, so the header's later offsets stay the
  // same for any magic given.
  b.resize(3);
  // The voice count shares its byte with the interleave flag, for example 3 voices interleaved
  // gives 0x13.
  b.push_back(static_cast<uint8_t>(fields.voices | (fields.interleaved ? 0x10 : 0)));
  // Appends the low n bytes of v, least significant first; frameRate 50 with n 2 gives 0x32 then
  // 0x00.
  auto put = [&](uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  put(fields.frameRate, 2);
  put(fields.loopFrame, 4);
  put(static_cast<uint32_t>(fields.info.size()), 2);
  // Four zero bytes end the header, which is then 3+1+2+4+2+4 = 16 bytes long.
  put(0, 4);
  b.insert(b.end(), fields.info.begin(), fields.info.end());
  b.insert(b.end(), fields.frameData.begin(), fields.frameData.end());
  return b;
}

SongFields LivelySong(int voices, int frames, uint32_t seed) {
  SongFields fields;
  fields.voices = voices;
  std::mt19937 random(seed);
  const uint8_t waves[] = {0x11, 0x21, 0x41, 0x81, 0x15, 0x23};
  for (int f = 0; f < frames; ++f) {
    for (int v = 0; v < voices; ++v) {
      // The low 11 bits are random, bit 11 stays clear, and bits 12-13 and 14-15 each hold 0, 1 or
      // 2; the word is stored low byte first.
      const uint16_t word = static_cast<uint16_t>((random() & 0x07FF) | ((random() % 3) << 12) | ((random() % 3) << 14));
      fields.frameData.push_back(static_cast<uint8_t>(word));
      fields.frameData.push_back(static_cast<uint8_t>(word >> 8));
      fields.frameData.push_back(static_cast<uint8_t>(random()));              // pulse width
      fields.frameData.push_back(waves[random() % std::size(waves)]);          // control
      // Volumes fall in 64 to 255 and smoothing in 128 to 255.
      fields.frameData.push_back(static_cast<uint8_t>(64 + random() % 192));  // volume
      fields.frameData.push_back(static_cast<uint8_t>(128 + random() % 128));  // smoothing
    }
  }
  return fields;
}

std::vector<int16_t> RenderWithLibrary(const std::vector<uint8_t>& songBytes, const LibraryRender& how) {
  int status = QRT_OK;
  qrt_song* song = qrt_open(songBytes.data(), songBytes.size(), how.sampleRate, &status);
  // EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; the empty result
  // lets the test go on and fail on its comparisons.
  EXPECT_NE(song, nullptr) << qrt_status_text(status);
  if (song == nullptr) return {};
  EXPECT_EQ(qrt_set_repeat(song, how.repeat), QRT_OK);
  EXPECT_EQ(qrt_set_mute(song, how.muteMask), QRT_OK);
  if (how.seekFrame != 0) {
    EXPECT_EQ(qrt_seek(song, how.seekFrame), QRT_OK);
  }
  std::vector<int16_t> samples;
  // Room for 4096 stereo frames, two samples each.
  std::vector<int16_t> block(2 * 4096);
  for (uint64_t done = 0; done < how.maxFrames;) {
    // With the default maxFrames this keeps asking for 4096 frames until the song ends.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(4096, how.maxFrames - done));
    const size_t got = qrt_render(song, block.data(), want);
    samples.insert(samples.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(2 * got));
    done += got;
    // A short render means the song has ended.
    if (got < want) break;
  }
  qrt_close(song);
  return samples;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<int16_t> Samples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Bytes 0x34 0x12 give 0x1234; 0xFF 0xFF gives -1.
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) { return Samples(std::string(bytes.begin(), bytes.end())); }

std::string ExampleSong(const std::string& name) { return std::string(PLAYQRT_SOURCE_DIR) + "/examples/songs/" + name; }

size_t WavHeaderSize(const std::vector<uint8_t>& wav) {
  // Skips the 12-byte RIFF header to the first chunk.
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    // The top byte is widened to uint32_t first so that shifting it by 24 cannot overflow an int.
    const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | uint32_t{wav[at + 7]} << 24;
    if (std::equal(wav.begin() + static_cast<ptrdiff_t>(at), wav.begin() + static_cast<ptrdiff_t>(at) + 4, "data")) {
      return at + 8;
    }
    // Chunks are padded to an even length: a chunk of size 27 moves on by 8+27+1 = 36 bytes.
    at += 8 + size + (size & 1);
  }
  return 0;
}


}  // namespace qrtcli::testing
