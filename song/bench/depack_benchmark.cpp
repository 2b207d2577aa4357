// Output throughput of the depacker, and its speed against an independent
// depacker of the same format.
//
//   depack_benchmark [--streams DIR] [Google Benchmark flags]
//
// BM_Depack unpacks a stream shaped like packed song data, made here. With
// --streams, each pair NAME.apl (a packed stream) and NAME.bin (its bytes)
// in DIR is also unpacked by both depackers, side by side in one process,
// and the speed ratio (reference time / Depack time) is reported per
// stream, with a summary table at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "song/bench/third_party/depack-reference/expand.h"
#include "song/depack.h"
#include "song/tests/stream_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PackedSample {
  Bytes stream;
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

// --- Side by side with the reference depacker -------------------------------

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Thread CPU time: the machine is shared, and time spent descheduled
// would otherwise count against whichever depacker was running.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct StreamResult {
  std::string name;
  double packRatio = 0;
  double unpackedBytes = 0;
  double oursBest = 0, referenceBest = 0;  // seconds per unpack
  double ratioBest = 0, ratioMedian = 0;
};
std::vector<StreamResult> results;

void BM_SharedStream(benchmark::State& state, const std::string& name, const Bytes& packed, const Bytes& expected) {
  Bytes ours(expected.size()), theirs(expected.size());
  const auto n = playqrt::Depack(packed, ours);
  const size_t m = apultra_decompress(packed.data(), theirs.data(), packed.size(), theirs.size(), 0, 0);
  if (!n || *n != expected.size() || ours != expected) return state.SkipWithError("Depack gives other bytes");
  if (m != expected.size() || theirs != expected) return state.SkipWithError("the reference gives other bytes");

  std::vector<double> oursTimes, referenceTimes, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    // Each round runs both, in alternating order, so that neither always
    // finds the caches warmed (or cooled) by the other.
    double tOurs = 0, tReference = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const double start = CpuSeconds();
      if ((turn == 0) == oursFirst) {
        benchmark::DoNotOptimize(playqrt::Depack(packed, ours));
        tOurs = CpuSeconds() - start;
      } else {
        benchmark::DoNotOptimize(apultra_decompress(packed.data(), theirs.data(), packed.size(), theirs.size(), 0, 0));
        tReference = CpuSeconds() - start;
      }
      benchmark::ClobberMemory();
    }
    oursFirst = !oursFirst;
    oursTimes.push_back(tOurs);
    referenceTimes.push_back(tReference);
    ratios.push_back(tReference / tOurs);
  }
  StreamResult r{name};
  r.unpackedBytes = static_cast<double>(expected.size());
  r.packRatio = r.unpackedBytes / static_cast<double>(packed.size());
  r.oursBest = *std::min_element(oursTimes.begin(), oursTimes.end());
  r.referenceBest = *std::min_element(referenceTimes.begin(), referenceTimes.end());
  r.ratioBest = r.referenceBest / r.oursBest;
  r.ratioMedian = Median(ratios);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
  state.counters["depack_MBps"] = static_cast<double>(expected.size()) / r.oursBest / 1e6;
  state.counters["reference_MBps"] = static_cast<double>(expected.size()) / r.referenceBest / 1e6;
  state.counters["ratio_best"] = r.ratioBest;
  state.counters["ratio_median"] = r.ratioMedian;
  // Google Benchmark may call a benchmark more than once while it settles
  // on an iteration count; the last call is the measured one.
  if (!results.empty() && results.back().name == name) results.pop_back();
  results.push_back(r);
}

void RegisterSharedStreams(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> packedFiles;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".apl") packedFiles.push_back(entry.path());
  }
  std::sort(packedFiles.begin(), packedFiles.end());
  for (const auto& path : packedFiles) {
    auto expectedPath = path;
    expectedPath.replace_extension(".bin");
    const std::string name = path.stem().string();
    auto packed = std::make_shared<Bytes>(ReadFile(path));
    auto expected = std::make_shared<Bytes>(ReadFile(expectedPath));
    benchmark::RegisterBenchmark(("BM_SharedStream/" + name).c_str(),
                                 [=](benchmark::State& state) { BM_SharedStream(state, name, *packed, *expected); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
  }
}

void PrintSummary() {
  if (results.empty()) return;
  std::printf("\n%-30s %8s %12s %12s %10s %12s\n", "stream", "packs", "Depack MB/s", "ref MB/s", "ratio", "ratio (med)");
  std::vector<double> best, medians;
  for (const auto& r : results) {
    std::printf("%-30s %7.1f:1 %12.0f %12.0f %10.2f %12.2f\n", r.name.c_str(), r.packRatio,
                r.unpackedBytes / r.oursBest * 1e-6, r.unpackedBytes / r.referenceBest * 1e-6, r.ratioBest, r.ratioMedian);
    best.push_back(r.ratioBest);
    medians.push_back(r.ratioMedian);
  }
  std::printf("%-30s %8s %12s %12s %10.2f %12.2f\n", "median over the streams", "", "", "", Median(best), Median(medians));
  std::printf("(MB/s: unpacked bytes per second of thread CPU time, best round; ratio: reference time / Depack time,\n"
              " best rounds, and the median of the rounds' ratios)\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Take --streams DIR (or --streams=DIR) before Google Benchmark sees the flags.
  std::vector<char*> args;
  std::string streams;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--streams" && i + 1 < argc) {
      streams = argv[++i];
    } else if (arg.rfind("--streams=", 0) == 0) {
      streams = arg.substr(10);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!streams.empty()) RegisterSharedStreams(streams);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
