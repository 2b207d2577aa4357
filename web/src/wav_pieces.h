#pragma once

// "Download WAV" a piece at a time: the batch recorder's file for a song,
// rendered in pieces of a few megabytes that the page turns into the parts
// of one Blob. The module never holds more than one piece, so a song of an
// hour (a WAV of 700 MB) costs the page's memory no more than a short one.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "record/recording.h"
#include "record/wav_format.h"
#include "synth/engine.h"

namespace playqrt::web {

class WavPieces {
 public:
  // Render blocks per piece: 4 MiB, about 22 s of sound.
  static constexpr uint32_t PieceBlocks = 256;

  // Starts the recording of the song file `file` as the batch recorder makes
  // it: a fresh engine at 48000 Hz, the song played once. Failed when the
  // song cannot be recorded, or when the memory for it cannot be had
  // (`outOfMemory`).
  struct Start {
    RecordCheck check;
    bool outOfMemory = false;
    bool Ok() const { return check.Ok() && !outOfMemory; }
  };
  Start Open(std::span<const uint8_t> file);

  // The next piece of the data chunk; empty once the song has ended (the
  // engine is then let go).
  std::span<const uint8_t> Next();

  // The file's 44-byte header with the sizes of everything rendered so far:
  // the file's first bytes once Next has returned an empty piece.
  WavHeaderBytes Header() const;

  uint64_t DataBytesRendered() const { return rendered_; }
  // The size of the data chunk when complete, known from the start.
  uint64_t DataBytesTotal() const { return total_; }

  void Close();

 private:
  std::unique_ptr<Engine> engine_;
  std::vector<int16_t> piece_;
  uint64_t rendered_ = 0;
  uint64_t total_ = 0;
};

}  // namespace playqrt::web
