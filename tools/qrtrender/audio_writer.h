#pragma once

// Writes interleaved 16-bit stereo samples to an open file descriptor in one
// of the output formats.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/qrtrender/audio_format.h"

namespace qrtrender {

class AudioWriter {
 public:
  virtual ~AudioWriter() = default;
  // Both return an empty string on success, otherwise the reason.
  virtual std::string Write(const int16_t* lr, size_t frames) = 0;
  virtual std::string Finish() = 0;
};

// WAV data may hold at most 4 GiB minus its header.
constexpr uint64_t kMaxWavFrames = (0xFFFFFFFFull - 36) / 4;

// Opens a writer on fd (which the caller keeps and closes). `stream` says
// the descriptor is written front to back only (a pipe, a FIFO, a device):
// WAV then gets its header written once from totalFrames, since libsndfile
// writes WAV only to files it can seek in, and the other formats lose the
// header updates their encoders make at the end. On failure returns
// nullptr and sets *error.
std::unique_ptr<AudioWriter> OpenAudioWriter(AudioFormat format, int fd, bool stream, unsigned sampleRate,
                                             uint64_t totalFrames, std::string* error);

}  // namespace qrtrender
