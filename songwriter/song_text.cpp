/*
 * Turns a song description into a SongFile. ParseSongText reads header lines into a SongHeader
 * until the first 'voice N' line, then gathers each voice's whitespace-separated words as Tokens.
 * A fresh VoiceReader per voice expands ]xN repeats and keeps exact fractional time in FrameTime
 * to build VoiceEvents, which SequenceVoice turns into frame records. The header is shared: every
 * reader may write the single loop mark into it. Tracks are then padded to the longest one, and
 * every error is a SongTextError carrying the line it came from.
 */
#include "songwriter/song_text.h"

#include <charconv>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include "song/sample_rate.h"
#include "songwriter/pitch.h"
#include "songwriter/voice_sequencer.h"

namespace playqrt::songwriter {
namespace {

// Tokens keep the line they were written on, so errors raised after repeat expansion still point
// at the source line.
struct Token {
  std::string text;
  int line;
};

// A time in frames as an exact fraction, so that note lengths that do not
// fall on whole frames never drift: every note starts at its exact time,
// rounded to the nearest frame.
struct FrameTime {
  int64_t num = 0;
  int64_t den = 1;

  // False when the sum needs a denominator beyond 64 bits, which only a
  // long chain of unrelated tempos can cause.
  [[nodiscard]] bool Add(int64_t n, int64_t d) {
    // The common denominator is lcm(den, d) = den / g * d. For 1/3 + 1/6: g = 3, common = 6, a =
    // 2, b = 1, sum = 3, and reducing by gcd(3, 6) = 3 gives 1/2.
    int64_t g = std::gcd(den, d);
    int64_t common, a, b, sum;
    if (__builtin_mul_overflow(den / g, d, &common) || __builtin_mul_overflow(num, common / den, &a) ||
        __builtin_mul_overflow(n, common / d, &b) || __builtin_add_overflow(a, b, &sum)) {
      // num and den are only assigned after every check passes, so a failed Add leaves the time
      // unchanged.
      return false;
    }
    // Reducing after each sum keeps the denominator as small as possible, which delays overflow. A
    // zero sum reduces to 0/1 because gcd(0, common) is common.
    int64_t r = std::gcd(sum, common);
    num = sum / r;
    den = common / r;
    return true;
  }
  // Computes floor(num/den + 1/2), rounding halves up for non-negative times: 5/2 gives (10 + 2) /
  // 4 = 3, and 7/3 gives 17 / 6 = 2.
  int64_t Rounded() const { return (2 * num + den) / (2 * den); }
};

// Caps the token list after ]xN expansion; MaxFrames caps each voice's length in frames.
constexpr size_t MaxExpandedTokens = 10'000'000;
constexpr int64_t MaxFrames = 10'000'000;

// Carriage returns count as blanks, so CRLF text parses like LF text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A comment starts with a '#' that begins a word; a '#' inside a word is a
// sharp (C#4).
std::string_view StripComment(std::string_view line) {
  // In "C#4 # lead" the first '#' follows 'C' and stays a sharp; the second follows a space and
  // cuts the line there.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  }
  return line;
}

// Always returns at least one part. Empty input gives one empty part, and adjacent separators give
// empty parts, which callers reject through Number or explicit checks.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Decimal, or hexadecimal after 0x; a leading '-' where `min` allows it.
int64_t Number(std::string_view s, int64_t min, int64_t max, int line, std::string_view what) {
  int64_t value = 0;
  bool negative = !s.empty() && s[0] == '-';
  std::string_view digits = negative ? s.substr(1) : s;
  int base = 10;
  // "0x" alone is only two characters, so it stays base 10 and then fails the full-length check.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    throw SongTextError(line, std::string(what) + " needs a number, not '" + std::string(s) + "'");
  }
  // A '-' is always parsed; where min is 0 it is the range check below, not the parse, that
  // rejects the value. "-0x10" gives -16.
  if (negative) value = -value;
  if (value < min || value > max) {
    throw SongTextError(line, std::string(what) + " must be " + std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

bool OnOff(std::string_view s, int line, std::string_view what) {
  if (s == "on") return true;
  if (s == "off") return false;
  throw SongTextError(line, std::string(what) + " takes on or off");
}

// Parts joined by '+' are ORed, so "pulse+gate" sets both flags and may mix in numbers, each
// 0..255. A part counts as a number only if it starts with a digit. An empty part, as in "pulse+",
// is an unknown name.
uint8_t ControlByte(std::string_view s, Magic magic, int line) {
  static const std::map<std::string_view, uint8_t> CqvNames = {
      {"gate", CqvControl::Gate},   {"sync", CqvControl::Sync},    {"ring", CqvControl::Ring},
      {"test", CqvControl::Test},   {"tri", CqvControl::Triangle}, {"saw", CqvControl::Sawtooth},
      {"pulse", CqvControl::Pulse}, {"noise", CqvControl::Noise}};
  static const std::map<std::string_view, uint8_t> TqvNames = {
      {"pulse", TqvControl::Pulse}, {"half", TqvControl::HalfWave}, {"whole", TqvControl::WholeWave}};
  // The header is complete at this point, because every header line comes before the first voice
  // block.
  const auto& names = magic == Magic::Cqv ? CqvNames : TqvNames;
  unsigned value = 0;
  for (std::string_view part : Split(s, '+')) {
    auto it = names.find(part);
    if (it != names.end()) {
      value |= it->second;
    } else if (!part.empty() && part[0] >= '0' && part[0] <= '9') {
      value |= static_cast<unsigned>(Number(part, 0, 255, line, "ctl"));
    } else {
      throw SongTextError(
          line, "unknown control name '" + std::string(part) + "' for " + (magic == Magic::Cqv ? "CQV" : "TQV"));
    }
  }
  return static_cast<uint8_t>(value);
}

std::optional<Drum> DrumNamed(std::string_view s) {
  if (s == "kick") return Drum::Kick;
  if (s == "snare") return Drum::Snare;
  if (s == "hat") return Drum::HiHat;
  if (s == "ohat") return Drum::OpenHat;
  if (s == "tom") return Drum::Tom;
  return std::nullopt;
}

// Each default applies when the header omits its line. The voice count stays empty unless set, and
// loopLine lets later errors cite where the loop was set.
struct SongHeader {
  Magic magic = Magic::Tqv;
  Layout layout = Layout::Interleaved;
  bool packed = false;
  uint16_t rate = 50;
  uint32_t tempo = 120;
  std::string info;
  std::optional<uint32_t> loop;
  int loopLine = 0;
  std::optional<int> voices;
};

// Expands [ ... ]xN repeats into a flat token list.
std::vector<Token> ExpandRepeats(const std::vector<Token>& tokens) {
  // Copies tokens into out. Each '[' pushes the out position where its block begins, and each ]xN
  // appends the block N-1 more times. Inner repeats are expanded before the outer one closes, so
  // counts multiply: "[ a [ b ]x2 ]x3" gives nine tokens.
  std::vector<Token> out;
  std::vector<std::pair<size_t, int>> open;
  for (const Token& t : tokens) {
    if (t.text == "[") {
      open.push_back({out.size(), t.line});
    } else if (t.text[0] == ']') {
      if (open.empty()) throw SongTextError(t.line, "']' without '['");
      // The count is never implied: a bracket only meant to group is a
      // mistake that doubles a passage.
      if (t.text.size() < 3 || t.text[1] != 'x')
        throw SongTextError(t.line, "a repeat ends with ]xN, N the number of times");
      int64_t times = Number(std::string_view(t.text).substr(2), 1, 1000, t.line, "repeat count");
      size_t start = open.back().first;
      open.pop_back();
      const size_t end = out.size();
      // The expanded size is end + (end - start) * (times - 1). A block starting at index 4 in a
      // 10-token list, repeated 3 times, gives 10 + 6 * 2 = 22.
      if (end + (end - start) * static_cast<size_t>(times - 1) > MaxExpandedTokens) {
        throw SongTextError(t.line, "repeats expand too far");
      }
      // Reserving the final size up front means the copies below never reallocate while reading
      // from the same vector.
      out.reserve(end + (end - start) * static_cast<size_t>(times - 1));
      for (int64_t k = 1; k < times; ++k) {
        for (size_t i = start; i < end; ++i) out.push_back(out[i]);
      }
    } else {
      out.push_back(t);
    }
  }
  // An unclosed '[' is reported at the innermost one still open.
  if (!open.empty()) throw SongTextError(open.back().second, "'[' without ']'");
  return out;
}

// Reads one voice's tokens into events with exact start times.
class VoiceReader {
 public:
  // Takes the header to record an @loop mark in it.
  explicit VoiceReader(SongHeader& header) : header_(header), tempo_(header.tempo) {
    // CQV voices start with pulse and gate set; TQV voices start from the VoiceSettings default.
    if (header.magic == Magic::Cqv) settings_.control = CqvControl::Pulse | CqvControl::Gate;
  }

  // Moves the events out, so each reader serves one voice; ParseSongText builds a new one per
  // voice.
  std::vector<VoiceEvent> Read(const std::vector<Token>& tokens) {
    for (const Token& t : ExpandRepeats(tokens)) ReadToken(t);
    return std::move(events_);
  }

 private:
  void ReadToken(const Token& t) {
    std::string_view s = t.text;
    // '|' is only a bar line and takes no time.
    if (s == "|") return;
    if (s == "@loop") return MarkLoop(t.line);
    size_t eq = s.find('=');
    // Settings are matched before durations, so a word containing '=' is never read as a note,
    // even if it also contains ':'.
    if (eq != std::string_view::npos) return Setting(s.substr(0, eq), s.substr(eq + 1), t.line);
    if (s.starts_with("f:")) return RawFrame(s.substr(2), t.line);

    size_t colon = s.find(':');
    std::string_view head = s.substr(0, colon);
    // A duration after ':' stays in force for later notes of this voice until another one replaces
    // it, starting from a quarter ("4").
    if (colon != std::string_view::npos) duration_ = std::string(s.substr(colon + 1));
    // Time advances before the head is checked, and the error for an unknown word is raised only
    // after that.
    uint32_t frames = Advance(t.line);

    VoiceEvent e;
    e.line = t.line;
    e.frames = frames;
    // Each event takes a snapshot of the settings in force when it is written.
    e.settings = settings_;
    if (head == "~") {
      // '~' lengthens the previous rest, note or drum by this duration. Raw frames have a fixed
      // count and cannot be extended.
      if (events_.empty() || events_.back().kind == VoiceEvent::Kind::Raw) {
        throw SongTextError(t.line, "'~' continues a note, rest or drum, and there is none before it");
      }
      events_.back().frames += frames;
      return;
    }
    if (head == "r") {
      e.kind = VoiceEvent::Kind::Rest;
    } else if (auto drum = DrumNamed(head)) {
      e.kind = VoiceEvent::Kind::Drum;
      e.drum = *drum;
    } else if (auto note = ParseNoteName(head)) {
      e.kind = VoiceEvent::Kind::Note;
      e.midiNote = *note;
    } else {
      throw SongTextError(t.line, "unknown token '" + std::string(s) + "'");
    }
    events_.push_back(std::move(e));
  }

  // Moves the voice's clock on by the current duration and returns the
  // length in whole frames of the event that covers that span.
  uint32_t Advance(int line) {
    // Start and end both round the exact time, so each length absorbs rounding and the total never
    // drifts. At rate 50 and tempo 120, a whole note is 100 frames and an eighth triplet is
    // 100/12. Three of them start at 0, 8.33 → 8, 16.67 → 17 and end at 25, giving lengths 8, 9
    // and 8.
    int64_t start = time_.Rounded();
    for (std::string_view part : Split(duration_, '+')) {
      if (part.empty()) throw SongTextError(line, "empty duration");
      // A part ending in 'f' is a plain frame count, as in "C4:4+3f".
      if (part.back() == 'f') {
        AddTime(Number(part.substr(0, part.size() - 1), 1, MaxFrames, line, "frame count"), 1, line);
        continue;
      }
      bool triplet = part.back() == 't';
      if (triplet) part.remove_suffix(1);
      int dots = 0;
      while (!part.empty() && part.back() == '.') {
        ++dots;
        part.remove_suffix(1);
      }
      int64_t division = Number(part, 1, 128, line, "note value");
      // Powers of two are exactly the values with only one bit set.
      if ((division & (division - 1)) != 0) throw SongTextError(line, "note values are 1, 2, 4, 8, ... 128");
      // Whole notes: (2 - 1/2^dots) / division, times 2/3 for a triplet.
      int64_t num = (int64_t{2} << dots) - 1;
      int64_t den = division << dots;
      if (triplet) {
        num *= 2;
        den *= 3;
      }
      // Frames per whole note: rate * 4 beats * 60 s / tempo.
      AddTime(num * header_.rate * 240, den * tempo_, line);
    }
    int64_t end = time_.Rounded();
    if (end > MaxFrames) throw SongTextError(line, "the voice is longer than 10000000 frames");
    // Also catches durations that round to nothing at high tempos or low frame rates.
    if (end == start) throw SongTextError(line, "a note or rest shorter than one frame");
    return static_cast<uint32_t>(end - start);
  }

  void AddTime(int64_t n, int64_t d, int line) {
    if (!time_.Add(n, d)) throw SongTextError(line, "the tempo changes make note times too fine to keep exactly");
  }

  // Written as f:PITCHWORD,PW,CTL,VOL,SMOOTH*N. Raw frames do not touch duration_, and because a
  // whole count is added, the event's length is exactly N even when the clock is fractional.
  void RawFrame(std::string_view s, int line) {
    int64_t count = 1;
    size_t star = s.find('*');
    if (star != std::string_view::npos) {
      count = Number(s.substr(star + 1), 1, MaxFrames, line, "frame repeat");
      s = s.substr(0, star);
    }
    auto fields = Split(s, ',');
    if (fields.size() != 5) throw SongTextError(line, "a raw frame is f:PITCHWORD,PW,CTL,VOL,SMOOTH[*N]");
    VoiceEvent e;
    e.kind = VoiceEvent::Kind::Raw;
    e.line = line;
    e.frames = static_cast<uint32_t>(count);
    e.raw = MakeVoiceFrame(static_cast<uint16_t>(Number(fields[0], 0, 0xFFFF, line, "pitch word")),
                           static_cast<uint8_t>(Number(fields[1], 0, 255, line, "pulse width")),
                           static_cast<uint8_t>(Number(fields[2], 0, 255, line, "control")),
                           static_cast<uint8_t>(Number(fields[3], 0, 255, line, "volume")),
                           static_cast<uint8_t>(Number(fields[4], 0, 255, line, "smoothing")));
    AddTime(count, 1, line);
    if (time_.Rounded() > MaxFrames) throw SongTextError(line, "the voice is longer than 10000000 frames");
    events_.push_back(e);
  }

  void MarkLoop(int line) {
    // Only one loop mark is allowed per song, whether set by a header 'loop' line or by @loop in
    // any voice.
    if (header_.loop) {
      throw SongTextError(line, "the loop frame is already set (line " + std::to_string(header_.loopLine) + ")");
    }
    // The mark is this voice's current rounded time.
    header_.loop = static_cast<uint32_t>(time_.Rounded());
    header_.loopLine = line;
  }

  // A setting changes only this voice, and only for events written after it.
  void Setting(std::string_view key, std::string_view value, int line) {
    VoiceSettings& s = settings_;
    auto byte = [&](std::string_view v) { return static_cast<uint8_t>(Number(v, 0, 255, line, key)); };
    auto frames = [&](std::string_view v) { return static_cast<uint32_t>(Number(v, 0, 100000, line, key)); };
    auto list = [&](size_t min, size_t max, std::string_view form) {
      auto parts = Split(value, ',');
      if (parts.size() < min || parts.size() > max) {
        throw SongTextError(line, std::string(key) + " is written " + std::string(form));
      }
      return parts;
    };
    if (key == "vol") {
      s.volume = byte(value);
    } else if (key == "smooth") {
      s.smoothing = byte(value);
    } else if (key == "ctl") {
      s.control = ControlByte(value, header_.magic, line);
    } else if (key == "noise") {
      s.noise = OnOff(value, line, key);
    } else if (key == "retrig") {
      if (header_.magic != Magic::Cqv) throw SongTextError(line, "retrig uses the test bit, which only CQV has");
      s.retrigger = OnOff(value, line, key);
    } else if (key == "pw") {
      // "pw=32..200/50" sweeps between 32 and 200 over a period of 50. A single value sets both
      // ends and period 0.
      size_t dots = value.find("..");
      if (dots == std::string_view::npos) {
        s.pulseLow = s.pulseHigh = byte(value);
        s.pulsePeriod = 0;
      } else {
        size_t slash = value.find('/');
        // A '/' before the ".." would make the substr lengths below wrap around.
        if (slash == std::string_view::npos || slash < dots)
          throw SongTextError(line, "a sweep is pw=LOW..HIGH/FRAMES");
        s.pulseLow = byte(value.substr(0, dots));
        s.pulseHigh = byte(value.substr(dots + 2, slash - dots - 2));
        s.pulsePeriod = static_cast<uint32_t>(Number(value.substr(slash + 1), 2, 100000, line, "sweep period"));
      }
    } else if (key == "pan") {
      // Named positions set one side to 0 and the other to SilentLevel; otherwise both level codes
      // are given.
      if (value == "center") {
        s.leftLevel = s.rightLevel = 0;
      } else if (value == "left") {
        s.leftLevel = 0;
        s.rightLevel = SilentLevel;
      } else if (value == "right") {
        s.leftLevel = SilentLevel;
        s.rightLevel = 0;
      } else {
        auto parts = list(2, 2, "pan=LEFT,RIGHT with level codes 0..3, or center, left, right");
        s.leftLevel = static_cast<uint8_t>(Number(parts[0], 0, 3, line, "level code"));
        s.rightLevel = static_cast<uint8_t>(Number(parts[1], 0, 3, line, "level code"));
      }
    } else if (key == "env") {
      auto parts = list(4, 4, "env=ATTACK,DECAY,SUSTAIN,RELEASE");
      s.attack = frames(parts[0]);
      s.decay = frames(parts[1]);
      s.sustain = byte(parts[2]);
      s.release = frames(parts[3]);
    } else if (key == "arp") {
      // Each arp setting replaces the list and resets the speed to 1. "arp=0,4,7/2" gives steps 0,
      // 4, 7 at speed 2.
      s.arpeggio.clear();
      s.arpeggioSpeed = 1;
      if (value == "off") return;
      size_t slash = value.find('/');
      if (slash != std::string_view::npos) {
        s.arpeggioSpeed = static_cast<uint32_t>(Number(value.substr(slash + 1), 1, 1000, line, "arpeggio speed"));
        value = value.substr(0, slash);
      }
      for (auto part : Split(value, ','))
        s.arpeggio.push_back(static_cast<int>(Number(part, -48, 48, line, "arp step")));
    } else if (key == "transpose") {
      s.transpose = static_cast<int>(Number(value, -48, 48, line, key));
    } else if (key == "detune") {
      s.detune = static_cast<int>(Number(value, -1200, 1200, line, key));
    } else if (key == "vib") {
      if (value == "off") {
        // Only the depth is cleared; period and delay remain until the next vib setting.
        s.vibratoDepth = 0;
        return;
      }
      auto parts = list(2, 3, "vib=DEPTH,PERIOD[,DELAY] or vib=off");
      s.vibratoDepth = static_cast<int>(Number(parts[0], 0, 1200, line, "vibrato depth"));
      s.vibratoPeriod = static_cast<uint32_t>(Number(parts[1], 2, 100000, line, "vibrato period"));
      s.vibratoDelay = parts.size() > 2 ? frames(parts[2]) : 0;
    } else if (key == "tempo") {
      // Changes the tempo only for this voice from here on; each reader starts from the header
      // tempo. Mixed tempos grow FrameTime's denominator, and that growth is what the overflow
      // check guards.
      tempo_ = static_cast<uint32_t>(Number(value, 1, 10000, line, key));
    } else {
      throw SongTextError(line, "unknown setting '" + std::string(key) + "'");
    }
  }

  SongHeader& header_;
  uint32_t tempo_;
  VoiceSettings settings_;
  std::string duration_ = "4";
  FrameTime time_;
  std::vector<VoiceEvent> events_;
};

// rest comes from the comment-stripped line; rawRest keeps '#' and what follows, which only the
// info line uses.
void HeaderLine(SongHeader& h, std::string_view keyword, std::string_view rest, std::string_view rawRest, int line) {
  if (keyword == "magic") {
    if (rest == "TQV") {
      h.magic = Magic::Tqv;
    } else if (rest == "CQV") {
      h.magic = Magic::Cqv;
    } else {
      throw SongTextError(line, "magic is TQV or CQV");
    }
  } else if (keyword == "layout") {
    if (rest == "planar") {
      h.layout = Layout::Planar;
    } else if (rest == "interleaved") {
      h.layout = Layout::Interleaved;
    } else {
      throw SongTextError(line, "layout is planar or interleaved");
    }
  } else if (keyword == "packed") {
    if (rest != "yes" && rest != "no") throw SongTextError(line, "packed is yes or no");
    h.packed = rest == "yes";
  } else if (keyword == "rate") {
    // Rates range from 1 to DefaultSampleRate frames per second.
    h.rate = static_cast<uint16_t>(Number(rest, 1, DefaultSampleRate, line, "rate"));
  } else if (keyword == "tempo") {
    h.tempo = static_cast<uint32_t>(Number(rest, 1, 10000, line, "tempo"));
  } else if (keyword == "loop") {
    if (h.loop) throw SongTextError(line, "the loop frame is already set");
    h.loop = static_cast<uint32_t>(Number(rest, 0, 0xFFFFFFFF, line, "loop"));
    h.loopLine = line;
  } else if (keyword == "voices") {
    h.voices = static_cast<int>(Number(rest, 1, MaxVoices, line, "voices"));
  } else if (keyword == "info") {
    // The text is taken as written, '#' included; several lines join with a space.
    for (unsigned char c : rawRest) {
      if (c < 0x20 || c > 0x7E) throw SongTextError(line, "the info text takes printable ASCII characters only");
    }
    if (!h.info.empty()) h.info += ' ';
    h.info += rawRest;
  } else {
    throw SongTextError(line, "unknown header line '" + std::string(keyword) + "' (voice blocks start with 'voice N')");
  }
}

}  // namespace

SongFile ParseSongText(std::string_view text, SongTextDetails* details) {
  SongHeader header;
  std::map<int, std::vector<Token>> voices;
  std::map<int, int> voiceLines;
  std::vector<Token>* current = nullptr;

  std::vector<std::string_view> lines = Split(text, '\n');
  // "a\n" splits into "a" and "", and the empty tail is dropped. Text without a final newline
  // keeps all its lines.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();  // the final newline ends a line, not opens one
  int lineNumber = 0;
  for (std::string_view rawLine : lines) {
    ++lineNumber;
    std::string_view line = Trim(StripComment(rawLine));
    if (line.empty()) continue;
    size_t space = line.find_first_of(" \t");
    std::string_view keyword = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));

    if (keyword == "voice") {
      // Voice numbers run from 0 to MaxVoices - 1, and each may open only one block.
      int v = static_cast<int>(Number(rest, 0, MaxVoices - 1, lineNumber, "voice"));
      if (voices.count(v)) throw SongTextError(lineNumber, "voice " + std::to_string(v) + " is written twice");
      current = &voices[v];
      voiceLines[v] = lineNumber;
      continue;
    }
    // Only lines before the first voice block are header lines. Later keyword lines are read as
    // voice tokens and fail as unknown tokens.
    if (!current) {
      std::string_view rawRest;
      // Trim(rawLine) and line begin at the same character, because StripComment only cuts the
      // end, so the same space offset applies.
      if (space != std::string_view::npos) rawRest = Trim(Trim(rawLine).substr(space));
      HeaderLine(header, keyword, rest, rawRest, lineNumber);
      continue;
    }
    size_t at = 0;
    while (at < line.size()) {
      size_t start = line.find_first_not_of(" \t", at);
      if (start == std::string_view::npos) break;
      size_t end = line.find_first_of(" \t", start);
      if (end == std::string_view::npos) end = line.size();
      current->push_back({std::string(line.substr(start, end - start)), lineNumber});
      at = end;
    }
  }
  if (voices.empty()) throw SongTextError(lineNumber, "the description has no 'voice' block");

  // The count defaults to the highest voice number plus one. Skipped numbers get empty tracks,
  // which are padded like the rest.
  int voiceCount = voices.rbegin()->first + 1;
  if (header.voices) {
    if (*header.voices < voiceCount) {
      throw SongTextError(voiceLines[voices.rbegin()->first], "voice number beyond the 'voices' line");
    }
    voiceCount = *header.voices;
  }

  if (details) *details = {};
  std::vector<std::vector<VoiceFrame>> tracks(voiceCount);
  for (const auto& [v, tokens] : voices) {
    // Every reader shares the header, so an @loop in any voice sets the song's loop frame.
    std::vector<VoiceEvent> events = VoiceReader(header).Read(tokens);
    try {
      tracks[v] = SequenceVoice(events, header.magic, v, details ? &details->notes : nullptr);
    } catch (const SequenceError& e) {
      // The sequencer's error is rethrown with its own line, so callers see a single error type.
      throw SongTextError(e.Line(), e.what());
    }
  }

  SongFile song;
  song.magic = header.magic;
  song.layout = header.layout;
  song.packed = header.packed;
  song.frameRate = header.rate;
  song.infoText = header.info;
  song.voiceCount = static_cast<uint8_t>(voiceCount);
  size_t length = 0;
  // The song is as long as its longest track; voiceFrames records each track's own length in voice
  // order.
  for (const auto& t : tracks) {
    length = std::max(length, t.size());
    if (details) details->voiceFrames.push_back(t.size());
  }
  if (length == 0) throw SongTextError(lineNumber, "the song has no frames");
  song.loopFrame = header.loop.value_or(0);
  // A loop frame of 0 is also used when no loop is given, and it passes this check because length
  // is at least 1 here.
  if (song.loopFrame >= length) {
    throw SongTextError(header.loopLine, "the loop frame " + std::to_string(song.loopFrame) +
                                             " lies beyond the song's " + std::to_string(length) + " frames");
  }

  // Voices that end early fall silent: their last record with volume 0.
  song.frames.resize(length);
  for (int v = 0; v < voiceCount; ++v) {
    const auto& track = tracks[v];
    VoiceFrame silence;
    // A track with no frames pads with a default VoiceFrame.
    if (!track.empty()) {
      silence = track.back();
      // For CQV the test bit is cleared as well, besides zeroing the byte at index 4.
      if (song.magic == Magic::Cqv) silence.bytes[3] &= static_cast<uint8_t>(~CqvControl::Test);
      silence.bytes[4] = 0;
    }
    for (size_t f = 0; f < length; ++f) song.frames[f][v] = f < track.size() ? track[f] : silence;
  }
  return song;
}

}  // namespace playqrt::songwriter
