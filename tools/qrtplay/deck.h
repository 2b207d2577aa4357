#pragma once

// The song being played and everything the keys change in it. The sound
// device's thread calls Fill; the main thread calls the rest. Neither takes
// a lock here: with the device, every call is made under the device's own
// lock (the callback runs inside it, the main thread takes it around its
// short calls, see AudioOutput), and with the file output one thread does
// everything. Fill neither allocates nor blocks.

#include <cstddef>
#include <cstdint>

#include "playqrt/playqrt.h"
#include "tools/cli/render_plan.h"

namespace qrtplay {

struct DeckStatus {
  bool loaded = false;
  bool paused = false;
  bool looping = false;
  unsigned voices = 0;
  unsigned muteMask = 0;
  uint32_t frame = 0;  // the next song frame (qrt_tell)
  uint32_t frameCount = 0;
  unsigned frameRate = 0;
  uint64_t played = 0;  // sample frames heard of this song
  // The largest sample magnitudes of the mix, left and right, since the
  // previous status.
  unsigned peakLeft = 0;
  unsigned peakRight = 0;
};

class Deck {
 public:
  // Takes the song (closed by the caller after Unload); `repeat` as the
  // options give it, the plan from the same options.
  void Load(qrt_song* song, int repeat, const qrtcli::RenderPlan& plan);
  // The song, no longer played; nullptr when none was loaded.
  qrt_song* Unload();

  // Renders up to `frames` sample frames into lr and returns how many came
  // from the song; the rest of the block is silence. Nothing comes while
  // paused, without a song, or after the song ended.
  size_t Fill(int16_t* lr, size_t frames);

  bool Ended() const { return ended_; }
  bool Paused() const { return paused_; }
  void SetPaused(bool paused) { paused_ = paused; }
  // Moves by whole song frames, kept inside the song.
  void SeekSeconds(int seconds);
  void ToggleMute(unsigned voice);  // 1 to 8
  void SetMuteMask(unsigned mask);
  unsigned MuteMask() const { return muteMask_; }
  // Loop on: the loop section plays until a key ends it; off: the song ends
  // the next time it reaches its end.
  void ToggleLoop();

  // The status, and the level peaks start again.
  DeckStatus TakeStatus();

 private:
  qrt_song* song_ = nullptr;
  qrt_info info_{};
  qrtcli::RenderPlan plan_;
  uint64_t played_ = 0;
  bool looping_ = false;
  bool ended_ = false;
  bool paused_ = false;
  unsigned muteMask_ = 0;  // kept from song to song
  unsigned peakLeft_ = 0;
  unsigned peakRight_ = 0;
};

}  // namespace qrtplay
