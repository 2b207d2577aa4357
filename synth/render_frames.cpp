#include "synth/render_frames.h"

#include <cstring>

namespace playqrt {
namespace {

// Index of a source slot that never wraps and whose wave sample is 0: a
// voice without a sync or ring source reads it, so the loop needs no test.
constexpr uint32_t Unconnected = MaxVoices;

// A voice's fields, unpacked for the loop. The registers are fixed for the
// run; the running state is written back to the Voice at its end.
struct Lane {
  uint32_t phase;
  uint32_t increment;
  int32_t output;
  uint32_t lastPhaseByte;
  const uint16_t* warp;         // the warp column of activePulseWidth
  const uint16_t* pendingWarp;  // the warp column of pulseWidth, latched at a wrap
  const uint8_t* wave;
  int32_t smoothing;  // smoothing + 1
  int32_t volume;
  uint32_t leftShift;
  uint32_t rightShift;
  uint32_t keepMask;  // 0x7F with a ring source (bit 7 comes from it), else 0xFF
  uint32_t syncSource;
  uint32_t ringSource;
  bool noise;
};

uint32_t SourceSlot(uint8_t source) { return source < MaxVoices ? source : Unconnected; }

Lane LoadLane(const Voice& v, const Synth& synth) {
  return Lane{
      .phase = v.phase,
      .increment = v.increment,
      .output = v.output,
      .lastPhaseByte = v.lastPhaseByte,
      .warp = synth.Tables.WarpColumn(v.activePulseWidth),
      .pendingWarp = synth.Tables.WarpColumn(v.pulseWidth),
      .wave = synth.WaveTable[v.wave & 1].data(),
      .smoothing = v.smoothing + 1,
      .volume = v.volume,
      .leftShift = v.leftShift,
      .rightShift = v.rightShift,
      .keepMask = v.ringSource == NoSource ? 0xFFu : 0x7Fu,
      .syncSource = SourceSlot(v.syncSource),
      .ringSource = SourceSlot(v.ringSource),
      .noise = v.noise != 0,
  };
}

void StoreLane(const Lane& lane, Voice& v, const Synth& synth) {
  v.phase = lane.phase;
  v.output = static_cast<uint8_t>(lane.output);
  v.lastPhaseByte = static_cast<uint8_t>(lane.lastPhaseByte);
  v.activePulseWidth = static_cast<uint8_t>((lane.warp - synth.Tables.WarpColumn(0)) / 256);
}

// The loop for a fixed number of voices, so that the voice loop unrolls and
// the lanes can live in registers. Sources are read from the two small
// arrays, which hold, for every voice, the values of the latest sample it
// was advanced in: for a lower voice the current sample, for a higher one
// the previous.
template <int VoiceCount>
void RenderRun(Synth& synth, uint8_t* out, uint32_t count, int16_t* scope) {
  Lane lanes[VoiceCount];
  uint32_t waveSample[MaxVoices + 1];
  uint32_t wrapped[MaxVoices + 1];
  for (int v = 0; v < MaxVoices; ++v) {
    waveSample[v] = synth.Voices[v].waveSample;
    wrapped[v] = synth.Voices[v].wrapped;
  }
  waveSample[Unconnected] = 0;
  wrapped[Unconnected] = 0;
  for (int v = 0; v < VoiceCount; ++v) lanes[v] = LoadLane(synth.Voices[v], synth);
  const uint8_t* noiseTable = synth.Tables.NoiseTable.data();

  for (uint32_t k = 0; k < count; ++k) {
    int32_t left = 0;
    int32_t right = 0;
#pragma GCC unroll 8
    for (int v = 0; v < VoiceCount; ++v) {
      Lane& a = lanes[v];
      a.phase += a.increment;
      uint32_t p = (a.phase >> 16) & 0xFF;
      // Bit 7 of the phase byte falling from 1 to 0 is a wrap; the pulse
      // width written since the last one takes effect now.
      const uint32_t wrap = (a.lastPhaseByte & ~p) >> 7;
      a.warp = wrap ? a.pendingWarp : a.warp;
      wrapped[v] = wrap;
      p = (p & a.keepMask) | (waveSample[a.ringSource] & 0x80);
      if (wrapped[a.syncSource]) {
        a.phase = 0;
        p = 0;
      }
      a.lastPhaseByte = p;
      const uint32_t position = a.noise ? noiseTable[a.phase >> 20] : p;
      const uint32_t sample = a.wave[a.warp[position]];
      waveSample[v] = sample;
      // Arithmetic shifts: floor division, as the smoothing and the
      // attenuation need.
      a.output += (static_cast<int32_t>(sample) - a.output) * a.smoothing >> 8;
      const int32_t s = a.volume * (a.output - 128);
      left += s >> a.leftShift;
      right += s >> a.rightShift;
    }
    const uint32_t pair = (static_cast<uint32_t>(left) & 0xFFFF) | (static_cast<uint32_t>(right) << 16);
    std::memcpy(out + 4 * k, &pair, 4);  // little-endian host
    if (scope) scope[k] = static_cast<int16_t>(left);
  }

  for (int v = 0; v < VoiceCount; ++v) {
    StoreLane(lanes[v], synth.Voices[v], synth);
    synth.Voices[v].waveSample = static_cast<uint8_t>(waveSample[v]);
    synth.Voices[v].wrapped = static_cast<uint8_t>(wrapped[v]);
  }
}

}  // namespace

void RenderFrames(Synth& synth, uint8_t* buffer, uint32_t count, int16_t* scope) {
  switch (synth.LastVoice & 7) {
    case 0: return RenderRun<1>(synth, buffer, count, scope);
    case 1: return RenderRun<2>(synth, buffer, count, scope);
    case 2: return RenderRun<3>(synth, buffer, count, scope);
    case 3: return RenderRun<4>(synth, buffer, count, scope);
    case 4: return RenderRun<5>(synth, buffer, count, scope);
    case 5: return RenderRun<6>(synth, buffer, count, scope);
    case 6: return RenderRun<7>(synth, buffer, count, scope);
    default: return RenderRun<8>(synth, buffer, count, scope);
  }
}

}  // namespace playqrt
