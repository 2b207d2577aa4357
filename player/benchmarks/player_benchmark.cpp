// The player's own cost per pass: a one-second 8-voice song played through
// RunPlayer with a device that renders each pass's 50 ms on the same thread
// and a screen without a window, so that drawing, snapshot, keys and sound
// are measured without SDL's and the graphics driver's share.

#include <benchmark/benchmark.h>

#include <memory>

#include "player/run_player.h"
#include "player/tests/fake_audio_device.h"
#include "synth/benchmarks/benchmark_song.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

constexpr uint32_t OneSecondOfFrames = 50;

void PlaySong(benchmark::State& state, bool columnView) {
  testing::TempDir temp;
  temp.Write("song.qrt", benchmarks::BenchmarkSongBytes(OneSecondOfFrames));
  auto engine = std::make_unique<Engine>();
  auto scope = std::make_unique<ScopeTap>();
  engine->SetScopeTap(scope.get());
  WaveEditorState waves;
  auto screen = std::make_unique<TextScreen>();
  ScriptedEvents events;
  Keyboard keys(events);
  FakeAudioDevice audio;
  PlayerView view;
  view.ColumnView = columnView;
  uint64_t passes = 0;
  PlayerContext context{*engine, waves, *screen, keys,
                        [&](uint32_t ms) {
                          ++passes;
                          audio.Render(ms);
                        },
                        audio, view};
  for (auto _ : state) {
    audio.output.clear();
    RunPlayer(context, temp.File("song.qrt"), false);
  }
  // Time per pass (an iteration is one second of song, about 20 passes).
  state.counters["per_pass"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlayerPassColumns(benchmark::State& state) { PlaySong(state, true); }
BENCHMARK(BM_PlayerPassColumns)->Unit(benchmark::kMillisecond);

void BM_PlayerPassOscilloscope(benchmark::State& state) { PlaySong(state, false); }
BENCHMARK(BM_PlayerPassOscilloscope)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace playqrt

BENCHMARK_MAIN();
