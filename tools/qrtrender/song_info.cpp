/*
 * PrintSongInfo reads each named song, takes its header facts from the library's probe without
 * unpacking it, and prints them either as aligned text blocks or as one JSON object per line.
 * ProbeSong recomputes the length for the requested sample rate. Failures to read a file, a
 * refused header and running out of memory become a line on standard error, and in JSON mode also
 * an error object on standard output. Any failure sets the exit code to 1.
 */
#include "tools/qrtrender/song_info.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <new>
#include <vector>

#include "hostio/shown_name.h"
#include "tools/qrtrender/song_file.h"
#include "tools/qrtrender/text_encoding.h"

namespace qrtrender {

namespace {

std::string Layout(const qrt_info& info) { return info.interleaved ? "interleaved" : "planar"; }
std::string Format(const qrt_info& info) { return info.cqv ? "CQV" : "TQV"; }
std::string InfoTextUtf8(const qrt_info& info) {
  // The first call has no buffer and only measures the converted text. The second call fills a
  // string of exactly that length.
  std::string text(qrt_cp437_to_utf8(info.info_text, info.info_length, nullptr, 0), '\0');
  qrt_cp437_to_utf8(info.info_text, info.info_length, text.data(), text.size() + 1);  // the NUL goes on the terminator
  return text;
}

// Seconds as the shortest decimal that reads back as the same double
// (68.58, not 68.579999999999998).
std::string Seconds(uint64_t frames, unsigned sampleRate) {
  char text[32];
  // A zero rate yields 0 seconds instead of dividing by zero.
  const double seconds = sampleRate == 0 ? 0.0 : static_cast<double>(frames) / sampleRate;
  // to_chars with no format argument gives the shortest round-tripping form, and 32 characters
  // hold any double.
  const auto result = std::to_chars(text, text + sizeof text, seconds);
  return std::string(text, result.ptr);
}

// The header's facts without unpacking anything (a packed song of a few
// bytes may announce a gigabyte), at the rate in force: the probe tells them
// for 48000 Hz, and the length follows the library's timeline rule at any
// rate. The info points into `bytes`. Throws SongRefused.
qrt_info ProbeSong(const playqrt::FileBytes& bytes, unsigned sampleRate) {
  qrt_info info{};
  const int status = qrt_probe(bytes.data.get(), bytes.size, &info);
  if (status != QRT_OK) throw SongRefused(status);
  // A frame rate above the sample rate would leave zero samples per frame after the integer
  // division below, so it is refused.
  if (info.frame_rate > sampleRate) throw SongRefused(QRT_FRAME_RATE_TOO_HIGH);
  info.sample_rate = sampleRate;
  // The division truncates. At 48000 Hz and 60 frames per second, 100 frames give 100 × 800 =
  // 80000 samples; at 44100 Hz and 70, each frame gets 630.
  info.length = uint64_t{info.frame_count} * (sampleRate / info.frame_rate);
  return info;
}

}  // namespace

std::string InfoText(const std::string& fileName, const qrt_info& info) {
  std::string out;
  auto line = [&](const char* field, const std::string& value) {
    char label[16];
    // Labels are padded to 12 columns so the values line up; the longest label, "frame rate:", has
    // 11 characters.
    std::snprintf(label, sizeof label, "%-12s", field);
    out += label + value + "\n";
  };
  line("file:", playqrt::ConsoleName(fileName));
  line("format:", Format(info));
  line("layout:", Layout(info));
  line("packed:", info.packed ? "yes" : "no");
  line("voices:", std::to_string(info.voices));
  line("frame rate:", std::to_string(info.frame_rate));
  line("frames:", std::to_string(info.frame_count));
  line("loop frame:", std::to_string(info.loop_frame));
  line("length:", FormatDuration(info.length, info.sample_rate));
  line("info:", InfoTextUtf8(info));
  return out;
}

std::string InfoJson(const std::string& fileName, const qrt_info& info) {
  return "{\"file\": " + JsonString(fileName) + ", \"format\": \"" + Format(info) + "\", \"layout\": \"" +
         Layout(info) + "\", \"packed\": " + (info.packed ? "true" : "false") +
         ", \"voices\": " + std::to_string(info.voices) + ", \"frame_rate\": " + std::to_string(info.frame_rate) +
         ", \"frames\": " + std::to_string(info.frame_count) + ", \"loop_frame\": " + std::to_string(info.loop_frame) +
         ", \"sample_rate\": " + std::to_string(info.sample_rate) +
         ", \"length_samples\": " + std::to_string(info.length) + ", \"length\": \"" +
         FormatDuration(info.length, info.sample_rate) + "\", \"duration\": " + Seconds(info.length, info.sample_rate) +
         ", \"info\": " + JsonString(InfoTextUtf8(info)) + "}";
}

std::string ErrorJson(const std::string& fileName, const std::string& reason) {
  return "{\"file\": " + JsonString(fileName) + ", \"error\": " + JsonString(reason) + "}";
}

int PrintSongInfo(const std::vector<std::string>& songs, unsigned sampleRate, bool json) {
  int exitCode = 0;
  bool first = true;
  for (const std::string& path : songs) {
    std::string text, error;
    try {
      const SongBytes read = ReadSongFile(path);
      const qrt_info info = ProbeSong(read.bytes, sampleRate);
      // In text mode a blank line separates blocks, starting only after the first song that
      // printed successfully.
      text = json ? InfoJson(path, info) + "\n" : (first ? "" : "\n") + InfoText(path, info);
    } catch (const SongRefused& refused) {
      error = refused.what();
    } catch (const playqrt::FileFailure& failure) {
      error = FailureText(failure);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    }
    if (!error.empty()) {
      // Standard output is flushed first so that earlier songs' lines appear before this error
      // where both streams share a terminal.
      std::cout.flush();
      std::cerr << playqrt::ConsoleName(path) << ": " << error << std::endl;
      // A failed song still gets its own JSON line, so JSON readers see an object for every song
      // given.
      if (json) std::cout << ErrorJson(path, error) << '\n';
      exitCode = 1;
      continue;
    }
    std::cout << text;
    first = false;
  }
  std::cout.flush();
  return exitCode;
}

}  // namespace qrtrender
