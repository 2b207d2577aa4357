#include "player/sdl_audio_device.h"

#include <SDL.h>

#include "song/sample_rate.h"
#include "synth/frame_clock.h"

namespace playqrt {

bool SdlAudioDevice::Open(Synth& synth) {
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(SampleRate);
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 2;
  wanted.samples = 2048;
  wanted.callback = RenderAudio;
  // The synthesizer is an object, not program-wide state, so the callback
  // gets it as its user data.
  wanted.userdata = &synth;
  // No obtained format: SDL converts to the device's own format if it must,
  // so RenderAudio always fills 16-bit stereo at 48000 Hz.
  const bool opened = SDL_OpenAudio(&wanted, nullptr) >= 0;
  openFailed_ = openFailed_ || !opened;
  return opened;
}

std::string SdlAudioDevice::ErrorText() { return SDL_GetError(); }
void SdlAudioDevice::Pause(bool paused) { SDL_PauseAudio(paused ? 1 : 0); }
void SdlAudioDevice::Close() { SDL_CloseAudio(); }
void SdlAudioDevice::Lock() { SDL_LockAudio(); }
void SdlAudioDevice::Unlock() { SDL_UnlockAudio(); }

}  // namespace playqrt
