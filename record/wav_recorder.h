#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hostio/output_file.h"
#include "record/wav_format.h"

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
  // The same without the copy: the place of the next render buffer, to
  // render straight into, then AppendNextBlock.
  std::span<uint8_t> NextBlock() { return {buffer_ + filled_, RenderBlockSize}; }
  void AppendNextBlock();
  // Writes the real sizes into the header. A target that cannot seek keeps
  // the announced ones, which must then be the real ones.
  void FixWavSizes();
  // Closes the file and puts it in place.
  void Finish();

  // The bytes of the recording so far, written or not yet.
  uint64_t Size() const { return file_.Size() + (filled_ - Lead); }

 private:
  static const std::string& Checked(const std::string& path);
  void WriteBuffered(size_t count);

  // The file is written WriteSize bytes at a time, at offsets that are
  // multiples of it: a file system then takes whole pages, without
  // zeroing or reading back the part of a page a write leaves out, and
  // far fewer calls. Bytes wait in buffer_ from Lead on, so that the
  // blocks after the 44-byte header start on 64-byte lines.
  static constexpr size_t WriteSize = size_t{256} << 10;
  static constexpr size_t Lead = 64 - WavHeaderSize % 64;

  OutputFile file_;
  uint64_t announced_ = 0;
  std::unique_ptr<uint8_t[]> storage_;
  uint8_t* buffer_ = nullptr;  // storage_, aligned to 64 bytes
  size_t filled_ = Lead;
};

}  // namespace playqrt
