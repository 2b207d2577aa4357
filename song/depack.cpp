#include "song/depack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "song/song.h"

namespace playqrt {
namespace {

// The stream interleaves tag bits and whole bytes in one input: a tag byte
// is read at the moment its first bit is needed. The bits left of the
// current tag byte sit at the top of a 32-bit word, followed by a marker
// bit; the word is Empty when only the marker is left.
constexpr uint32_t Empty = 0x80000000u;
constexpr uint32_t Marker = 0x00800000u;

// No code reads more than 18 bytes of input (a tag byte for its kind, up to
// 8 for each of two gammas of at most 32 value bits, the offset byte) or
// writes more than 16 bytes past the output it produces. With this much
// left on both sides, codes run without checking each byte against the
// ends; matches are always checked against the output they copy from and
// into.
constexpr ptrdiff_t Slack = 32;

// Gammas of more than 32 bits cannot describe a match inside any song
// buffer; they make the stream malformed instead of overflowing.
constexpr uint64_t GammaLimit = std::numeric_limits<uint32_t>::max();

// Far matches are at least 3 or 4 bytes long, and so are the nearest.
// Written as a sum of comparisons: offsets vary at random, and a branch on
// them would often be mispredicted.
inline uint64_t AdjustedLength(uint64_t offset, uint64_t length) {
  return length + (offset >= 1280) + (offset >= 32000) + 2 * (offset < 128);
}

// Gamma codes a tag byte at a time, by table instead of bit by bit: the
// branches of a bit loop follow the code lengths, which vary too much to be
// predicted. A tag's state is its top 9 bits, the bits left and then the
// marker. `first[state]` is
//   Complete | value << 4 | bits taken   when the gamma ends in this tag,
//   value so far << 1 | pending          when it goes on into the next tag
//                                        byte (pending: that byte starts
//                                        with a continue bit).
// `next[byte]` goes on in a whole next tag byte, for pending 0 in its low
// half and pending 1 in its high half:
//   Complete | value bits << 8 | their count << 4 | bits taken,
// or 0 when the gamma is longer still. Both halves sit in one entry, so
// that its load need not wait for `first`.
struct GammaTables {
  static constexpr unsigned Complete = 0x8000;
  uint16_t first[512];
  uint32_t next[256];

  constexpr GammaTables() : first{}, next{} {
    for (unsigned state = 1; state < 512; ++state) {
      const int left = 8 - std::countr_zero(state);
      auto at = [&](int i) { return (state >> (8 - i)) & 1u; };
      unsigned value = 1;
      for (int i = 0;; i += 2) {
        if (i + 2 > left) {
          const bool pending = i < left;
          if (pending) value = 2 * value + at(i);
          first[state] = static_cast<uint16_t>(value << 1 | pending);
          break;
        }
        value = 2 * value + at(i);
        if (!at(i + 1)) {
          first[state] = static_cast<uint16_t>(Complete | value << 4 | static_cast<unsigned>(i + 2));
          break;
        }
      }
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
      auto at = [&](int i) { return (byte >> (7 - i)) & 1u; };
      for (unsigned pending = 0; pending < 2; ++pending) {
        unsigned entry = 0;
        int i = 0;
        if (pending && !at(i++)) {
          entry = Complete | 1;
        } else {
          unsigned bits = 0;
          for (unsigned count = 1; i + 2 <= 8; i += 2, ++count) {
            bits = 2 * bits + at(i);
            if (!at(i + 1)) {
              entry = Complete | bits << 8 | count << 4 | static_cast<unsigned>(i + 2);
              break;
            }
          }
        }
        next[byte] |= entry << (16 * pending);
      }
    }
  }
};
constexpr GammaTables gammaTables;

// Copies `length` bytes from `offset` back to op, in ascending order so
// that a match may overlap the bytes it produces (offset 1 repeats the
// previous byte). The caller has checked that the match starts inside the
// output and ends before `end`.
[[gnu::always_inline]] inline uint8_t* CopyMatch(uint8_t* op, uint8_t* const outEnd, size_t offset, size_t length) {
  const size_t room = static_cast<size_t>(outEnd - op);
  const uint8_t* src = op - offset;
  uint8_t* const end = op + length;
  if (offset >= 16 && length <= 32 && room >= 32) {
    // The second piece reads what the first wrote when the offset is
    // below 32, so they go in this order.
    std::memcpy(op, src, 16);
    std::memcpy(op + 16, src + 16, 16);
  } else if (offset >= 16 && length + 16 <= room && length <= 256) {
    // Whole 16-byte pieces may run past the match's end, into output
    // that is written later; with offset 16 or more each piece reads
    // only bytes written before it.
    do {
      std::memcpy(op, src, 16);
      op += 16;
      src += 16;
    } while (op < end);
  } else if (offset == 1) {
    std::memset(op, op[-1], length);
  } else if (offset >= 8 && length <= 16 && room >= 16) {
    std::memcpy(op, src, 8);
    std::memcpy(op + 8, src + 8, 8);
  } else if (length <= 16) {
    for (uint8_t* p = op; p < end; ++p) *p = p[-static_cast<ptrdiff_t>(offset)];
  } else {
    // Long or close to the output's end: bytes [src, op) repeat with the
    // match's period, so a copy of up to op - src bytes from src never
    // overlaps itself, and the piece doubles each time.
    for (uint8_t* p = op; p < end;) {
      const size_t piece = std::min(static_cast<size_t>(p - src), static_cast<size_t>(end - p));
      std::memcpy(p, src, piece);
      p += piece;
    }
  }
  return end;
}

// What the parts of the depacker return for a malformed stream.
constexpr size_t Malformed = DepackMalformed;

// What a repeat match needs to know, in one value for the hand-over from
// one part of the depacker to the next: the last offset (0: no long or
// short match yet) and whether the last code was a match.
inline uint64_t LastMatch(uint64_t lastOffset, bool lastWasMatch) { return lastOffset << 1 | lastWasMatch; }

size_t DepackNearEnds(const uint8_t* ip, const uint8_t* inEnd, uint8_t* op, uint8_t* begin, uint8_t* outEnd,
                      uint32_t tag, uint64_t last);

// Refills an empty tag from the input; false when the input has ended.
[[gnu::always_inline]] inline bool RefillNearEnds(uint32_t& tag, const uint8_t*& ip, const uint8_t* inEnd) {
  if (tag != Empty) return true;
  if (ip == inEnd) return false;
  tag = (uint32_t{*ip++} << 24) | Marker;
  return true;
}

// Appends the next input byte to the tag bits left, where the code being
// read needs more bits than those: that byte is then its next tag byte,
// whatever the code turns out to be. False when the input has ended.
[[gnu::always_inline]] inline bool WidenNearEnds(uint32_t& tag, const uint8_t*& ip, const uint8_t* inEnd) {
  if (ip == inEnd) return false;
  const int left = 31 - std::countr_zero(tag);
  tag = (tag & (tag - 1)) | ((uint32_t{*ip++} << 24) >> left) | (Marker >> left);
  return true;
}

// A long match near the ends, after its code 10, then on with the stream.
// Apart from DepackNearEnds, which handles the short codes, so that those
// keep few values, all in registers that need no saving. The two call
// each other only as their last act (a jump, where the compiler optimizes),
// and never many times over: near the ends either at most 32 bytes of
// output are left, and a long match writes at least 2, or at most 32 bytes
// of input, and a long match reads at least 6 bits.
[[gnu::noinline]] size_t LongMatchNearEnds(const uint8_t* ip, const uint8_t* const inEnd, uint8_t* op,
                                           uint8_t* const begin, uint8_t* const outEnd, uint32_t tag, uint64_t last) {
  // Value bits, each followed by a continue bit; 0 when the input ends
  // inside it or it is too big.
  auto gamma = [&] {
    uint64_t v = 1;
    for (;;) {
      if (!RefillNearEnds(tag, ip, inEnd)) return uint64_t{0};
      v = 2 * v + (tag >> 31);
      tag <<= 1;
      if (v > GammaLimit || !RefillNearEnds(tag, ip, inEnd)) return uint64_t{0};
      const uint32_t more = tag >> 31;
      tag <<= 1;
      if (!more) return v;
    }
  };
  const uint64_t g = gamma();
  if (g == 0) return Malformed;
  uint64_t offset = last >> 1;
  uint64_t length;
  if (!(last & 1) && g == 2) {  // repeat match: the last offset again
    length = gamma();
    if (length == 0) return Malformed;
  } else {
    if (ip == inEnd) return Malformed;
    offset = (g - 3 + (last & 1)) << 8 | *ip++;
    length = gamma();
    if (length == 0) return Malformed;
    length = AdjustedLength(offset, length);
  }
  // A match that starts before the output or ends after it is malformed;
  // offset 0 wraps around and fails the first test.
  if (offset - 1 >= static_cast<size_t>(op - begin) || length > static_cast<size_t>(outEnd - op)) return Malformed;
  // The tests have held both to the output's size.
  op = CopyMatch(op, outEnd, static_cast<size_t>(offset), static_cast<size_t>(length));
  return DepackNearEnds(ip, inEnd, op, begin, outEnd, tag, LastMatch(offset, true));
}

// Near the ends: every byte read is checked, and a stream that runs out of
// input is malformed. `ip` and `op` stand between codes, `tag` holds the
// tag bits left, `last` is LastMatch's. A stream of a few bytes spends all
// its time here, so this keeps few values and makes no call but the last.
[[gnu::always_inline]] inline size_t UnpackNearEnds(const uint8_t* ip, const uint8_t* const inEnd, uint8_t* op,
                                                    uint8_t* const begin, uint8_t* const outEnd, uint32_t tag,
                                                    uint64_t last) {
  auto refill = [&] { return RefillNearEnds(tag, ip, inEnd); };
  for (;;) {
    if (!refill()) return Malformed;
    if (!(tag & Empty)) {  // 0: literal
      tag <<= 1;
      if (ip == inEnd || op == outEnd) return Malformed;
      *op++ = *ip++;
      last &= ~uint64_t{1};
      continue;
    }
    // A match: two more bits tell its kind, and every kind reads more tag
    // bits after them, so a tag of fewer than 3 bits takes its next byte
    // now, and the kind is read without a refill between its bits.
    if (!(tag << 3) && !WidenNearEnds(tag, ip, inEnd)) return Malformed;
    if (!(tag & 0x40000000u)) {  // 10: long match
      return LongMatchNearEnds(ip, inEnd, op, begin, outEnd, tag << 2, last);
    }
    if (!(tag & 0x20000000u)) {  // 110: short match or end marker
      tag <<= 3;
      if (ip == inEnd) return Malformed;
      const uint32_t b = *ip++;
      const uint32_t offset = b >> 1;
      if (offset == 0) return static_cast<size_t>(op - begin);
      const uint32_t length = 2 + (b & 1u);
      if (offset > static_cast<size_t>(op - begin) || length > static_cast<size_t>(outEnd - op)) return Malformed;
      for (uint8_t* const end = op + length; op < end; ++op) *op = op[-static_cast<ptrdiff_t>(offset)];
      last = uint64_t{offset} << 1 | 1;
      continue;
    }
    // 111: one byte from up to 15 back, or a zero byte; its 4 bits at once
    tag <<= 3;
    if (!(tag << 4) && !WidenNearEnds(tag, ip, inEnd)) return Malformed;
    const uint32_t offset = tag >> 28;
    tag <<= 4;
    if (op == outEnd || offset > static_cast<size_t>(op - begin)) return Malformed;
    *op = offset == 0 ? 0 : op[-static_cast<ptrdiff_t>(offset)];
    ++op;
    last &= ~uint64_t{1};
  }
}

[[gnu::noinline]] size_t DepackNearEnds(const uint8_t* ip, const uint8_t* const inEnd, uint8_t* op,
                                        uint8_t* const begin, uint8_t* const outEnd, uint32_t tag, uint64_t last) {
  return UnpackNearEnds(ip, inEnd, op, begin, outEnd, tag, last);
}

// A whole short stream after its first literal, inlined into DepackCount:
// a jump to it costs as much as a code.
[[gnu::always_inline]] inline size_t DepackShortStream(const uint8_t* ip, const uint8_t* const inEnd, uint8_t* op,
                                           uint8_t* const begin, uint8_t* const outEnd) {
  // The first code needs a tag byte.
  if (ip == inEnd) return Malformed;
  const uint32_t tag = (uint32_t{*ip} << 24) | Marker;
  return UnpackNearEnds(ip + 1, inEnd, op, begin, outEnd, tag, LastMatch(0, false));
}

// Away from the ends: no byte is checked against them. Runs while a code
// still has Slack on both sides, then hands over to DepackNearEnds.
// Starts after the first literal.
[[gnu::noinline]] size_t DepackAwayFromEnds(std::span<const uint8_t> in, std::span<uint8_t> out) {
  const uint8_t* ip = in.data() + 1;
  const uint8_t* const inEnd = in.data() + in.size();
  uint8_t* const begin = out.data();
  uint8_t* op = begin + 1;
  uint8_t* const outEnd = begin + out.size();
  uint32_t tag = Empty;
  uint64_t lastOffset = 0;  // 0: no long or short match yet
  bool lastWasMatch = false;

  auto written = [&] { return static_cast<size_t>(op - begin); };
  // A match that starts before the output or ends after it is malformed;
  // offset 0 wraps around to the largest value and fails the first test.
  auto fits = [&](uint64_t offset, uint64_t length) {
    return offset - 1 < written() && length <= static_cast<size_t>(outEnd - op);
  };
  auto bit = [&] {
    if (tag == Empty) tag = (uint32_t{*ip++} << 24) | Marker;
    const uint32_t b = tag >> 31;
    tag <<= 1;
    return b;
  };
  // Value bits, each followed by a continue bit; 0 when too big.
  auto gamma = [&] {
    const unsigned e = gammaTables.first[tag >> 23];
    if (e & GammaTables::Complete) {
      tag <<= e & 15;
      return uint64_t{(e >> 4) & 0x7FF};
    }
    // The bits left in the tag were its first; the next input byte is the
    // next tag.
    const uint32_t byte = *ip++;
    tag = (byte << 24) | Marker;
    const unsigned c = (gammaTables.next[byte] >> (16 * (e & 1))) & 0xFFFF;
    if (c) {
      tag <<= c & 15;
      return uint64_t{e >> 1} << ((c >> 4) & 15) | ((c >> 8) & 0x7F);
    }
    // Longer than the tables go: on bit by bit.
    uint64_t v = e >> 1;
    if (e & 1) bit();  // a continue bit, 1: the table would have ended it
    do {
      v = 2 * v + bit();
      if (v > GammaLimit) return uint64_t{0};
    } while (bit());
    return v;
  };
  // The last places where a code still has Slack on both sides (the
  // caller has seen that there are some).
  const uint8_t* const ipLimit = inEnd - Slack;
  const uint8_t* const opLimit = outEnd - Slack;
  while (ip <= ipLimit && op <= opLimit) {
    if (tag == Empty) {
      // Data that does not pack is runs of tag bytes 0, each followed by
      // its 8 literals.
      while (*ip == 0 && ip <= ipLimit && op <= opLimit) {
        std::memcpy(op, ip + 1, 8);
        op += 8;
        ip += 9;
        lastWasMatch = false;
      }
      tag = (uint32_t{*ip++} << 24) | Marker;
    }
    if (!(tag & Empty)) {
      // A run of literals: each 0 bit left in the tag is followed by one
      // whole byte, so the next n input bytes are the literals. The marker
      // stops the count at the tag's end.
      const int n = std::countl_zero(tag);
      std::memcpy(op, ip, 8);
      op += n;
      ip += n;
      tag <<= n;
      lastWasMatch = false;
      continue;
    }
    if (!lastWasMatch && (tag >> 28) == 0x8) {
      // 10 and gamma 2 after a literal: a repeat match, the commonest
      // match of song data, read at once. The tag is not empty and starts
      // with a 1, so these 4 bits are all tag bits.
      tag <<= 4;
      const uint64_t length = gamma();
      if (length == 0) return Malformed;
      lastWasMatch = true;
      if (!fits(lastOffset, length)) return Malformed;
      op = CopyMatch(op, outEnd, static_cast<size_t>(lastOffset), static_cast<size_t>(length));
      continue;
    }
    tag <<= 1;
    if (bit() == 0) {  // 10: long match
      const uint64_t g = gamma();
      if (g == 0) return Malformed;
      uint64_t offset = lastOffset;
      uint64_t length;
      if (!lastWasMatch && g == 2) {  // repeat match: the last offset again
        length = gamma();
        if (length == 0) return Malformed;
      } else {
        offset = (g - 3 + lastWasMatch) << 8 | *ip++;
        length = gamma();
        if (length == 0) return Malformed;
        length = AdjustedLength(offset, length);
        lastOffset = offset;
      }
      lastWasMatch = true;
      if (!fits(offset, length)) return Malformed;
      // fits() has held both to the output's size.
      op = CopyMatch(op, outEnd, static_cast<size_t>(offset), static_cast<size_t>(length));
    } else if (bit() == 0) {  // 110: short match or end marker
      const uint32_t b = *ip++;
      const uint32_t offset = b >> 1;
      if (offset == 0) return written();
      lastOffset = offset;
      lastWasMatch = true;
      if (offset > written()) return Malformed;
      // In ascending order, so that a match may repeat its own bytes; the
      // third byte of a two-byte match is written over later.
      const uint8_t* src = op - offset;
      op[0] = src[0];
      op[1] = src[1];
      op[2] = src[2];
      op += 2 + (b & 1u);
    } else {  // 111: one byte from up to 15 back, or a zero byte
      // The 4 bits at once, without a branch: those left in the tag, then
      // those of the next input byte, which becomes the tag if the 4 bits
      // reach into it.
      const int left = 31 - std::countr_zero(tag);
      const uint32_t next = *ip;
      const uint32_t offset = ((tag & (tag - 1)) | (next << (24 - left))) >> 28;
      const bool refill = left < 4;
      tag = refill ? ((next << 24) | Marker) << (4 - left) : tag << 4;
      ip += refill;
      lastWasMatch = false;
      if (offset > written()) return Malformed;
      *op = offset == 0 ? 0 : op[-static_cast<ptrdiff_t>(offset)];
      ++op;
    }
  }

  return DepackNearEnds(ip, inEnd, op, begin, outEnd, tag, LastMatch(lastOffset, lastWasMatch));
}

}  // namespace

size_t DepackCount(std::span<const uint8_t> in, std::span<uint8_t> out) {
  // Short streams go straight to the checked code, without setting up the
  // fast one: their few bytes would not pay for it. One test tells them
  // from the rest and from empty spans (the size 0 wraps around).
  const size_t shorter = std::min(in.size(), out.size());
  if (shorter - 1 >= Slack) [[unlikely]] {
    if (shorter == 0) return Malformed;
    // A stream always begins with a literal.
    out[0] = in[0];
    return DepackAwayFromEnds(in, out);
  }
  out[0] = in[0];
  return DepackShortStream(in.data() + 1, in.data() + in.size(), out.data() + 1, out.data(), out.data() + out.size());
}

SongStatus UnpackSong(Song& song) {
  // The header and the unpacked size come from the file; a sum beyond 32 bits
  // cannot be a song this program can hold.
  uint64_t newSize = uint64_t{song.HeaderLength} + song.UnpackedSize;
  if (newSize > std::numeric_limits<uint32_t>::max()) return SongStatus::UnpackFailed;

  // Not zero-filled, and no exception: a build without exceptions (the web
  // page's) meets a failed allocation here too. A size the machine cannot
  // give is told apart from a damaged stream: the song may be sound.
  std::unique_ptr<uint8_t[]> unpacked(new (std::nothrow) uint8_t[static_cast<size_t>(newSize)]);
  if (!unpacked) return SongStatus::OutOfMemory;
  std::memcpy(unpacked.get(), song.Data.get(), song.HeaderLength);
  std::span<const uint8_t> packed(song.Data.get() + song.HeaderLength,
                                  song.DataSize - song.HeaderLength);
  std::optional<size_t> length =
      Depack(packed, std::span<uint8_t>(unpacked.get() + song.HeaderLength, song.UnpackedSize));
  song.SetData(std::move(unpacked), static_cast<uint32_t>(newSize));
  return length && *length == song.UnpackedSize ? SongStatus::SongOk : SongStatus::UnpackFailed;
}

}  // namespace playqrt
