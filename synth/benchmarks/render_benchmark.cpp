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
#include "synth/render_kernels.h"

namespace playqrt {
namespace {

constexpr uint32_t TenMinutesOfFrames = 10 * 60 * 50;
constexpr int BlockFrames = 16384 / 4;  // the recorders' 16384-byte blocks

// A fresh engine playing the benchmark song, as the batch mode starts it,
// with the given kernel set.
std::unique_ptr<Engine> OpenSong(uint32_t frames, int repeat, const RenderKernels* kernels) {
  SongStatus status;
  auto engine = Engine::Open(benchmarks::BenchmarkSongBytes(frames), DefaultSampleRate, status);
  if (!engine) std::abort();
  engine->SetRepeat(repeat);
  engine->VoiceState().Kernels = kernels;
  return engine;
}

void SetCounters(benchmark::State& state, double samplesPerIteration) {
  const double samples = samplesPerIteration * static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(samples));
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(samples * 8, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(samples / 48000.0, benchmark::Counter::kIsRate);
}

// The recorders' loop: 16384-byte blocks through the frame clock.
void BM_RenderAudioBlocks(benchmark::State& state, const RenderKernels* kernels) {
  const auto engine = OpenSong(TenMinutesOfFrames, RepeatForever, kernels);
  std::array<int16_t, BlockFrames * 2> block{};
  for (auto _ : state) {
    engine->RenderAudio(block.data(), BlockFrames);
    benchmark::DoNotOptimize(block.data());
  }
  SetCounters(state, BlockFrames);
}

// The player's callback size.
void BM_RenderAudioCallback(benchmark::State& state, const RenderKernels* kernels) {
  const auto engine = OpenSong(TenMinutesOfFrames, RepeatForever, kernels);
  std::array<int16_t, 2 * 2048> buffer{};
  for (auto _ : state) {
    engine->RenderAudio(buffer.data(), 2048);
    benchmark::DoNotOptimize(buffer.data());
  }
  SetCounters(state, 2048);
}

// Ten minutes of the song, start to end, as the batch mode renders it.
void BM_TenMinuteSong(benchmark::State& state, const RenderKernels* kernels) {
  std::array<int16_t, BlockFrames * 2> block{};
  double samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, kernels);
    state.ResumeTiming();
    uint64_t blocks = 0;
    while (!engine->Ended()) {
      engine->RenderAudio(block.data(), BlockFrames);
      benchmark::DoNotOptimize(block.data());
      ++blocks;
    }
    samples = static_cast<double>(blocks) * BlockFrames;
  }
  SetCounters(state, samples);
}

// The library's pull render of the same song, in the 1024-frame pieces a
// client typically asks for.
void BM_TenMinuteSongPulled(benchmark::State& state, const RenderKernels* kernels) {
  std::array<int16_t, 2 * 1024> lr{};
  double samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, kernels);
    state.ResumeTiming();
    size_t rendered = 0;
    for (size_t got; (got = engine->Render(lr.data(), 1024)) > 0;) rendered += got;
    benchmark::DoNotOptimize(lr.data());
    samples = static_cast<double>(rendered);
  }
  SetCounters(state, samples);
}

// The same with every voice's own share as well (qrt_render_voices), for
// its cost against the plain pull render above.
void BM_TenMinuteSongPulledWithShares(benchmark::State& state, const RenderKernels* kernels) {
  std::array<int16_t, 2 * 1024> lr{};
  std::array<std::array<int16_t, 2 * 1024>, MaxVoices> rows{};
  int16_t* shares[MaxVoices];
  for (int v = 0; v < MaxVoices; ++v) shares[v] = rows[v].data();
  double samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, kernels);
    state.ResumeTiming();
    size_t rendered = 0;
    for (size_t got; (got = engine->Render(lr.data(), 1024, shares)) > 0;) rendered += got;
    benchmark::DoNotOptimize(lr.data());
    benchmark::DoNotOptimize(rows.data());
    samples = static_cast<double>(rendered);
  }
  SetCounters(state, samples);
}

// The worst exact seek in the song: to its last frame, the farthest from
// the seek point before it. First on a fresh engine, which has no seek
// points yet and renders the whole song silently to get there; then on one
// that has them all. Reports the memory of all the song's seek points.
void BM_SeekFirst(benchmark::State& state, const RenderKernels* kernels) {
  for (auto _ : state) {
    state.PauseTiming();
    const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, kernels);
    state.ResumeTiming();
    engine->Seek(TenMinutesOfFrames - 1);
    benchmark::DoNotOptimize(engine->VoiceState().Voices.data());
    state.counters["point_bytes"] = static_cast<double>(engine->SeekPointsOfSong().BytesForAll());
  }
}

void BM_SeekLater(benchmark::State& state, const RenderKernels* kernels) {
  const auto engine = OpenSong(TenMinutesOfFrames, PlayOnce, kernels);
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

// Table and wave building, which run at start-up and after every wave edit.
void BM_ComputeCustomWave(benchmark::State& state) {
  const SynthTables& tables = InitSynth();
  for (auto _ : state) benchmark::DoNotOptimize(ComputeCustomWave(DefaultOperators[0], tables));
}
BENCHMARK(BM_ComputeCustomWave);

// Each benchmark that renders runs once for each kernel set this CPU can
// run, named after it: BM_RenderAudioBlocks/avx2 and so on.
void RegisterPerKernelSet() {
  using Body = void (*)(benchmark::State&, const RenderKernels*);
  const struct {
    const char* name;
    Body body;
    double minTime;  // seconds, 0 for the default
    benchmark::TimeUnit unit;
  } benchmarks[] = {
      {"BM_RenderAudioBlocks", BM_RenderAudioBlocks, 0, benchmark::kNanosecond},
      {"BM_RenderAudioCallback", BM_RenderAudioCallback, 0, benchmark::kNanosecond},
      {"BM_TenMinuteSong", BM_TenMinuteSong, 2.0, benchmark::kMillisecond},
      {"BM_TenMinuteSongPulled", BM_TenMinuteSongPulled, 2.0, benchmark::kMillisecond},
      {"BM_TenMinuteSongPulledWithShares", BM_TenMinuteSongPulledWithShares, 2.0, benchmark::kMillisecond},
      {"BM_SeekFirst", BM_SeekFirst, 0, benchmark::kMillisecond},
      {"BM_SeekLater", BM_SeekLater, 0, benchmark::kMillisecond},
  };
  for (const auto& b : benchmarks) {
    for (const RenderKernels& kernels : AllRenderKernels()) {
      if (!RunsHere(kernels)) continue;
      auto* registered = benchmark::RegisterBenchmark((std::string(b.name) + "/" + kernels.name).c_str(), b.body, &kernels);
      registered->Unit(b.unit);
      if (b.minTime > 0) registered->MinTime(b.minTime);
    }
  }
}

}  // namespace
}  // namespace playqrt

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-song") {
    const std::vector<uint8_t> bytes = playqrt::benchmarks::BenchmarkSongBytes(playqrt::TenMinutesOfFrames);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
  }
  playqrt::RegisterPerKernelSet();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
