#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace playqrt {

// One voice's registers in one song frame, as the frame clock reads them:
// bytes 0-1 pitch word (low byte first), 2 pulse width, 3 control, 4 volume,
// 5 smoothing.
struct VoiceFrame {
  std::array<uint8_t, 6> bytes{};

  uint16_t PitchWord() const { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
  uint8_t& PulseWidth() { return bytes[2]; }
  uint8_t PulseWidth() const { return bytes[2]; }
  uint8_t Control() const { return bytes[3]; }
  uint8_t Volume() const { return bytes[4]; }
  uint8_t Smoothing() const { return bytes[5]; }

  bool operator==(const VoiceFrame&) const = default;
};

inline constexpr int MaxVoices = 8;

// The records of the frame being played; room for 8 whatever the song has.
using CurrentFrame = std::array<VoiceFrame, MaxVoices>;

enum class SongStatus {
  SongOk,
  NotASongFile,
  NoUnpackedSize,
  UnpackFailed,
  BadVoiceCount,
  // The header describes more than the file holds, no whole frame, or a
  // frame rate of 0.
  BadSongData,
  // More frames per second than the output rate has samples: the song is
  // sound, and plays at a higher rate.
  FrameRateTooHigh,
  // The unpacked frame data could not be allocated.
  OutOfMemory,
};

// The console and message-box text for a rejected song ("?... ERROR");
// empty for SongOk.
std::string_view SongStatusMessage(SongStatus status);

inline constexpr size_t HeaderSize = 16;

// Whether bytes start with a song's magic, "TQV" or "CQV": the one test of
// "is this a song at all" before any other check (the library's
// QRT_NOT_A_SONG_FILE; clients ask qrt_probe).
inline constexpr size_t SongMagicSize = 3;
bool HasSongMagic(std::span<const uint8_t> start);

// What a song file's header tells, checked as far as the header alone can
// be: read without unpacking anything.
struct SongHeader {
  bool CqvMapping = false;
  uint8_t Flags = 0;
  uint8_t VoiceCount = 0;
  bool Interleaved = false;
  bool Compressed = false;
  uint16_t FrameRate = 0;
  // The loop frame as the header holds it.
  uint32_t StoredLoopFrame = 0;
  uint16_t InfoLength = 0;
  uint32_t UnpackedSize = 0;
  uint32_t HeaderLength = 0;
  // The whole frames: for a packed song, those its unpacked size announces.
  uint32_t FrameCount = 0;
  // Output samples per song frame at the rate the song was read for.
  uint32_t SamplesPerFrame = 0;
};

struct Song : SongHeader {
  // The whole file; after unpacking, header and info text followed by the
  // unpacked frames. Allocated without zero-filling: a packed song may
  // announce a large unpacked size, and only what the depacker really writes
  // should cost memory.
  std::unique_ptr<uint8_t[]> Data;
  uint32_t DataSize = 0;

  uint8_t FrameBytes = 0;
  // Where looping playback resumes: always inside the song.
  uint32_t LoopFrame = 0;
  std::string InfoText;

  // Copies the records of frame `position` into frame[0..VoiceCount-1]. A
  // position outside the song copies nothing and returns false, so a seek
  // racing the frame clock can never read outside Data.
  bool FetchFrame(uint32_t position, CurrentFrame& frame) const;

  // Takes over a file's bytes (as LoadSongFile does), dropping the old song.
  void SetData(std::unique_ptr<uint8_t[]> data, uint32_t size);
  // Releases the song's buffer.
  void Release();
};

// Reads and checks the header of a song file's bytes for output at
// `sampleRate`, in the loader's order, leaving out only the unpacking: a
// packed song's frame count comes from its announced unpacked size. Gives
// the status PrepareSong gives whenever the packed stream is sound.
SongStatus ReadSongHeader(std::span<const uint8_t> file, uint32_t sampleRate, SongHeader& header);

// Checks and reads the header, unpacks packed frame data and sets the frame
// geometry for output at `sampleRate`. The first failing check decides the
// status. On SongOk the song has at least one whole frame, a frame rate from
// 1 to sampleRate, and a LoopFrame inside the song (one beyond the end is
// taken as 0). Once prepared, a song is not changed again.
SongStatus PrepareSong(Song& song, uint32_t sampleRate, bool readInfoText);

// Unpacked frame data above this size (more than two days of an 8-voice
// song) is refused as UnpackFailed without being allocated.
inline constexpr uint32_t MaxUnpackedSize = 1u << 30;

}  // namespace playqrt
