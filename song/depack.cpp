#include "song/depack.h"

#include <cstring>
#include <limits>
#include <new>

#include "song/song.h"

namespace playqrt {
namespace {

// Reads the interleaved stream of tag bits and whole bytes. Tag bytes come
// from the same input as literals and offsets, taken at the moment a bit is
// needed; any read past the end marks the stream as malformed.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in) {}

  bool Failed() const { return failed_; }

  uint8_t Byte() {
    if (pos_ >= in_.size()) {
      failed_ = true;
      return 0;
    }
    return in_[pos_++];
  }

  unsigned Bit() {
    if (bitsLeft_ == 0) {
      tag_ = Byte();
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    return (tag_ >> bitsLeft_) & 1u;
  }

  // Variable-length number: value bits, each followed by a continue bit.
  // Values beyond 32 bits cannot describe a match inside any song buffer,
  // so they end the stream as malformed instead of overflowing.
  uint64_t Gamma() {
    uint64_t v = 1;
    do {
      v = 2 * v + Bit();
      if (v > std::numeric_limits<uint32_t>::max()) failed_ = true;
    } while (!failed_ && Bit());
    return v;
  }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  uint8_t tag_ = 0;
  unsigned bitsLeft_ = 0;
  bool failed_ = false;
};

// Copies byte by byte in ascending order so that a match may overlap the
// bytes it produces (offset 1 repeats the previous byte).
bool CopyMatch(std::span<uint8_t> out, size_t& written, uint64_t offset, uint64_t length) {
  if (offset == 0 || offset > written || length > out.size() - written) return false;
  for (uint64_t k = 0; k < length; ++k, ++written) out[written] = out[written - static_cast<size_t>(offset)];
  return true;
}

}  // namespace

std::optional<size_t> Depack(std::span<const uint8_t> in, std::span<uint8_t> out) {
  BitReader reader(in);
  size_t written = 0;
  uint64_t lastOffset = 0;  // 0: no long or short match yet
  bool lastWasMatch = false;

  auto putByte = [&](uint8_t b) {
    if (written >= out.size()) return false;
    out[written++] = b;
    return true;
  };

  // A stream always begins with a literal.
  uint8_t first = reader.Byte();
  if (reader.Failed() || !putByte(first)) return std::nullopt;

  for (;;) {
    bool ok = true;
    if (reader.Bit() == 0) {  // 0: literal
      uint8_t b = reader.Byte();
      ok = !reader.Failed() && putByte(b);
      lastWasMatch = false;
    } else if (reader.Bit() == 0) {  // 10: long match
      uint64_t g = reader.Gamma();
      uint64_t offset;
      uint64_t length;
      if (!lastWasMatch && g == 2) {  // repeat match: the last offset again
        length = reader.Gamma();
        offset = lastOffset;
      } else {
        uint64_t high = lastWasMatch ? g - 2 : g - 3;
        offset = high * 256 + reader.Byte();
        length = reader.Gamma();
        if (offset >= 32000) {
          length += 2;
        } else if (offset >= 1280) {
          length += 1;
        } else if (offset < 128) {
          length += 2;
        }
        lastOffset = offset;
      }
      ok = !reader.Failed() && CopyMatch(out, written, offset, length);
      lastWasMatch = true;
    } else if (reader.Bit() == 0) {  // 110: short match or end marker
      uint8_t b = reader.Byte();
      if (reader.Failed()) return std::nullopt;
      uint64_t offset = b >> 1;
      if (offset == 0) return written;
      ok = CopyMatch(out, written, offset, 2 + (b & 1u));
      lastOffset = offset;
      lastWasMatch = true;
    } else {  // 111: one byte from up to 15 back, or a zero byte
      unsigned offset = 0;
      for (int k = 0; k < 4; ++k) offset = (offset << 1) | reader.Bit();
      if (reader.Failed()) return std::nullopt;
      if (offset == 0) {
        ok = putByte(0);
      } else {
        ok = CopyMatch(out, written, offset, 1);
      }
      lastWasMatch = false;
    }
    if (!ok || reader.Failed()) return std::nullopt;
  }
}

bool UnpackSong(Song& song) {
  // The header and the unpacked size come from the file; a sum beyond 32 bits
  // cannot be a song this program can hold.
  uint64_t newSize = uint64_t{song.HeaderLength} + song.UnpackedSize;
  if (newSize > std::numeric_limits<uint32_t>::max()) return false;

  // A damaged header may announce far more than the machine can give; that
  // song is rejected like any other broken stream.
  // Not zero-filled, and no exception: a build without exceptions (the web
  // page's) meets a failed allocation here too.
  std::unique_ptr<uint8_t[]> unpacked(new (std::nothrow) uint8_t[static_cast<size_t>(newSize)]);
  if (!unpacked) return false;
  std::memcpy(unpacked.get(), song.Data.get(), song.HeaderLength);
  std::span<const uint8_t> packed(song.Data.get() + song.HeaderLength,
                                  song.DataSize - song.HeaderLength);
  std::optional<size_t> length =
      Depack(packed, std::span<uint8_t>(unpacked.get() + song.HeaderLength, song.UnpackedSize));
  song.SetData(std::move(unpacked), static_cast<uint32_t>(newSize));
  return length && *length == song.UnpackedSize;
}

}  // namespace playqrt
