#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace playqrt {

// Unpacks one raw stream of the bit-oriented LZ format used for packed song
// data. Returns the number of bytes written, or nothing when the stream is
// malformed: it runs out of input before its end marker, would write past
// `out`, copies from before the start of `out`, or uses a repeat match before
// any offset was set. Never touches memory outside the two spans.
std::optional<size_t> Depack(std::span<const uint8_t> in, std::span<uint8_t> out);

// The same, with DepackMalformed for a malformed stream: a plain number
// comes back in a register, where g++ puts an optional returned from a
// function together in memory and reads it back whole, a stall that costs
// more than unpacking a few bytes. Depack is this, inlined.
inline constexpr size_t DepackMalformed = std::numeric_limits<size_t>::max();
size_t DepackCount(std::span<const uint8_t> in, std::span<uint8_t> out);

inline std::optional<size_t> Depack(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const size_t n = DepackCount(in, out);
  if (n == DepackMalformed) return std::nullopt;
  return n;
}

struct Song;
enum class SongStatus;

// Replaces the song's packed frame data with the unpacked frames: SongOk
// when the stream produced exactly UnpackedSize bytes (DataSize is then
// HeaderLength + UnpackedSize), UnpackFailed when it did not, OutOfMemory
// when the unpacked frames could not be allocated (the song is then left
// as it was).
SongStatus UnpackSong(Song& song);

}  // namespace playqrt
