// Searches for packed streams on which Depack and the plain bit-by-bit
// transcription of the format disagree: the result, the bytes written, or
// a refusal. The first two bytes choose the output room. Any difference
// traps; ASan catches a read or write outside the buffers.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "song/depack.h"
#include "song/tests/reference_depack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return -1;
  const size_t room = size_t{data[0]} << 8 | data[1];
  const std::span<const uint8_t> stream(data + 2, size - 2);
  // Exactly sized buffers, so that ASan sees any access beyond them.
  auto fast = std::make_unique<uint8_t[]>(room);
  auto plain = std::make_unique<uint8_t[]>(room);
  const auto n = playqrt::Depack(stream, {fast.get(), room});
  const auto m = playqrt::testing::ReferenceDepack(stream, {plain.get(), room});
  if (n != m) __builtin_trap();
  if (n && !std::equal(fast.get(), fast.get() + *n, plain.get())) __builtin_trap();
  return 0;
}
