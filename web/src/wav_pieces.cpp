/*
 * Open starts a fresh engine at 48000 Hz and loads a private copy of the song for recording. Next
 * then renders up to PieceBlocks blocks into the one reused piece vector, adds their bytes to
 * rendered_ and returns them, so Header can report the sizes so far. Close clears all of it.
 */
#include "web/src/wav_pieces.h"

#include <cstring>
#include <new>

namespace playqrt::web {

// The rate of every download: the batch recorder's.
constexpr uint32_t WavSampleRate = 48000;

WavPieces::Start WavPieces::Open(std::span<const uint8_t> file) {
  Close();
  engine_.reset(new (std::nothrow) Engine(WavSampleRate));
  // One byte more than the file, so an empty file still gets a buffer.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[file.size() + 1]);
  if (!engine_ || !copy) {
    Close();
    // A default check with outOfMemory set.
    return {{}, true};
  }
  std::memcpy(copy.get(), file.data(), file.size());
  const RecordCheck check = LoadSongBytesToRecord(*engine_, std::move(copy), static_cast<uint32_t>(file.size()));
  if (!check.Ok()) {
    Close();
    return {check, false};
  }
  total_ = RecordingDataBytes(*engine_);
  return {check, false};
}

std::span<const uint8_t> WavPieces::Next() {
  if (!engine_) return {};
  constexpr size_t blockValues = RenderBlockSize / 2;
  piece_.resize(size_t{PieceBlocks} * blockValues);
  size_t values = 0;
  while (values < piece_.size() &&
         RenderRecordingBlock(*engine_, std::span(piece_).subspan(values, blockValues))) {
    values += blockValues;
  }
  // Two bytes per int16 value.
  rendered_ += 2 * values;
  // An empty piece ends the song, and every later call returns empty too.
  if (values == 0) engine_.reset();
  return BlockBytes(std::span(piece_).first(values));
}

WavHeaderBytes WavPieces::Header() const { return AnnouncedWavHeader(WavSampleRate, rendered_); }

void WavPieces::Close() {
  engine_.reset();
  piece_ = {};
  rendered_ = total_ = 0;
}

}  // namespace playqrt::web
