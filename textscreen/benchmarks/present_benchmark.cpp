// PresentScreen with every cell changed and with none changed, including the
// copy of the whole frame to a surface.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "textscreen/text_screen.h"

namespace playqrt {
namespace {

// A surface in memory: the copy the window gets on every call.
class MemorySurface : public VideoOutput {
 public:
  bool SetMode(bool, const Palette&) override { return true; }
  void ShowFrame(const uint8_t* frame) override {
    CopyFrame(frame, pixels_.data(), FrameWidth);
    benchmark::DoNotOptimize(pixels_.data());
  }

 private:
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(FrameBytes);
};

void BM_PresentAllCellsChanged(benchmark::State& state) {
  MemorySurface surface;
  auto screen = std::make_unique<TextScreen>(&surface);
  screen->SetScreenMode(false);
  uint16_t base = 0;
  for (auto _ : state) {
    // A new value in every cell on every pass, as when the browser redraws a
    // fresh listing.
    ++base;
    for (int i = 0; i < CellCount; ++i) screen->Cells[i] = static_cast<uint16_t>(base * 4001 + i);
    screen->PresentScreen();
  }
}
BENCHMARK(BM_PresentAllCellsChanged)->Unit(benchmark::kMicrosecond);

void BM_PresentNothingChanged(benchmark::State& state) {
  MemorySurface surface;
  auto screen = std::make_unique<TextScreen>(&surface);
  screen->SetScreenMode(false);
  for (int i = 0; i < CellCount; ++i) screen->Cells[i] = static_cast<uint16_t>(i * 13);
  screen->PresentScreen();
  for (auto _ : state) screen->PresentScreen();
}
BENCHMARK(BM_PresentNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace playqrt
