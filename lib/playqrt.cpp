// The C API over Engine. Every entry point checks its arguments, and no
// exception crosses into C: an allocation that fails is QRT_OUT_OF_MEMORY.

#include "playqrt/playqrt.h"

#include <new>
#include <span>

#include "song/sample_rate.h"
#include "synth/engine.h"

struct qrt_song {
  std::unique_ptr<playqrt::Engine> engine;
};

namespace {

using playqrt::SongStatus;

int StatusCode(SongStatus status) {
  switch (status) {
    case SongStatus::SongOk: return QRT_OK;
    case SongStatus::NotASongFile: return QRT_NOT_A_SONG_FILE;
    case SongStatus::NoUnpackedSize: return QRT_NO_UNPACKED_SIZE;
    case SongStatus::UnpackFailed: return QRT_UNPACK_FAILED;
    case SongStatus::BadVoiceCount: return QRT_BAD_VOICE_COUNT;
    case SongStatus::BadSongData: return QRT_BAD_SONG_DATA;
  }
  return QRT_BAD_SONG_DATA;
}

void Report(int* status, int code) {
  if (status) *status = code;
}

}  // namespace

extern "C" {

const char* qrt_status_text(int status) {
  switch (status) {
    case QRT_OK: return "no error";
    case QRT_NOT_A_SONG_FILE: return "not a song file";
    case QRT_NO_UNPACKED_SIZE: return "packed song without an unpacked size";
    case QRT_UNPACK_FAILED: return "damaged packed song data";
    case QRT_BAD_VOICE_COUNT: return "bad voice count";
    case QRT_BAD_SONG_DATA: return "damaged song file";
    case QRT_BAD_ARGUMENT: return "bad argument";
    case QRT_OUT_OF_MEMORY: return "out of memory";
    default: return "unknown status";
  }
}

const char* qrt_version(void) { return PLAYQRT_VERSION; }

qrt_song* qrt_open(const void* data, size_t size, unsigned sample_rate, int* status) {
  if (sample_rate == 0) sample_rate = playqrt::DefaultSampleRate;
  if ((data == nullptr && size != 0) || sample_rate < playqrt::MinSampleRate ||
      sample_rate > playqrt::MaxSampleRate) {
    Report(status, QRT_BAD_ARGUMENT);
    return nullptr;
  }
  try {
    auto song = std::make_unique<qrt_song>();
    SongStatus result = SongStatus::SongOk;
    const std::span<const uint8_t> file(static_cast<const uint8_t*>(data), size);
    song->engine = playqrt::Engine::Open(file, sample_rate, result);
    Report(status, StatusCode(result));
    return song->engine ? song.release() : nullptr;
  } catch (const std::bad_alloc&) {
    Report(status, QRT_OUT_OF_MEMORY);
    return nullptr;
  }
}

void qrt_close(qrt_song* song) { delete song; }

int qrt_get_info(const qrt_song* song, qrt_info* info) {
  if (song == nullptr || info == nullptr) return QRT_BAD_ARGUMENT;
  const playqrt::Engine& engine = *song->engine;
  const playqrt::Song& s = engine.LoadedSong();
  *info = qrt_info{};
  info->voices = s.VoiceCount;
  info->frame_rate = s.FrameRate;
  info->sample_rate = engine.SampleRate();
  info->frame_count = s.FrameCount;
  info->loop_frame = s.StoredLoopFrame;
  info->cqv = s.CqvMapping ? 1 : 0;
  info->interleaved = s.Interleaved ? 1 : 0;
  info->packed = s.Compressed ? 1 : 0;
  info->length = uint64_t{s.FrameCount} * s.SamplesPerFrame;
  info->info_text = reinterpret_cast<const unsigned char*>(s.InfoText.data());
  info->info_length = s.InfoText.size();
  return QRT_OK;
}

size_t qrt_render(qrt_song* song, int16_t* lr, size_t frames) {
  if (song == nullptr || lr == nullptr) return 0;
  return song->engine->Render(lr, frames);
}

int qrt_set_repeat(qrt_song* song, int count) {
  if (song == nullptr || count < -1) return QRT_BAD_ARGUMENT;
  song->engine->SetRepeat(count);
  return QRT_OK;
}

int qrt_seek(qrt_song* song, uint32_t frame) {
  if (song == nullptr || frame >= song->engine->LoadedSong().FrameCount) return QRT_BAD_ARGUMENT;
  song->engine->Seek(frame);
  return QRT_OK;
}

uint32_t qrt_tell(const qrt_song* song) { return song ? song->engine->Position() : 0; }

int qrt_set_mute(qrt_song* song, unsigned mask) {
  if (song == nullptr || mask > 0xFF) return QRT_BAD_ARGUMENT;
  for (int v = 0; v < playqrt::MaxVoices; ++v) song->engine->SetVoiceMute(v, (mask >> v) & 1);
  return QRT_OK;
}

}  // extern "C"
