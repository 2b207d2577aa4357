// The real program, its WAV output and its sound device's capture compared
// with the library's own samples, and its keys typed on a pseudo-terminal.

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "playqrt/playqrt.h"
#include "playqrt/version.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "tools/cli/tests/test_songs.h"
#include "tools/qrtplay/tests/pty_program.h"

namespace qrtplay::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using playqrt::testing::ProcessResult;
using playqrt::testing::RunProgram;
using playqrt::testing::ShellQuote;
using playqrt::testing::TempDir;
using qrtcli::testing::LibraryRender;
using qrtcli::testing::LivelySong;
using qrtcli::testing::RenderWithLibrary;
using qrtcli::testing::SongFileBytes;
using qrtcli::testing::SongFields;

// The macros name the executables under test. OnTerminal passes kQrtplay to execv, which takes it
// as a path with no PATH search.
const std::string kQrtplay = QRTPLAY_BINARY;
const std::string kQrtrender = QRTRENDER_BINARY;

using Samples = std::vector<int16_t>;

// Concatenates the parts in the order given, which is how a playlist's songs must follow one
// another, with no gap between them.
Samples Joined(std::initializer_list<const Samples*> parts) {
  Samples all;
  for (const Samples* part : parts) all.insert(all.end(), part->begin(), part->end());
  return all;
}

// The library's samples after the seeks (made in order before the first
// render), with `muteMask` set before them.
Samples RenderFrom(const std::vector<uint8_t>& bytes, std::vector<uint32_t> seeks, unsigned muteMask) {
  int status = QRT_OK;
  // 48000 Hz is the rate WavSamples requires of every output, so sample counts compare one to one.
  qrt_song* song = qrt_open(bytes.data(), bytes.size(), 48000, &status);
  EXPECT_NE(song, nullptr) << qrt_status_text(status);
  // A failed open marks the test failed but still returns an empty vector, so the caller's
  // comparison fails too instead of using a null song.
  if (song == nullptr) return {};
  EXPECT_EQ(qrt_set_mute(song, muteMask), QRT_OK);
  // Seeks run one after another before any render, so with {250, 0} the last one decides where
  // rendering starts.
  for (uint32_t frame : seeks) EXPECT_EQ(qrt_seek(song, frame), QRT_OK);
  Samples all;
  // Two samples per frame: qrt_render is asked for and returns frames, hence 2 * got samples are
  // appended, and a return of 0 ends the loop.
  int16_t block[2 * 4096];
  while (const size_t got = qrt_render(song, block, 4096)) all.insert(all.end(), block, block + 2 * got);
  qrt_close(song);
  return all;
}

// gtest builds a new fixture for each test, so each test gets a new TempDir as the program's
// working directory. Relative song and output names resolve inside it, and files never pass from
// one test to another.
class Qrtplay : public ::testing::Test {
 protected:
  // Runs qrtplay with no terminal, in the temporary directory; the result holds the exit code,
  // standard output and standard error.
  ProcessResult Play(std::vector<std::string> args) {
    args.insert(args.begin(), kQrtplay);
    return RunProgram(args, dir.Path().string());
  }
  // Used where redirections or environment assignments belong to the command line; paths put into
  // it go through ShellQuote.
  ProcessResult Shell(const std::string& command) { return playqrt::testing::RunShell(command, dir.Path().string()); }
  std::string File(const std::string& name) const { return dir.File(name); }
  // Creates missing parent folders first, so names like box/sub/c.qrt work. Returns the bytes
  // written, so the test can render the same song with the library.
  std::vector<uint8_t> WriteSong(const std::string& name, const SongFields& fields) {
    std::vector<uint8_t> bytes = SongFileBytes(fields);
    fs::create_directories(fs::path(File(name)).parent_path());
    qrtcli::testing::WriteBytes(File(name), bytes);
    return bytes;
  }
  // The reference render: the whole song through the library with default LibraryRender settings.
  Samples Library(const std::vector<uint8_t>& bytes) { return RenderWithLibrary(bytes, LibraryRender{}); }
  // The samples of a WAV file of qrtplay's or qrtrender's, after checking its
  // header (qrtrender's carries a LIST chunk of tags before the samples).
  Samples WavSamples(const std::vector<uint8_t>& wav, bool sizesKnown) {
    // header is the offset of the sample data. 44 is the size of the plainest RIFF/WAVE header, so
    // anything smaller returns no samples instead of reading past the end.
    const size_t header = qrtcli::testing::WavHeaderSize(wav);
    EXPECT_GE(header, 44u);
    if (header < 44) return {};
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    uint32_t rate, dataSize;
    // The rate sits at byte 24, in the fmt chunk. The data chunk's size is always the four bytes
    // just before the samples, wherever a LIST chunk has moved them.
    std::memcpy(&rate, wav.data() + 24, 4);
    std::memcpy(&dataSize, wav.data() + header - 4, 4);
    EXPECT_EQ(rate, 48000u);
    // A file must carry its real data size. A stream must carry 0xFFFFFFFF: e.g. 100 bytes after a
    // 44-byte header must still read 0xFFFFFFFF, not 100.
    EXPECT_EQ(dataSize, sizesKnown ? wav.size() - header : 0xFFFFFFFFu);
    return qrtcli::testing::Samples(std::vector<uint8_t>(wav.begin() + static_cast<ptrdiff_t>(header), wav.end()));
  }
  // Output files are complete when the program exits, so their sizes must be known.
  Samples WavFile(const std::string& name) { return WavSamples(dir.Read(name), true); }
  // `pipeOutput`: standard output is a pipe (PtyProgram::OutputPipe), else a file.
  std::unique_ptr<PtyProgram> OnTerminal(std::vector<std::string> args,
                                         const std::map<std::string, std::string>& environment = {},
                                         bool pipeOutput = false) {
    args.insert(args.begin(), kQrtplay);
    // An empty name makes PtyProgram create a pipe. Otherwise standard output goes to the file
    // stdout in the temporary directory, truncated on each start.
    return std::make_unique<PtyProgram>(args, dir.Path().string(), pipeOutput ? "" : File("stdout"), environment);
  }

  // The working directory shared by every run within one test.
  TempDir dir;
};

// A song the library refuses: cut inside its header.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes) {
  bytes.resize(6);
  return bytes;
}

// The library's verdict on the bytes, as text; the program is expected to print this text after
// the file name.
std::string StatusOf(const std::vector<uint8_t>& bytes) {
  int status = QRT_OK;
  qrt_close(qrt_open(bytes.data(), bytes.size(), 48000, &status));
  return qrt_status_text(status);
}

// The damaged song sits between the good ones here and first in the pipe run. A rejected song must
// not appear in the output or stop the songs after it, and the exit code stays 0 because some
// songs played.
TEST_F(Qrtplay, AListGivesItsSongsBackToBackAndOneLinePerRejectedSong) {
  const auto a = WriteSong("a.qrt", LivelySong(3, 120, 1));
  const auto b = WriteSong("b.qrt", LivelySong(4, 90, 2));
  const auto bad = Damaged(SongFileBytes(LivelySong(2, 80, 3)));
  // Makes sure the library itself rejects the cut song, so the test checks how the program reports
  // a rejection and not a song that happens to play.
  ASSERT_EQ(StatusOf(bad), qrt_status_text(QRT_BAD_SONG_DATA));
  qrtcli::testing::WriteBytes(File("bad.qrt"), bad);
  ASSERT_NE(StatusOf(bad), qrt_status_text(QRT_OK));
  const Samples sa = Library(a), sb = Library(b);
  const Samples expected = Joined({&sa, &sb});

  const ProcessResult toFile = Play({"-o", "out.wav", "a.qrt", "bad.qrt", "b.qrt"});
  EXPECT_EQ(toFile.exitCode, 0) << toFile.errorOutput;
  // Exactly one line: the file name, the library's status text and a newline. Nothing is printed
  // for the good songs.
  EXPECT_EQ(toFile.errorOutput, "bad.qrt: " + StatusOf(bad) + "\n");
  EXPECT_EQ(WavFile("out.wav"), expected);

  // Standard output streams the same samples; its header cannot know the size.
  const ProcessResult toPipe = Shell(ShellQuote(kQrtplay) + " -o - bad.qrt a.qrt b.qrt");
  EXPECT_EQ(toPipe.exitCode, 0) << toPipe.errorOutput;
  // false: streamed output must carry the unknown-size marker instead of a size.
  EXPECT_EQ(WavSamples(std::vector<uint8_t>(toPipe.output.begin(), toPipe.output.end()), false), expected);
}

// With no input playable the exit code is 1. The file name holds an escape sequence, which must
// reach standard error spelled out as \x1b, so the message cannot drive the terminal.
TEST_F(Qrtplay, NothingPlayableExitsWith1AndNamesAreEscaped) {
  qrtcli::testing::WriteBytes(File("bad\x1b[2J.qrt"), Damaged(SongFileBytes(LivelySong(2, 80, 3))));
  const ProcessResult run = Play({"-o", "out.wav", "bad\x1b[2J.qrt", "missing.qrt"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errorOutput.find("bad\\x1b[2J.qrt: "), std::string::npos) << run.errorOutput;
  EXPECT_NE(run.errorOutput.find("missing.qrt: No such file or directory\n"), std::string::npos) << run.errorOutput;
  // No raw escape byte may appear anywhere in standard error.
  EXPECT_EQ(run.errorOutput.find('\x1b'), std::string::npos);
}

// The output is aimed at a song directly, through a symbolic link to it, and at a song that is not
// among the inputs. Each run must exit with 1 and say "not replaced", and a.qrt is then checked
// byte for byte.
TEST_F(Qrtplay, TheOutputNeverReplacesASong) {
  const auto a = WriteSong("a.qrt", LivelySong(2, 20, 16));
  WriteSong("other.qrt", LivelySong(2, 20, 17));
  // link.wav has a harmless extension but points to a.qrt, so the program must follow the link and
  // not judge by the name.
  fs::create_symlink("a.qrt", File("link.wav"));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-o", "a.qrt", "a.qrt"}, {"-o", "link.wav", "a.qrt"}, {"-o", "other.qrt", "a.qrt"}}) {
    const ProcessResult run = Play(args);
    EXPECT_EQ(run.exitCode, 1) << ::testing::PrintToString(args);
    EXPECT_NE(run.errorOutput.find("not replaced"), std::string::npos) << run.errorOutput;
  }
  EXPECT_EQ(dir.Read("a.qrt"), a);
  // The shell opens a.qrt for appending before qrtplay starts, so the program finds its standard
  // output already open on one of its songs.
  const ProcessResult appended = Shell(ShellQuote(kQrtplay) + " -o - a.qrt >> a.qrt");
  EXPECT_EQ(appended.exitCode, 1);
  EXPECT_EQ(appended.errorOutput, "qrtplay: standard output: is one of the songs; not replaced\n");
  EXPECT_EQ(dir.Read("a.qrt"), a);
}

// Every command line below must exit with 2 and point to --help. --help and --version must exit
// with 0.
TEST_F(Qrtplay, UsageErrorsExitWith2) {
  WriteSong("a.qrt", LivelySong(2, 20, 4));
  // Covers an empty command line, out-of-range numbers, a seed that is not a number, an unknown
  // option, a rejected device and -o without a name.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"--length", "0", "a.qrt"},
           {"--fade", "-1", "a.qrt"},
           {"--repeat", "-2", "a.qrt"},
           {"--seed", "x", "a.qrt"},
           {"--device", "hw:0", "a.qrt"},
           {"--bogus", "a.qrt"},
           {"--loop", "-o", "x.wav", "a.qrt"},  // would never end
           {"-o"}}) {
    const ProcessResult run = Play(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.errorOutput.find("Try 'qrtplay --help'"), std::string::npos) << run.errorOutput;
  }
  const ProcessResult help = Play({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("no --device"), std::string::npos);
  const ProcessResult version = Play({"--version"});
  // rfind from position 0 is a starts-with test: the line must begin with "qrtplay", the library's
  // version and a space.
  EXPECT_EQ(version.output.rfind(std::string("qrtplay ") + QRT_VERSION_STRING + " ", 0), 0u) << version.output;
}

// qrtrender is the reference for how length, fade and repeat end a song. For each set of options
// the two WAV outputs must match sample for sample.
TEST_F(Qrtplay, LengthFadeAndRepeatEndASongAsQrtrenderDoes) {
  WriteSong("loop.qrt", [] {
    SongFields song = LivelySong(3, 60, 5);
    song.loopFrame = 20;
    return song;
  }());
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--repeat", "-1", "--length", "2.5", "--fade", "0.75"},
           {"--repeat", "2", "--fade", "1"},
           {"--repeat", "1", "--length", "1.3"}}) {
    std::vector<std::string> render = {kQrtrender, "-q", "--force", "-o", "ref.wav"};
    render.insert(render.end(), options.begin(), options.end());
    render.push_back("loop.qrt");
    const ProcessResult reference = RunProgram(render, dir.Path().string());
    ASSERT_EQ(reference.exitCode, 0) << reference.errorOutput;
    std::vector<std::string> play = {"-o", "out.wav"};
    play.insert(play.end(), options.begin(), options.end());
    play.push_back("loop.qrt");
    const ProcessResult run = Play(play);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    // WavFile skips both headers by their own sizes, so qrtrender's LIST chunk does not matter and
    // only the samples are compared.
    EXPECT_EQ(WavFile("out.wav"), WavFile("ref.wav")) << ::testing::PrintToString(options);
  }
  // --loop is --repeat -1.
  ASSERT_EQ(Play({"-o", "loop.wav", "--loop", "--length", "2", "loop.qrt"}).exitCode, 0);
  ASSERT_EQ(Play({"-o", "repeat.wav", "--repeat", "-1", "--length", "2", "loop.qrt"}).exitCode, 0);
  EXPECT_EQ(WavFile("loop.wav"), WavFile("repeat.wav"));
  // Two seconds, at 48000 frames a second and two samples per frame, gives 2 * 96000 = 192000
  // samples. So --length cuts an endless loop exactly.
  EXPECT_EQ(WavFile("loop.wav").size(), 2u * 96000);
}

TEST_F(Qrtplay, FoldersPlayTheirSongsInNameOrderAndRecursivelyWithR) {
  const auto a = WriteSong("box/A.qrt", LivelySong(2, 30, 6));
  const auto b = WriteSong("box/b.QRT", LivelySong(2, 30, 7));
  const auto c = WriteSong("box/sub/c.qrt", LivelySong(2, 30, 8));
  qrtcli::testing::WriteBytes(File("box/notes.txt"), {'h', 'i'});
  const Samples sa = Library(a), sb = Library(b), sc = Library(c);

  const ProcessResult flat = Play({"-o", "flat.wav", "box"});
  EXPECT_EQ(flat.exitCode, 0) << flat.errorOutput;
  EXPECT_EQ(flat.errorOutput, "");
  EXPECT_EQ(WavFile("flat.wav"), Joined({&sa, &sb}));

  // A trailing slash on the folder must give the same songs, and c.qrt from the subfolder comes
  // after box's own files.
  const ProcessResult deep = Play({"-r", "-o", "deep.wav", "box/"});
  EXPECT_EQ(deep.exitCode, 0) << deep.errorOutput;
  EXPECT_EQ(WavFile("deep.wav"), Joined({&sa, &sb, &sc}));
}

// Two runs with the same seed must give identical output. That output must be some ordering of the
// five songs, and not the order given.
TEST_F(Qrtplay, ShuffleIsAPermutationThatTheSeedRepeats) {
  std::vector<Samples> songs;
  std::vector<std::string> args = {"--shuffle", "--seed", "42", "-o", "one.wav"};
  for (int i = 0; i < 5; ++i) {
    const std::string name = "s" + std::to_string(i) + ".qrt";
    // The second argument runs 10, 13, 16, 19, 22, so the songs differ and their order can be read
    // off the output.
    songs.push_back(Library(WriteSong(name, LivelySong(2, 10 + 3 * i, 20 + i))));
    args.push_back(name);
  }
  ASSERT_EQ(Play(args).exitCode, 0);
  // args is {--shuffle, --seed, 42, -o, one.wav, ...}, so index 4 is the output name and nothing
  // else changes between the runs.
  args[4] = "two.wav";
  ASSERT_EQ(Play(args).exitCode, 0);
  const Samples one = WavFile("one.wav");
  EXPECT_EQ(one, WavFile("two.wav"));
  // The songs differ in length, so the output shows which order was played.
  std::vector<int> order = {0, 1, 2, 3, 4};
  bool found = false;
  // Tries orderings lexicographically from the given one. next_permutation returns false after the
  // last, so at most 5! = 120 joins are compared.
  do {
    Samples joined;
    for (int i : order) joined.insert(joined.end(), songs[i].begin(), songs[i].end());
    found = joined == one;
  } while (!found && std::next_permutation(order.begin(), order.end()));
  ASSERT_TRUE(found);
  EXPECT_NE(order, (std::vector<int>{0, 1, 2, 3, 4})) << "seed 42 happens to keep the order; choose another";
}

// Keys typed before the first song starts (--paused) take effect from its
// first sample: the output is exactly the library's for what they asked.
TEST_F(Qrtplay, KeysMuteSeekAndSkipFromTheFirstSample) {
  const auto a = WriteSong("a.qrt", LivelySong(4, 400, 9));  // 8 seconds
  const auto b = WriteSong("b.qrt", LivelySong(3, 60, 10));
  struct Case {
    std::string keys;
    Samples expected;
  };
  // Frame 250 is five seconds at 50 song frames a second, where a Right arrow from the start
  // lands. 1u << 2 is voice 3 and 0b0110 is voices 2 and 3, so voice n is bit n - 1.
  const Samples muted3From5s = RenderFrom(a, {250}, 1u << 2);
  const Samples muted2and3 = RenderFrom(a, {}, 0b0110);
  // The Right then Left of the third case: a seek to 250, then to 0.
  const Samples forthAndBack = RenderFrom(a, {250, 0}, 0);
  const Samples sa = Library(a);
  const Samples sb = Library(b);
  const Samples aThenB = Joined({&sa, &sb});
  // Mutes stay from song to song, as in the window's player.
  const Samples bMuted3 = RenderFrom(b, {}, 1u << 2);
  const Samples bMuted2and3 = RenderFrom(b, {}, 0b0110);
  // If voice 3 were silent at five seconds, muting it would change nothing and the mute cases
  // would prove nothing.
  ASSERT_NE(muted3From5s, RenderFrom(a, {250}, 0)) << "voice 3 must be heard in the song";
  for (const Case& c : std::vector<Case>{
           {"3\033[C ", Joined({&muted3From5s, &bMuted3})},  // mute voice 3, seek 5 s on, resume
           {"2344 ", Joined({&muted2and3, &bMuted2and3})},       // a second press unmutes
           {"123\033[C\033[D0 ", Joined({&forthAndBack, &sb})},  // unmute all; back to the start
           {"n ", sb},                                  // next
           {"\033[1;2C ", sb},                          // Shift+Right: next
           {"np ", aThenB},                             // previous goes back
       }) {
    // Each case starts a new, paused program, so all its keys are read before the first sample is
    // made. The space ending each key string resumes play, and the program plays on to the end.
    auto program = OnTerminal({"--paused", "-o", "out.wav", "a.qrt", "b.qrt"});
    // Before raw mode, canonical mode would hold the keys in its line buffer instead of passing
    // them on one at a time.
    ASSERT_TRUE(program->WaitForRawMode(10s));
    program->Type(c.keys);
    const int status = program->Wait(60s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << program->Screen();
    EXPECT_EQ(WavFile("out.wav"), c.expected) << ::testing::PrintToString(c.keys);
    // The program must leave the terminal's settings as it found them.
    EXPECT_TRUE(SameTerminalSettings(program->Settings(), program->Initial()));
  }
}

// A voice key while the song plays: the program is held at a write into a
// full pipe, so the key is read at a point the test knows is at or after
// the samples already in the pipe. From the song frame where the mute took
// effect on, the output is the library's with the voice muted.
TEST_F(Qrtplay, AVoiceKeyMutesThatVoiceFromWhereItTookEffect) {
  const auto a = WriteSong("a.qrt", LivelySong(4, 300, 15));
  // The test does not read the output pipe at first, so the program blocks on a write once the
  // pipe is full.
  auto program = OnTerminal({"-o", "-", "a.qrt"}, {}, true);
  ASSERT_TRUE(program->WaitForRawMode(10s));
  const int pipe = program->OutputPipe();
  int queued = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int previous = -1;
  // Full: the count stops growing for a while.
  for (int still = 0; still < 20 && std::chrono::steady_clock::now() < deadline;) {
    // Reading the terminal meanwhile means the program blocks on the pipe, not on its status line.
    program->ReadFor(10ms);
    ASSERT_EQ(::ioctl(pipe, FIONREAD, &queued), 0);
    still = queued == previous ? still + 1 : 0;
    previous = queued;
  }
  // More than the 44-byte header must be queued, or no sample would be known to come before the
  // key.
  ASSERT_GT(queued, 44);
  program->Type("2");
  std::string wav;
  char buffer[65536];
  // PtyProgram closed the test's write end, so end of file comes only when the program's own end
  // closes as it exits.
  for (ssize_t n; (n = ::read(pipe, buffer, sizeof buffer)) > 0;) wav.append(buffer, static_cast<size_t>(n));
  const int status = program->Wait(20s);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << program->Screen();
  const Samples heard = WavSamples(std::vector<uint8_t>(wav.begin(), wav.end()), false);

  const Samples unmuted = Library(a);
  ASSERT_EQ(heard.size(), unmuted.size());
  ASSERT_NE(heard, unmuted) << "the key changed nothing";
  // Before the key, nothing may differ.
  const size_t framesBeforeKey = static_cast<size_t>(queued - 44) / 4;
  EXPECT_TRUE(std::equal(unmuted.begin(), unmuted.begin() + 2 * static_cast<ptrdiff_t>(framesBeforeKey),
                         heard.begin()));
  // The mute takes effect at a song frame (960 samples at 50 frames a second).
  bool matched = false;
  // Starts at the song frame holding the last known-unmuted sample (16384 / 960 = 17 in that
  // example) and tries each later frame until one reproduces the output.
  for (uint32_t frame = static_cast<uint32_t>(framesBeforeKey / 960); frame < 300 && !matched; ++frame) {
    int openStatus = QRT_OK;
    qrt_song* song = qrt_open(a.data(), a.size(), 48000, &openStatus);
    ASSERT_NE(song, nullptr);
    Samples expected(unmuted.size());
    // done counts frames, so rendering after the mute continues at sample 2 * done.
    size_t done = qrt_render(song, expected.data(), 960u * frame);
    // 1u << 1 is voice 2, the key typed.
    qrt_set_mute(song, 1u << 1);
    while (const size_t got = qrt_render(song, expected.data() + 2 * done, 4096)) done += got;
    qrt_close(song);
    matched = expected == heard;
  }
  EXPECT_TRUE(matched) << "no song frame from which the output is the library's with voice 2 muted";
}

// The position shown on the status line; nothing when the text has none.
std::optional<double> LastPosition(const std::string& screen, bool pausedOnly) {
  // Minutes, two-digit seconds and tenths before " / ". For example, 1:05.3 becomes 60 + 5 + 0.3 =
  // 65.3 seconds.
  static const std::regex position(R"((\d+):(\d\d)\.(\d) / )");
  std::optional<double> last;
  size_t start = 0;
  for (;;) {
    // Each redraw of the status line starts with a carriage return. start sits on the previous
    // return, so the search begins one past it; each piece is one drawing, and the last match
    // wins.
    const size_t end = screen.find('\r', start + 1);
    const std::string line = screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::smatch m;
    // With pausedOnly set, only drawings that also say "paused" count, so a position drawn before
    // the pause is never taken.
    if (std::regex_search(line, m, position) && (!pausedOnly || line.find("paused") != std::string::npos)) {
      last = std::stoi(m[1]) * 60 + std::stoi(m[2]) + std::stoi(m[3]) / 10.0;
    }
    if (end == std::string::npos) return last;
    start = end;
  }
}

TEST_F(Qrtplay, PauseStopsThePositionOnTheSoundDevice) {
  WriteSong("a.qrt", LivelySong(3, 1500, 11));  // 30 seconds
  // SDL's dummy audio driver plays into nothing, so the test needs no sound hardware.
  auto program = OnTerminal({"a.qrt"}, {{"SDL_AUDIODRIVER", "dummy"}, {"TERM", "xterm"}});
  ASSERT_TRUE(program->WaitForRawMode(10s));
  const auto started = std::chrono::steady_clock::now();
  // Waits until half a second has played, so the pause is taken from a moving position.
  while (LastPosition(program->Screen(), false).value_or(0) < 0.5 && std::chrono::steady_clock::now() < started + 20s) {
    program->ReadFor(100ms);
  }
  ASSERT_GE(LastPosition(program->Screen(), false).value_or(0), 0.5) << program->Screen();
  program->Type(" ");
  ASSERT_TRUE(program->WaitFor("paused", 10s));
  // Lets the drawings made around the pause arrive before the paused position is read.
  program->ReadFor(800ms);
  const std::optional<double> pausedAt = LastPosition(program->Screen(), true);
  ASSERT_TRUE(pausedAt);
  // Counted in characters: any growth afterwards means the status line was drawn again.
  const size_t pausedLines = program->Screen().size();
  program->ReadFor(800ms);
  // Redrawn while paused, at the same position.
  EXPECT_GT(program->Screen().size(), pausedLines);
  EXPECT_EQ(LastPosition(program->Screen(), false), pausedAt) << program->Screen();
  program->Type(" ");
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // An empty optional compares below any position, so the loop keeps waiting while no position has
  // been drawn.
  while (LastPosition(program->Screen(), false) <= pausedAt && std::chrono::steady_clock::now() < deadline) {
    program->ReadFor(100ms);
  }
  EXPECT_GT(LastPosition(program->Screen(), false), pausedAt);
  // "?" shows the key help, recognised here by a phrase from it.
  program->Type("?");
  EXPECT_TRUE(program->WaitFor("mute / unmute that voice", 10s));
  program->Type("q");
  const int status = program->Wait(20s);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SameTerminalSettings(program->Settings(), program->Initial()));
}

TEST_F(Qrtplay, StopSignalsRestoreTheTerminalAndEndByTheSignal) {
  WriteSong("a.qrt", LivelySong(2, 1500, 12));
  // Each stop signal is tried both while playing to the device and while writing a file.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool toFile : {false, true}) {
      std::vector<std::string> args = {"a.qrt"};
      // The file output loops for ever, so that the signal finds it writing.
      if (toFile) args = {"--loop", "-o", "out.wav", "a.qrt"};
      auto program = OnTerminal(args, {{"SDL_AUDIODRIVER", "dummy"}});
      ASSERT_TRUE(program->WaitForRawMode(10s));
      ASSERT_TRUE(program->WaitFor(" / ", 10s));  // the status line: playing
      ::kill(program->Pid(), signal);
      const int status = program->Wait(20s);
      // The program must end by the signal itself, not by a normal exit.
      ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << program->Screen();
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_TRUE(SameTerminalSettings(program->Settings(), program->Initial())) << signal;
      if (toFile) {
        EXPECT_FALSE(fs::exists(File("out.wav")));  // a stopped run leaves no output
      }
    }
  }
}

// The state letter of /proc/PID/stat ('T' stopped), or 0 when it cannot be read.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // A process that has gone leaves the file unreadable and the line empty.
  const std::string line(std::istreambuf_iterator<char>(stat), {});
  const size_t end = line.rfind(") ");  // the name may hold anything, even ") "
  // The stat line is the pid, the name in parentheses, then the state: in "1234 (qrtplay) T ..."
  // the letter sits two characters after the last ") ".
  return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}

// Polls every 5 ms. The state is checked before the deadline, so a process already in it returns
// true at once.
bool WaitForState(pid_t pid, char state, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ProcessState(pid) != state) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Ctrl+Z stops the program with the terminal as it was before, its status
// line ended; continued, it takes raw mode back and redraws. Twice, since
// the second stop needs the handler the first one set aside.
TEST_F(Qrtplay, CtrlZGivesTheTerminalBackUntilContinued) {
  WriteSong("a.qrt", LivelySong(2, 1500, 12));
  PtyProgram program({kQrtplay, "a.qrt"}, dir.Path().string(), File("stdout"), {{"SDL_AUDIODRIVER", "dummy"}},
                     /*jobControl=*/true);
  ASSERT_TRUE(program.WaitForRawMode(10s));
  ASSERT_TRUE(program.WaitFor(" / ", 10s));  // the status line: playing
  // If the job equalled Pid(), the program would never have taken a group of its own.
  const pid_t job = program.ForegroundJob();
  ASSERT_GT(job, 0);
  ASSERT_NE(job, program.Pid());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ::kill(-job, SIGTSTP);  // what the terminal sends for Ctrl+Z
    // 'T' in the stat line is a stopped process.
    ASSERT_TRUE(WaitForState(job, 'T', 10s)) << ProcessState(job);
    EXPECT_TRUE(SameTerminalSettings(program.Settings(), program.Initial()));
    // Collects what the program wrote as it stopped; this must end with a newline.
    program.ReadFor(200ms);
    const std::string stopped = program.Screen();
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back(), '\n') << stopped;  // the shell's next line starts clean
    ::kill(-job, SIGCONT);
    ASSERT_TRUE(program.WaitForRawMode(10s));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Searches only what was written after the stop, starting at the old screen length.
    while (program.Screen().find(" / ", stopped.size()) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      program.ReadFor(20ms);
    }
    EXPECT_NE(program.Screen().find(" / ", stopped.size()), std::string::npos) << "no status line after continuing";
  }
  program.Type("q");
  const int status = program.Wait(20s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(SameTerminalSettings(program.Settings(), program.Initial()));
}

TEST_F(Qrtplay, ColoursOnlyWithoutNoColor) {
  WriteSong("a.qrt", LivelySong(2, 100, 13));
  for (const bool noColour : {false, true}) {
    std::map<std::string, std::string> environment = {{"TERM", "xterm"}};
    if (noColour) environment["NO_COLOR"] = "1";
    auto program = OnTerminal({"--paused", "-o", "out.wav", "a.qrt"}, environment);
    // Waiting for "paused" means the status line, coloured or not, has been drawn.
    ASSERT_TRUE(program->WaitFor("paused", 10s));
    program->Type("q");
    ASSERT_TRUE(WIFEXITED(program->Wait(20s)));
    std::string screen = program->Screen();
    // Erase-to-end-of-line is the redraw, not a colour.
    for (size_t at; (at = screen.find("\033[K")) != std::string::npos;) screen.erase(at, 3);
    // Any escape sequence left counts as colour: some are expected without NO_COLOR, none with it.
    EXPECT_EQ(screen.find("\033[") == std::string::npos, noColour) << screen;
  }
}

// SDL's disk driver writes what the device was given: silence until the
// song is loaded, the library's samples, silence after.
TEST_F(Qrtplay, TheSoundDeviceGetsTheLibrarysSamples) {
  const auto a = WriteSong("a.qrt", LivelySong(4, 60, 14));
  const ProcessResult run =
      Shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=capture.raw " + ShellQuote(kQrtplay) + " a.qrt");
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const Samples captured = qrtcli::testing::Samples(dir.Read("capture.raw"));
  const Samples expected = Library(a);
  // Index of the first nonzero sample; it lines the capture up with the render despite the silence
  // before the song.
  const auto firstSound = [](const Samples& s) {
    return std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin();
  };
  // E.g. first sound at sample 9600 in the capture and 0 in the render gives an offset of 9600. It
  // must be even, so the two samples of a frame stay in order.
  const ptrdiff_t offset = firstSound(captured) - firstSound(expected);
  ASSERT_GE(offset, 0);
  ASSERT_EQ(offset % 2, 0);
  ASSERT_GE(captured.size(), static_cast<size_t>(offset) + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin() + offset));
  // Everything after the song must be silence.
  EXPECT_TRUE(std::all_of(captured.begin() + offset + static_cast<ptrdiff_t>(expected.size()), captured.end(),
                          [](int16_t v) { return v == 0; }));

  // An unknown driver leaves no device: exit 1, with the reason after the prefix.
  const ProcessResult none = Shell("SDL_AUDIODRIVER=nonexistent " + ShellQuote(kQrtplay) + " a.qrt");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.errorOutput.find("qrtplay: no sound device: "), std::string::npos) << none.errorOutput;
  // --driver names the driver on the command line and must fail the same way.
  const ProcessResult driver = Shell(ShellQuote(kQrtplay) + " --driver nonexistent a.qrt");
  EXPECT_EQ(driver.exitCode, 1);
}

}  // namespace
}  // namespace qrtplay::testing
