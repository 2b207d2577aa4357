#pragma once

// Builds song files from frames: the header, the info text and the frame
// data in either layout, packed or not. Whatever WriteSong returns loads
// with PrepareSong as SongOk and FetchFrame gives back the frames exactly.

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"
#include "songwriter/pitch.h"

namespace playqrt::songwriter {

enum class Magic { Tqv, Cqv };
enum class Layout { Planar, Interleaved };

struct SongFile {
  Magic magic = Magic::Tqv;
  Layout layout = Layout::Interleaved;
  bool packed = false;
  uint16_t frameRate = 50;
  uint32_t loopFrame = 0;
  std::string infoText;  // single-byte characters, at most 65535
  uint8_t voiceCount = 1;
  // One entry per frame; only records 0..voiceCount-1 are written.
  std::vector<CurrentFrame> frames;
};

// The file's bytes. Throws std::invalid_argument for a song the loader would
// reject or mend: a voice count outside 1..8, no frames, a frame rate outside
// 1..48000, a loop frame outside the song, an info text over 65535 bytes.
std::vector<uint8_t> WriteSong(const SongFile& song);

// Control-byte values of the CQV mapping (the bit layout of a classic sound
// chip's voice control register).
namespace CqvControl {
inline constexpr uint8_t Gate = 0x01;  // no effect; set by habit
inline constexpr uint8_t Sync = 0x02;
inline constexpr uint8_t Ring = 0x04;
inline constexpr uint8_t Test = 0x08;  // restarts the phase in every frame it is set
inline constexpr uint8_t Triangle = 0x10;
inline constexpr uint8_t Sawtooth = 0x20;
inline constexpr uint8_t Pulse = 0x40;
inline constexpr uint8_t Noise = 0x80;
}  // namespace CqvControl

// Control-byte values of the TQV mapping; any other value plays the record's
// pulse width unchanged.
namespace TqvControl {
inline constexpr uint8_t Pulse = 0x00;      // pulse width folded while PulseFold is on
inline constexpr uint8_t HalfWave = 0x10;   // first half of the wave only
inline constexpr uint8_t WholeWave = 0x20;  // the whole wave, pulse width 128
}  // namespace TqvControl

// Level codes: 0 full, 1 half, 2 an eighth, 3 silent.
inline constexpr uint8_t SilentLevel = 3;

// The 16-bit pitch word: fine in bits 0-7, octave 8-10, noise 11, right level
// code 12-13, left level code 14-15.
constexpr uint16_t MakePitchWord(Pitch pitch, bool noise = false, uint8_t leftLevel = 0, uint8_t rightLevel = 0) {
  return static_cast<uint16_t>(pitch.fine | ((pitch.octave & 7u) << 8) | (noise ? 0x800u : 0u) |
                               ((rightLevel & 3u) << 12) | ((leftLevel & 3u) << 14));
}

constexpr VoiceFrame MakeVoiceFrame(uint16_t pitchWord, uint8_t pulseWidth, uint8_t control, uint8_t volume,
                                    uint8_t smoothing = 255) {
  return VoiceFrame{{static_cast<uint8_t>(pitchWord & 0xFF), static_cast<uint8_t>(pitchWord >> 8), pulseWidth, control,
                     volume, smoothing}};
}

}  // namespace playqrt::songwriter
