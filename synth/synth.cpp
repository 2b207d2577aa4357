/*
 * Builds a Synth from the shared tables, the process's kernel choice, its own WaveRecord and
 * per-rate increments.
 */
#include "synth/synth.h"

#include "synth/render_waves.h"

namespace playqrt {

Synth::Synth(const SynthTables& tables, uint32_t sampleRate)
    : Tables(tables), Kernels(DefaultKernelChoice().kernels), Record(std::make_unique<WaveRecord>()) {
  BuildIncrementTable(Increments, sampleRate);
}

Synth::~Synth() = default;

}  // namespace playqrt
