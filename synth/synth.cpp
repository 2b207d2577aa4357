#include "synth/synth.h"

#include <algorithm>

namespace playqrt {

Synth::Synth(const SynthTables& tables) : Tables(tables), Random(NoiseSeed) {
  Random.discard(NoiseTableSize);
}

void AttachSong(Synth& synth, Song& song) {
  synth.PlayingSong = &song;
  // A prepared song has 1 to 8 voices; anything else must not index past
  // the voices.
  synth.LastVoice = static_cast<uint8_t>(std::clamp(song.VoiceCount - 1, 0, MaxVoices - 1));
}

void InstallWaveSlot(Synth& synth, int slot, const WaveSlot& samples) { synth.WaveTable[slot & 1] = samples; }

std::unique_ptr<Synth> StartSynth(const SynthTables& tables) {
  auto synth = std::make_unique<Synth>(tables);
  synth->CustomWaves = DefaultOperators;
  synth->PulseFold = true;
  BuildCustomWave(*synth, 0);
  BuildCustomWave(*synth, 1);
  return synth;
}

void BuildCustomWave(Synth& synth, int slot) {
  CustomWave& wave = synth.CustomWaves[slot & 1];
  MaskOperators(wave);
  InstallWaveSlot(synth, slot, ComputeCustomWave(wave, synth.Tables));
}

}  // namespace playqrt
