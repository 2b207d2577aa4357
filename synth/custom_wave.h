#pragma once

// The two custom waves: each wave slot is built from four operators, two
// for each half of its 512 samples.

#include <array>
#include <cstdint>

#include "synth/synth_tables.h"

namespace playqrt {

enum WaveKind : uint8_t { SIN = 0, COS = 1, SAW = 2, SQR = 3 };
enum EnvelopeKind : uint8_t { MAX = 0, RUP = 1, RDN = 2, TRI = 3 };

struct WaveOperator {
  uint8_t oct = 0;  // bits 0..3: the waveform runs at oct + 1 times the base rate
  uint8_t amp = 0;  // bits 0..5: level, 16 is unity; bit 6: invert
  uint8_t wav = 0;  // WaveKind
  uint8_t env = 0;  // EnvelopeKind

  bool operator==(const WaveOperator&) const = default;
};

// Records: half 0 operator 0, half 0 operator 1, half 1 operator 0, half 1
// operator 1.
using CustomWave = std::array<WaveOperator, 4>;
using WaveSlot = std::array<uint8_t, WaveLength>;

// The operators both slots start with.
extern const std::array<CustomWave, 2> DefaultOperators;

// Clears the bits of each operator field that have no meaning.
void MaskOperators(CustomWave& wave);

// The 512 samples of a slot built from its operators, with the operators
// read as masked. Pure: the player builds a slot aside with this and then
// installs it in one short copy.
WaveSlot ComputeCustomWave(const CustomWave& wave, const SynthTables& tables);

}  // namespace playqrt
