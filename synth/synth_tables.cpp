#include "synth/synth_tables.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace playqrt {
namespace {

void BuildWarpTable(SynthTables& t) {
  for (uint32_t w = 0; w < 256; ++w) {
    for (uint32_t p = 0; p < 256; ++p) {
      // Phase bytes w..255 sweep the first half of the wave, 0..w-1 the
      // second half: the pulse width sets the share of the second half.
      t.WarpTable[256 * w + p] = static_cast<uint16_t>(p >= w ? 256 * (p - w) / (256 - w) : 256 + 256 * p / (w + 1));
    }
  }
}

void BuildNoiseTable(SynthTables& t) {
  std::mt19937 generator(NoiseSeed);
  for (auto& entry : t.NoiseTable) entry = static_cast<uint8_t>(generator() >> 24);
  std::copy(t.NoiseTable.begin(), t.NoiseTable.end(), t.NoiseWords.begin());
}

void BuildSineTable(SynthTables& t) {
  for (int i = 0; i < WaveLength; ++i) {
    // nearbyint rounds ties to even in the default rounding mode; no entry
    // comes near a tie, so double precision gives the exact table.
    double v = std::nearbyint(127.0 * std::sin(2.0 * std::numbers::pi * i / 511.0));
    t.SineTable[i] = static_cast<uint8_t>(128 + static_cast<int>(v));
  }
}

std::unique_ptr<const SynthTables> BuildTables() {
  auto t = std::make_unique<SynthTables>();
  BuildWarpTable(*t);
  BuildNoiseTable(*t);
  BuildSineTable(*t);
  return t;
}

}  // namespace

void BuildIncrementTable(IncrementTable& table, uint32_t sampleRate) {
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint32_t>((uint64_t{i} << 24) / sampleRate);
}

const SynthTables& InitSynth() {
  // Built on first use and shared by every engine. Never destroyed: a
  // thread of the library's client may still render while the process
  // exits, and exit() runs the destructors of statics under its feet. The
  // memory goes back with the process.
  static const SynthTables& tables = *BuildTables().release();
  return tables;
}

}  // namespace playqrt
