#include "hostio/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "hostio/tests/failure_number.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;
using testing::FailureNumber;

// Each test gets a fresh folder.
class FileIo : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t EntryCount() const { return dir_.Names().size(); }

  testing::TempDir dir_;
};

TEST_F(FileIo, ReadWholeFileReadsEveryByte) {
  WriteText(Path("a"), std::string("x\0y", 3));
  FileBytes bytes = ReadWholeFile(Path("a"));
  ASSERT_EQ(bytes.size, 3u);
  EXPECT_EQ(bytes.data[0], 'x');
  EXPECT_EQ(bytes.data[1], 0);
  EXPECT_EQ(bytes.data[2], 'y');
  WriteText(Path("empty"), "");
  EXPECT_EQ(ReadWholeFile(Path("empty")).size, 0u);
}

TEST_F(FileIo, OpenFailuresMapToTheirNumbers) {
  WriteText(Path("file"), "x");
  EXPECT_EQ(FailureNumber([&] { ReadWholeFile(Path("missing.qrt")); }), FileNotFound);
  EXPECT_EQ(FailureNumber([&] { ReadWholeFile(Path("nodir/missing.qrt")); }), PathNotFound);
  EXPECT_EQ(FailureNumber([&] { ReadWholeFile(Path("file/below")); }), PathNotFound);
  EXPECT_EQ(FailureNumber([&] { ReadWholeFile(dir_.Path().string()); }), AccessDenied);
}

TEST(FileErrorNumber, HostErrorsByOperation) {
  EXPECT_EQ(FileErrorNumberFor(FileOperation::Open, EMFILE, "x"), TooManyOpenFiles);
  EXPECT_EQ(FileErrorNumberFor(FileOperation::Create, EROFS, "x"), AccessDenied);
  EXPECT_EQ(FileErrorNumberFor(FileOperation::Read, EIO, "x"), DiskReadError);
  EXPECT_EQ(FileErrorNumberFor(FileOperation::Write, ENOSPC, "x"), DiskWriteError);
  EXPECT_EQ(FileErrorNumberFor(FileOperation::Write, EBADF, "x"), FileNotOpen);
  EXPECT_EQ(FileErrorNumberFor(FileOperation::ChangeDirectory, ENOENT, "x"), PathNotFound);
}

TEST(FileErrorNumber, ReportNamesNumberFailureAndFile) {
  FileFailure failure(FileNotFound, "song.qrt", "No such file or directory");
  EXPECT_EQ(FileFailureReport(failure), "?File error 2 (file not found): song.qrt: No such file or directory");
  // A name must not steer the terminal the report is printed on.
  FileFailure escape(FileNotFound, "a\x1b]0;title\x07\x1b[2Jb.qrt", "No such file or directory");
  EXPECT_EQ(FileFailureReport(escape),
            "?File error 2 (file not found): a\\x1b]0;title\\x07\\x1b[2Jb.qrt: No such file or directory");
  EXPECT_EQ(FileFailureReport(escape, "shown"), "?File error 2 (file not found): shown: No such file or directory");
}

// Pipes and terminals report the size 0: a file is read to its end, through
// buffers that grow past the first one.
TEST_F(FileIo, ReadsAPipeToItsEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string sent(300 * 1024 + 7, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size();) {
      const ssize_t n = ::write(fds[1], sent.data() + at, std::min<size_t>(4096, sent.size() - at));
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  });
  const FileBytes bytes = ReadWholeFile("/dev/fd/" + std::to_string(fds[0]));
  writer.join();
  ::close(fds[0]);
  ASSERT_EQ(bytes.size, sent.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data.get()), bytes.size), sent);
}

// The first bytes can be looked at before the rest is read; the rest then
// follows them whole.
TEST_F(FileIo, StartThenRest) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  WriteText(Path("a"), text);
  for (size_t startSize : {size_t{0}, size_t{16}, size_t{1000}, size_t{2000}}) {
    InputFile file(Path("a"));
    std::vector<uint8_t> start(startSize);
    const size_t got = file.ReadUpTo(start);
    EXPECT_EQ(got, std::min<size_t>(startSize, 1000));
    const FileBytes bytes = file.ReadToEnd({start.data(), got});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data.get()), bytes.size), text) << startSize;
  }
}

// Reading never goes beyond its limit: a file of exactly the limit is read
// whole; one byte more fails as too large, from a regular file at once and
// from a pipe after at most the limit plus one byte, also when the pipe
// never ends (`yes TQV`).
TEST_F(FileIo, ReadingStopsOneByteBeyondTheLimit) {
  constexpr uint64_t Limit = 100'000;
  const auto tooLarge = [](const auto& read) {
    try {
      read();
    } catch (const FileTooLarge& failure) {
      return failure.Number() == DiskReadError && failure.Limit() == Limit;
    }
    return false;
  };
  for (uint64_t size : {Limit, Limit + 1}) {
    WriteText(Path("f"), std::string(size, 'x'));
    if (size <= Limit) {
      EXPECT_EQ(ReadWholeFile(Path("f"), Limit).size, size);
    } else {
      EXPECT_TRUE(tooLarge([&] { ReadWholeFile(Path("f"), Limit); }));
      // The bytes already looked at count too.
      InputFile file(Path("f"));
      std::vector<uint8_t> start(16);
      file.ReadUpTo(start);
      EXPECT_TRUE(tooLarge([&] { file.ReadToEnd(start, Limit); }));
    }
  }
  // Pipes: one that ends at each side of the limit, and one that never ends;
  // how much the reader took is what the writer got through.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  for (const uint64_t sent : {Limit, Limit + 1, uint64_t{0}}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto pipeSize = static_cast<uint64_t>(::fcntl(fds[0], F_GETPIPE_SZ));
    uint64_t written = 0;
    std::thread writer([&] {
      const std::string chunk(4096, 'Q');
      while (sent == 0 || written < sent) {
        const size_t want = sent == 0 ? chunk.size() : std::min<uint64_t>(chunk.size(), sent - written);
        const ssize_t n = ::write(fds[1], chunk.data(), want);
        if (n <= 0) break;  // the reader has gone: EPIPE (SIGPIPE is ignored below)
        written += static_cast<uint64_t>(n);
      }
      ::close(fds[1]);
    });
    const std::string name = "/dev/fd/" + std::to_string(fds[0]);
    if (sent == Limit) {
      EXPECT_EQ(ReadWholeFile(name, Limit).size, Limit);
    } else {
      EXPECT_TRUE(tooLarge([&] { ReadWholeFile(name, Limit); })) << sent;
    }
    ::close(fds[0]);
    writer.join();
    // What the reader took, plus at most one pipe buffer the writer had
    // filled when the reader stopped.
    EXPECT_LE(written, Limit + 1 + pipeSize + 4096) << sent;
  }
  ::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace playqrt
