// Rendering speed of the engine on a demanding 8-voice song. Run with
// --write-song FILE to write 10 minutes of that song as a song file instead,
// for timing the batch mode as a whole.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "synth/benchmarks/benchmark_song.h"
#include "synth/engine.h"

namespace playqrt {
namespace {

constexpr uint32_t TenMinutesOfFrames = 10 * 60 * 50;
constexpr int BlockBytes = 16384;

// A fresh engine playing the benchmark song, as the batch mode starts it,
// with the kernels of the benchmark's argument: 0 the best the CPU has (as
// the program runs), 1 the portable ones, 2 the AVX-512 ones.
std::unique_ptr<Engine> OpenSong(uint32_t frames, int repeat, const benchmark::State& state) {
  SongStatus status;
  auto engine = Engine::Open(benchmarks::BenchmarkSongBytes(frames), DefaultSampleRate, status);
  if (!engine) std::abort();
  engine->SetRepeat(repeat);
  if (state.range(0) == 1) engine->VoiceState().Isa = RenderIsa::Baseline;
  if (state.range(0) == 2) engine->VoiceState().Isa = RenderIsa::Avx512;
  return engine;
}

// Runs the benchmark once for each set of kernels this CPU can run.
void Kernels(benchmark::internal::Benchmark* b) {
  b->ArgName("kernels")->Arg(0)->Arg(1);
  if (BestRenderIsa() == RenderIsa::Avx512) b->Arg(2);
}

void SetCounters(benchmark::State& state, double samplesPerIteration) {
  const double samples = samplesPerIteration * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(samples * 8, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(samples / 48000.0, benchmark::Counter::kIsRate);
}

// The recorders' loop: 16384-byte blocks through the frame clock.
void BM_RenderAudioBlocks(benchmark::State& state) {
  const auto engine = OpenSong(TenMinutesOfFrames, RepeatForever, state);
  std::array<uint8_t, BlockBytes> block{};
  for (auto _ : state) {
    engine->RenderAudio(block.data(), BlockBytes);
    benchmark::DoNotOptimize(block.data());
  }
  SetCounters(state, BlockBytes / 4);
}
BENCHMARK(BM_RenderAudioBlocks)->Apply(Kernels);

// The player's callback size.
void BM_RenderAudioCallback(benchmark::State& state) {
  const auto engine = OpenSong(TenMinutesOfFrames, RepeatForever, state);
  std::array<uint8_t, 8192> buffer{};
  for (auto _ : state) {
    engine->RenderAudio(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
  SetCounters(state, 2048);
}
BENCHMARK(BM_RenderAudioCallback)->Apply(Kernels);

// Ten minutes of the song, start to end, as the batch mode renders it.
void BM_TenMinuteSong(benchmark::State& state) {
  std::array<uint8_t, BlockBytes> block{};
  double samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, state);
    state.ResumeTiming();
    uint64_t blocks = 0;
    while (!engine->Ended()) {
      engine->RenderAudio(block.data(), BlockBytes);
      benchmark::DoNotOptimize(block.data());
      ++blocks;
    }
    samples = static_cast<double>(blocks) * (BlockBytes / 4);
  }
  SetCounters(state, samples);
}
BENCHMARK(BM_TenMinuteSong)->Apply(Kernels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The library's pull render of the same song, in the 1024-frame pieces a
// client typically asks for.
void BM_TenMinuteSongPulled(benchmark::State& state) {
  std::array<int16_t, 2 * 1024> lr{};
  double samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, state);
    state.ResumeTiming();
    size_t rendered = 0;
    for (size_t got; (got = engine->Render(lr.data(), 1024)) > 0;) rendered += got;
    benchmark::DoNotOptimize(lr.data());
    samples = static_cast<double>(rendered);
  }
  SetCounters(state, samples);
}
BENCHMARK(BM_TenMinuteSongPulled)->Apply(Kernels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with every voice's own share as well (qrt_render_voices), for
// its cost against the plain pull render above.
void BM_TenMinuteSongPulledWithShares(benchmark::State& state) {
  std::array<int16_t, 2 * 1024> lr{};
  std::array<std::array<int16_t, 2 * 1024>, MaxVoices> rows{};
  int16_t* shares[MaxVoices];
  for (int v = 0; v < MaxVoices; ++v) shares[v] = rows[v].data();
  double samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, state);
    state.ResumeTiming();
    size_t rendered = 0;
    for (size_t got; (got = engine->Render(lr.data(), 1024, shares)) > 0;) rendered += got;
    benchmark::DoNotOptimize(lr.data());
    benchmark::DoNotOptimize(rows.data());
    samples = static_cast<double>(rendered);
  }
  SetCounters(state, samples);
}
BENCHMARK(BM_TenMinuteSongPulledWithShares)->Apply(Kernels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The worst exact seek in the song: to its last frame, the farthest from
// the seek point before it. First on a fresh engine, which has no seek
// points yet and renders the whole song silently to get there; then on one
// that has them all. Reports the memory of all the song's seek points.
void BM_SeekFirst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, state);
    state.ResumeTiming();
    engine->Seek(TenMinutesOfFrames - 1);
    benchmark::DoNotOptimize(engine->VoiceState().Voices.data());
    state.counters["point_bytes"] = static_cast<double>(engine->SeekPointsOfSong().BytesForAll());
  }
}
BENCHMARK(BM_SeekFirst)->Apply(Kernels)->Unit(benchmark::kMillisecond);

void BM_SeekLater(benchmark::State& state) {
  const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, state);
  engine->Seek(TenMinutesOfFrames - 1);
  std::array<int16_t, 2> lr{};
  for (auto _ : state) {
    // One sample plays the frame's tick: the engine is then past the
    // frame, and the seek starts again from the point before it.
    engine->Render(lr.data(), 1);
    engine->Seek(TenMinutesOfFrames - 1);
    benchmark::DoNotOptimize(engine->VoiceState().Voices.data());
  }
  state.counters["points"] = static_cast<double>(engine->SeekPointsOfSong().Count());
  state.counters["point_bytes"] = static_cast<double>(engine->SeekPointsOfSong().BytesForAll());
}
BENCHMARK(BM_SeekLater)->Apply(Kernels)->Unit(benchmark::kMillisecond);

// Table and wave building, which run at start-up and after every wave edit.
void BM_ComputeCustomWave(benchmark::State& state) {
  const SynthTables& tables = InitSynth();
  for (auto _ : state) benchmark::DoNotOptimize(ComputeCustomWave(DefaultOperators[0], tables));
}
BENCHMARK(BM_ComputeCustomWave);

}  // namespace
}  // namespace playqrt

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-song") {
    const std::vector<uint8_t> bytes = playqrt::benchmarks::BenchmarkSongBytes(playqrt::TenMinutesOfFrames);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
