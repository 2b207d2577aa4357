// Output throughput of the depacker, and its speed against an independent
// depacker of the same format.
//
//   depack_benchmark [--streams DIR] [Google Benchmark flags]
//
// BM_Depack unpacks a stream shaped like packed song data, made here. With
// --streams, each pair NAME.apl (a packed stream) and NAME.bin (its bytes)
// in DIR is also unpacked by both depackers, side by side in one process,
// and the speed ratio (reference time / Depack time) is reported per
// stream, with a summary table at the end. The streams made here join them
// (names starting with "made-"): the example songs' frames with vibrato and
// arpeggios, packed by the song writer's packer, and the first 1 to 13
// bytes of such frames, where the cost of a call outweighs its bytes.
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
#include "songwriter/packer.h"
#include "songwriter/song_text.h"
#include "songwriter/song_writer.h"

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

  // Reading the thread's CPU clock is a system call that costs more than
  // unpacking a few bytes: a round times enough calls in a row for about
  // 256 KiB of output, so that the clock's cost and grain stay small
  // against what is timed, and each call costs its share.
  const int calls = static_cast<int>(std::max<size_t>(1, (size_t{256} << 10) / std::max<size_t>(1, expected.size())));
  std::vector<double> oursTimes, referenceTimes, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    // Each round runs both, in alternating order, so that neither always
    // finds the caches warmed (or cooled) by the other.
    double tOurs = 0, tReference = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const double start = CpuSeconds();
      if ((turn == 0) == oursFirst) {
        for (int k = 0; k < calls; ++k) {
          benchmark::DoNotOptimize(playqrt::Depack(packed, ours));
          benchmark::ClobberMemory();
        }
        tOurs = (CpuSeconds() - start) / calls;
      } else {
        for (int k = 0; k < calls; ++k) {
          benchmark::DoNotOptimize(
              apultra_decompress(packed.data(), theirs.data(), packed.size(), theirs.size(), 0, 0));
          benchmark::ClobberMemory();
        }
        tReference = (CpuSeconds() - start) / calls;
      }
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

void RegisterStream(const std::string& name, Bytes packed, Bytes expected) {
  auto p = std::make_shared<Bytes>(std::move(packed));
  auto e = std::make_shared<Bytes>(std::move(expected));
  benchmark::RegisterBenchmark(("BM_SharedStream/" + name).c_str(),
                               [=](benchmark::State& state) { BM_SharedStream(state, name, *p, *e); })
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(1.0);
}

// An example song's frame data in the interleaved layout (the voices'
// records side by side, frame after frame), with `settings` added at the
// start of every voice: vibrato and arpeggios change the pitch words from
// frame to frame, which packs to short matches and literals close
// together instead of long runs.
Bytes ExampleFrames(const char* name, const std::string& settings) {
  std::ifstream in(std::string(PLAYQRT_SOURCE_DIR) + "/examples/src/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  for (size_t at = text.find("\nvoice "); at != std::string::npos; at = text.find("\nvoice ", at + 1)) {
    const size_t lineEnd = text.find('\n', at + 1);
    text.insert(lineEnd + 1, "  " + settings + "\n");
  }
  playqrt::songwriter::SongFile song = playqrt::songwriter::ParseSongText(text);
  song.layout = playqrt::songwriter::Layout::Interleaved;
  song.packed = false;
  song.infoText.clear();
  const Bytes file = playqrt::songwriter::WriteSong(song);
  return {file.begin() + 16, file.end()};
}

void RegisterMadeStreams() {
  struct Example {
    const char* name;
    const char* file;
    const char* settings;
  };
  const Example examples[] = {
      {"made-ode-vibrato", "ode_to_joy.txt", "vib=30,6,0"},
      {"made-canon-vibrato-arp", "canon_in_d.txt", "vib=20,10,0 arp=0,4,7/2"},
      {"made-sailor-arp", "drunken_sailor.txt", "arp=0,3,7,12/1"},
      {"made-greensleeves-vibrato", "greensleeves.txt", "vib=40,4,2"},
  };
  Bytes tinySource;
  for (const auto& example : examples) {
    Bytes frames = ExampleFrames(example.file, example.settings);
    if (tinySource.empty()) tinySource = frames;
    RegisterStream(example.name, playqrt::songwriter::PackStream(frames), frames);
  }
  // The first bytes of a song's frames: a call's fixed cost against its
  // few bytes. Pitch words of a vibrato change from frame to frame, so the
  // source starts at the second frame.
  for (size_t size : {1, 2, 3, 4, 6, 9, 13}) {
    Bytes bytes(tinySource.begin() + 48, tinySource.begin() + 48 + static_cast<ptrdiff_t>(size));
    char name[32];
    std::snprintf(name, sizeof name, "made-tiny-%02zu", size);
    RegisterStream(name, playqrt::songwriter::PackStream(bytes), bytes);
  }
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
    RegisterStream(path.stem().string(), ReadFile(path), ReadFile(expectedPath));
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
  std::printf("%-30s %8s %12s %12s %10.2f %12.2f\n", "lowest", "", "", "", *std::min_element(best.begin(), best.end()),
              *std::min_element(medians.begin(), medians.end()));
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
  if (!streams.empty()) {
    RegisterSharedStreams(streams);
    RegisterMadeStreams();
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
