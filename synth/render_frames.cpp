#include "synth/render_frames.h"

#include <algorithm>

#include "synth/render_mix.h"
#include "synth/render_plan.h"
#include "synth/render_waves.h"

namespace playqrt {

void RenderFrames(Synth& synth, int16_t* lr, uint32_t count, int16_t* scope, int16_t* const* shares) {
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
    int16_t* out = lr ? lr + 2 * size_t{start} : nullptr;
    if (shares) {
      int16_t* at[MaxVoices];
      for (int v = 0; v < MaxVoices; ++v) {
        at[v] = v <= synth.LastVoice && shares[v] ? shares[v] + 2 * size_t{start} : nullptr;
      }
      mixer.MixShares(rows, n, out, at);
    } else {
      mixer.Mix(rows, n, out);
    }
    NextChunk(record, n);
    if (scope && out) {
      for (uint32_t k = 0; k < n; ++k) scope[start + k] = out[2 * k];
    }
  }
  mixer.StoreOutputs(synth);
}

}  // namespace playqrt
