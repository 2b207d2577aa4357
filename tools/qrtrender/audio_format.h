#pragma once

// The output formats qrtrender can write, their names and file extensions,
// and whether the installed libsndfile can encode them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrtrender {

enum class AudioFormat { Wav, Flac, Vorbis, Opus, Mp3, Raw };

// The name used by --format and --formats: wav, flac, vorbis, opus, mp3, raw.
std::string_view FormatName(AudioFormat format);
// The extension given to outputs named after their song: wav, flac, ogg, ...
std::string_view FormatExtension(AudioFormat format);

// --format NAME; "ogg" is accepted for vorbis.
std::optional<AudioFormat> FormatFromName(std::string_view name);
// The format an output name asks for by its extension (case-insensitive):
// .wav .flac .ogg .oga .opus .mp3 .raw; nothing for another or no extension.
std::optional<AudioFormat> FormatFromPath(std::string_view path);

// Whether the libsndfile this program runs with offers the format's
// container and codec (raw needs no encoder).
bool FormatAvailable(AudioFormat format);
std::vector<AudioFormat> AvailableFormats();

// Asks libsndfile whether it can open an encoder for the format at this
// sample rate (Opus and MP3 take only some rates); an empty string when it
// can, otherwise its reason. Nothing is written anywhere.
std::string CheckEncoder(AudioFormat format, unsigned sampleRate);

// The libsndfile format word (major format and subtype) for an encoded
// format; 0 for raw.
int SndfileFormat(AudioFormat format);

}  // namespace qrtrender
