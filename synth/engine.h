#pragma once

// One song and the synthesizer that plays it: the song's bytes and parsed
// record, the voices, both wave slots and the whole frame clock. Bytes in,
// samples out; no file system, no SDL, no program-wide state.
//
// Two ways to render:
//  - Render gives the song's own timeline: from the tick of the next frame
//    to the end of the last frame's whole length (the library's clients);
//  - RenderAudio is the frame clock as the player's audio device and the
//    recorders run it: it fills every buffer whole, and ticks after the
//    song's end leave the voices sounding as they are.
//
// Threads: while the player plays, RenderAudio runs on the audio thread.
// The main thread may then only call the members marked "any thread"; it
// installs wave slots and takes display snapshots under the audio lock.
// Everything else belongs to the thread that renders.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "song/sample_rate.h"
#include "song/song.h"
#include "synth/display_snapshot.h"
#include "synth/seek_points.h"
#include "synth/synth.h"

namespace playqrt {

// Repeat counts: the song once, or its loop section again forever.
inline constexpr int PlayOnce = 0;
inline constexpr int RepeatForever = -1;

// The song's samples as one line (Render's timeline): the first pass, then
// the loop section once for every repeat.
struct SongTimeline {
  uint64_t SamplesPerFrame = 0;
  uint32_t LoopFrame = 0;    // where a repeat resumes (Song::LoopFrame)
  uint64_t FirstPass = 0;    // FrameCount x SamplesPerFrame
  uint64_t LoopLength = 0;   // (FrameCount - LoopFrame) x SamplesPerFrame
  uint64_t Total = 0;        // for the repeat count set; EndlessTimeline for
                             // RepeatForever or a length beyond 64 bits
};
inline constexpr uint64_t EndlessTimeline = UINT64_MAX;

class Engine {
 public:
  // The start-up state at `sampleRate` (MinSampleRate..MaxSampleRate): both
  // wave slots built from the default operators, pulse-width folding on,
  // every voice zero, no song.
  explicit Engine(uint32_t sampleRate = DefaultSampleRate);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A fresh engine playing a copy of `file`, or nothing and the reason.
  static std::unique_ptr<Engine> Open(std::span<const uint8_t> file, uint32_t sampleRate, SongStatus& status);

  // Takes a song file's bytes as the song to play from its first frame,
  // played once. The synthesizer's state carries over from the previous
  // song (voices, the clock's phase, play time, mutes, options, waves), as
  // it does from song to song in the program. A rejected song leaves the
  // engine without a song.
  SongStatus Load(std::unique_ptr<uint8_t[]> file, uint32_t size, bool readInfoText = true);
  // Lets go of the song and its buffer.
  void Unload();
  bool HasSong() const { return hasSong_; }
  // The loaded song; only while HasSong().
  const Song& LoadedSong() const { return song_; }

  uint32_t SampleRate() const { return sampleRate_; }
  const SynthTables& Tables() const { return synth_.Tables; }

  // Renders up to `frames` stereo sample frames of the song's timeline
  // into `lr` (left, right) and returns how many: fewer only at the end.
  // With `shares` (MaxVoices pointers, null for none; those above
  // LastVoice are not used), shares[v] also receives voice v's own share
  // (render_frames.h), and `lr` may be null.
  size_t Render(int16_t* lr, size_t frames, int16_t* const* shares = nullptr);
  // Fills `lr` with `frames` stereo sample frames (left, right, host-order
  // 16-bit values). Allocates nothing and takes no lock. Writes the left
  // values to the scope tap, if one is set.
  void RenderAudio(int16_t* lr, size_t frames);

  // After the song's last frame: PlayOnce ends, n > 0 plays the loop
  // section n more times, RepeatForever loops for good. Counted from the
  // next time the song reaches its end (and again from a Seek).
  void SetRepeat(int count) {
    repeat_ = count;
    repeatsLeft_ = count;
  }
  int Repeat() const { return repeat_; }

  // The library's exact seek (engine_seek.cpp): the song's next frame is
  // `frame` (< FrameCount), and the engine is in the state that playing the
  // song from its start (as loaded, with the present mutes, fold option and
  // wave slots) has when it first reaches that frame's tick; the repeat
  // count starts again from the value last set. The next sample starts
  // with the tick, and every sample from there on is the one continuous
  // play gives, also after the song ended. Renders silently from the
  // nearest seek point (seek_points.h: one interval, about 2 seconds of
  // song, once the song has played or been sought that far). Room for the
  // points is made by Open or else by the first seek, which carries on
  // without storing them if that fails.
  void Seek(uint32_t frame);
  // The whole timeline of the loaded song for the repeat count set
  // (engine_timeline.cpp).
  SongTimeline Timeline() const;
  // Exact seek to sample `sample` (at most Timeline().Total) of the whole
  // timeline. In the first pass: Seek to the frame that holds it, then the
  // samples of that frame before it rendered and dropped, so every sample
  // from there on is the one playing from the start gives. In a later pass
  // p: the same place of the loop section's frame (the state playing the
  // song first reaches it with), with p repeats used up, so the song still
  // ends at Total. At Total: the song has ended (Render gives nothing).
  void SeekSample(uint64_t sample);
  // The next sample of the whole timeline Render gives: the samples
  // rendered since the song was loaded or last sought, counted from the
  // seek's target (a Seek to a frame lands on its first pass).
  uint64_t NextSample() const { return nextSample_; }

  // The song's next frame is `frame`: the next sample starts with its tick,
  // also after the song ended, and the voices keep the state they have (the
  // web page's mirror of its player).
  void Cue(uint32_t frame);
  // Any thread: the next tick, when it is due, plays `frame` (the player's
  // seek keys; a frame outside the song is met like the song's end).
  void SetPosition(uint32_t frame) { position_.store(frame, std::memory_order_relaxed); }
  // Any thread: the next song frame to play.
  uint32_t Position() const { return position_.load(std::memory_order_relaxed); }
  // Any thread: the tick that fetched the last frame came and the song does
  // not loop, or Stop was called. Ticks then do nothing.
  bool Ended() const { return ended_.load(std::memory_order_relaxed); }
  // Any thread: ends the song now (the player's quit key).
  void Stop() { ended_.store(true, std::memory_order_relaxed); }

  // Any thread: options applied at the next tick.
  void SetVoiceMute(int voice, bool muted) { synth_.VoiceMute[voice & 7].store(muted, std::memory_order_relaxed); }
  bool VoiceMuted(int voice) const { return synth_.VoiceMute[voice & 7].load(std::memory_order_relaxed); }
  void SetPulseFold(bool on) { synth_.PulseFold.store(on, std::memory_order_relaxed); }
  bool PulseFold() const { return synth_.PulseFold.load(std::memory_order_relaxed); }

  // Copies a slot built aside (ComputeCustomWave) into the wave table. The
  // seek points made with the old slot are dropped.
  void InstallWaveSlot(int slot, const WaveSlot& samples);
  const WaveSlot& WaveSlotSamples(int slot) const { return synth_.WaveTable[slot & 1]; }

  // Restarts the phase of every voice in use (the player does before it
  // starts its device), also at the song's start as seeks see it.
  void ResetPhases();

  // Where the player's audio calls leave their left values; none by default.
  void SetScopeTap(ScopeTap* tap) { scope_ = tap; }
  // The state the player draws, the scope tap's contents included.
  void TakeDisplaySnapshot(DisplaySnapshot& snapshot) const;

  uint32_t PlayTime() const { return playTime_; }
  void SetPlayTime(uint32_t units) { playTime_ = units; }
  // Output samples until the next tick; 0 ticks before the next sample.
  uint32_t SamplesLeft() const { return samplesLeft_; }
  // Output samples from one tick to the next for the song (the frame clock
  // counts in 16 bits: a frame length of 0 modulo 65536 is 65536 samples).
  uint32_t TickInterval() const;

  // The voice state, for tests and benchmarks that check the renderer.
  Synth& VoiceState() { return synth_; }
  const Synth& VoiceState() const { return synth_; }

  // The seek points of the song (for tests and the seek benchmark).
  const SeekPoints& SeekPointsOfSong() const { return seekPoints_; }

 private:
  // `pathFrame_` while the state is not that of continuous play.
  static constexpr uint32_t OffPath = UINT32_MAX;

  void FrameTick();
  // The tick of Render and of the silent render of a seek: it also keeps
  // track of whether the engine is still on the path of continuous play
  // from the song's start, and stores a seek point when one is due.
  void TickOnPath();
  // At a tick on the path, before it: keeps the state when a point is due.
  void StoreSeekPointIfDue();
  // Renders without output until the tick of `frame`, on the path.
  void PlaySilentlyTo(uint32_t frame);

  uint32_t sampleRate_;
  Synth synth_;
  Song song_;
  bool hasSong_ = false;
  int repeat_ = PlayOnce;       // as set
  int repeatsLeft_ = PlayOnce;  // counted down at each end
  std::atomic<uint32_t> position_{0};
  std::atomic<bool> ended_{false};
  uint32_t samplesLeft_ = 0;
  uint32_t playTime_ = 0;
  ScopeTap* scope_ = nullptr;
  // Exact seeks. While the state is that of playing the song from its start
  // without a jump or a loop, `pathFrame_` is the frame the next tick plays;
  // only Render and Seek follow it (RenderAudio, Cue, a new wave slot and
  // ResetPhases leave it; Render notices that SetPosition moved the
  // position, and a tick that the fold option changed).
  SeekPoints seekPoints_;
  bool seekPointsFold_ = true;  // the fold option the points were made with
  uint32_t pathFrame_ = OffPath;
  // Render's place on the whole timeline (NextSample).
  uint64_t nextSample_ = 0;
};

}  // namespace playqrt
