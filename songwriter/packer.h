#pragma once

// Packs frame data into the bit-oriented LZ stream that the song loader's
// depacker reads. Deterministic: the same input always gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace playqrt::songwriter {

// How often the packer used each code; tests use it to see that every code
// kind occurs in real output.
struct PackCounts {
  size_t literals = 0;       // code 0 (the leading literal included)
  size_t longMatches = 0;    // code 10 with a new offset
  size_t repeatMatches = 0;  // code 10 reusing the last offset
  size_t shortMatches = 0;   // code 110, offset 1..127, length 2 or 3
  size_t zeroBytes = 0;      // code 111 with offset 0
  size_t nearBytes = 0;      // code 111 copying one byte from 1..15 back
  size_t endMarkers = 0;     // code 110 with offset 0
};

// Returns the packed stream for `data`, ending with the end marker. The
// stream always starts with a literal, so `data` must not be empty
// (std::invalid_argument).
std::vector<uint8_t> PackStream(std::span<const uint8_t> data, PackCounts* counts = nullptr);

}  // namespace playqrt::songwriter
