#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hostio/output_file.h"

namespace playqrt {

inline constexpr std::string_view TargetIsSongFileMessage = "?Target Is A Song File  ERROR";

// A recording's target that is itself a song: refused before anything is
// touched, so that a mistyped name or glob cannot turn a song into a WAV
// file. The message is the "?... ERROR" line.
class TargetIsSongFile : public RefusedTarget {
 public:
  TargetIsSongFile() : RefusedTarget(std::string(TargetIsSongFileMessage)) {}
};

// Writes one WAV file to any target OutputFile takes. A regular file appears
// under its name only when Finish succeeds; until then an existing file of
// that name is untouched, and a recorder destroyed unfinished (a failure)
// removes what it wrote. A pipe or device gets the bytes in order, once. A
// failing file operation throws FileFailure.
class WavRecorder {
 public:
  // Refuses (TargetIsSongFile) an existing file that starts like a song, and
  // (TargetIsTerminal) a terminal.
  explicit WavRecorder(const std::string& path);

  // The 44-byte header for `sampleRate`, with the sizes of a recording of
  // `dataBytes` bytes: known before rendering, so that a pipe gets a correct
  // header first.
  void WriteWavHeader(uint32_t sampleRate, uint64_t dataBytes);
  // One render buffer at the end of the file.
  void AppendBlock(std::span<const uint8_t> block);
  // Writes the real sizes into the header. A target that cannot seek keeps
  // the announced ones, which must then be the real ones.
  void FixWavSizes();
  // Closes the file and puts it in place.
  void Finish();

  uint64_t Size() const { return file_.Size(); }

 private:
  static const std::string& Checked(const std::string& path);

  OutputFile file_;
  uint64_t announced_ = 0;
};

}  // namespace playqrt
