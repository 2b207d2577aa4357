/*
 * Maps each output format to its name, extension and libsndfile major format and subtype through
 * the one table kFormats, which every lookup scans. Names and paths resolve case-insensitively,
 * with "ogg" and ".oga" as extra spellings of Vorbis. Availability is asked of the running
 * libsndfile under SndfileLock in three steps: container listed, codec listed, and the pair
 * accepted by sf_format_check. CheckEncoder then opens a real encoder on a sink that only counts
 * bytes, so a refused sample rate shows without creating any file.
 */
#include "tools/qrtrender/audio_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "tools/qrtrender/sndfile_lock.h"

namespace qrtrender {

namespace {

struct FormatRow {
  AudioFormat format;
  std::string_view name;
  std::string_view extension;
  int major;
  int subtype;
};

// Raw has 0 for both libsndfile words: FormatAvailable treats that as needing no encoder, and
// SndfileFormat returns 0.
constexpr FormatRow kFormats[] = {
    {AudioFormat::Wav, "wav", "wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
    {AudioFormat::Flac, "flac", "flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
    {AudioFormat::Vorbis, "vorbis", "ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {AudioFormat::Opus, "opus", "opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {AudioFormat::Mp3, "mp3", "mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
    {AudioFormat::Raw, "raw", "raw", 0, 0},
};

const FormatRow& Row(AudioFormat format) {
  // Every AudioFormat value needs a row here, since the find_if result is dereferenced directly.
  return *std::find_if(std::begin(kFormats), std::end(kFormats),
                       [format](const FormatRow& row) { return row.format == format; });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 127 valid input for tolower.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether libsndfile lists `format` among the entries the two commands
// enumerate (major formats or subtypes).
bool Listed(int countCommand, int entryCommand, int format) {
  int count = 0;
  // If the command fails, count stays 0, the loop does not run and the format counts as not
  // listed.
  sf_command(nullptr, countCommand, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The index goes in as input; libsndfile replaces it with the format code of entry i.
    info.format = i;
    if (sf_command(nullptr, entryCommand, &info, sizeof info) == 0 && info.format == format) return true;
  }
  return false;
}

// A sink that swallows what the probe encoder writes: the probe in
// CheckEncoder must never create a file.
struct NullSink {
  sf_count_t position = 0;
  sf_count_t length = 0;
};

sf_count_t SinkLength(void* user) { return static_cast<NullSink*>(user)->length; }
sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
  auto* sink = static_cast<NullSink*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? sink->position : sink->length;
  // Clamped at 0 so a seek before the start lands at the beginning.
  sink->position = std::max<sf_count_t>(0, base + offset);
  return sink->position;
}
// Nothing is stored, so reads always find nothing.
sf_count_t SinkRead(void*, sf_count_t, void*) { return 0; }
// Grows length like a real file: after 1000 bytes, seeking to 0 and writing 44 leaves length at
// 1000.
sf_count_t SinkWrite(const void*, sf_count_t count, void* user) {
  auto* sink = static_cast<NullSink*>(user);
  sink->position += count;
  sink->length = std::max(sink->length, sink->position);
  return count;
}
sf_count_t SinkTell(void* user) { return static_cast<NullSink*>(user)->position; }

}  // namespace

std::string_view FormatName(AudioFormat format) { return Row(format).name; }
std::string_view FormatExtension(AudioFormat format) { return Row(format).extension; }
int SndfileFormat(AudioFormat format) { return Row(format).major | Row(format).subtype; }

std::optional<AudioFormat> FormatFromName(std::string_view name) {
  const std::string lower = Lower(name);
  // Checked before the table because no row is named "ogg"; Vorbis's row name is "vorbis".
  if (lower == "ogg") return AudioFormat::Vorbis;
  for (const FormatRow& row : kFormats) {
    if (row.name == lower) return row.format;
  }
  return std::nullopt;
}

std::optional<AudioFormat> FormatFromPath(std::string_view path) {
  // Only '/' separates directories here.
  const size_t slash = path.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  // A name that starts with its only dot counts as having no extension: "out/.flac" has base
  // ".flac", dot 0, and gives nothing, while "Song.MP3" gives Mp3.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string extension = Lower(base.substr(dot + 1));
  if (extension == "oga") return AudioFormat::Vorbis;
  for (const FormatRow& row : kFormats) {
    if (row.extension == extension) return row.format;
  }
  return std::nullopt;
}

bool FormatAvailable(AudioFormat format) {
  const FormatRow& row = Row(format);
  if (row.major == 0) return true;
  std::lock_guard lock(SndfileLock());
  if (!Listed(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, row.major)) return false;
  if (!Listed(SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, row.subtype)) return false;
  SF_INFO info{};
  // A fixed rate only asks about the container and codec pair; rates are tested by CheckEncoder.
  info.samplerate = 48000;
  info.channels = 2;
  info.format = row.major | row.subtype;
  return sf_format_check(&info) != 0;
}

std::vector<AudioFormat> AvailableFormats() {
  std::vector<AudioFormat> formats;
  for (const FormatRow& row : kFormats) {
    if (FormatAvailable(row.format)) formats.push_back(row.format);
  }
  return formats;
}

std::string CheckEncoder(AudioFormat format, unsigned sampleRate) {
  // An empty string means the encoder can be opened.
  if (format == AudioFormat::Raw) return "";
  if (!FormatAvailable(format)) {
    return "this libsndfile cannot write " + std::string(FormatName(format));
  }
  SF_VIRTUAL_IO io{SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
  NullSink sink;
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = 2;
  info.format = SndfileFormat(format);
  // FormatAvailable takes the same lock itself, so it is taken only after that call returns.
  std::lock_guard lock(SndfileLock());
  SNDFILE* probe = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (probe == nullptr) return SndfileErrorText(sf_error(nullptr));
  // Closing lets the encoder flush; those bytes also go only to the sink.
  sf_close(probe);
  return "";
}

}  // namespace qrtrender
