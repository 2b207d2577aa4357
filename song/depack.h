#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace playqrt {

// Unpacks one raw stream of the bit-oriented LZ format used for packed song
// data. Returns the number of bytes written, or nothing when the stream is
// malformed: it runs out of input before its end marker, would write past
// `out`, copies from before the start of `out`, or uses a repeat match before
// any offset was set. Never touches memory outside the two spans.
std::optional<size_t> Depack(std::span<const uint8_t> in, std::span<uint8_t> out);

struct Song;
enum class SongStatus;

// Replaces the song's packed frame data with the unpacked frames: SongOk
// when the stream produced exactly UnpackedSize bytes (DataSize is then
// HeaderLength + UnpackedSize), UnpackFailed when it did not, OutOfMemory
// when the unpacked frames could not be allocated (the song is then left
// as it was).
SongStatus UnpackSong(Song& song);

}  // namespace playqrt
