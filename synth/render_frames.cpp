#include "synth/render_frames.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "synth/render_mix.h"
#include "synth/render_plan.h"
#include "synth/render_waves.h"

namespace playqrt {

// The output samples are stored as host words.
static_assert(std::endian::native == std::endian::little);

void RenderFrames(Synth& synth, uint8_t* buffer, uint32_t count, int16_t* scope, int16_t* const* shares) {
  // The registers, and so the sources, only change at ticks: one plan and
  // one set of mixer lanes serve the whole run.
  const RenderPlan plan = PlanRender(synth);
  WaveRecord& record = *synth.Record;
  StartWaveRecord(synth, record);
  VoiceMixer mixer(synth);
  const uint8_t* rows[MaxVoices];
  for (int v = 0; v < MaxVoices; ++v) rows[v] = record.Samples(v);
  for (uint32_t start = 0; start < count; start += WaveRecord::ChunkSamples) {
    const uint32_t n = std::min(WaveRecord::ChunkSamples, count - start);
    RenderWaves(synth, plan, n, record);
    uint8_t* out = buffer ? buffer + 4 * size_t{start} : nullptr;
    if (shares) {
      int16_t* at[MaxVoices];
      for (int v = 0; v < MaxVoices; ++v) at[v] = v <= synth.LastVoice && shares[v] ? shares[v] + 2 * size_t{start} : nullptr;
      mixer.MixShares(rows, n, reinterpret_cast<int16_t*>(out), at);
    } else {
      mixer.Mix(rows, n, out);
    }
    NextChunk(record, n);
    if (scope && out) {
      for (uint32_t k = 0; k < n; ++k) std::memcpy(&scope[start + k], out + 4 * k, 2);
    }
  }
  mixer.StoreOutputs(synth);
}

}  // namespace playqrt
