// The Audacious input plugin: recognises song files by their content, lists
// them from their header alone, and plays them through the library's C API
// as 16-bit stereo at 48000 Hz.

#include <libaudcore/plugin.h>
#include <libaudcore/runtime.h>
#include <libaudcore/tuple.h>
#include <libaudcore/vfs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "playqrt/playqrt.h"
#include "playqrt/version.h"
#include "plugins/audacious/song_bytes.h"

namespace playqrt::audacious {
namespace {

constexpr unsigned Rate = 48000;
constexpr int Channels = 2;
constexpr size_t BlockFrames = 1024;

struct SongCloser {
  void operator()(qrt_song* song) const { qrt_close(song); }
};
using SongHandle = std::unique_ptr<qrt_song, SongCloser>;

// A file whose size is known is refused before it is read; a stream, whose
// size is not, is read up to the limit.
bool ReadSongBytes(VFSFile& file, std::vector<unsigned char>& bytes) {
  if (file.fsize() > static_cast<int64_t>(QRT_MAX_FILE_SIZE)) return false;
  return ReadWhole(file, bytes);
}

// The file's bytes, or a logged reason; `filename` names the song in the log.
bool ReadSong(const char* filename, VFSFile& file, std::vector<unsigned char>& bytes) {
  if (!ReadSongBytes(file, bytes)) {
    AUDERR("%s: %s\n", filename, qrt_status_text(QRT_TOO_LARGE));
    return false;
  }
  return true;
}

}  // namespace

class QrtInput : public InputPlugin {
 public:
  static constexpr PluginInfo Info = {"playqrt song player", nullptr,
                                      "Plays TQV and CQV song files with the playqrt library " QRT_VERSION_STRING ".",
                                      nullptr, 0};
  static constexpr const char* Extensions[] = {"qrt", nullptr};

  constexpr QrtInput() : InputPlugin(Info, InputInfo().with_exts(Extensions)) {}

  bool is_our_file(const char* filename, VFSFile& file) override;
  bool read_tag(const char* filename, VFSFile& file, Tuple& tuple, Index<char>* image) override;
  bool play(const char* filename, VFSFile& file) override;
};

bool QrtInput::is_our_file(const char*, VFSFile& file) {
  // The magic first, so that other files are never read whole; then the
  // header must describe what the file holds.
  char head[3];
  if (file.fread(head, 1, sizeof head) != sizeof head) return false;
  if (std::memcmp(head, "TQV", 3) != 0 && std::memcmp(head, "CQV", 3) != 0) return false;
  if (file.fseek(0, VFS_SEEK_SET) != 0) return false;
  std::vector<unsigned char> bytes;
  if (!ReadSongBytes(file, bytes)) return false;
  qrt_info facts;
  return qrt_probe(bytes.data(), bytes.size(), &facts) == QRT_OK;
}

bool QrtInput::read_tag(const char* filename, VFSFile& file, Tuple& tuple, Index<char>*) {
  std::vector<unsigned char> bytes;
  if (!ReadSong(filename, file, bytes)) return false;
  // The header alone: a folder of packed songs is listed without unpacking
  // any of them.
  qrt_info facts;
  const int status = qrt_probe(bytes.data(), bytes.size(), &facts);
  if (status != QRT_OK) {
    AUDERR("%s: %s\n", filename, qrt_status_text(status));
    return false;
  }
  tuple.set_int(Tuple::Length, static_cast<int>(std::min<int64_t>(SamplesToMs(facts.length, Rate), INT32_MAX)));
  tuple.set_str(Tuple::Codec, CodecName(facts).c_str());
  tuple.set_str(Tuple::Quality, "Stereo, 48 kHz");
  tuple.set_int(Tuple::Channels, Channels);
  tuple.set_int(Tuple::Bitrate, static_cast<int>(Rate * 16 * Channels / 1000));
  const std::string text = InfoTextUtf8(facts);
  if (!text.empty()) tuple.set_str(Tuple::Comment, text.c_str());
  return true;
}

bool QrtInput::play(const char* filename, VFSFile& file) {
  std::vector<unsigned char> bytes;
  if (!ReadSong(filename, file, bytes)) return false;
  int status = QRT_OK;
  SongHandle song(qrt_open(bytes.data(), bytes.size(), Rate, &status));
  if (!song) {
    AUDERR("%s: %s\n", filename, qrt_status_text(status));
    return false;
  }
  bytes = {};

  set_stream_bitrate(static_cast<int>(Rate * 16 * Channels));
  open_audio(FMT_S16_NE, static_cast<int>(Rate), Channels);

  // A time past the end ends the song.
  qrt_timeline timeline{};
  timeline.size = sizeof timeline;
  qrt_get_timeline(song.get(), &timeline);

  std::vector<int16_t> block(BlockFrames * Channels);
  while (!check_stop()) {
    const int seekMs = check_seek();
    if (seekMs >= 0) qrt_seek_sample(song.get(), std::min(MsToSample(seekMs, Rate), timeline.total));
    const size_t frames = qrt_render(song.get(), block.data(), BlockFrames);
    if (frames == 0) break;
    write_audio(block.data(), static_cast<int>(frames * Channels * sizeof(int16_t)));
  }
  return true;
}

}  // namespace playqrt::audacious

// Audacious finds the plugin through this one exported object.
EXPORT playqrt::audacious::QrtInput aud_plugin_instance;
