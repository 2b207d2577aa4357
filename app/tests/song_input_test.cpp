// Whole-program tests of what reading a song costs and where it can come
// from: pipes load like files, and what a file's first bytes already tell is
// acted on before the rest costs memory or time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "song/load_song_file.h"
#include "song/tests/song_bytes.h"
#include "song/tests/stream_builder.h"
#include "testsupport/process.h"
#include "testsupport/sanitizer_build.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

using namespace std::chrono_literals;
using testing::ProcessOptions;
using testing::RunProcess;
using testing::TempDir;

using testing::SanitizerBuild;

// A run that touched none of a large input: the program's own few megabytes
// (more under the sanitizers, whose runtime is large by itself).
constexpr long SmallPeakKb = SanitizerBuild ? 400 * 1024 : 40 * 1024;

// Sanitizer runtimes would take a huge allocation without a word, and fill
// gigabytes of shadow memory for it; with this they stop at the first block
// above 1 GiB instead (the plain build has no such limit: its peak memory
// tells). The variables are added to what the test was given.
ProcessOptions Limited(const std::string& folder) {
  ProcessOptions options{.workingDirectory = folder, .timeout = 60s};
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* given = std::getenv(name);
    options.environment[name] = std::string(given != nullptr ? given : "") + ":max_allocation_size_mb=1024";
  }
  return options;
}

std::vector<uint8_t> Song() {
  testing::SongBytes s;
  s.flags = 0x12;
  std::mt19937 random(3);
  for (int i = 0; i < 6 * 2 * 200; ++i) s.frameData.push_back(static_cast<uint8_t>(random()));
  return s.Build();
}

// `playqrt /dev/stdin out.wav < song.qrt` and the same through a pipe: the
// song is read to its end, whatever size the system reports for it.
TEST(SongInput, StandardInputFileAndPipeLoadLikeTheFile) {
  TempDir dir;
  dir.Write("song.qrt", Song());
  ASSERT_EQ(RunProcess(PLAYQRT_BINARY, {"song.qrt", "file.wav"}, {.workingDirectory = dir.Path()}).exitCode, 0);
  const auto redirected = RunProcess(PLAYQRT_BINARY, {"/dev/stdin", "redirected.wav"},
                                     {.workingDirectory = dir.Path(), .standardInput = dir.File("song.qrt")});
  EXPECT_EQ(redirected.exitCode, 0) << redirected.output;
  EXPECT_EQ(redirected.output, "Recording /dev/stdin to redirected.wav\nRecording Done\n");
  const auto piped = RunProcess("/bin/sh", {"-c", "cat song.qrt | \"$0\" /dev/stdin piped.wav", PLAYQRT_BINARY},
                                {.workingDirectory = dir.Path()});
  EXPECT_EQ(piped.exitCode, 0) << piped.output;
  EXPECT_EQ(dir.Read("redirected.wav"), dir.Read("file.wav"));
  EXPECT_EQ(dir.Read("piped.wav"), dir.Read("file.wav"));
}

// A 2 GB file that is no song is refused after its first bytes. The file is
// sparse: it costs no disk, but reading it whole would cost 2 GB of memory.
TEST(SongInput, ALargeFileWithoutTheMagicIsRefusedFromItsFirstBytes) {
  TempDir dir;
  const int fd = ::open(dir.File("film.qrt").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "RIFF", 4), 4);
  ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
  ::close(fd);
  const auto result = RunProcess(PLAYQRT_BINARY, {"film.qrt", "out.wav"}, Limited(dir.Path()));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output, "Recording film.qrt to out.wav\n?No SID-DUMP file  ERROR\n");
  EXPECT_LT(result.maxResidentKb, SmallPeakKb);
  EXPECT_LT(result.seconds, 5.0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"film.qrt"});
  std::cout << "2 GB without the magic: " << result.seconds << " s, peak " << result.maxResidentKb << " KB\n";
}

// 28 bytes that announce 4 GiB of frames, with a stream that would really
// write them all: refused from the header, before anything is allocated.
TEST(SongInput, ASmallSongThatAnnouncesGigabytesIsRefusedAtOnce) {
  testing::SongBytes s;
  s.flags = 0x51;  // one voice, interleaved, packed
  s.unpackedSize = 0xFFFFFFFFu - 16;
  // One literal, one match of everything else at offset 1, the end marker.
  s.frameData = testing::StreamBuilder(0x20).LongCode(3).Byte(1).Gamma(s.unpackedSize - 3).End().Bytes();
  const std::vector<uint8_t> bytes = s.Build();
  ASSERT_EQ(bytes.size(), 28u);

  TempDir dir;
  dir.Write("huge.qrt", bytes);
  const auto result = RunProcess(PLAYQRT_BINARY, {"huge.qrt", "out.wav"}, Limited(dir.Path()));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output, "Recording huge.qrt to out.wav\n?Decompression  ERROR\n");
  EXPECT_LT(result.maxResidentKb, SmallPeakKb);
  EXPECT_LT(result.seconds, 5.0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"huge.qrt"});
  std::cout << "28-byte song announcing 4 GiB: " << result.seconds << " s, peak " << result.maxResidentKb << " KB\n";
}

// A song file larger than any song (4 GiB and more; sparse, so it costs no
// disk) is refused from its size, before a byte is held, as a read failure.
TEST(SongInput, AFileLargerThanAnySongIsRefusedFromItsSize) {
  TempDir dir;
  const std::vector<uint8_t> song = Song();
  dir.Write("big.qrt", song);
  ASSERT_EQ(::truncate(dir.File("big.qrt").c_str(), off_t{5} << 30), 0);
  const auto result = RunProcess(PLAYQRT_BINARY, {"big.qrt", "out.wav"}, Limited(dir.Path()));
  EXPECT_EQ(result.exitCode, 100) << result.output;
  EXPECT_EQ(result.output, "Recording big.qrt to out.wav\n?File error 100 (disk read error): big.qrt: song file too large\n");
  EXPECT_LT(result.maxResidentKb, SmallPeakKb);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.qrt"});
}

// A pipe that never ends (`yes TQV`) is read to the limit and one byte more,
// not forever; the limit is lowered here so that the test reads little.
TEST(SongInput, AnEndlessPipeStopsOneByteBeyondTheLimit) {
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    const std::string chunk = [] {
      std::string text;
      while (text.size() < 4096) text += "TQV\n";
      return text;
    }();
    while (::write(fds[1], chunk.data(), chunk.size()) > 0) {
    }
    ::close(fds[1]);
  });
  constexpr uint64_t Limit = 200'000;
  std::string reason;
  try {
    LoadSongFile("/dev/fd/" + std::to_string(fds[0]), Limit);
  } catch (const FileTooLarge& failure) {
    reason = FileFailureReport(failure);
  }
  ::close(fds[0]);
  writer.join();
  ::signal(SIGPIPE, previous);
  EXPECT_EQ(reason, "?File error 100 (disk read error): /dev/fd/" + std::to_string(fds[0]) + ": song file too large");
}

// A sound song whose unpacked frames (1 GiB) the machine cannot give: the
// program says so, rather than calling the song damaged.
TEST(SongInput, UnpackingWithoutTheMemoryForItIsOutOfMemory) {
  if (SanitizerBuild) GTEST_SKIP() << "a sanitizer's runtime reserves more address space than the limit allows";
  testing::SongBytes s;
  s.flags = 0x51;  // one voice, interleaved, packed
  s.unpackedSize = 1u << 30;
  s.frameData = testing::StreamBuilder(0x20).LongCode(3).Byte(1).Gamma(s.unpackedSize - 3).End().Bytes();
  TempDir dir;
  dir.Write("big.qrt", s.Build());
  // 600 MB of address space: the program runs, the unpacked song does not fit.
  const auto result = RunProcess("/bin/sh", {"-c", "ulimit -v 600000 && exec \"$0\" big.qrt out.wav", PLAYQRT_BINARY},
                                 {.workingDirectory = dir.Path()});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_EQ(result.output, "Recording big.qrt to out.wav\n?Out Of Memory  ERROR\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.qrt"});
}

}  // namespace
}  // namespace playqrt
