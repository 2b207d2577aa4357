#include "hostio/output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "hostio/stop_signals.h"
#include "hostio/tests/failure_number.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;
using testing::FailureNumber;

// Every case runs both ways of keeping the unfinished file: unnamed, and
// named for file systems without unnamed files.
class OutputFileTest : public ::testing::TestWithParam<bool> {
 protected:
  OutputFileOptions Options() const { return {.unnamedTemporary = GetParam()}; }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static unsigned ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  static void Write(OutputFile& out, const std::string& text) {
    out.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  // Whether the test's folder takes unnamed files (overlay file systems did
  // not before Linux 6.6); the output then takes the named way.
  bool UnnamedWorks() const {
    const int fd = ::open(dir_.Path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
    return GetParam() && fd >= 0;
  }
  static unsigned Umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }

  testing::TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Temporary, OutputFileTest, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Unnamed" : "Named"; });

TEST_P(OutputFileTest, AppearsOnlyWhenCommitted) {
  const std::string target = Path("out.wav");
  WriteText(target, "old");
  {
    OutputFile out(target, Options());
    Write(out, "new!");
    EXPECT_EQ(ReadText(target), "old");
    // Only the named way shows its file meanwhile.
    EXPECT_EQ(dir_.Names().size(), UnnamedWorks() ? 1u : 2u);
  }
  EXPECT_EQ(ReadText(target), "old") << "an abandoned file must not replace the target";
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"out.wav"}) << "the temporary file must be gone";

  OutputFile out(target, Options());
  const uint8_t patch[] = {'X'};
  Write(out, "abcd");
  out.WriteAt(1, patch);
  EXPECT_EQ(out.Size(), 4u);
  EXPECT_TRUE(out.CanSeek());
  out.Commit();
  EXPECT_EQ(ReadText(target), "aXcd");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"out.wav"});
}

// Space reserved ahead is a hint: the file is what was written, and a
// reservation larger than that is given back when the file is put in place.
TEST_P(OutputFileTest, AReservationLargerThanTheFileIsGivenBack) {
  const std::string target = Path("out.wav");
  {
    OutputFile out(target, Options());
    out.Reserve(8 << 20);
    Write(out, "0123456789");
    EXPECT_EQ(out.Size(), 10u);
    out.Commit();
  }
  EXPECT_EQ(ReadText(target), "0123456789");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the reserved blocks stayed with the file";

  // Reserved and written alike: nothing to give back, the bytes as written.
  OutputFile out(target, Options());
  const std::string text(300000, 'x');
  out.Reserve(text.size());
  Write(out, text);
  out.Commit();
  EXPECT_EQ(ReadText(target), text);
}

// A new file gets the mode a plainly created one would, not the private mode
// of a temporary file; an existing file keeps its own.
TEST_P(OutputFileTest, ModesOfNewAndReplacedFiles) {
  {
    OutputFile out(Path("new.wav"), Options());
    Write(out, "x");
    out.Commit();
  }
  EXPECT_EQ(ModeOf(Path("new.wav")), 0666u & ~Umask());
  for (unsigned mode : {0600u, 0640u, 0604u, 0777u}) {
    WriteText(Path("old.wav"), "old");
    ::chmod(Path("old.wav").c_str(), mode);
    OutputFile out(Path("old.wav"), Options());
    Write(out, "new");
    out.Commit();
    EXPECT_EQ(ReadText(Path("old.wav")), "new");
    EXPECT_EQ(ModeOf(Path("old.wav")), mode);
  }
}

// A link is followed to the file it leads to, which is replaced; the link
// stays, also when it leads to a name that does not exist yet.
TEST_P(OutputFileTest, LinksAreWrittenThrough) {
  fs::create_directory(dir_.Path() / "sub");
  WriteText(Path("sub/real.wav"), "old");
  ::chmod(Path("sub/real.wav").c_str(), 0600);
  fs::create_symlink("sub/real.wav", dir_.Path() / "link.wav");
  fs::create_symlink("link.wav", dir_.Path() / "chain.wav");
  fs::create_symlink("sub/later.wav", dir_.Path() / "dangling.wav");
  for (const char* name : {"link.wav", "chain.wav", "dangling.wav"}) {
    OutputFile out(Path(name), Options());
    Write(out, name);
    out.Commit();
  }
  EXPECT_EQ(fs::read_symlink(dir_.Path() / "link.wav"), "sub/real.wav");
  EXPECT_EQ(fs::read_symlink(dir_.Path() / "chain.wav"), "link.wav");
  EXPECT_EQ(fs::read_symlink(dir_.Path() / "dangling.wav"), "sub/later.wav");
  EXPECT_EQ(ReadText(Path("sub/real.wav")), "chain.wav");
  EXPECT_EQ(ModeOf(Path("sub/real.wav")), 0600u);
  EXPECT_EQ(ReadText(Path("sub/later.wav")), "dangling.wav");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"chain.wav", "dangling.wav", "link.wav", "sub"}));
  fs::create_symlink("loop.wav", dir_.Path() / "loop.wav");
  EXPECT_EQ(FailureNumber([&] { OutputFile out(Path("loop.wav"), Options()); }), PathNotFound);
}

TEST_P(OutputFileTest, CreateFailuresMapToTheirNumbers) {
  EXPECT_EQ(FailureNumber([&] { OutputFile out(Path("nodir/x.wav"), Options()); }), PathNotFound);
  EXPECT_EQ(FailureNumber([&] { OutputFile out(dir_.Path().string(), Options()); }), AccessDenied);
  if (::geteuid() != 0) {  // root may write anything
    WriteText(Path("ro.wav"), "keep");
    ::chmod(Path("ro.wav").c_str(), 0444);
    EXPECT_EQ(FailureNumber([&] { OutputFile out(Path("ro.wav"), Options()); }), AccessDenied);
    EXPECT_EQ(ReadText(Path("ro.wav")), "keep");
    EXPECT_EQ(ModeOf(Path("ro.wav")), 0444u);
  }
  EXPECT_LE(dir_.Names().size(), 1u) << "no temporary file is left behind";
}

// A pipe is written in place, in order, and never seeked.
TEST_P(OutputFileTest, PipesAreStreamed) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  });
  {
    OutputFile out("/dev/fd/" + std::to_string(fds[1]), Options());
    ::close(fds[1]);  // the output holds its own descriptor now
    EXPECT_FALSE(out.CanSeek());
    Write(out, "RIFF");
    Write(out, "....");
    const uint8_t patch[] = {'X'};
    EXPECT_THROW(out.WriteAt(0, patch), std::logic_error);
    out.Commit();
  }
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received, "RIFF....");
  EXPECT_TRUE(dir_.Names().empty());
}

// Root may write into any folder: the cases of a folder the user may not
// write drop to "nobody" in a child of their own, so that the permissions
// bite as they do for an ordinary user.
void BecomeAnOrdinaryUser() {
  if (::geteuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(120);
}

// A file the user may write in a folder the user may not: the bytes go to a
// temporary file elsewhere and are copied in only when complete, so that an
// abandoned or stopped output leaves the target as it was, and the finished
// one is the same file (inode, mode) with the new bytes.
TEST_P(OutputFileTest, AFileInALockedFolderIsCopiedInWhenComplete) {
  fs::create_directory(dir_.Path() / "locked");
  fs::create_directory(dir_.Path() / "tmp");
  const std::string target = Path("locked/w.wav"), temporary = Path("tmp");
  WriteText(target, "old bytes");
  ::chmod(target.c_str(), 0646);
  ::chmod(Path("locked").c_str(), 0555);
  ::chmod(temporary.c_str(), 0777);
  ::chmod(dir_.Path().c_str(), 0755);
  struct stat before {};
  ::stat(target.c_str(), &before);
  const OutputFileOptions options{.unnamedTemporary = GetParam(), .temporaryFolder = temporary};
  const auto names = [&](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    return found;
  };
  EXPECT_EXIT(
      {
        BecomeAnOrdinaryUser();
        InstallStopSignals();
        {
          OutputFile out(target, options);
          Write(out, "abandoned");
          if (ReadText(target) != "old bytes") std::_Exit(2);
        }
        if (ReadText(target) != "old bytes" || !names(temporary).empty()) std::_Exit(3);
        {
          OutputFile out(target, options);
          Write(out, "new");
          const uint8_t patch[] = {'N'};
          out.WriteAt(0, patch);
          if (!out.CanSeek() || ReadText(target) != "old bytes") std::_Exit(4);
          out.Commit();
        }
        struct stat after {};
        ::stat(target.c_str(), &after);
        if (ReadText(target) != "New" || after.st_ino != before.st_ino || (after.st_mode & 07777) != 0646) {
          std::_Exit(5);
        }
        if (!names(temporary).empty() || names(Path("locked")) != std::vector<std::string>{"w.wav"}) std::_Exit(6);
        // A signal before the copy: the target keeps what it had.
        try {
          OutputFile out(target, options);
          Write(out, "stopped");
          ::raise(SIGINT);
          out.Commit();
          std::_Exit(7);
        } catch (const StopRequested&) {
        }
        if (ReadText(target) != "New" || !names(temporary).empty()) std::_Exit(8);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::chmod(Path("locked").c_str(), 0755);  // so that the folder can be removed
}

// What the options refuse, before anything is written: an existing file
// without replaceExisting (and one that appears meanwhile), a song, an input
// of the run, a block device; and the folders made on the way.
TEST_P(OutputFileTest, RefusedTargetsAndMadeFolders) {
  const auto refusal = [](const auto& open) {
    try {
      open();
    } catch (const OutputRefused& refused) {
      return refused.Why();
    }
    throw std::runtime_error("not refused");
  };
  using Reason = OutputRefused::Reason;
  WriteText(Path("old.wav"), "old");
  WriteText(Path("song.qrt"), "TQV and more");
  OutputFileOptions keep = Options();
  keep.replaceExisting = false;
  EXPECT_EQ(refusal([&] { OutputFile out(Path("old.wav"), keep); }), Reason::Exists);
  {
    OutputFile out(Path("late.wav"), keep);
    Write(out, "mine");
    WriteText(Path("late.wav"), "theirs");
    EXPECT_EQ(refusal([&] { out.Commit(); }), Reason::AppearedMeanwhile);
  }
  EXPECT_EQ(ReadText(Path("late.wav")), "theirs");
  OutputFileOptions songs = Options();
  songs.refuseSongs = true;
  EXPECT_EQ(refusal([&] { OutputFile out(Path("song.qrt"), songs); }), Reason::HoldsSong);
  EXPECT_NO_THROW(OutputFile(Path("song.qrt"), Options())) << "the song writer may replace songs";
  struct stat st {};
  ::stat(Path("old.wav").c_str(), &st);
  OutputFileOptions inputs = Options();
  inputs.inputs = {{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}};
  fs::create_symlink("old.wav", dir_.Path() / "alias.wav");
  EXPECT_EQ(refusal([&] { OutputFile out(Path("alias.wav"), inputs); }), Reason::IsInput);
  EXPECT_EQ(ReadText(Path("song.qrt")), "TQV and more");
  EXPECT_EQ(ReadText(Path("old.wav")), "old");
  if (fs::exists("/dev/loop0") && fs::is_block_file("/dev/loop0")) {
    OutputFileOptions disks = Options();
    disks.refuseBlockDevices = true;
    EXPECT_EQ(refusal([&] { OutputFile out("/dev/loop0", disks); }), Reason::BlockDevice);
  }

  OutputFileOptions make = Options();
  make.createFolders = true;
  {
    OutputFile out(Path("new/deep/x.wav"), make);
    Write(out, "x");
    out.Commit();
  }
  EXPECT_EQ(ReadText(Path("new/deep/x.wav")), "x");
  EXPECT_EQ(FailureNumber([&] { OutputFile out(Path("old.wav/x.wav"), make); }), PathNotFound);
}

TEST(OutputFileNames, StandardOutputAndFileStarts) {
  testing::TempDir dir;
  dir.Write("song", {'T', 'Q', 'V', 1, 2});
  EXPECT_EQ(ExistingFileStart(dir.File("song"), 3), (std::vector<uint8_t>{'T', 'Q', 'V'}));
  EXPECT_EQ(ExistingFileStart(dir.File("song"), 9).size(), 5u);
  EXPECT_TRUE(ExistingFileStart(dir.File("missing"), 3).empty());
  EXPECT_TRUE(ExistingFileStart(dir.Path().string(), 3).empty());
  EXPECT_TRUE(ExistingFileStart("/dev/zero", 3).empty()) << "devices are not opened";
  EXPECT_FALSE(IsStandardOutput(dir.File("song")));
  EXPECT_TRUE(IsStandardOutput("/dev/stdout"));
  EXPECT_TRUE(IsStandardOutput("/proc/self/fd/1"));
}

}  // namespace
}  // namespace playqrt
