#include "hostio/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;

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

int FailureNumber(auto&& operation) {
  try {
    operation();
  } catch (const FileFailure& failure) {
    return failure.Number();
  }
  return 0;
}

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
  EXPECT_EQ(FailureNumber([&] { AtomicOutputFile out(Path("nodir/x.wav")); }), PathNotFound);
  EXPECT_EQ(FailureNumber([&] { AtomicOutputFile out(dir_.Path().string()); }), AccessDenied);
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file is left behind";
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
}

TEST_F(FileIo, OutputAppearsOnlyWhenCommitted) {
  const std::string target = Path("out.wav");
  WriteText(target, "old");
  {
    AtomicOutputFile out(target);
    const uint8_t bytes[] = {'n', 'e', 'w', '!'};
    out.Write(bytes);
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(EntryCount(), 2u);
  }
  EXPECT_EQ(ReadText(target), "old") << "an abandoned file must not replace the target";
  EXPECT_EQ(EntryCount(), 1u) << "the temporary file must be gone";

  AtomicOutputFile out(target);
  const uint8_t body[] = {'a', 'b', 'c', 'd'};
  const uint8_t patch[] = {'X'};
  out.Write(body);
  out.WriteAt(1, patch);
  EXPECT_EQ(out.Size(), 4u);
  out.Commit();
  EXPECT_EQ(ReadText(target), "aXcd");
  EXPECT_EQ(EntryCount(), 1u);
  // The finished file gets the mode a plainly created file would have, not
  // the private mode of a temporary file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<unsigned>(fs::status(target).permissions()), 0666u & ~mask);
}

}  // namespace
}  // namespace playqrt
