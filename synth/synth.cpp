#include "synth/synth.h"

namespace playqrt {

Synth::Synth(const SynthTables& tables, uint32_t sampleRate) : Tables(tables) {
  BuildIncrementTable(Increments, sampleRate);
}

}  // namespace playqrt
