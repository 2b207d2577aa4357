/*
 * Checks ParseSongText by parsing short descriptions and comparing the resulting SongFile frame by
 * frame. The tests cover header settings and defaults, how note values turn into frame counts,
 * note registers, envelopes, sweeps, arpeggios, drums, rests, ties, repeats, raw frames, the
 * details list, and the line and wording of each error. Track, Volumes and PulseWidths pull one
 * voice's column out of song.frames so that a whole voice can be compared against a literal
 * vector.
 */
#include "songwriter/song_text.h"

#include <gtest/gtest.h>

#include <string>

namespace playqrt::songwriter {
namespace {

// One voice's records over the whole song.
std::vector<VoiceFrame> Track(const SongFile& song, int voice) {
  std::vector<VoiceFrame> t;
  for (const auto& f : song.frames) t.push_back(f[voice]);
  return t;
}

std::vector<int> Volumes(const std::vector<VoiceFrame>& t) {
  std::vector<int> v;
  for (const auto& f : t) v.push_back(f.Volume());
  return v;
}

std::vector<int> PulseWidths(const std::vector<VoiceFrame>& t) {
  std::vector<int> v;
  for (const auto& f : t) v.push_back(f.PulseWidth());
  return v;
}

// Info lines are joined with one space and keep any '#'. On a note line a '#' after whitespace
// ends the line, while the '#' inside A#4 belongs to the note.
TEST(SongText, HeaderLines) {
  SongFile s = ParseSongText(
      "# a comment\n"
      "magic CQV\n"
      "layout planar\n"
      "packed yes\n"
      "rate 60\n"
      "info First part, # not a comment\n"
      "info second part\n"
      "loop 3\n"
      "voices 3\n"
      "voice 1\n"
      "  A#4:8 Bb4:8  # sharps and flats are no comments\n");
  EXPECT_EQ(s.magic, Magic::Cqv);
  EXPECT_EQ(s.layout, Layout::Planar);
  EXPECT_TRUE(s.packed);
  EXPECT_EQ(s.frameRate, 60);
  EXPECT_EQ(s.infoText, "First part, # not a comment second part");
  EXPECT_EQ(s.loopFrame, 3u);
  EXPECT_EQ(s.voiceCount, 3);
  EXPECT_EQ(s.frames.size(), 30u);        // a quarter at 120 per minute, 60 frames per second
  EXPECT_EQ(s.frames[0][0].Volume(), 0);  // unwritten voices stay silent
  EXPECT_EQ(s.frames[0][1].Volume(), 200);

  SongFile d = ParseSongText("voice 0\nC4\n");
  EXPECT_EQ(d.magic, Magic::Tqv);
  EXPECT_EQ(d.layout, Layout::Interleaved);
  EXPECT_FALSE(d.packed);
  EXPECT_EQ(d.frameRate, 50);
  EXPECT_EQ(d.voiceCount, 1);
  // A note without a value is a quarter: half a second at 50 frames per second gives 25 frames.
  EXPECT_EQ(d.frames.size(), 25u);
}

TEST(SongText, DurationsKeepExactTime) {
  struct Case {
    const char* notes;
    size_t frames;
  };
  // At 50 frames per second and 120 quarters per minute a whole note is 100
  // frames.
  const Case cases[] = {
      {"C4:1", 100},       {"C4:2.", 75},          {"C4:4..", 44},  // 43.75 rounds up
      {"C4:8t C4 C4", 25}, {"C4:16 C4 C4 C4", 25}, {"C4:2+8", 63},  // 62.5 rounds half up
      {"C4:7f", 7},        {"C4:4 ~:4 r:8", 63},   {"C4:16t C4 C4 C4 C4 C4", 25},
  };
  // A note without a value reuses the previous one, and ends are rounded from exact times, so C4:4
  // ~:4 r:8 gives 25 + 25 + 12.5 = 62.5, which rounds up to 63.
  for (const auto& c : cases) {
    SongFile s = ParseSongText(std::string("voice 0\n") + c.notes + "\n");
    EXPECT_EQ(s.frames.size(), c.frames) << c.notes;
  }
  // Triplet eighths start on the nearest frame of their exact times 0, 8.33, 16.67.
  SongFile t = ParseSongText("voice 0\nenv=0,0,255,1 vol=10 C4:8t C4 C4\n");
  // env=0,0,255,1 holds full level and drops only each note's last frame to 0. The zeros at frames
  // 7, 16 and 24 therefore show notes of 8, 9 and 8 frames starting at 0, 8 and 17.
  EXPECT_EQ(Volumes(Track(t, 0)), (std::vector<int>{10, 10, 10, 10, 10, 10, 10, 0,  10, 10, 10, 10, 10,
                                                    10, 10, 10, 0,  10, 10, 10, 10, 10, 10, 10, 0}));
  // A tempo change mid-voice.
  EXPECT_EQ(ParseSongText("tempo 60\nvoice 0\nC4 tempo=240 C4\n").frames.size(), 50u + 13u);
}

TEST(SongText, NoteRegisters) {
  // A4:16 lasts 6.25 frames and rounds to 6; pan=1,2 sets left code 1 and right code 2.
  SongFile s = ParseSongText("voice 0\nvol=180 pw=40 ctl=half smooth=99 pan=1,2 noise=on A4:16\n");
  ASSERT_EQ(s.frames.size(), 6u);
  const VoiceFrame& f = s.frames[0][0];
  EXPECT_EQ(f.PitchWord(), 0x04B8 | 0x0800 | (2 << 12) | (1 << 14));  // fine 184, octave 4, noise, right 2, left 1
  EXPECT_EQ(f.PulseWidth(), 40);
  EXPECT_EQ(f.Control(), 0x10);
  EXPECT_EQ(f.Volume(), 180);
  EXPECT_EQ(f.Smoothing(), 99);

  // Under CQV the named bits add up: saw+sync+0x01 is 0x20|0x02|0x01 = 0x23 and tri+ring is
  // 0x10|0x04 = 0x14. pan=left silences the right channel (code 3), and pan=right silences the
  // left.
  SongFile c =
      ParseSongText("magic CQV\nvoice 0\nE4:16\nctl=saw+sync+0x01 pan=left E4:16 ctl=tri+ring pan=right E4:16\n");
  EXPECT_EQ(c.frames[0][0].Control(), 0x41);  // CQV default: pulse with gate
  EXPECT_EQ(c.frames[6][0].Control(), 0x23);
  EXPECT_EQ(c.frames[6][0].PitchWord() >> 12, 0x3);  // left full, right silent
  EXPECT_EQ(c.frames[13][0].Control(), 0x14);        // sixteenths of 6.25 frames: 6, 7, 6
  EXPECT_EQ(c.frames[13][0].PitchWord() >> 12, 0xC);
}

TEST(SongText, EnvelopeSweepArpeggioAndRetrigger) {
  // Worked: frame 0 is 255 * 1 / 2 = 127, which the volume 200 scales to 99; frame 7 is 128 * 2 /
  // 3 = 85, which scales to 66.
  SongFile e = ParseSongText("voice 0\nvol=200 env=2,2,128,3 C4:10f\n");
  // Attack over 2 frames, decay to 128 of 255 over 2, sustain, release over
  // the last 3 reaching silence on the last.
  EXPECT_EQ(Volumes(Track(e, 0)), (std::vector<int>{99, 200, 150, 100, 100, 100, 100, 66, 32, 0}));

  // The sweep follows the voice's frame index, not the note. Period 4 gives 0, 50, 100, 50, and it
  // keeps running through the rest until pw=7 fixes the width.
  SongFile p = ParseSongText("voice 0\npw=0..100/4 C4:6f r:3f pw=7 C4:1f\n");
  EXPECT_EQ(PulseWidths(Track(p, 0)), (std::vector<int>{0, 50, 100, 50, 0, 50, 100, 50, 0, 7}));

  // Speed 2 holds each step for two frames; A3 plus 7 semitones is MIDI 64, which is E4.
  SongFile a = ParseSongText("voice 0\narp=0,12,7/2 A3:7f arp=off A3:1f\n");
  std::vector<uint16_t> words;
  for (const auto& f : Track(a, 0)) words.push_back(f.PitchWord());
  const uint16_t a3 = 0x03B8, a4 = 0x04B8, e4 = MakePitchWord(NearestPitch(NoteFrequency(64)));
  EXPECT_EQ(words, (std::vector<uint16_t>{a3, a3, a4, a4, e4, e4, a3, a3}));

  // Retrigger adds the test bit 0x08 to the first frame of each note, on top of the CQV default
  // 0x41.
  SongFile r = ParseSongText("magic CQV\nvoice 0\nretrig=on C4:3f C4:2f\n");
  std::vector<int> controls;
  for (const auto& f : Track(r, 0)) controls.push_back(f.Control());
  EXPECT_EQ(controls, (std::vector<int>{0x49, 0x41, 0x41, 0x49, 0x41}));
}

TEST(SongText, RestsTiesRepeatsLoopMarkAndRawFrames) {
  SongFile s = ParseSongText(
      "voice 0\n"
      "[ C4:1f r:1f ]x3 G4:1f ~:2f\n"
      "@loop [ D4:1f ]x2 f:0x1234,5,6,7,8*2\n"
      "voice 1\n"
      "E4:1f\n");
  // The repeats give six frames, G4 and its two-frame tie sound at 200 through frame 8, @loop
  // marks frame 9, and the raw frame with volume 7 fills frames 11 and 12.
  auto t = Track(s, 0);
  ASSERT_EQ(t.size(), 13u);
  EXPECT_EQ(Volumes(t), (std::vector<int>{200, 0, 200, 0, 200, 0, 200, 200, 200, 200, 200, 7, 7}));
  EXPECT_EQ(t[1].PitchWord(), t[0].PitchWord());  // a rest keeps the pitch
  EXPECT_EQ(s.loopFrame, 9u);
  EXPECT_EQ(t[9].PitchWord(), t[10].PitchWord());
  EXPECT_EQ(t[11], MakeVoiceFrame(0x1234, 5, 6, 7, 8));
  EXPECT_EQ(t[12], t[11]);
  // Voice 1 played one frame and is padded with silent frames to voice 0's 13.
  EXPECT_EQ(Volumes(Track(s, 1)), (std::vector<int>{200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SongText, NoiseDrums) {
  // The sixteenths of 6.25 frames start at 0, 6, 13, 19 and 25, so t[7] is the snare's second
  // frame and t[13] is the hi-hat's first.
  SongFile s = ParseSongText("magic CQV\nvoice 0\nvol=255 kick:16 snare hat ohat tom\n");
  auto t = Track(s, 0);
  ASSERT_EQ(t.size(), 31u);                // five sixteenths of 6.25 frames
  EXPECT_EQ(t[0].Control() & 0x08, 0x08);  // every hit restarts its phase
  EXPECT_EQ(t[6].Control() & 0x08, 0x08);
  EXPECT_FALSE(t[0].PitchWord() & 0x800);  // the kick is a falling tone
  EXPECT_TRUE(t[7].PitchWord() & 0x800);   // the snare's body is noise
  EXPECT_EQ(t[7].Control() & 0xF0, 0x80);
  EXPECT_TRUE(t[13].PitchWord() & 0x800);  // hi-hat
  EXPECT_GT(t[0].Volume(), t[5].Volume());

  SongFile tqv = ParseSongText("voice 0\nsnare:16\n");
  EXPECT_EQ(tqv.frames[1][0].Control(), 0x20);
  EXPECT_TRUE(tqv.frames[1][0].PitchWord() & 0x800);
}

TEST(SongText, DetailsListEveryNoteWithItsFramesAndFrequency) {
  SongTextDetails details;
  SongFile s = ParseSongText(
      "voice 0\nA4:8 r C4:4\n"
      "voice 1\ntranspose=-12 detune=1200 E5:8 arp=0,7 vib=50,8 A2:8 kick\n",
      &details);
  // Voice 0 ends at 50: A4:8 takes 12.5 frames rounded to 13, an eighth rest reaches 25, and a
  // quarter follows. Voice 1 ends at 37.5, rounded to 38, after the kick that reuses the eighth.
  EXPECT_EQ(details.voiceFrames, (std::vector<size_t>{50, 38}));
  ASSERT_EQ(details.notes.size(), 4u);  // drums and rests are not notes
  struct Expected {
    int voice;
    uint32_t first, frames;
    double hz;
    Pitch pitch;
  };
  const Expected expected[] = {
      {0, 0, 13, 440.0, {184, 4}},
      {0, 25, 25, 261.63, {6, 4}},
      {1, 0, 13, 659.26, {74, 5}},   // transpose and detune cancel: 660 Hz in 2 Hz steps
      {1, 13, 12, 110.0, {184, 2}},  // arpeggio and vibrato are not part of the request
  };
  for (size_t i = 0; i < 4; ++i) {
    const NoteInfo& n = details.notes[i];
    EXPECT_EQ(n.voice, expected[i].voice) << i;
    EXPECT_EQ(n.firstFrame, expected[i].first) << i;
    EXPECT_EQ(n.frames, expected[i].frames) << i;
    EXPECT_NEAR(n.requestedHz, expected[i].hz, 0.01) << i;
    EXPECT_EQ(n.pitch, expected[i].pitch) << i;
    // The mask 0x7FF keeps fine and octave and drops the noise and level bits. The first frame
    // matches the requested pitch because arpeggio step 0 adds nothing and vibrato starts at 0
    // cents.
    EXPECT_EQ(s.frames[n.firstFrame][n.voice].PitchWord() & 0x7FF, MakePitchWord(n.pitch)) << i;
  }
}

TEST(SongText, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* words;
  };
  // loop 25 fails because C4 fills only frames 0..24. At rate 10 a whole note is 20 frames, so a
  // 128th is about 0.16 of a frame.
  const Case cases[] = {
      {"magic XYZ\nvoice 0\nC4\n", 1, "TQV or CQV"},
      {"voice 0\nC4 H4\n", 2, "unknown token"},
      {"voice 0\n\nC4 wobble=3\n", 3, "unknown setting"},
      {"voice 0\nvol=256 C4\n", 2, "vol must be 0 to 255"},
      {"loop 25\nvoice 0\nC4\n", 1, "beyond"},
      {"voice 0\nC9\n", 2, "outside the playable"},
      {"voice 0\nretrig=on C4\n", 2, "only CQV"},
      {"magic CQV\nvoice 0\nctl=sync C4\n", 3, "silences"},
      {"voice 0\nC4:3\n", 2, "note values"},
      {"rate 10\nvoice 0\nC4:128\n", 3, "shorter than one frame"},
      {"voice 0\n[ C4\n", 2, "without ']'"},
      {"voice 0\n[ C4 ]\n", 2, "]xN"},
      {"voice 0\n~ C4\n", 2, "none before it"},
      {"voice 0\n@loop C4 @loop\n", 2, "already set"},
      {"voice 0\nC4\nvoice 0\nD4\n", 3, "twice"},
      {"tempo 120\n", 1, "no 'voice'"},
      {"info caf\xc3\xa9\nvoice 0\nC4\n", 1, "ASCII"},
      // Tempos with no common factor pile up the exact time's denominator.
      {"voice 0\nC4\ntempo=9973 C4:1 tempo=9967 C4:1 tempo=9949 C4:1 tempo=9941 C4:1 tempo=9931 C4:1\n", 3, "too fine"},
  };
  // Any other exception type escapes this catch and fails the test; a parse that returns is
  // reported by ADD_FAILURE.
  for (const auto& c : cases) {
    try {
      ParseSongText(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SongTextError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text;
      EXPECT_NE(e.Message().find(c.words), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace playqrt::songwriter
