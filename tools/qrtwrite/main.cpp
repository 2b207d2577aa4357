// qrtwrite: builds a song file from a plain-text description.
//
//   qrtwrite [--packed | --unpacked] [--planar | --interleaved] DESCRIPTION SONG
//
// The options override the description's own packed and layout lines.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/file_io.h"
#include "hostio/output_file.h"
#include "hostio/shown_name.h"
#include "songwriter/song_text.h"
#include "songwriter/song_writer.h"

namespace {

using namespace playqrt;
using namespace playqrt::songwriter;

// Printed to standard output for --help, and to standard error after any usage mistake.
constexpr const char* Usage = "usage: qrtwrite [--packed | --unpacked] [--planar | --interleaved] DESCRIPTION SONG\n";

// Returns the exit status: 0 after writing, 1 for usage or description mistakes, or a file
// failure's number. When both options of a pair are given, the later one wins.
int Run(int argc, char** argv) {
  std::vector<std::string_view> files;
  // -1 keeps the description's own setting; 0 or 1 is the override from the command line.
  int packed = -1;
  int planar = -1;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--packed" || a == "--unpacked") {
      packed = a == "--packed";
    } else if (a == "--planar" || a == "--interleaved") {
      planar = a == "--planar";
    } else if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "qrtwrite: unknown option %s\n%s", argv[i], Usage);
      return 1;
    } else {
      files.push_back(a);
    }
  }
  // Exactly two file names, DESCRIPTION then SONG; anything else prints the usage and writes
  // nothing.
  if (files.size() != 2) {
    std::fputs(Usage, stderr);
    return 1;
  }
  const std::string source(files[0]);
  const std::string target(files[1]);

  try {
    FileBytes text = ReadWholeFile(source);
    SongFile song;
    SongTextDetails details;
    try {
      // A description mistake is reported as source:line: message and ends the run before the
      // target is touched.
      song = ParseSongText(std::string_view(reinterpret_cast<const char*>(text.data.get()), text.size), &details);
    } catch (const SongTextError& e) {
      std::fprintf(stderr, "qrtwrite: %s:%d: %s\n", ConsoleName(source).c_str(), e.Line(), e.Message().c_str());
      return 1;
    }
    // Voices of different lengths are allowed, but mostly a miscounted bar.
    for (size_t v = 0; v < details.voiceFrames.size(); ++v) {
      // Voices of length 0 are skipped. A voice that stops at frame 30 of a 50-frame song gets a
      // note, and the song is still written.
      if (details.voiceFrames[v] != 0 && details.voiceFrames[v] != song.frames.size()) {
        std::fprintf(stderr, "qrtwrite: note: voice %zu ends at frame %zu of %zu\n", v, details.voiceFrames[v],
                     song.frames.size());
      }
    }
    // These run after parsing, so the command line beats the description's packed and layout
    // lines.
    if (packed >= 0) song.packed = packed == 1;
    if (planar >= 0) song.layout = planar == 1 ? Layout::Planar : Layout::Interleaved;

    // The whole file is built in memory before the target is opened.
    std::vector<uint8_t> bytes = WriteSong(song);
    OutputFile out(target);
    out.Write(bytes);
    out.Commit();

    // For the test's 50 frames at 50 per second this is 1.0 s.
    double seconds = static_cast<double>(song.frames.size()) / song.frameRate;
    // A song written to standard output is followed by nothing of ours.
    std::FILE* console = IsStandardOutput(target) ? stderr : stdout;
    std::fprintf(console, "%s: %s, %d voice%s, %s%s, %zu frames at %u/s (%.1f s), loop frame %u, %zu bytes\n",
                 ConsoleName(target).c_str(),
                 song.magic == Magic::Cqv ? "CQV" : "TQV", song.voiceCount, song.voiceCount == 1 ? "" : "s",
                 song.layout == Layout::Planar ? "planar" : "interleaved", song.packed ? ", packed" : "",
                 song.frames.size(), unsigned{song.frameRate}, seconds, song.loopFrame, bytes.size());
    return 0;
  } catch (const FileFailure& failure) {
    std::fprintf(stderr, "qrtwrite: %s\n", FileFailureReport(failure).c_str());
    // The failure's own number becomes the exit status; the tests expect 2 for a source that does
    // not exist.
    return failure.Number();
  } catch (const RefusedTarget& refused) {
    std::fprintf(stderr, "qrtwrite: %s: %s\n", ConsoleName(target).c_str(), refused.what());
    return 1;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "qrtwrite: %s: %s\n", ConsoleName(source).c_str(), e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
