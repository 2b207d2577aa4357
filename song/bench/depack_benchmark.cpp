// Output throughput of the depacker on a stream shaped like packed song
// data: long matches (frames that repeat earlier ones), runs (held notes in a
// planar layout), short matches and scattered literals.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "song/depack.h"
#include "song/tests/stream_builder.h"

namespace {

struct PackedSample {
  std::vector<uint8_t> stream;
  size_t unpackedSize = 0;
};

PackedSample MakeSample(size_t target) {
  std::mt19937 rng(7);
  playqrt::testing::StreamBuilder s(0x80);
  size_t written = 1;
  bool lastWasMatch = false;
  while (written < target) {
    unsigned kind = static_cast<unsigned>(rng() % 10);
    if (kind < 2 || written < 300) {  // literal
      s.Literal(static_cast<uint8_t>(rng()));
      written += 1;
      lastWasMatch = false;
    } else if (kind < 4) {  // short match
      unsigned offset = static_cast<unsigned>(1 + rng() % 127);
      if (offset > written) offset = 1;
      unsigned extra = rng() % 2;
      s.ShortMatch(static_cast<uint8_t>(offset << 1 | extra));
      written += 2 + extra;
      lastWasMatch = true;
    } else {  // long match at an offset from 128 to 1279 (no length bonus)
      uint32_t offset = static_cast<uint32_t>(128 + rng() % 1152);
      if (offset > written) offset = static_cast<uint32_t>(written);
      if (offset < 128) {
        s.Literal(1);
        written += 1;
        lastWasMatch = false;
        continue;
      }
      uint32_t length = static_cast<uint32_t>(8 + rng() % 120);
      s.LongCode((offset >> 8) + (lastWasMatch ? 2 : 3)).Byte(static_cast<uint8_t>(offset)).Gamma(length);
      written += length;
      lastWasMatch = true;
    }
  }
  s.End();
  return {s.Bytes(), written};
}

void BM_Depack(benchmark::State& state) {
  const PackedSample sample = MakeSample(4 << 20);
  std::vector<uint8_t> out(sample.unpackedSize);
  for (auto _ : state) {
    auto n = playqrt::Depack(sample.stream, out);
    if (!n || *n != sample.unpackedSize) state.SkipWithError("stream did not unpack");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.unpackedSize));
  state.counters["ratio"] = static_cast<double>(sample.unpackedSize) / static_cast<double>(sample.stream.size());
}
BENCHMARK(BM_Depack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
