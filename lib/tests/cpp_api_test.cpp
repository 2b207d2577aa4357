// The C++ wrapper over the shared library: ownership, errors with their
// status, and the same samples as the C API.

#include <gtest/gtest.h>
#include <playqrt/playqrt.hpp>

#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "songwriter/song_writer.h"

namespace {

namespace sw = playqrt::songwriter;

// A song owns its native handle alone: copying does not compile, and moving must not throw,
// because a move hands the handle over and leaves the source empty.
static_assert(!std::is_copy_constructible_v<playqrt::song> && !std::is_copy_assignable_v<playqrt::song>);
static_assert(std::is_nothrow_move_constructible_v<playqrt::song> && std::is_nothrow_move_assignable_v<playqrt::song>);
// Deriving from std::runtime_error lets a handler for std::exception catch it. StatusThrown checks
// that what() is exactly qrt_status_text of the carried status.
static_assert(std::is_base_of_v<std::runtime_error, playqrt::error>);
// Bytes of any kind open a song; other element types do not.
static_assert(std::is_constructible_v<playqrt::song, std::vector<char>>);
static_assert(std::is_constructible_v<playqrt::song, std::vector<unsigned char>, unsigned>);
static_assert(std::is_constructible_v<playqrt::song, std::string>);
static_assert(std::is_constructible_v<playqrt::song, std::array<std::byte, 4>>);
// int16_t is refused even though it is two bytes wide: only the byte-sized element types char,
// unsigned char and std::byte count as song bytes.
static_assert(!std::is_constructible_v<playqrt::song, std::vector<int>>);
static_assert(!std::is_constructible_v<playqrt::song, std::vector<int16_t>>);

// Three voices, 40 frames of changing notes, a loop at 10, packed.
std::vector<uint8_t> TestSong() {
  sw::SongFile song;
  song.magic = sw::Magic::Cqv;
  song.packed = true;
  song.voiceCount = 3;
  song.loopFrame = 10;
  // The literal is split so that the 'e' is not read as part of the \xE1 escape. The library turns
  // these bytes into the UTF-8 text that InfoWithUtf8TextAndTheProbe expects.
  song.infoText = "Gr\x81\xE1" "e \x01";
  for (int f = 0; f < 40; ++f) {
    playqrt::CurrentFrame frame{};
    for (int v = 0; v < 3; ++v) {
      // The uint8_t cast wraps the fine pitch, so every frame differs. For f = 39 and v = 2, 663 +
      // 80 = 743 wraps to 231. The level 60 + 3f reaches only 177.
      frame[v] = sw::MakeVoiceFrame(sw::MakePitchWord({static_cast<uint8_t>(17 * f + 40 * v), 4}),
                                    static_cast<uint8_t>(60 + 3 * f), sw::CqvControl::Pulse, 200);
    }
    song.frames.push_back(frame);
  }
  return sw::WriteSong(song);
}

// What the C API renders with the same settings, to its end.
std::vector<int16_t> RenderWithC(const std::vector<uint8_t>& bytes, unsigned rate, int repeat, unsigned mute) {
  // Starting at -1 makes the EXPECT fail if qrt_open never writes the status.
  int status = -1;
  qrt_song* song = qrt_open(bytes.data(), bytes.size(), rate, &status);
  EXPECT_EQ(status, QRT_OK);
  qrt_set_repeat(song, repeat);
  qrt_set_mute(song, mute);
  std::vector<int16_t> out;
  // Requests of 777 sample frames, 1554 values, do not divide a 960-sample song frame, so chunk
  // ends fall inside song frames.
  int16_t lr[2 * 777];
  while (size_t n = qrt_render(song, lr, 777)) out.insert(out.end(), lr, lr + 2 * n);
  qrt_close(song);
  return out;
}

// render returns sample frames, and each one takes two interleaved values, so 2 * n values are
// kept. A return of 0 marks the end.
std::vector<int16_t> RenderAll(playqrt::song& song) {
  std::vector<int16_t> out;
  std::vector<int16_t> lr(2 * 1000);
  while (size_t n = song.render(lr)) out.insert(out.end(), lr.begin(), lr.begin() + static_cast<ptrdiff_t>(2 * n));
  return out;
}

TEST(CppSong, RendersWhatTheCApiRenders) {
  const std::vector<uint8_t> bytes = TestSong();
  const struct {
    unsigned rate;
    int repeat;
    unsigned mute;
  } cases[] = {{0, 0, 0}, {44100, 1, 0}, {8000, 2, 0x5}};
  for (const auto& c : cases) {
    playqrt::song song(bytes, c.rate);
    song.repeat(c.repeat);
    song.mute(c.mute);
    const std::vector<int16_t> samples = RenderAll(song);
    EXPECT_EQ(samples, RenderWithC(bytes, c.rate, c.repeat, c.mute)) << c.rate;
    EXPECT_FALSE(samples.empty());
    // Whatever the repeat, the position after the end is the frame count.
    EXPECT_EQ(song.tell(), 40u);
  }
}

TEST(CppSong, OpensFromEveryKindOfBytes) {
  const std::vector<uint8_t> bytes = TestSong();
  const std::string chars(bytes.begin(), bytes.end());
  std::vector<std::byte> raw(bytes.size());
  std::memcpy(raw.data(), bytes.data(), bytes.size());
  playqrt::song a(bytes);
  playqrt::song b(chars);
  // Braces are needed here: with parentheses this line would declare a function named c.
  playqrt::song c{std::span<const std::byte>(raw)};
  const std::vector<int16_t> expected = RenderAll(a);
  EXPECT_EQ(RenderAll(b), expected);
  EXPECT_EQ(RenderAll(c), expected);
}

TEST(CppSong, InfoWithUtf8TextAndTheProbe) {
  const std::vector<uint8_t> bytes = TestSong();
  playqrt::song song(bytes, 44100);
  const playqrt::info info = song.info();
  EXPECT_EQ(info.voices, 3u);
  // The writer's default frame rate is 50, so at 44100 a frame is 882 samples, giving 40 × 882 =
  // 35280.
  EXPECT_EQ(info.frame_rate, 50u);
  EXPECT_EQ(info.sample_rate, 44100u);
  EXPECT_EQ(info.frame_count, 40u);
  EXPECT_EQ(info.loop_frame, 10u);
  EXPECT_TRUE(info.cqv);
  EXPECT_TRUE(info.packed);
  EXPECT_EQ(info.length, 40u * 882);
  EXPECT_EQ(info.text, "Gr\u00FC\u00DF" "e \u263A");

  // probe opens nothing and reports a sample rate of 48000: 960 samples per frame, 38400 in all.
  const playqrt::info probed = playqrt::probe(bytes);
  EXPECT_EQ(probed.sample_rate, 48000u);
  EXPECT_EQ(probed.frame_count, 40u);
  EXPECT_EQ(probed.length, 40u * 960);
  EXPECT_EQ(probed.text, info.text);
}

TEST(CppSong, SeekTellAndAMovedSong) {
  const std::vector<uint8_t> bytes = TestSong();
  playqrt::song first(bytes);
  first.seek(30);
  EXPECT_EQ(first.tell(), 30u);
  qrt_song* handle = first.native_handle();

  playqrt::song second(std::move(first));
  EXPECT_EQ(second.native_handle(), handle);
  // Moving leaves a null handle behind; the move constructor does not close the song.
  EXPECT_EQ(first.native_handle(), nullptr);  // NOLINT(bugprone-use-after-move): what moving leaves
  EXPECT_EQ(second.tell(), 30u);
  // 10 frames of 960 samples are left.
  EXPECT_EQ(RenderAll(second).size(), 2u * 10 * 960);

  // Assigning closes the song it replaces and takes the other's handle.
  playqrt::song third(bytes);
  third = std::move(second);
  EXPECT_EQ(third.native_handle(), handle);
  // second had already rendered to its end, so third takes that position along with the handle.
  EXPECT_EQ(third.tell(), 40u);

  // The moved-from song holds nothing and says so.
  std::vector<int16_t> lr(2);
  // A null handle renders nothing and tells 0, but info() throws QRT_BAD_ARGUMENT.
  EXPECT_EQ(first.render(lr), 0u);
  EXPECT_EQ(first.tell(), 0u);
  try {
    (void)first.info();
    ADD_FAILURE() << "info of a moved-from song";
  } catch (const playqrt::error& e) {
    EXPECT_EQ(e.status(), QRT_BAD_ARGUMENT);
  }
}

// Returns QRT_OK when the call throws nothing, so a success can be compared like a failure.
int StatusThrown(auto call) {
  try {
    call();
  } catch (const playqrt::error& e) {
    EXPECT_STREQ(e.what(), qrt_status_text(e.status()));
    return e.status();
  }
  return QRT_OK;
}

TEST(CppSong, FailuresThrowTheirStatus) {
  std::vector<uint8_t> bytes = TestSong();
  EXPECT_EQ(StatusThrown([] { playqrt::song s(std::string("RIFF....WAVE")); }), QRT_NOT_A_SONG_FILE);
  // A rate of 8000 opens in the render cases, but 7999 is refused.
  EXPECT_EQ(StatusThrown([&] { playqrt::song s(bytes, 7999); }), QRT_BAD_ARGUMENT);
  EXPECT_EQ(StatusThrown([&] { playqrt::probe(std::span(bytes).first(10)); }), QRT_BAD_SONG_DATA);
  std::vector<uint8_t> fast = bytes;
  // The frame rate is stored low byte first: 0x45 + 0xAC × 256 = 69 + 44032 = 44101. That exceeds
  // 44100 but not 48000.
  fast[4] = 0x45, fast[5] = 0xAC;  // 44101 frames per second
  EXPECT_EQ(StatusThrown([&] { playqrt::song s(fast, 44100); }), QRT_FRAME_RATE_TOO_HIGH);
  EXPECT_EQ(StatusThrown([&] { playqrt::song s(fast, 48000); }), QRT_OK);

  playqrt::song song(bytes);
  // The frames are numbered 0 to 39, so frame 40 is refused.
  EXPECT_EQ(StatusThrown([&] { song.seek(40); }), QRT_BAD_ARGUMENT);
  EXPECT_EQ(StatusThrown([&] { song.repeat(-2); }), QRT_BAD_ARGUMENT);
  EXPECT_EQ(StatusThrown([&] { song.mute(0x100); }), QRT_BAD_ARGUMENT);
  std::vector<int16_t> odd(3);
  // Three values are not a whole number of stereo sample frames.
  EXPECT_EQ(StatusThrown([&] { song.render(odd); }), QRT_BAD_ARGUMENT);
  // None of the refused calls changed the song.
  EXPECT_EQ(song.tell(), 0u);
  // The refused calls left no trace: the rest matches a fresh C render.
  EXPECT_EQ(RenderAll(song), RenderWithC(bytes, 0, 0, 0));
}

// The voices of the C API through spans: each voice's share is the song
// with the other voices muted, the mix is qrt_render's, and the phase is
// the C API's.
TEST(CppSong, VoicesAndPhases) {
  const std::vector<uint8_t> bytes = TestSong();
  playqrt::song song(bytes);
  std::vector<int16_t> mix, lr(2 * 500);
  std::vector<std::vector<int16_t>> shares(3), rows(3, std::vector<int16_t>(2 * 500));
  const std::vector<std::span<int16_t>> voices(rows.begin(), rows.end());
  // Each call fills lr with the mix and each row with its voice's share, and returns the sample
  // frames written to both.
  while (size_t n = song.render_voices(lr, voices)) {
    mix.insert(mix.end(), lr.begin(), lr.begin() + static_cast<ptrdiff_t>(2 * n));
    for (int v = 0; v < 3; ++v) shares[v].insert(shares[v].end(), rows[v].begin(), rows[v].begin() + static_cast<ptrdiff_t>(2 * n));
  }
  EXPECT_EQ(mix, RenderWithC(bytes, 0, 0, 0));
  // For v = 1 the mask is 7 & ~2 = 5, which mutes the first and third voices and leaves the second
  // alone.
  for (unsigned v = 0; v < 3; ++v) EXPECT_EQ(shares[v], RenderWithC(bytes, 0, 0, 7 & ~(1u << v))) << "voice " << v + 1;

  playqrt::song other(bytes);
  std::vector<int16_t> second(2 * 100);
  // An empty span asks for no output for that voice. With an empty mix, the count 100 comes from
  // the second voice's span.
  const std::span<int16_t> onlySecond[] = {{}, second};
  EXPECT_EQ(other.render_voices({}, onlySecond), 100u);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), shares[1].begin()));
  uint32_t phase = 0, increment = 0;
  // Voice indices start at 0, so 2 is the third voice.
  ASSERT_EQ(qrt_voice_phase(other.native_handle(), 2, &phase, &increment), QRT_OK);
  const playqrt::oscillator o = other.voice_phase(2);
  EXPECT_EQ(o.phase, phase);
  EXPECT_EQ(o.increment, increment);
  EXPECT_NE(o.increment, 0u);

  std::vector<int16_t> odd(3), shorter(2 * 99);
  const std::span<int16_t> mismatched[] = {second, shorter};
  const std::span<int16_t> oddOnes[] = {odd};
  const std::vector<std::span<int16_t>> nine(9);
  // Destinations of unequal sizes, an odd size and nine destinations for a three-voice song are
  // each refused.
  EXPECT_EQ(StatusThrown([&] { other.render_voices(lr, mismatched); }), QRT_BAD_ARGUMENT);
  EXPECT_EQ(StatusThrown([&] { other.render_voices({}, oddOnes); }), QRT_BAD_ARGUMENT);
  EXPECT_EQ(StatusThrown([&] { other.render_voices(lr, nine); }), QRT_BAD_ARGUMENT);
  EXPECT_EQ(StatusThrown([&] { other.voice_phase(3); }), QRT_BAD_ARGUMENT);
  // An unchanged phase shows that none of the refused calls rendered.
  EXPECT_EQ(other.voice_phase(2).phase, phase) << "a refused call rendered";
}

}  // namespace
