#pragma once

// Writes packed streams code by code, for tests. Tag bytes are placed where
// the depacker will look for them: at the moment the first of their bits is
// needed, between the whole bytes written so far.

#include <cstdint>
#include <vector>

namespace playqrt::testing {

class StreamBuilder {
 public:
  explicit StreamBuilder(uint8_t first) { bytes_.push_back(first); }

  StreamBuilder& Literal(uint8_t b) {
    Bit(0);
    bytes_.push_back(b);
    return *this;
  }
  // Code 10 with its gamma; the caller adds what follows (offset byte, length).
  StreamBuilder& LongCode(uint32_t g) {
    Bit(1);
    Bit(0);
    return Gamma(g);
  }
  StreamBuilder& Byte(uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  StreamBuilder& ShortMatch(uint8_t b) {
    Bit(1);
    Bit(1);
    Bit(0);
    bytes_.push_back(b);
    return *this;
  }
  StreamBuilder& SingleByte(unsigned offset) {
    Bit(1);
    Bit(1);
    Bit(1);
    for (int k = 3; k >= 0; --k) Bit((offset >> k) & 1u);
    return *this;
  }
  StreamBuilder& End() { return ShortMatch(0); }

  StreamBuilder& Gamma(uint32_t v) {
    int top = 31;
    while (!((v >> top) & 1u)) --top;
    for (int k = top - 1; k >= 0; --k) {
      Bit((v >> k) & 1u);
      Bit(k > 0 ? 1 : 0);
    }
    return *this;
  }

  StreamBuilder& Bit(unsigned bit) {
    if (bitsLeft_ == 0) {
      tagIndex_ = bytes_.size();
      bytes_.push_back(0);
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    if (bit) bytes_[tagIndex_] |= static_cast<uint8_t>(1u << bitsLeft_);
    return *this;
  }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t tagIndex_ = 0;
  int bitsLeft_ = 0;
};

// The simplest valid stream for any data: every byte a literal.
inline std::vector<uint8_t> PackAsLiterals(const std::vector<uint8_t>& data) {
  StreamBuilder s(data.at(0));
  for (size_t i = 1; i < data.size(); ++i) s.Literal(data[i]);
  return s.End().Bytes();
}

}  // namespace playqrt::testing
