/*
 * Holds the playing song's state, shared by the audio side, which pulls samples through Fill, and
 * the main thread, which loads, seeks, mutes and reads the status. Fill renders until the plan's
 * frame count, applies the plan's fade, records peaks and pads with silence. TakeStatus hands out
 * those peaks and resets them. Load must come before rendering, and Unload gives the song back for
 * the caller to close.
 */
#include "tools/qrtplay/deck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qrtplay {

void Deck::Load(qrt_song* song, int repeat, const qrtcli::RenderPlan& plan) {
  song_ = song;
  qrt_get_info(song, &info_);
  plan_ = plan;
  played_ = 0;
  // A negative repeat count means the song loops.
  looping_ = repeat < 0;
  ended_ = false;
  peakLeft_ = peakRight_ = 0;
  // A song with fewer voices ignores the others' bits.
  qrt_set_mute(song_, muteMask_ & ((1u << info_.voices) - 1));
}

qrt_song* Deck::Unload() {
  qrt_song* song = song_;
  song_ = nullptr;
  ended_ = false;
  return song;
}

size_t Deck::Fill(int16_t* lr, size_t frames) {
  size_t done = 0;
  if (song_ != nullptr && !paused_) {
    while (done < frames && !ended_) {
      // Capped by what the plan has left; once played_ reaches plan_.frames nothing more is asked
      // for.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(frames - done, plan_.frames - played_));
      // With nothing wanted the library is not called.
      const size_t got = want == 0 ? 0 : qrt_render(song_, lr + 2 * done, want);
      // The fade is placed by the position reached before this block.
      qrtcli::ApplyFade(lr + 2 * done, got, played_, plan_);
      played_ += got;
      done += got;
      // For a plan of 1000 frames and 512-frame blocks: 512 frames, then 488 frames and ended.
      if (got < want || played_ == plan_.frames) ended_ = true;
    }
  }
  for (size_t i = 0; i < done; ++i) {
    // int16_t is promoted to int before abs, so -32768 gives 32768.
    peakLeft_ = std::max(peakLeft_, static_cast<unsigned>(std::abs(lr[2 * i])));
    peakRight_ = std::max(peakRight_, static_cast<unsigned>(std::abs(lr[2 * i + 1])));
  }
  // Whatever was not rendered, the whole block while paused, is filled with silence.
  std::memset(lr + 2 * done, 0, (frames - done) * 2 * sizeof(int16_t));
  return done;
}

void Deck::SeekSeconds(int seconds) {
  if (song_ == nullptr || info_.frame_count == 0) return;
  const int64_t now = qrt_tell(song_);
  // At frame 100 with rate 50, -5 s gives -150 and clamps to 0; the end clamps to the last frame.
  const int64_t target = std::clamp<int64_t>(now + static_cast<int64_t>(seconds) * info_.frame_rate, 0,
                                             static_cast<int64_t>(info_.frame_count) - 1);
  qrt_seek(song_, static_cast<uint32_t>(target));
}

void Deck::SetMuteMask(unsigned mask) {
  // Only the bits for voices 1 to 8 are kept.
  muteMask_ = mask & 0xFFu;
  // With 3 voices the song gets the mask's low bits 0b111.
  if (song_ != nullptr) qrt_set_mute(song_, muteMask_ & ((1u << info_.voices) - 1));
}

void Deck::ToggleMute(unsigned voice) {
  if (voice >= 1 && voice <= 8) SetMuteMask(muteMask_ ^ (1u << (voice - 1)));
}

void Deck::ToggleLoop() {
  if (song_ == nullptr) return;
  looping_ = !looping_;
  qrt_set_repeat(song_, looping_ ? -1 : 0);
  // From now on the song's own end (or the key) decides; the length and
  // fade given for the list no longer apply to this song.
  plan_.frames = std::numeric_limits<uint64_t>::max();
  plan_.fadeFrames = 0;
}

DeckStatus Deck::TakeStatus() {
  DeckStatus status;
  status.loaded = song_ != nullptr;
  status.paused = paused_;
  status.looping = looping_;
  status.muteMask = muteMask_;
  if (song_ != nullptr) {
    status.voices = info_.voices;
    status.frame = qrt_tell(song_);
    status.frameCount = info_.frame_count;
    status.frameRate = info_.frame_rate;
  }
  status.played = played_;
  status.peakLeft = peakLeft_;
  status.peakRight = peakRight_;
  // Resetting here makes each status's peaks cover only the time since the previous status.
  peakLeft_ = peakRight_ = 0;
  return status;
}

}  // namespace qrtplay
