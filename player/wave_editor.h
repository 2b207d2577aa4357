#pragma once

// The wave editor's texts and edits on the 16 operator bytes of one custom
// wave: half 0 operators 0 and 1, then half 1 operators 0 and 1, 4 bytes each
// (oct, amp, wav, env).

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "synth/custom_wave.h"

namespace playqrt {

using OperatorBytes = std::span<uint8_t, 16>;
using ConstOperatorBytes = std::span<const uint8_t, 16>;

// A custom wave's operators as the editor's 16 bytes, and back.
std::array<uint8_t, 16> WaveBytes(const CustomWave& wave);
void SetWaveBytes(CustomWave& wave, const std::array<uint8_t, 16>& bytes);

inline constexpr std::string_view OperatorHeader = "oct amp wav env  oct amp wav env";

// "8.0 +03 SIN RDN ": cycles per half, signed level, waveform, envelope.
std::string OperatorLine(ConstOperatorBytes wave, int half, int op);
// "00F 003 000 002 ": the raw bytes.
std::string OperatorHexLine(ConstOperatorBytes wave, int half, int op);

// Adds 1 (64 with ctrl) to byte `index` (0-7) of the half, or subtracts with
// shift; wraps modulo 256.
void ChangeOperatorByte(OperatorBytes wave, int half, int index, bool shift, bool ctrl);
void ClearHalf(OperatorBytes wave, int half);
// Each byte gets the top 8 bits of the generator's next output, in order.
void RandomizeHalf(OperatorBytes wave, int half, std::mt19937& generator);
void SwapHalves(OperatorBytes wave);

// The editor's state for the whole run: the operators of both custom waves
// (the engine holds only the slots built from them) and the generator the
// random keys draw from.
struct WaveEditorState {
  WaveEditorState();
  std::array<CustomWave, 2> CustomWaves;
  // MT19937 seeded as for the noise table, continuing after the 4096
  // outputs that table took.
  std::mt19937 Random;
};

}  // namespace playqrt
