/*
 * Turns a SongFile into the bytes of a song file. WriteSong first rejects songs outside the
 * loader's limits, then builds the frame records through FrameData. It writes 16 header bytes, low
 * byte first, then the info text, then the frame data either as it is or passed through
 * PackStream. The header's unpacked-size field is taken from the frame data built first.
 */
#include "songwriter/song_writer.h"

#include <stdexcept>

#include "song/sample_rate.h"
#include "songwriter/packer.h"

namespace playqrt::songwriter {
namespace {

// Flag bits of header byte 3. The voice count 1..8 fills only the low four bits, so neither flag
// collides with it.
constexpr uint8_t InterleavedBit = 0x10;
constexpr uint8_t PackedBit = 0x40;

// Writes low byte first: Put(out, 0x1234, 2) appends 0x34 and then 0x12.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

std::vector<uint8_t> FrameData(const SongFile& song) {
  const size_t frames = song.frames.size();
  const size_t voices = song.voiceCount;
  // Six bytes per record, and only records 0..voiceCount-1 of each frame, whatever the frame holds
  // beyond them.
  std::vector<uint8_t> data(frames * voices * 6);
  if (song.layout == Layout::Interleaved) {
    size_t at = 0;
    for (const CurrentFrame& frame : song.frames) {
      for (size_t v = 0; v < voices; ++v) {
        for (uint8_t b : frame[v].bytes) data[at++] = b;
      }
    }
    return data;
  }
  // Planar: six planes, each holding every frame of voice 0, then voice 1...
  // The pitch word is stored high byte first (plane 0 high, plane 1 low).
  static constexpr int RecordByteOfPlane[6] = {1, 0, 2, 3, 4, 5};
  const size_t planeSize = frames * voices;
  for (size_t p = 0; p < 6; ++p) {
    for (size_t v = 0; v < voices; ++v) {
      for (size_t f = 0; f < frames; ++f) {
        // With two voices and three frames, voice 1 frame 2 lands at index v * frames + f = 5 of
        // each plane, so byte 5 of plane 0 is that record's byte 1.
        data[p * planeSize + v * frames + f] = song.frames[f][v].bytes[RecordByteOfPlane[p]];
      }
    }
  }
  return data;
}

}  // namespace

std::vector<uint8_t> WriteSong(const SongFile& song) {
  if (song.voiceCount < 1 || song.voiceCount > MaxVoices) throw std::invalid_argument("voice count must be 1 to 8");
  if (song.frames.empty()) throw std::invalid_argument("a song needs at least one frame");
  if (song.frameRate < 1 || song.frameRate > DefaultSampleRate) throw std::invalid_argument("frame rate must be 1 to 48000");
  if (song.loopFrame >= song.frames.size()) throw std::invalid_argument("loop frame lies beyond the last frame");
  if (song.infoText.size() > 0xFFFF) throw std::invalid_argument("info text is longer than 65535 bytes");
  // Computed in 64 bits so that a huge frame count cannot wrap around before the comparison.
  const uint64_t frameBytes = uint64_t{song.frames.size()} * song.voiceCount * 6;
  if (frameBytes > 0xFFFFFFFFu - HeaderSize - song.infoText.size()) {
    throw std::invalid_argument("song is too long for a 32-bit file size");
  }

  std::vector<uint8_t> frameData = FrameData(song);
  std::vector<uint8_t> out;
  out.push_back(song.magic == Magic::Cqv ? 'C' : 'T');
  out.push_back('Q');
  out.push_back('V');
  out.push_back(static_cast<uint8_t>(song.voiceCount | (song.layout == Layout::Interleaved ? InterleavedBit : 0) |
                                     (song.packed ? PackedBit : 0)));
  Put(out, song.frameRate, 2);
  Put(out, song.loopFrame, 4);
  Put(out, static_cast<uint32_t>(song.infoText.size()), 2);
  // Only read for packed songs; unpacked ones carry 0.
  Put(out, song.packed ? static_cast<uint32_t>(frameData.size()) : 0, 4);
  out.insert(out.end(), song.infoText.begin(), song.infoText.end());
  if (song.packed) {
    std::vector<uint8_t> stream = PackStream(frameData);
    out.insert(out.end(), stream.begin(), stream.end());
  } else {
    out.insert(out.end(), frameData.begin(), frameData.end());
  }
  return out;
}

}  // namespace playqrt::songwriter
