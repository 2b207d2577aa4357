/*
 * Builds each custom wave slot from its four operators. ComputeCustomWave masks a copy of the
 * operators and sums the two operators of each half at every position. It stores that sum clamped
 * to -128..127 and offset by 128 as one byte.
 */
#include "synth/custom_wave.h"

#include <algorithm>

namespace playqrt {

const std::array<CustomWave, 2> DefaultOperators = {{
    {{{1, 0x08, SIN, MAX}, {7, 0x08, SIN, MAX}, {1, 0x1F, SIN, MAX}, {5, 0x0E, SIN, MAX}}},
    {{{0, 0x4F, COS, MAX}, {0, 0x41, COS, MAX}, {0, 0x0F, COS, MAX}, {6, 0x06, COS, MAX}}},
}};

void MaskOperators(CustomWave& wave) {
  for (WaveOperator& op : wave) {
    op.oct &= 15;
    op.amp &= 127;
    op.wav &= 3;
    op.env &= 3;
  }
}

namespace {

// One operator's contribution at position x (0..255) of its half. All
// divisions truncate towards zero, as C++ integer division does.
int OperatorValue(const WaveOperator& op, int x, const SynthTables& tables) {
  const int q = x * (op.oct + 1);
  int v = 0;
  switch (op.wav) {
    case SIN: v = tables.SineTable[q % 512] - 128; break;
    case COS: v = tables.SineTable[(q + 128) % 512] - 128; break;
    case SAW: v = ((q / 2) % 256) - 128; break;
    default: v = (q % 512) >= 256 ? 127 : -128; break;
  }
  // ~v is -v-1, so inverting maps -128..127 exactly onto 127..-128.
  if (op.amp & 0x40) v = ~v;
  // Level 16 is unity: a v of 100 at level 8 becomes 50.
  v = v * (op.amp & 63) / 16;
  switch (op.env) {
    case RUP: v = v * x / 255; break;
    case RDN: v = v * (255 - x) / 255; break;
    case TRI: v = v * (x < 128 ? 2 * x : 511 - 2 * x) / 255; break;
    default: break;
  }
  return v;
}

}  // namespace

WaveSlot ComputeCustomWave(const CustomWave& wave, const SynthTables& tables) {
  CustomWave ops = wave;
  MaskOperators(ops);
  WaveSlot slot{};
  for (int h = 0; h < 2; ++h) {
    for (int x = 0; x < 256; ++x) {
      int total = OperatorValue(ops[2 * h], x, tables) + OperatorValue(ops[2 * h + 1], x, tables);
      // Two strong operators can sum past a byte: a total of -200 clamps to -128 and is stored as
      // 0.
      slot[256 * h + x] = static_cast<uint8_t>(std::clamp(total, -128, 127) + 128);
    }
  }
  return slot;
}

}  // namespace playqrt
