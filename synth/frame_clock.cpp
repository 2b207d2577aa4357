#include "synth/frame_clock.h"

#include <algorithm>

#include "synth/render_frames.h"
#include "synth/voice_mapping.h"

namespace playqrt {

// Without a song the ticks do nothing but still come. The counter is 16
// bits wide, so a frame length of 0 modulo 65536 means 65536 samples
// (PrepareSong never lets one through).
uint32_t TickInterval(const Song* song) {
  const uint32_t samples = song ? (song->SamplesPerFrame & 0xFFFF) : 0;
  return samples ? samples : 0x10000;
}

void FrameTick(Synth& synth) {
  Song* song = synth.PlayingSong;
  if (!song || song->SongEnded.load(std::memory_order_relaxed)) return;

  uint32_t position = song->FramePosition.load(std::memory_order_relaxed);
  // A position outside the song (a seek gone wrong) is met like the end:
  // nothing is fetched beyond the frames.
  const bool fetched = song->FetchFrame(synth.CurrentFrame);
  uint32_t next = fetched ? position + 1 : song->FrameCount;
  bool ended = false;
  if (next >= song->FrameCount) {
    if (synth.LoopEnabled) {
      next = song->LoopFrame;
    } else {
      next = song->FrameCount;
      ended = true;
    }
  }
  // A seek the main thread made since the load wins over the step.
  if (song->FramePosition.compare_exchange_strong(position, next, std::memory_order_relaxed) && ended) {
    song->SongEnded.store(true, std::memory_order_relaxed);
  }
  if (!fetched) return;

  const uint64_t playTime = uint64_t{synth.PlayTime} + PlayTimeUnitsPerSecond / song->FrameRate;
  synth.PlayTime = static_cast<uint32_t>(std::min<uint64_t>(playTime, PlayTimeLimit));

  const MappingContext context{synth.Tables, synth.LastVoice, synth.PulseFold.load(std::memory_order_relaxed)};
  for (int v = 0; v <= synth.LastVoice; ++v) {
    const bool muted = synth.VoiceMute[v].load(std::memory_order_relaxed);
    if (song->CqvMapping) {
      MapCqvVoice(synth.CurrentFrame[v], synth.Voices[v], v, muted, context);
    } else {
      MapTqvVoice(synth.CurrentFrame[v], synth.Voices[v], muted, context);
    }
  }
}

void RenderAudio(void* userdata, uint8_t* stream, int len) {
  Synth& synth = *static_cast<Synth*>(userdata);
  const uint32_t count = len > 0 ? static_cast<uint32_t>(len) / 4 : 0;
  // The scope keeps the first ScopeCapacity samples of a longer call.
  synth.ScopeLength = std::min(count, ScopeCapacity);

  uint32_t k = 0;
  while (k < count) {
    if (synth.SamplesLeft == 0) {
      FrameTick(synth);
      synth.SamplesLeft = TickInterval(synth.PlayingSong);
    }
    // The registers stay as they are until the next tick, so the samples up
    // to it are rendered in one run.
    uint32_t run = std::min(synth.SamplesLeft, count - k);
    int16_t* scope = nullptr;
    if (k < ScopeCapacity) {
      run = std::min(run, ScopeCapacity - k);
      scope = synth.ScopeBuffer.data() + k;
    }
    RenderFrames(synth, stream + 4 * size_t{k}, run, scope);
    synth.SamplesLeft -= run;
    k += run;
  }
}

}  // namespace playqrt
