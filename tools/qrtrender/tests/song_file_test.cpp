// Reading songs: never beyond the limit, and never beyond the first bytes of
// a file that is no song, however long the file or the pipe.
#include "tools/qrtrender/song_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "testsupport/temp_dir.h"

namespace qrtrender {
namespace {

// The words of the failure that `read` throws; empty when it throws none.
template <typename Read>
std::string FailureOf(Read read) {
  try {
    read();
  } catch (const playqrt::FileFailure& failure) {
    return FailureText(failure);
  } catch (const SongRefused& refused) {
    return refused.what();
  }
  return "";
}

// A pipe whose writer sends `text` over and over until the reader goes;
// returns how many bytes went through, and the read's failure in *failure.
uint64_t ReadFromEndlessPipe(const std::string& text, uint64_t limit, SongBytes* read, std::string* failure) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  uint64_t written = 0;
  std::thread writer([&] {
    std::string chunk;
    while (chunk.size() < 4096) chunk += text;
    for (ssize_t n; (n = ::write(fds[1], chunk.data(), chunk.size())) > 0;) written += static_cast<uint64_t>(n);
    ::close(fds[1]);
  });
  *failure = FailureOf([&] { *read = ReadSongFile("/dev/fd/" + std::to_string(fds[0]), limit); });
  ::close(fds[0]);
  writer.join();
  return written;
}

TEST(SongFile, ReadingStopsAtTheLimitOrTheFirstBytes) {
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  constexpr uint64_t Limit = 50'000;
  SongBytes read;
  std::string failure;
  // `yes TQV`: starts like a song and never ends.
  const uint64_t song = ReadFromEndlessPipe("TQV\n", Limit, &read, &failure);
  EXPECT_EQ(failure, "song file too large");
  EXPECT_LT(song, Limit + 1 + 2 * 65536 + 4096);
  // `yes`: no song; only its first bytes are taken.
  const uint64_t noSong = ReadFromEndlessPipe("y\n", Limit, &read, &failure);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(read.bytes.size, 3u);
  EXPECT_LT(noSong, 2 * 65536 + 4096u);
  ::signal(SIGPIPE, previous);

  // A file of the limit itself is read whole; one byte more is too large.
  playqrt::testing::TempDir dir;
  std::vector<uint8_t> bytes(Limit, 'x');
  bytes[0] = 'C', bytes[1] = 'Q', bytes[2] = 'V';
  dir.Write("limit.qrt", bytes);
  bytes.push_back('x');
  dir.Write("over.qrt", bytes);
  EXPECT_EQ(FailureOf([&] { read = ReadSongFile(dir.File("limit.qrt"), Limit); }), "");
  EXPECT_EQ(read.bytes.size, Limit);
  EXPECT_EQ(FailureOf([&] { ReadSongFile(dir.File("over.qrt"), Limit); }), "song file too large");
  EXPECT_EQ(FailureOf([&] { OpenSongFile(dir.File("over.qrt"), 48000, Limit); }), "song file too large");
  EXPECT_EQ(FailureOf([&] { ReadSongFile(dir.Path().string(), Limit); }), "is a folder");
  // A file the library refuses: its status, in the library's words.
  dir.Write("notes.txt", {'n', 'o', 't', 'e', 's'});
  EXPECT_EQ(FailureOf([&] { OpenSongFile(dir.File("notes.txt"), 48000, Limit); }),
            qrt_status_text(QRT_NOT_A_SONG_FILE));
}

}  // namespace
}  // namespace qrtrender
