#pragma once

// The synthesizer's constant tables. They are built once and then shared
// read-only by every engine, on any thread.

#include <array>
#include <cstdint>

namespace playqrt {

inline constexpr uint32_t NoiseSeed = 0x12345678;
// How many generator outputs the noise table takes; the generator an engine
// hands to the wave editor continues after them.
inline constexpr int NoiseTableSize = 4096;
inline constexpr int WaveLength = 512;

// Index: a frequency in Hz; value: the phase increment per output sample
// that plays it at one output rate (one wave cycle is 2^24 phase units).
// Each engine builds its own for its rate.
using IncrementTable = std::array<uint32_t, 4096>;

struct SynthTables {
  // Top 8 bits of the first 4096 outputs of MT19937 seeded with NoiseSeed.
  std::array<uint8_t, NoiseTableSize> NoiseTable;
  // The same, an entry to 32 bits: vector gathers load 32 bits at a time.
  std::array<uint32_t, NoiseTableSize> NoiseWords;
  // One sine period over 511 entries, centred on 128, amplitude 127.
  std::array<uint8_t, WaveLength> SineTable;
  // A position 0..511 in a wave slot for a phase byte and a pulse width.
  // Stored with the pulse width first: the render loop reads many phase
  // bytes at one pulse width, and this way they share a few cache lines.
  // Use Warp(phaseByte, pulseWidth) or WarpColumn(pulseWidth) to read it.
  std::array<uint16_t, 256 * 256> WarpTable;

  const uint16_t* WarpColumn(uint8_t pulseWidth) const { return WarpTable.data() + 256 * pulseWidth; }
  uint16_t Warp(uint8_t phaseByte, uint8_t pulseWidth) const { return WarpColumn(pulseWidth)[phaseByte]; }
};

// Builds the tables on the first call and returns the same ones on every
// later call (thread-safe).
const SynthTables& InitSynth();

// Fills an increment table for an output rate: entry i plays i Hz.
void BuildIncrementTable(IncrementTable& table, uint32_t sampleRate);

// The increment for a pitch given as fine pitch (0..255) and octave (0..7):
// the table entry for floor((256 + fine) * 2^octave / 16) Hz.
inline uint32_t PhaseIncrement(const IncrementTable& increments, uint8_t fine, uint8_t octave) {
  return increments[((256u + fine) * 8u) >> (7u - (octave & 7u))];
}

}  // namespace playqrt
