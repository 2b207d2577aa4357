#pragma once

// Writes interleaved 16-bit stereo samples to an open file descriptor in one
// of the output formats, with the song's tags and the encoder's settings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/qrtrender/audio_format.h"

namespace qrtrender {

// An encoder or a write that failed; what() is the reason (the system's
// error or the encoder's).
class AudioWriteFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Both throw AudioWriteFailure.
class AudioWriter {
 public:
  virtual ~AudioWriter() = default;
  virtual void Write(const int16_t* lr, size_t frames) = 0;
  virtual void Finish() = 0;
};

// WAV data may hold at most 4 GiB minus its header.
constexpr uint64_t kMaxWavFrames = (0xFFFFFFFFull - 36) / 4;

// What every format that carries tags gets (UTF-8; empty fields are left out).
struct AudioTags {
  std::string title;
  std::string comment;
  std::string software;
};

// The encoders' settings; unset keeps libsndfile's default.
struct EncoderSettings {
  std::optional<double> quality;   // 0 (smallest) to 1 (best): Vorbis, Opus, MP3 (then VBR)
  std::optional<int> compression;  // 0 (fastest) to 8 (smallest): FLAC
};

// Whether the format uses the setting at all.
bool FormatTakesQuality(AudioFormat format);
bool FormatTakesCompression(AudioFormat format);

// Opens a writer on fd (which the caller keeps and closes). `stream` says
// the descriptor is written front to back only (a pipe, a FIFO, a device):
// WAV then gets its header written once from totalFrames, since libsndfile
// writes WAV only to files it can seek in, and the other formats lose the
// header updates their encoders make at the end. Throws AudioWriteFailure.
std::unique_ptr<AudioWriter> OpenAudioWriter(AudioFormat format, int fd, bool stream, unsigned sampleRate,
                                             uint64_t totalFrames, const AudioTags& tags,
                                             const EncoderSettings& settings);

}  // namespace qrtrender
