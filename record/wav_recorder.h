#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hostio/file_io.h"

namespace playqrt {

// Writes one WAV file. The file appears under its name only when Finish
// succeeds; until then an existing file of that name is untouched, and a
// recorder destroyed unfinished (a failure) removes what it wrote. A failing
// file operation throws FileFailure.
class WavRecorder {
 public:
  explicit WavRecorder(const std::string& path) : file_(path) {}

  // The 44-byte header with both sizes 0.
  void WriteWavHeader(uint32_t sampleRate);
  // One render buffer at the end of the file.
  void AppendBlock(std::span<const uint8_t> block);
  // Writes the real sizes into the header.
  void FixWavSizes();
  // Closes the file and puts it in place.
  void Finish();

  uint64_t Size() const { return file_.Size(); }

 private:
  AtomicOutputFile file_;
};

}  // namespace playqrt
