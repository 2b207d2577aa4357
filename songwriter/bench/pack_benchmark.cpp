// Packing speed and ratio on the example songs' frame data and on random
// bytes (the worst case for the match search).

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "songwriter/packer.h"
#include "songwriter/song_text.h"
#include "songwriter/song_writer.h"

namespace {

using namespace playqrt::songwriter;

// The unpacked frame data of an example, in the given layout.
std::vector<uint8_t> FrameData(const char* name, Layout layout) {
  // Reads the example's song text from the examples directory under PLAYQRT_SOURCE_DIR.
  std::ifstream in(std::string(PLAYQRT_SOURCE_DIR) + "/examples/src/" + name, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  SongFile song = ParseSongText(text);
  // The file is written in the wanted layout, unpacked and with no info text, so its frame data
  // starts right after the 16-byte header and the slice below is all of it.
  song.layout = layout;
  song.packed = false;
  song.infoText.clear();
  std::vector<uint8_t> file = WriteSong(song);
  return {file.begin() + 16, file.end()};
}

void Pack(benchmark::State& state, const std::vector<uint8_t>& data) {
  // Holds the packed size from the last timed run, reported once the loop ends.
  size_t packed = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = PackStream(data);
    packed = out.size();
    // Keeps the packed output live so the packing call is not optimized away.
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts input bytes, not packed ones.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["input"] = static_cast<double>(data.size());
  state.counters["packed"] = static_cast<double>(packed);
  state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(packed);
}

void BM_PackOdeToJoyPlanar(benchmark::State& state) {
  // A function-local static, so the example is read and rewritten only on the first call, before
  // the timed loop, and file reading is never measured.
  static const auto data = FrameData("ode_to_joy.txt", Layout::Planar);
  Pack(state, data);
}
void BM_PackOdeToJoyInterleaved(benchmark::State& state) {
  static const auto data = FrameData("ode_to_joy.txt", Layout::Interleaved);
  Pack(state, data);
}
void BM_PackDrunkenSailorInterleaved(benchmark::State& state) {
  static const auto data = FrameData("drunken_sailor.txt", Layout::Interleaved);
  Pack(state, data);
}
void BM_PackRandomBytes(benchmark::State& state) {
  // 256 KiB drawn from a fixed seed, the same bytes on every run.
  static const auto data = [] {
    std::mt19937 rng(1);
    std::vector<uint8_t> d(1 << 18);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  Pack(state, data);
}

// Times are reported in milliseconds.
BENCHMARK(BM_PackOdeToJoyPlanar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackOdeToJoyInterleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackDrunkenSailorInterleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRandomBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
