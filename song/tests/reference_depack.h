#pragma once

// The packed stream format, decoded bit by bit and byte by byte with every
// check spelled out and no attempt at speed. Depack must give the same
// result for every input: the same bytes, the same count, the same refusals.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace playqrt::testing {

class ReferenceBitReader {
 public:
  explicit ReferenceBitReader(std::span<const uint8_t> in) : in_(in) {}

  bool Failed() const { return failed_; }

  uint8_t Byte() {
    if (pos_ >= in_.size()) {
      failed_ = true;
      return 0;
    }
    return in_[pos_++];
  }

  // Tag bits come from the same input as the whole bytes: a tag byte is
  // read at the moment its first bit is needed.
  unsigned Bit() {
    if (bitsLeft_ == 0) {
      tag_ = Byte();
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    return (tag_ >> bitsLeft_) & 1u;
  }

  // Value bits, each followed by a continue bit; above 32 bits the stream
  // is malformed.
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

inline bool ReferenceCopyMatch(std::span<uint8_t> out, size_t& written, uint64_t offset, uint64_t length) {
  if (offset == 0 || offset > written || length > out.size() - written) return false;
  for (uint64_t k = 0; k < length; ++k, ++written) out[written] = out[written - offset];
  return true;
}

inline std::optional<size_t> ReferenceDepack(std::span<const uint8_t> in, std::span<uint8_t> out) {
  ReferenceBitReader reader(in);
  size_t written = 0;
  uint64_t lastOffset = 0;
  bool lastWasMatch = false;
  auto putByte = [&](uint8_t b) {
    if (written >= out.size()) return false;
    out[written++] = b;
    return true;
  };

  const uint8_t first = reader.Byte();
  if (reader.Failed() || !putByte(first)) return std::nullopt;
  for (;;) {
    bool ok = true;
    if (reader.Bit() == 0) {  // 0: literal
      const uint8_t b = reader.Byte();
      ok = !reader.Failed() && putByte(b);
      lastWasMatch = false;
    } else if (reader.Bit() == 0) {  // 10: long match
      const uint64_t g = reader.Gamma();
      uint64_t offset;
      uint64_t length;
      if (!lastWasMatch && g == 2) {  // the last offset again
        length = reader.Gamma();
        offset = lastOffset;
      } else {
        const uint64_t high = lastWasMatch ? g - 2 : g - 3;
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
      ok = !reader.Failed() && ReferenceCopyMatch(out, written, offset, length);
      lastWasMatch = true;
    } else if (reader.Bit() == 0) {  // 110: short match or the end
      const uint8_t b = reader.Byte();
      if (reader.Failed()) return std::nullopt;
      const uint64_t offset = b >> 1;
      if (offset == 0) return written;
      ok = ReferenceCopyMatch(out, written, offset, 2 + (b & 1u));
      lastOffset = offset;
      lastWasMatch = true;
    } else {  // 111: one byte from up to 15 back, or a zero byte
      unsigned offset = 0;
      for (int k = 0; k < 4; ++k) offset = (offset << 1) | reader.Bit();
      if (reader.Failed()) return std::nullopt;
      ok = offset == 0 ? putByte(0) : ReferenceCopyMatch(out, written, offset, 1);
      lastWasMatch = false;
    }
    if (!ok || reader.Failed()) return std::nullopt;
  }
}

}  // namespace playqrt::testing
