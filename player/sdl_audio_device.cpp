#include "player/sdl_audio_device.h"

#include <SDL.h>

#include "synth/little_endian.h"
#include "textscreen/sdl_library.h"

namespace playqrt {

void FillAudioBuffer(void* engine, uint8_t* stream, int len) {
  const size_t frames = len > 0 ? static_cast<size_t>(len) / 4 : 0;
  // SDL's buffer is allocated memory, aligned for any sample format.
  int16_t* lr = reinterpret_cast<int16_t*>(stream);
  static_cast<Engine*>(engine)->RenderAudio(lr, frames);
  StoreLittleEndian({lr, 2 * frames});
}

bool SdlAudioDevice::Open(Engine& engine) {
  if (!LoadSdl()) {
    openFailed_ = true;
    return false;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(engine.SampleRate());
  wanted.format = AUDIO_S16LSB;
  wanted.channels = 2;
  wanted.samples = 2048;
  wanted.callback = FillAudioBuffer;
  // The engine is an object, not program-wide state, so the callback gets
  // it as its user data.
  wanted.userdata = &engine;
  // No obtained format: SDL converts to the device's own format if it must,
  // so the engine always fills 16-bit stereo at its own rate.
  open_ = Sdl().OpenAudio(&wanted, nullptr) >= 0;
  openFailed_ = openFailed_ || !open_;
  return open_;
}

std::string SdlAudioDevice::ErrorText() { return SdlErrorText(); }
void SdlAudioDevice::Pause(bool paused) { Sdl().PauseAudio(paused ? 1 : 0); }

void SdlAudioDevice::Close() {
  if (!open_) return;
  Sdl().CloseAudio();
  open_ = false;
}

void SdlAudioDevice::Lock() { Sdl().LockAudio(); }
void SdlAudioDevice::Unlock() { Sdl().UnlockAudio(); }

}  // namespace playqrt
