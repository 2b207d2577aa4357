#include "synth/synth.h"

namespace playqrt {

Synth::Synth(const SynthTables& tables) : Tables(tables), Random(NoiseSeed) {
  Random.discard(NoiseTableSize);
}

void AttachSong(Synth& synth, Song& song) {
  synth.PlayingSong = &song;
  synth.LastVoice = static_cast<uint8_t>(song.VoiceCount - 1);
}

void InstallWaveSlot(Synth& synth, int slot, const WaveSlot& samples) { synth.WaveTable[slot & 1] = samples; }

void BuildCustomWave(Synth& synth, int slot) {
  CustomWave& wave = synth.CustomWaves[slot & 1];
  MaskOperators(wave);
  InstallWaveSlot(synth, slot, ComputeCustomWave(wave, synth.Tables));
}

}  // namespace playqrt
