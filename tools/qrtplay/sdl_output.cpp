// The sound device: SDL 1.2's audio, without a window.

#include <SDL.h>
#include <stdlib.h>

#include "tools/qrtplay/audio_output.h"

namespace qrtplay {

namespace {

// 2048 frames (43 ms) per call: few wake-ups, and keys still answer at once
// to the ear.
constexpr unsigned kBufferFrames = 2048;

// SDL calls back from its own thread with its audio lock held; the main
// thread's DeckLock takes the same lock, so the deck is never used by both
// at once.
extern "C" void FillFromDeck(void* userdata, Uint8* stream, int length) {
  static_cast<Deck*>(userdata)->Fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 4);
}

class SdlOutput : public AudioOutput {
 public:
  ~SdlOutput() override {
    SDL_CloseAudio();
    SDL_Quit();
  }
  void Lock() override { SDL_LockAudio(); }
  void Unlock() override { SDL_UnlockAudio(); }
  bool RealTime() const override { return true; }
  // The last song's end has been handed to SDL, not yet heard: closing now
  // would cut off what SDL and the device still hold (a buffer or two).
  void Finish() override { SDL_Delay(2 * 1000 * kBufferFrames / kSampleRate + 20); }
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSdlOutput(Deck& deck, const std::string& driver) {
  const auto fail = [] {
    NoSoundDevice failure(SDL_GetError());
    SDL_Quit();
    return failure;
  };
  if (!driver.empty()) ::setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  if (SDL_Init(SDL_INIT_AUDIO) < 0) throw fail();
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(kSampleRate);
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kBufferFrames;
  wanted.callback = FillFromDeck;
  wanted.userdata = &deck;
  // No obtained format: SDL converts to the device's own if it must, so the
  // deck always fills 16-bit stereo at 48000 Hz.
  if (SDL_OpenAudio(&wanted, nullptr) < 0) throw fail();
  auto output = std::make_unique<SdlOutput>();
  SDL_PauseAudio(0);  // the deck gives silence until a song is loaded and while paused
  return output;
}

}  // namespace qrtplay
