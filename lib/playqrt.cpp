// The C API over Engine. Every entry point checks its arguments, and no
// exception crosses into C: an allocation that fails is QRT_OUT_OF_MEMORY.

#include "playqrt/playqrt.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "playqrt/version.h"
#include "song/code_page_437.h"
#include "song/sample_rate.h"
#include "synth/engine.h"
#include "synth/render_kernels.h"

static_assert(QRT_FOREVER == playqrt::EndlessTimeline);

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
    case SongStatus::FrameRateTooHigh: return QRT_FRAME_RATE_TOO_HIGH;
    case SongStatus::OutOfMemory: return QRT_OUT_OF_MEMORY;
  }
  return QRT_BAD_SONG_DATA;
}

void Report(int* status, int code) {
  if (status) *status = code;
}

// What a header tells, for an opened song (its info text kept by the song)
// and for a probe (its info text in the caller's bytes) alike.
void FillInfo(const playqrt::SongHeader& h, unsigned sampleRate, const unsigned char* text, size_t textLength,
              qrt_info& info) {
  info = qrt_info{};
  info.voices = h.VoiceCount;
  info.frame_rate = h.FrameRate;
  info.sample_rate = sampleRate;
  info.frame_count = h.FrameCount;
  info.loop_frame = h.StoredLoopFrame;
  info.cqv = h.CqvMapping ? 1 : 0;
  info.interleaved = h.Interleaved ? 1 : 0;
  info.packed = h.Compressed ? 1 : 0;
  info.length = uint64_t{h.FrameCount} * h.SamplesPerFrame;
  info.info_text = text;
  info.info_length = textLength;
}

// One pass for both: the size the whole text needs, and as many whole
// characters as fit before the NUL.
size_t Cp437ToUtf8(const uint8_t* text, size_t length, char* buf, size_t size) {
  if (text == nullptr) length = 0;
  if (buf == nullptr) size = 0;
  size_t needed = 0;
  size_t written = 0;
  for (size_t i = 0; i < length; ++i) {
    char utf8[3];
    const size_t n = playqrt::Cp437GlyphUtf8(text[i], utf8);
    // Once one character did not fit, none after it is written either.
    if (written == needed && needed + n < size) {
      std::memcpy(buf + written, utf8, n);
      written += n;
    }
    needed += n;
  }
  if (size > 0) buf[written] = '\0';
  return needed;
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
    case QRT_FRAME_RATE_TOO_HIGH: return "frame rate above the sample rate";
    case QRT_TOO_LARGE: return "song file too large";
    default: return "unknown status";
  }
}

const char* qrt_version(void) { return QRT_VERSION_STRING; }

int qrt_probe(const void* data, size_t size, qrt_info* info) {
  if (info == nullptr || (data == nullptr && size != 0)) return QRT_BAD_ARGUMENT;
  *info = qrt_info{};
  if (size > QRT_MAX_FILE_SIZE) return QRT_TOO_LARGE;
  playqrt::SongHeader h;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const SongStatus status = playqrt::ReadSongHeader({bytes, size}, playqrt::DefaultSampleRate, h);
  if (status != SongStatus::SongOk) return StatusCode(status);
  FillInfo(h, playqrt::DefaultSampleRate, bytes + playqrt::HeaderSize, h.InfoLength, *info);
  return QRT_OK;
}

namespace {

// PLAYQRT_KERNELS is read once per process. A set it names that this CPU
// cannot run (or that does not exist) is said once, on standard error, when
// the first song is opened: the C API has no channel for it, and the user
// who set the variable looks there, whichever program hosts the library.
void ReportKernelChoiceOnce() {
  static const bool reported = [] {
    const std::string message = playqrt::DefaultKernelChoice().Message();
    if (!message.empty()) std::fprintf(stderr, "libplayqrt: %s\n", message.c_str());
    return true;
  }();
  (void)reported;
}

}  // namespace

qrt_song* qrt_open(const void* data, size_t size, unsigned sample_rate, int* status) {
  ReportKernelChoiceOnce();
  if (sample_rate == 0) sample_rate = playqrt::DefaultSampleRate;
  if ((data == nullptr && size != 0) || sample_rate < playqrt::MinSampleRate ||
      sample_rate > playqrt::MaxSampleRate) {
    Report(status, QRT_BAD_ARGUMENT);
    return nullptr;
  }
  if (size > QRT_MAX_FILE_SIZE) {
    Report(status, QRT_TOO_LARGE);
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
  FillInfo(s, engine.SampleRate(), reinterpret_cast<const unsigned char*>(s.InfoText.data()), s.InfoText.size(),
           *info);
  return QRT_OK;
}

size_t qrt_info_text_utf8(const qrt_song* song, char* buf, size_t size) {
  if (song == nullptr) return Cp437ToUtf8(nullptr, 0, buf, size);
  const std::string& text = song->engine->LoadedSong().InfoText;
  return Cp437ToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), buf, size);
}

size_t qrt_cp437_to_utf8(const void* text, size_t length, char* buf, size_t size) {
  return Cp437ToUtf8(static_cast<const uint8_t*>(text), length, buf, size);
}

size_t qrt_render(qrt_song* song, int16_t* lr, size_t frames) {
  if (song == nullptr || lr == nullptr) return 0;
  return song->engine->Render(lr, frames);
}

size_t qrt_render_voices(qrt_song* song, int16_t* lr, int16_t* const* voices, size_t frames) {
  if (voices == nullptr) return qrt_render(song, lr, frames);
  if (song == nullptr) return 0;
  // Only the song's voices are read from the caller's array.
  int16_t* shares[playqrt::MaxVoices] = {};
  const int count = song->engine->LoadedSong().VoiceCount;
  for (int v = 0; v < count; ++v) shares[v] = voices[v];
  return song->engine->Render(lr, frames, shares);
}

int qrt_voice_phase(const qrt_song* song, unsigned voice, uint32_t* phase, uint32_t* increment) {
  if (song == nullptr || voice >= song->engine->LoadedSong().VoiceCount) return QRT_BAD_ARGUMENT;
  const playqrt::Voice& state = song->engine->VoiceState().Voices[voice];
  if (phase) *phase = state.phase;
  if (increment) *increment = state.increment;
  return QRT_OK;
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

int qrt_get_timeline(const qrt_song* song, qrt_timeline* timeline) {
  // Version 0.4.0 brought the struct: no caller has a smaller one.
  if (song == nullptr || timeline == nullptr || timeline->size < sizeof(qrt_timeline)) return QRT_BAD_ARGUMENT;
  const playqrt::SongTimeline t = song->engine->Timeline();
  timeline->samples_per_frame = t.SamplesPerFrame;
  timeline->loop_frame = t.LoopFrame;
  timeline->first_pass = t.FirstPass;
  timeline->loop_length = t.LoopLength;
  timeline->total = t.Total;
  return QRT_OK;
}

int qrt_seek_sample(qrt_song* song, uint64_t sample) {
  if (song == nullptr) return QRT_BAD_ARGUMENT;
  const uint64_t total = song->engine->Timeline().Total;
  if (total != QRT_FOREVER && sample > total) return QRT_BAD_ARGUMENT;
  song->engine->SeekSample(sample);
  return QRT_OK;
}

uint64_t qrt_tell_sample(const qrt_song* song) { return song ? song->engine->NextSample() : 0; }

int qrt_set_mute(qrt_song* song, unsigned mask) {
  if (song == nullptr || mask > 0xFF) return QRT_BAD_ARGUMENT;
  for (int v = 0; v < playqrt::MaxVoices; ++v) song->engine->SetVoiceMute(v, (mask >> v) & 1);
  return QRT_OK;
}

}  // extern "C"
