#include "synth/engine.h"

#include <algorithm>
#include <cstring>

#include "synth/render_frames.h"
#include "synth/voice_mapping.h"

namespace playqrt {

Engine::Engine(uint32_t sampleRate) : sampleRate_(sampleRate), synth_(InitSynth(), sampleRate) {
  for (int slot = 0; slot < 2; ++slot) {
    CustomWave wave = DefaultOperators[slot];
    MaskOperators(wave);
    InstallWaveSlot(slot, ComputeCustomWave(wave, synth_.Tables));
  }
  synth_.PulseFold = true;
}

std::unique_ptr<Engine> Engine::Open(std::span<const uint8_t> file, uint32_t sampleRate, SongStatus& status) {
  // Files of 4 GiB and more cannot be songs: their sizes do not fit the
  // header's fields.
  if (file.size() > UINT32_MAX) {
    status = SongStatus::BadSongData;
    return nullptr;
  }
  auto engine = std::make_unique<Engine>(sampleRate);
  // Not zero-filled: every byte is copied over.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size()]);
  if (!file.empty()) std::memcpy(copy.get(), file.data(), file.size());
  status = engine->Load(std::move(copy), static_cast<uint32_t>(file.size()));
  if (status != SongStatus::SongOk) return nullptr;
  // The library seeks: room for every seek point, so that Render can store
  // them as it plays.
  engine->seekPoints_.Reserve();
  return engine;
}

SongStatus Engine::Load(std::unique_ptr<uint8_t[]> file, uint32_t size, bool readInfoText) {
  Unload();
  song_.SetData(std::move(file), size);
  const SongStatus status = PrepareSong(song_, sampleRate_, readInfoText);
  if (status != SongStatus::SongOk) {
    song_.Release();
    return status;
  }
  hasSong_ = true;
  // A prepared song has 1 to 8 voices.
  synth_.LastVoice = static_cast<uint8_t>(song_.VoiceCount - 1);
  SetRepeat(PlayOnce);
  position_.store(0, std::memory_order_relaxed);
  ended_.store(false, std::memory_order_relaxed);
  // The song starts here, with the state the previous one left.
  seekPoints_.Start(song_.FrameCount, song_.FrameRate, std::span(synth_.Voices.data(), song_.VoiceCount), playTime_,
                    samplesLeft_);
  seekPointsFold_ = PulseFold();
  pathFrame_ = 0;
  nextSample_ = 0;
  return SongStatus::SongOk;
}

void Engine::Unload() {
  hasSong_ = false;
  song_.Release();
}

uint32_t Engine::TickInterval() const {
  // Without a song the ticks do nothing but still come.
  const uint32_t samples = hasSong_ ? (song_.SamplesPerFrame & 0xFFFF) : 0;
  return samples ? samples : 0x10000;
}

void Engine::Cue(uint32_t frame) {
  position_.store(frame, std::memory_order_relaxed);
  ended_.store(false, std::memory_order_relaxed);
  samplesLeft_ = 0;
  pathFrame_ = OffPath;
}

void Engine::InstallWaveSlot(int slot, const WaveSlot& samples) {
  synth_.WaveTable[slot & 1] = samples;
  if (hasSong_) seekPoints_.KeepOrigin();
  pathFrame_ = OffPath;
}

void Engine::ResetPhases() {
  for (int v = 0; v <= synth_.LastVoice; ++v) synth_.Voices[v].phase = 0;
  if (!hasSong_) return;
  seekPoints_.ResetOriginPhases();
  seekPoints_.KeepOrigin();
  pathFrame_ = OffPath;
}

void Engine::FrameTick() {
  if (!hasSong_ || ended_.load(std::memory_order_relaxed)) return;

  uint32_t position = position_.load(std::memory_order_relaxed);
  // A position outside the song (a seek gone wrong) is met like the end:
  // nothing is fetched beyond the frames.
  const bool fetched = song_.FetchFrame(position, synth_.CurrentFrame);
  uint32_t next = fetched ? position + 1 : song_.FrameCount;
  bool ended = false;
  if (next >= song_.FrameCount) {
    if (repeatsLeft_ != PlayOnce) {
      next = song_.LoopFrame;
      if (repeatsLeft_ > 0) --repeatsLeft_;
    } else {
      next = song_.FrameCount;
      ended = true;
    }
  }
  // A seek the main thread made since the load wins over the step.
  if (position_.compare_exchange_strong(position, next, std::memory_order_relaxed) && ended) {
    ended_.store(true, std::memory_order_relaxed);
  }
  if (!fetched) return;

  const uint64_t playTime = uint64_t{playTime_} + PlayTimeUnitsPerSecond / song_.FrameRate;
  playTime_ = static_cast<uint32_t>(std::min<uint64_t>(playTime, PlayTimeLimit));
  MapFrame(synth_, song_.CqvMapping);
}

void Engine::RenderAudio(int16_t* lr, size_t frames) {
  const size_t count = frames;
  // Its ticks are not followed: seeks no longer go on from here.
  pathFrame_ = OffPath;
  if (scope_) scope_->Length = static_cast<uint32_t>(std::min<size_t>(count, ScopeCapacity));

  size_t k = 0;
  while (k < count) {
    if (samplesLeft_ == 0) {
      FrameTick();
      samplesLeft_ = TickInterval();
    }
    uint32_t run = static_cast<uint32_t>(std::min<size_t>(samplesLeft_, count - k));
    int16_t* scope = nullptr;
    if (scope_ && k < ScopeCapacity) {
      run = std::min(run, static_cast<uint32_t>(ScopeCapacity - k));
      scope = scope_->Buffer.data() + k;
    }
    RenderFrames(synth_, lr + 2 * k, run, scope);
    samplesLeft_ -= run;
    k += run;
  }
}

size_t Engine::Render(int16_t* lr, size_t frames, int16_t* const* shares) {
  if (!hasSong_) return 0;
  size_t done = 0;
  while (done < frames) {
    if (samplesLeft_ == 0) {
      // The last frame has sounded its whole length.
      if (ended_.load(std::memory_order_relaxed)) break;
      TickOnPath();
    }
    const uint32_t run = static_cast<uint32_t>(std::min<size_t>(samplesLeft_, frames - done));
    if (shares) {
      int16_t* at[MaxVoices];
      for (int v = 0; v < MaxVoices; ++v) at[v] = shares[v] ? shares[v] + 2 * done : nullptr;
      RenderFrames(synth_, lr ? lr + 2 * done : nullptr, run, nullptr, at);
    } else {
      RenderFrames(synth_, lr + 2 * done, run, nullptr);
    }
    samplesLeft_ -= run;
    done += run;
  }
  nextSample_ += done;
  return done;
}

void Engine::TakeDisplaySnapshot(DisplaySnapshot& snapshot) const {
  snapshot.CurrentFrame = synth_.CurrentFrame;
  snapshot.Voices = synth_.Voices;
  snapshot.LastVoice = synth_.LastVoice;
  snapshot.PlayTime = playTime_;
  snapshot.ScopeLength = scope_ ? scope_->Length : 0;
  if (scope_) std::copy_n(scope_->Buffer.begin(), scope_->Length, snapshot.ScopeBuffer.begin());
}

}  // namespace playqrt
