#include "songwriter/packer.h"

#include <bit>
#include <stdexcept>

namespace playqrt::songwriter {
namespace {

// Writes whole bytes and tag bits in the order the depacker consumes them: a
// new tag byte is placed at the moment its first bit is needed, between the
// whole bytes written so far.
class BitWriter {
 public:
  void Byte(uint8_t b) { bytes_.push_back(b); }

  void Bit(unsigned bit) {
    if (bitsLeft_ == 0) {
      tagIndex_ = bytes_.size();
      bytes_.push_back(0);
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    if (bit) bytes_[tagIndex_] |= static_cast<uint8_t>(1u << bitsLeft_);
  }

  // Value bits below the leading 1, each followed by a continue bit.
  void Gamma(uint64_t v) {
    int top = static_cast<int>(std::bit_width(v)) - 1;
    for (int k = top - 1; k >= 0; --k) {
      Bit((v >> k) & 1u);
      Bit(k > 0 ? 1 : 0);
    }
  }

  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  size_t tagIndex_ = 0;
  int bitsLeft_ = 0;
};

int GammaBits(uint64_t v) { return 2 * (static_cast<int>(std::bit_width(v)) - 1); }

// The depacker lengthens long matches by their offset's distance class, so
// the stored length is the real one minus this.
uint64_t LengthBonus(uint64_t offset) {
  if (offset >= 32000) return 2;
  if (offset >= 1280) return 1;
  if (offset >= 128) return 0;
  return 2;
}

constexpr int LiteralBits = 9;
constexpr int NearByteBits = 7;
constexpr int ShortMatchBits = 11;
constexpr uint64_t MaxShortOffset = 127;
constexpr uint64_t MaxNearOffset = 15;
constexpr int HashBits = 16;
// Bounds the search per position; song data rarely needs more, and the bound
// keeps packing time linear on pathological input.
constexpr int MaxChain = 256;
constexpr size_t GoodEnoughLength = 4096;

enum class Kind { Literal, ZeroByte, NearByte, ShortMatch, LongMatch, RepeatMatch };

struct Choice {
  Kind kind = Kind::Literal;
  uint64_t offset = 0;
  uint64_t length = 1;
  int64_t gain = 0;  // bits saved against coding every byte as a literal
};

int LongMatchBits(uint64_t offset, uint64_t length, bool lastWasMatch) {
  uint64_t high = offset >> 8;
  return 2 + GammaBits(high + (lastWasMatch ? 2 : 3)) + 8 + GammaBits(length - LengthBonus(offset));
}

class Packer {
 public:
  explicit Packer(std::span<const uint8_t> data)
      : data_(data), head_(size_t{1} << HashBits, -1), prev_(data.size(), -1) {}

  std::vector<uint8_t> Run(PackCounts& counts) {
    out_.Byte(data_[0]);
    ++counts.literals;
    size_t pos = 1;
    bool haveNext = false;
    Choice next;
    while (pos < data_.size()) {
      Choice here = haveNext ? next : Best(pos);
      haveNext = false;
      if (here.length >= 2 && pos + 1 < data_.size()) {
        // One step of lazy matching: a one-byte code now may open a better
        // match at the next byte.
        Choice single = OneByte(pos);
        State saved = state_;
        state_.lastWasMatch = false;
        next = Best(pos + 1);
        state_ = saved;
        if (single.gain + next.gain > here.gain) {
          here = single;
          haveNext = true;
        }
      }
      Emit(here, pos, counts);
      pos += here.length;
    }
    // End marker: a short-match code with offset 0.
    out_.Bit(1);
    out_.Bit(1);
    out_.Bit(0);
    out_.Byte(0);
    ++counts.endMarkers;
    return out_.Take();
  }

 private:
  struct State {
    uint64_t lastOffset = 0;  // 0: no long or short match yet
    bool lastWasMatch = false;
  };

  size_t Hash(size_t pos) const {
    uint32_t v = uint32_t{data_[pos]} | (uint32_t{data_[pos + 1]} << 8) | (uint32_t{data_[pos + 2]} << 16);
    return (v * 2654435761u) >> (32 - HashBits);
  }

  // Makes every position below `end` findable by the match search.
  void InsertUpTo(size_t end) {
    for (; inserted_ < end && inserted_ + 2 < data_.size(); ++inserted_) {
      size_t h = Hash(inserted_);
      prev_[inserted_] = head_[h];
      head_[h] = static_cast<int64_t>(inserted_);
    }
  }

  uint64_t MatchLength(size_t pos, uint64_t offset) const {
    size_t n = 0;
    const size_t limit = data_.size() - pos;
    while (n < limit && data_[pos + n] == data_[pos + n - offset]) ++n;
    return n;
  }

  Choice OneByte(size_t pos) const {
    if (data_[pos] == 0) return {Kind::ZeroByte, 0, 1, LiteralBits - NearByteBits};
    for (uint64_t k = 1; k <= MaxNearOffset && k <= pos; ++k) {
      if (data_[pos - k] == data_[pos]) return {Kind::NearByte, k, 1, LiteralBits - NearByteBits};
    }
    return {Kind::Literal, 0, 1, 0};
  }

  void Consider(Choice& best, Choice c) const {
    if (c.gain > best.gain) best = c;
  }

  // The most profitable code at `pos` in the current state.
  Choice Best(size_t pos) {
    Choice best = OneByte(pos);
    const size_t remaining = data_.size() - pos;
    if (remaining < 2) return best;

    // The last offset costs no offset bits right after a one-byte code.
    if (!state_.lastWasMatch && state_.lastOffset != 0 && state_.lastOffset <= pos) {
      uint64_t len = MatchLength(pos, state_.lastOffset);
      if (len >= 2) {
        Consider(best, {Kind::RepeatMatch, state_.lastOffset, len,
                        static_cast<int64_t>(LiteralBits * len) - (4 + GammaBits(len))});
      }
    }

    for (uint64_t off = 1; off <= MaxShortOffset && off <= pos; ++off) {
      if (data_[pos] != data_[pos - off] || data_[pos + 1] != data_[pos + 1 - off]) continue;
      uint64_t len = (remaining > 2 && data_[pos + 2] == data_[pos + 2 - off]) ? 3 : 2;
      Consider(best, {Kind::ShortMatch, off, len, static_cast<int64_t>(LiteralBits * len) - ShortMatchBits});
      if (len == 3) break;
    }

    if (remaining >= 3) {
      InsertUpTo(pos);
      int chain = 0;
      for (int64_t cand = head_[Hash(pos)]; cand >= 0 && chain < MaxChain; cand = prev_[cand], ++chain) {
        uint64_t off = pos - static_cast<size_t>(cand);
        uint64_t len = MatchLength(pos, off);
        if (len < 2 + LengthBonus(off)) continue;
        int bits = (!state_.lastWasMatch && off == state_.lastOffset) ? 4 + GammaBits(len)
                                                                      : LongMatchBits(off, len, state_.lastWasMatch);
        Kind kind = (!state_.lastWasMatch && off == state_.lastOffset) ? Kind::RepeatMatch : Kind::LongMatch;
        Consider(best, {kind, off, len, static_cast<int64_t>(LiteralBits * len) - bits});
        if (len == remaining || len >= GoodEnoughLength) break;
      }
    }
    return best;
  }

  void Emit(const Choice& c, size_t pos, PackCounts& counts) {
    switch (c.kind) {
      case Kind::Literal:
        out_.Bit(0);
        out_.Byte(data_[pos]);
        state_.lastWasMatch = false;
        ++counts.literals;
        break;
      case Kind::ZeroByte:
      case Kind::NearByte:
        out_.Bit(1);
        out_.Bit(1);
        out_.Bit(1);
        for (int k = 3; k >= 0; --k) out_.Bit((c.offset >> k) & 1u);
        state_.lastWasMatch = false;
        ++(c.kind == Kind::ZeroByte ? counts.zeroBytes : counts.nearBytes);
        break;
      case Kind::ShortMatch:
        out_.Bit(1);
        out_.Bit(1);
        out_.Bit(0);
        out_.Byte(static_cast<uint8_t>((c.offset << 1) | (c.length - 2)));
        state_ = {c.offset, true};
        ++counts.shortMatches;
        break;
      case Kind::RepeatMatch:
        out_.Bit(1);
        out_.Bit(0);
        out_.Gamma(2);
        out_.Gamma(c.length);
        state_.lastWasMatch = true;
        ++counts.repeatMatches;
        break;
      case Kind::LongMatch:
        out_.Bit(1);
        out_.Bit(0);
        out_.Gamma((c.offset >> 8) + (state_.lastWasMatch ? 2 : 3));
        out_.Byte(static_cast<uint8_t>(c.offset & 0xFF));
        out_.Gamma(c.length - LengthBonus(c.offset));
        state_ = {c.offset, true};
        ++counts.longMatches;
        break;
    }
  }

  std::span<const uint8_t> data_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
  size_t inserted_ = 0;
  State state_;
  BitWriter out_;
};

}  // namespace

std::vector<uint8_t> PackStream(std::span<const uint8_t> data, PackCounts* counts) {
  if (data.empty()) throw std::invalid_argument("a packed stream needs at least one byte");
  PackCounts local;
  return Packer(data).Run(counts ? *counts : local);
}

}  // namespace playqrt::songwriter
