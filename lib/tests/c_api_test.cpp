// The C API as a client meets it, linked against the shared library: the
// header-only probe against a full open, the code page 437 text in UTF-8,
// the statuses a client shows, and exact seeks.

#include <gtest/gtest.h>
#include <iconv.h>
#include <playqrt/playqrt.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "testsupport/sanitizer_build.h"
#include "songwriter/song_writer.h"

namespace {

namespace sw = playqrt::songwriter;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::filesystem::path> ExampleSongs() {
  std::vector<std::filesystem::path> songs;
  for (const auto& entry : std::filesystem::directory_iterator(PLAYQRT_SOURCE_DIR "/examples/songs")) {
    if (entry.path().extension() == ".qrt") songs.push_back(entry.path());
  }
  return songs;
}

// Random records for every voice; the probe and the open must agree on any.
sw::SongFile RandomSong(uint32_t seed, sw::Magic magic, sw::Layout layout, bool packed) {
  std::mt19937 random(seed);
  sw::SongFile song;
  song.magic = magic;
  song.layout = layout;
  song.packed = packed;
  song.voiceCount = static_cast<uint8_t>(1 + random() % 8);
  song.frameRate = static_cast<uint16_t>(1 + random() % 300);
  song.frames.resize(1 + random() % 500);
  for (auto& frame : song.frames) {
    for (auto& record : frame) {
      // Runs of equal bytes, so that the packer finds matches.
      for (auto& byte : record.bytes) byte = static_cast<uint8_t>(random() % 4 == 0 ? random() : 7);
    }
  }
  song.loopFrame = static_cast<uint32_t>(random() % song.frames.size());
  song.infoText = "seed " + std::to_string(seed) + " \x01\xB0\xE1";
  return song;
}

struct Opened {
  int status = -1;  // before song: set while song is opened
  qrt_song* song = nullptr;
  explicit Opened(const std::vector<uint8_t>& bytes, unsigned rate = 0)
      : song(qrt_open(bytes.data(), bytes.size(), rate, &status)) {}
  ~Opened() { qrt_close(song); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
};

void ExpectProbeMatchesOpen(const std::vector<uint8_t>& bytes, const std::string& name) {
  qrt_info probed;
  ASSERT_EQ(qrt_probe(bytes.data(), bytes.size(), &probed), QRT_OK) << name;
  Opened opened(bytes);
  ASSERT_EQ(opened.status, QRT_OK) << name;
  qrt_info info;
  ASSERT_EQ(qrt_get_info(opened.song, &info), QRT_OK);
  EXPECT_EQ(probed.voices, info.voices) << name;
  EXPECT_EQ(probed.frame_rate, info.frame_rate) << name;
  EXPECT_EQ(probed.sample_rate, 48000u) << name;
  EXPECT_EQ(probed.frame_count, info.frame_count) << name;
  EXPECT_EQ(probed.loop_frame, info.loop_frame) << name;
  EXPECT_EQ(probed.cqv, info.cqv) << name;
  EXPECT_EQ(probed.interleaved, info.interleaved) << name;
  EXPECT_EQ(probed.packed, info.packed) << name;
  EXPECT_EQ(probed.length, info.length) << name;
  // The probe's text is the caller's bytes; the open song keeps a copy.
  ASSERT_EQ(probed.info_length, info.info_length) << name;
  EXPECT_EQ(probed.info_text, bytes.data() + 16) << name;
  EXPECT_EQ(std::memcmp(probed.info_text, info.info_text, info.info_length), 0) << name;
}

TEST(Probe, AgreesWithOpenOnEveryExampleSong) {
  const auto songs = ExampleSongs();
  ASSERT_GE(songs.size(), 4u);
  for (const auto& path : songs) ExpectProbeMatchesOpen(ReadFile(path), path.filename().string());
}

TEST(Probe, AgreesWithOpenOnGeneratedSongsOfEveryKind) {
  uint32_t seed = 1;
  for (sw::Magic magic : {sw::Magic::Tqv, sw::Magic::Cqv}) {
    for (sw::Layout layout : {sw::Layout::Planar, sw::Layout::Interleaved}) {
      for (bool packed : {false, true}) {
        for (int i = 0; i < 4; ++i, ++seed) {
          std::vector<uint8_t> bytes = sw::WriteSong(RandomSong(seed, magic, layout, packed));
          ExpectProbeMatchesOpen(bytes, "seed " + std::to_string(seed));
          // Bytes after the last whole frame (or after the packed stream)
          // change nothing.
          bytes.insert(bytes.end(), {1, 2, 3});
          ExpectProbeMatchesOpen(bytes, "seed " + std::to_string(seed) + " with a tail");
        }
      }
    }
  }
}

// A packed header announcing the largest unpacked size the library takes,
// followed by a stream that is no stream: 28 bytes in all.
std::vector<uint8_t> PackedAnnouncingOneGiB() {
  return {'T', 'Q', 'V', 0x41, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

TEST(Probe, PackedSongTakesItsLengthFromTheAnnouncedSize) {
  const std::vector<uint8_t> bytes = PackedAnnouncingOneGiB();
  ASSERT_EQ(bytes.size(), 28u);
  qrt_info info;
  ASSERT_EQ(qrt_probe(bytes.data(), bytes.size(), &info), QRT_OK);
  EXPECT_EQ(info.frame_count, (1u << 30) / 6);
  EXPECT_EQ(info.length, uint64_t{(1u << 30) / 6} * 960);
  EXPECT_EQ(info.packed, 1);
  EXPECT_EQ(info.info_length, 0u);
  // Opening it unpacks it, and finds the stream damaged.
  Opened opened(bytes);
  EXPECT_EQ(opened.song, nullptr);
  EXPECT_EQ(opened.status, QRT_UNPACK_FAILED);
}

// In a child whose address space cannot hold 1 GiB more: the probe of the
// 28-byte song still answers (it allocates nothing), and opening it is out
// of memory, not a damaged song.
TEST(Probe, AllocatesNothingWhereOpeningRunsOutOfMemory) {
  if (playqrt::testing::SanitizerBuild) {
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows, and TSan's "
                    "allocator ends the process where it cannot allocate";
  }
  const std::vector<uint8_t> bytes = PackedAnnouncingOneGiB();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit is well above what the process maps now and well below
    // what it would map with the unpacked song.
    std::ifstream status("/proc/self/statm");
    unsigned long pages = 0;
    status >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
    const rlimit as{limit, limit};
    if (setrlimit(RLIMIT_AS, &as) != 0) _exit(10);
    qrt_info info;
    if (qrt_probe(bytes.data(), bytes.size(), &info) != QRT_OK) _exit(11);
    if (info.frame_count != (1u << 30) / 6) _exit(12);
    int result = -1;
    qrt_song* song = qrt_open(bytes.data(), bytes.size(), 0, &result);
    if (song != nullptr) _exit(13);
    _exit(result == QRT_OUT_OF_MEMORY ? 0 : 20 + result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit, 11-12: the probe, 13: opened, 20 + n: status n";
}

TEST(Probe, StatusesFromTheHeaderAlone) {
  const std::vector<uint8_t> good = sw::WriteSong(RandomSong(7, sw::Magic::Tqv, sw::Layout::Interleaved, false));
  auto with = [&](size_t at, std::vector<uint8_t> patch) {
    std::vector<uint8_t> b = good;
    std::copy(patch.begin(), patch.end(), b.begin() + static_cast<ptrdiff_t>(at));
    return b;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
  } cases[] = {
      {"empty", {}, QRT_NOT_A_SONG_FILE},
      {"other magic", with(0, {'T', 'Q', 'W'}), QRT_NOT_A_SONG_FILE},
      {"header cut", {good.begin(), good.begin() + 15}, QRT_BAD_SONG_DATA},
      {"info beyond the end", with(10, {0xFF, 0xFF}), QRT_BAD_SONG_DATA},
      {"packed without size", with(3, {0x51}), QRT_NO_UNPACKED_SIZE},
      {"packed over 1 GiB", with(3, {0x51, 50, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x40}), QRT_UNPACK_FAILED},
      {"no voices", with(3, {0x10}), QRT_BAD_VOICE_COUNT},
      {"frame rate 0", with(4, {0, 0}), QRT_BAD_SONG_DATA},
      {"frame rate 48001", with(4, {0x81, 0xBB}), QRT_FRAME_RATE_TOO_HIGH},
  };
  for (const auto& c : cases) {
    qrt_info info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(qrt_probe(c.bytes.data(), c.bytes.size(), &info), c.status) << c.name;
    EXPECT_EQ(info.frame_count, 0u) << c.name << ": not zeroed";
    EXPECT_EQ(info.info_text, nullptr) << c.name;
    // What the header shows, opening shows too.
    Opened opened(c.bytes);
    EXPECT_EQ(opened.status, c.status) << c.name;
  }
  qrt_info info;
  EXPECT_EQ(qrt_probe(nullptr, 0, &info), QRT_NOT_A_SONG_FILE);
  EXPECT_EQ(qrt_probe(nullptr, 16, &info), QRT_BAD_ARGUMENT);
  EXPECT_EQ(qrt_probe(good.data(), good.size(), nullptr), QRT_BAD_ARGUMENT);
}

// A frame rate above the sample rate has its own status, and the song
// opens at a rate high enough for it.
TEST(Statuses, FrameRateAboveTheSampleRate) {
  sw::SongFile song = RandomSong(3, sw::Magic::Cqv, sw::Layout::Planar, true);
  song.frameRate = 44101;
  const std::vector<uint8_t> bytes = sw::WriteSong(song);
  Opened low(bytes, 44100);
  EXPECT_EQ(low.song, nullptr);
  EXPECT_EQ(low.status, QRT_FRAME_RATE_TOO_HIGH);
  Opened high(bytes, 48000);
  EXPECT_EQ(high.status, QRT_OK);
  EXPECT_NE(high.song, nullptr);
}

TEST(Statuses, FilesAboveTheLargestSizeAreTooLargeUnread) {
  // Only the size is looked at: the byte behind the pointer is never read.
  const uint8_t byte = 'T';
  int status = -1;
  EXPECT_EQ(qrt_open(&byte, size_t{QRT_MAX_FILE_SIZE} + 1, 0, &status), nullptr);
  EXPECT_EQ(status, QRT_TOO_LARGE);
  qrt_info info;
  EXPECT_EQ(qrt_probe(&byte, size_t{QRT_MAX_FILE_SIZE} + 1, &info), QRT_TOO_LARGE);
  EXPECT_EQ(QRT_MAX_FILE_SIZE, 0xFFFFFFFFull);
}

TEST(Statuses, EveryStatusHasItsOwnText) {
  const std::vector<std::string> texts = {"no error",
                                          "not a song file",
                                          "packed song without an unpacked size",
                                          "damaged packed song data",
                                          "bad voice count",
                                          "damaged song file",
                                          "bad argument",
                                          "out of memory",
                                          "frame rate above the sample rate",
                                          "song file too large"};
  for (int status = 0; status < static_cast<int>(texts.size()); ++status) {
    EXPECT_EQ(qrt_status_text(status), texts[static_cast<size_t>(status)]) << status;
  }
  EXPECT_EQ(QRT_FRAME_RATE_TOO_HIGH, 8);
  EXPECT_EQ(QRT_TOO_LARGE, 9);
  EXPECT_STREQ(qrt_status_text(10), "unknown status");
  EXPECT_STREQ(qrt_status_text(-1), "unknown status");
}

std::string Utf8(const std::string& cp437) {
  const size_t needed = qrt_cp437_to_utf8(cp437.data(), cp437.size(), nullptr, 0);
  std::string out(needed + 1, '\x7F');
  EXPECT_EQ(qrt_cp437_to_utf8(cp437.data(), cp437.size(), out.data(), out.size()), needed);
  EXPECT_EQ(out[needed], '\0');
  out.resize(needed);
  return out;
}

// What the system's converter makes of one byte of code page 437.
std::string SystemUtf8(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inp = in;
  char* outp = out;
  size_t inLeft = 1, outLeft = sizeof out;
  const size_t result = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  return result == static_cast<size_t>(-1) ? "" : std::string(out, outp);
}

TEST(Cp437ToUtf8, UpperHalfAsTheSystemConverterHasIt) {
  if (SystemUtf8(0x80).empty()) GTEST_SKIP() << "no CP437 converter on this system";
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(Utf8(std::string(1, static_cast<char>(byte))), SystemUtf8(static_cast<unsigned char>(byte)))
        << std::hex << byte;
  }
}

TEST(Cp437ToUtf8, GlyphsAsTheScreenDrawsThem) {
  EXPECT_EQ(Utf8("Az ~"), "Az ~");
  EXPECT_EQ(Utf8(std::string(1, '\0')), " ");
  EXPECT_EQ(Utf8("\x01\x0A\x1B\x7F"), "\u263A\u25D9\u2190\u2302");  // never a control character
  EXPECT_EQ(Utf8("\x80\x81\xE1\xB0\xFF"), "\u00C7\u00FC\u00DF\u2591\u00A0");
  // Every byte gives one well-formed character, never one of the controls.
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const std::string u = Utf8(std::string(1, static_cast<char>(byte)));
    ASSERT_FALSE(u.empty());
    const auto lead = static_cast<unsigned char>(u[0]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(u.size(), length) << byte;
    if (length == 1) {
      EXPECT_TRUE(lead >= 0x20 && lead < 0x7F) << byte;
    } else if (length == 2) {
      const unsigned codePoint = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(u[1]) & 0x3Fu);
      EXPECT_GE(codePoint, 0xA0u) << byte << ": no C1 control";
    }
  }
}

TEST(Cp437ToUtf8, SizesLikeSnprintf) {
  // "A" (1 byte), U+00C7 (2), U+2591 (3): 6 bytes.
  const std::string text = "A\x80\xB0";
  const struct {
    size_t size;
    std::string written;  // what precedes the NUL
  } cases[] = {
      {1, ""},                          // room for the NUL only
      {2, "A"},                         //
      {3, "A"},                         // half of U+00C7 is never written
      {4, "A\u00C7"},                   //
      {6, "A\u00C7"},                   // nor two thirds of U+2591
      {7, "A\u00C7\u2591"},             // exact fit
      {20, "A\u00C7\u2591"},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(qrt_cp437_to_utf8(text.data(), text.size(), buf, c.size), 6u) << c.size;
    EXPECT_EQ(std::string(buf), c.written) << c.size;
    // Nothing beyond the NUL is touched.
    EXPECT_EQ(buf[c.written.size() + 1], '#') << c.size;
  }
  char untouched = '#';
  EXPECT_EQ(qrt_cp437_to_utf8(text.data(), text.size(), &untouched, 0), 6u);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(qrt_cp437_to_utf8(text.data(), text.size(), nullptr, 0), 6u);
  char empty[4] = "xyz";
  EXPECT_EQ(qrt_cp437_to_utf8(nullptr, 5, empty, sizeof empty), 0u);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(qrt_cp437_to_utf8("", 0, empty, sizeof empty), 0u);
}

TEST(Cp437ToUtf8, InfoTextOfAnOpenSong) {
  sw::SongFile song = RandomSong(11, sw::Magic::Tqv, sw::Layout::Interleaved, false);
  song.infoText = std::string("Gr\x81\xE1" "e\0x\x01", 8);
  const std::vector<uint8_t> bytes = sw::WriteSong(song);
  Opened opened(bytes);
  ASSERT_EQ(opened.status, QRT_OK);
  const std::string expected = "Gr\u00FC\u00DF" "e x\u263A";
  char buf[64];
  EXPECT_EQ(qrt_info_text_utf8(opened.song, buf, sizeof buf), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  // Cut after "Gr" and U+00FC, before U+00DF.
  EXPECT_EQ(qrt_info_text_utf8(opened.song, buf, 6), expected.size());
  EXPECT_EQ(std::string(buf), "Gr\u00FC");
  // The probe's text converts the same way.
  qrt_info info;
  ASSERT_EQ(qrt_probe(bytes.data(), bytes.size(), &info), QRT_OK);
  EXPECT_EQ(Utf8(std::string(reinterpret_cast<const char*>(info.info_text), info.info_length)), expected);

  char none[4] = "abc";
  EXPECT_EQ(qrt_info_text_utf8(nullptr, none, sizeof none), 0u);
  EXPECT_STREQ(none, "");
}

// Through the shared library: seeks on a handle that played, with a mute
// change and a repeat on the way, give the samples of a straight render from
// the start with the same settings, also after the end.
TEST(Seek, SamplesOfAStraightRenderAfterPlayingAndAfterTheEnd) {
  for (const auto& path : ExampleSongs()) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadFile(path);
    auto renderAll = [](qrt_song* song) {
      std::vector<int16_t> lr;
      for (size_t got = 1; got > 0;) {
        const size_t at = lr.size();
        lr.resize(at + 2 * 4096);
        got = qrt_render(song, lr.data() + at, 4096);
        lr.resize(at + 2 * got);
      }
      return lr;
    };
    Opened straight(bytes, 44100);
    ASSERT_EQ(straight.status, QRT_OK);
    qrt_set_repeat(straight.song, 1);
    qrt_set_mute(straight.song, 0x01);
    const std::vector<int16_t> expected = renderAll(straight.song);
    qrt_info info;
    ASSERT_EQ(qrt_get_info(straight.song, &info), QRT_OK);
    const uint32_t samplesPerFrame = info.sample_rate / info.frame_rate;

    Opened seeking(bytes, 44100);
    std::vector<int16_t> lr(2 * 3 * 44100);
    ASSERT_EQ(qrt_render(seeking.song, lr.data(), 3 * 44100), 3u * 44100);
    qrt_set_mute(seeking.song, 0x01);
    qrt_set_repeat(seeking.song, 1);
    for (uint32_t frame : {info.frame_count - 1, 7u, info.frame_count / 2, 0u, info.frame_count / 3}) {
      ASSERT_EQ(qrt_seek(seeking.song, frame), QRT_OK);
      const std::vector<int16_t> got = renderAll(seeking.song);
      ASSERT_EQ(got.size(), expected.size() - 2 * size_t{frame} * samplesPerFrame) << "frame " << frame;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.end() - static_cast<ptrdiff_t>(got.size())))
          << "frame " << frame;
    }
  }
}

}  // namespace
