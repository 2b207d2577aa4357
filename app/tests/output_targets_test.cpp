// Whole-program tests of where a batch recording goes: the real binary writes
// into a prepared folder, and every test compares each file of the folder
// (type, mode, owner, bytes, link text) before and after the run with what
// the run may change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "song/tests/song_bytes.h"
#include "testsupport/child_process.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace playqrt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProcessOptions;
using testing::RunProcess;
using testing::TempDir;

struct FileState {
  char type = '?';  // f regular, d folder, l link, p pipe, c device
  unsigned mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<uint8_t> bytes;  // of a regular file
  std::string link;            // of a link

  bool operator==(const FileState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileState& s) {
  return out << s.type << " mode " << std::oct << s.mode << std::dec << " owner " << s.uid << ":" << s.gid << ", "
             << s.bytes.size() << " bytes" << (s.link.empty() ? "" : " -> " + s.link);
}

FileState StateOf(const fs::path& path) {
  struct stat st {};
  FileState state;
  if (::lstat(path.c_str(), &st) != 0) return state;
  state.mode = st.st_mode & 07777;
  state.uid = st.st_uid;
  state.gid = st.st_gid;
  if (S_ISREG(st.st_mode)) {
    state.type = 'f';
    std::ifstream in(path, std::ios::binary);
    state.bytes.assign(std::istreambuf_iterator<char>(in), {});
  } else if (S_ISDIR(st.st_mode)) {
    state.type = 'd';
  } else if (S_ISLNK(st.st_mode)) {
    state.type = 'l';
    state.link = fs::read_symlink(path).string();
  } else if (S_ISFIFO(st.st_mode)) {
    state.type = 'p';
  } else if (S_ISCHR(st.st_mode)) {
    state.type = 'c';
  }
  return state;
}

// Every file below `dir`, hidden ones included, by its path inside it.
using Snapshot = std::map<std::string, FileState>;
Snapshot Take(const fs::path& dir) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    files[entry.path().lexically_relative(dir).string()] = StateOf(entry.path());
  }
  return files;
}

unsigned Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::vector<uint8_t> LivelySong() {
  testing::SongBytes s;
  s.magic = "CQV";
  s.flags = 0x13;  // three voices, interleaved
  std::mt19937 random(11);
  for (int i = 0; i < 6 * 3 * 100; ++i) s.frameData.push_back(static_cast<uint8_t>(random()));
  return s.Build();
}

class OutputTargets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The recording every target must get, rendered once to a new file.
    TempDir reference;
    reference.Write("song.qrt", LivelySong());
    const auto result = RunProcess(PLAYQRT_BINARY, {"song.qrt", "ref.wav"}, {.workingDirectory = reference.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    wav_ = new std::vector<uint8_t>(reference.Read("ref.wav"));
    ASSERT_EQ(wav_->size(), 44u + 24 * 16384);
  }
  static void TearDownTestSuite() {
    delete wav_;
    wav_ = nullptr;
  }

  void SetUp() override {
    dir_.Write("song.qrt", LivelySong());
    ::chmod(dir_.File("song.qrt").c_str(), 0644);
  }

  testing::ProcessResult Record(const std::string& target, const ProcessOptions& extra = {}) {
    ProcessOptions options = extra;
    options.workingDirectory = dir_.Path().string();
    return RunProcess(PLAYQRT_BINARY, {"song.qrt", target}, options);
  }
  static std::string Lines(const std::string& target, const std::string& last) {
    return "Recording song.qrt to " + target + "\n" + last + "\n";
  }
  // A regular file as the program writes it.
  static FileState Written(unsigned mode, uid_t uid = ::geteuid(), gid_t gid = ::getegid()) {
    return {'f', mode, uid, gid, *wav_, ""};
  }
  void MakeFile(const std::string& name, const std::string& text, unsigned mode) {
    dir_.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    ::chmod(dir_.File(name).c_str(), mode);
  }

  static inline std::vector<uint8_t>* wav_ = nullptr;
  TempDir dir_;
};

TEST_F(OutputTargets, NewNamesAndRegularFilesAreReplacedWhole) {
  MakeFile("old.wav", "old", 0640);
  MakeFile("private.wav", "secret", 0600);
  Snapshot expected = Take(dir_.Path());
  for (const char* target : {"new.wav", "old.wav", "private.wav"}) {
    const auto result = Record(target);
    EXPECT_EQ(result.exitCode, 0) << target;
    EXPECT_EQ(result.output, Lines(target, "Recording Done")) << target;
  }
  expected["new.wav"] = Written(0666 & ~Umask());
  expected["old.wav"] = Written(0640);
  expected["private.wav"] = Written(0600);  // stays private
  EXPECT_EQ(Take(dir_.Path()), expected);
}

// A link is followed: the file it leads to is replaced, and the link stays.
TEST_F(OutputTargets, LinksAreWrittenThrough) {
  fs::create_directory(dir_.Path() / "sub");
  MakeFile("sub/real.wav", "old", 0600);
  fs::create_symlink("sub/real.wav", dir_.Path() / "link.wav");
  fs::create_symlink("sub/later.wav", dir_.Path() / "dangling.wav");
  Snapshot expected = Take(dir_.Path());
  for (const char* target : {"link.wav", "dangling.wav"}) {
    const auto result = Record(target);
    EXPECT_EQ(result.exitCode, 0) << target;
    EXPECT_EQ(result.output, Lines(target, "Recording Done")) << target;
  }
  expected["sub/real.wav"] = Written(0600);
  expected["sub/later.wav"] = Written(0666 & ~Umask());
  EXPECT_EQ(Take(dir_.Path()), expected);
}

// A pipe is written in place and read by another program; it stays a pipe.
TEST_F(OutputTargets, APipeIsStreamedToItsReader) {
  ASSERT_EQ(::mkfifo(dir_.File("pipe.wav").c_str(), 0644), 0);
  ::chmod(dir_.File("pipe.wav").c_str(), 0644);
  const Snapshot expected = Take(dir_.Path());
  TempDir capture;
  testing::ChildProcess reader("/bin/sh", {"-c", "exec cat pipe.wav > '" + capture.File("captured.wav") + "'"},
                               {.workingDirectory = dir_.Path().string()});
  const auto result = Record("pipe.wav", {.timeout = 60s});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Lines("pipe.wav", "Recording Done"));
  EXPECT_EQ(reader.Wait(30s), 0);
  EXPECT_TRUE(capture.Read("captured.wav") == *wav_) << "the reader gets the batch render";
  EXPECT_EQ(Take(dir_.Path()), expected);
}

TEST_F(OutputTargets, DevNullTakesTheRecordingAndStaysADevice) {
  const FileState devNull = StateOf("/dev/null");
  ASSERT_EQ(devNull.type, 'c');
  const Snapshot expected = Take(dir_.Path());
  const auto result = Record("/dev/null");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Lines("/dev/null", "Recording Done"));
  EXPECT_EQ(StateOf("/dev/null"), devNull);
  EXPECT_EQ(Take(dir_.Path()), expected);
}

// Standard output as the target gets nothing but the WAV bytes; the console
// lines go to standard error.
TEST_F(OutputTargets, StandardOutputGetsACleanWav) {
  const Snapshot expected = Take(dir_.Path());
  for (const char* target : {"/dev/stdout", "/proc/self/fd/1"}) {
    const auto result = Record(target, {.separateErrorOutput = true});
    EXPECT_EQ(result.exitCode, 0) << target;
    EXPECT_TRUE(std::vector<uint8_t>(result.output.begin(), result.output.end()) == *wav_)
        << target << ": " << result.output.size() << " bytes on standard output";
    EXPECT_EQ(result.errorOutput, Lines(target, "Recording Done")) << target;
  }
  // Failures, too, stay out of the stream.
  const auto missing = RunProcess(PLAYQRT_BINARY, {"missing.qrt", "/dev/stdout"},
                                  {.workingDirectory = dir_.Path(), .separateErrorOutput = true});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.output, "");
  EXPECT_NE(missing.errorOutput.find("?File error 2"), std::string::npos) << missing.errorOutput;
  EXPECT_EQ(Take(dir_.Path()), expected);
}

// A file the user may not write is refused at once, as creating it would
// have been, even though its folder would let it be replaced. (As root the
// program runs as "nobody" here: root may write anything.)
TEST_F(OutputTargets, ATargetTheUserMayNotWriteIsRefused) {
  ::chmod(dir_.Path().c_str(), 0777);
  MakeFile("ro.wav", "keep", 0444);
  const Snapshot expected = Take(dir_.Path());
  const auto result = Record("ro.wav", {.user = testing::UnprivilegedUserIfRoot()});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(result.output, Lines("ro.wav", "?File error 5 (access denied): ro.wav: Permission denied"));
  EXPECT_EQ(Take(dir_.Path()), expected);
}

// A folder the user may not write, holding a file the user may: the
// recording is copied into the file when complete, which keeps its mode. The
// same in a sticky folder (like /tmp) for a file of another user, which only
// its owner may replace.
TEST_F(OutputTargets, AWritableFileThatCannotBeReplacedIsCopiedIn) {
  fs::create_directory(dir_.Path() / "locked");
  fs::create_directory(dir_.Path() / "sticky");
  MakeFile("locked/w.wav", "old", 0666);
  MakeFile("sticky/w.wav", "old", 0666);
  ::chmod((dir_.Path() / "locked").c_str(), 0555);
  ::chmod((dir_.Path() / "sticky").c_str(), 01777);
  ::chmod(dir_.Path().c_str(), 0755);
  Snapshot expected = Take(dir_.Path());
  for (const char* target : {"locked/w.wav", "sticky/w.wav"}) {
    const auto result = Record(target, {.user = testing::UnprivilegedUserIfRoot()});
    EXPECT_EQ(result.exitCode, 0) << target;
    EXPECT_EQ(result.output, Lines(target, "Recording Done"));
    expected[target] = Written(0666);
  }
  EXPECT_EQ(Take(dir_.Path()), expected);
  ::chmod((dir_.Path() / "locked").c_str(), 0755);  // so that the folder can be removed
}

// A target that is itself a song is never replaced: a mistyped name, the
// song's own name, or a glob such as `playqrt *.qrt` over two songs.
TEST_F(OutputTargets, SongsAreNeverTargets) {
  testing::SongBytes tqv, cqv;
  tqv.frameData.assign(60, 1);
  cqv.magic = "CQV";
  cqv.frameData.assign(60, 2);
  dir_.Write("other.qrt", tqv.Build());
  dir_.Write("cqv.bin", cqv.Build());
  const Snapshot expected = Take(dir_.Path());
  for (const char* target : {"other.qrt", "cqv.bin", "song.qrt"}) {
    const auto result = Record(target);
    EXPECT_EQ(result.exitCode, 1) << target;
    EXPECT_EQ(result.output, Lines(target, "?Target Is A Song File  ERROR")) << target;
  }
  EXPECT_EQ(Take(dir_.Path()), expected);
}

// Runs the program in `cwd` with standard output and standard error on a
// terminal of its own (standard output into the file `stdoutFile` unless it
// is empty); what the terminal showed and the exit code. `args` may name
// the terminal as "{tty}".
std::pair<std::string, int> RunOnATerminal(std::vector<std::string> args, const std::string& cwd,
                                           const std::string& stdoutFile) {
  int terminal = -1;
  char name[256] = {};
  const pid_t pid = ::forkpty(&terminal, name, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (!stdoutFile.empty()) ::dup2(::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    std::vector<char*> argv{const_cast<char*>(PLAYQRT_BINARY)};
    for (auto& a : args) {
      if (a == "{tty}") a = name;
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const std::string seen = playqrt::testing::ReadTerminalToEnd(terminal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {seen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A terminal takes no WAV bytes: `/dev/stdout` left on the terminal, or a
// terminal named outright, is refused before anything is rendered.
TEST_F(OutputTargets, TerminalsAreRefused) {
  const Snapshot expected = Take(dir_.Path());
  const auto [shown, code] = RunOnATerminal({"song.qrt", "/dev/stdout"}, dir_.Path().string(), "");
  EXPECT_EQ(code, 1) << shown;
  EXPECT_EQ(shown, "Recording song.qrt to /dev/stdout\r\n?Target Is A Terminal  ERROR\r\n");

  TempDir console;
  const auto [named, namedCode] = RunOnATerminal({"song.qrt", "{tty}"}, dir_.Path().string(), console.File("out"));
  EXPECT_EQ(namedCode, 1) << named;
  EXPECT_EQ(named, "") << "bytes reached the terminal";
  const std::vector<uint8_t> lines = console.Read("out");
  EXPECT_TRUE(std::string(lines.begin(), lines.end()).ends_with("\n?Target Is A Terminal  ERROR\n"))
      << std::string(lines.begin(), lines.end());
  EXPECT_EQ(Take(dir_.Path()), expected);
}

// As root, a replaced file keeps its owner and group as well.
TEST_F(OutputTargets, RootKeepsTheOwner) {
  const auto nobody = testing::UnprivilegedUserIfRoot();
  if (!nobody) GTEST_SKIP() << "needs root to give a file to another user";
  MakeFile("theirs.wav", "old", 0640);
  ASSERT_EQ(::chown(dir_.File("theirs.wav").c_str(), nobody->uid, nobody->gid), 0);
  Snapshot expected = Take(dir_.Path());
  const auto result = Record("theirs.wav");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, Lines("theirs.wav", "Recording Done"));
  expected["theirs.wav"] = Written(0640, nobody->uid, nobody->gid);
  EXPECT_EQ(Take(dir_.Path()), expected);
}

}  // namespace
}  // namespace playqrt
