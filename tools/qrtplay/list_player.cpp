#include "tools/qrtplay/list_player.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "hostio/file_io.h"
#include "hostio/shown_name.h"
#include "hostio/stop_signals.h"
#include "playqrt/playqrt.h"

namespace qrtplay {

namespace {

struct SongCloser {
  void operator()(qrt_song* song) const { qrt_close(song); }
};
using SongHandle = std::unique_ptr<qrt_song, SongCloser>;

// The whole file through hostio (pipes and /dev/stdin too), to the library's
// size limit; a file that does not start like a song is not read beyond its
// first bytes, however large it is, and the library names its fault.
SongHandle OpenSong(const std::string& path, std::string* error) {
  playqrt::FileBytes bytes;
  try {
    playqrt::InputFile file(path);
    uint8_t start[3];  // the magic, all the library needs to tell a song from anything else
    const size_t got = file.ReadUpTo(start);
    qrt_info info;
    if (qrt_probe(start, got, &info) != QRT_NOT_A_SONG_FILE) {
      bytes = file.ReadToEnd({start, got}, QRT_MAX_FILE_SIZE);
    } else {
      bytes = {std::make_unique<uint8_t[]>(got), static_cast<uint32_t>(got)};
      std::copy(start, start + got, bytes.data.get());
    }
  } catch (const playqrt::FileTooLarge&) {
    *error = qrt_status_text(QRT_TOO_LARGE);
    return nullptr;
  } catch (const playqrt::FileFailure& failure) {
    *error = failure.what();
    return nullptr;
  }
  int status = QRT_OK;
  SongHandle song(qrt_open(bytes.data.get(), bytes.size, kSampleRate, &status));
  if (!song) *error = qrt_status_text(status);
  return song;
}

std::string InfoText(const qrt_song* song) {
  std::string text(qrt_info_text_utf8(song, nullptr, 0) + 1, '\0');
  text.resize(qrt_info_text_utf8(song, text.data(), text.size()));
  return text;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

enum class SongEnd { Ended, Next, Previous, Quit };

// Status redraws per second: enough to follow the meter, few enough to cost
// nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
// How long the main loop waits for keys while the device plays on its own.
constexpr int kKeyWaitMilliseconds = 50;

class ListPlayer {
 public:
  ListPlayer(Deck& deck, AudioOutput& output, Keyboard& keyboard, Console& console)
      : deck_(deck), output_(output), keyboard_(keyboard), console_(console) {}

  SongEnd Play(const std::string& name) {
    // Waiting for keys only makes sense where someone can press them.
    const bool mayWait = keyboard_.Active();
    auto lastDraw = std::chrono::steady_clock::now() - kRedrawEvery;
    for (;;) {
      playqrt::ThrowIfStopRequested();
      bool paused;
      {
        DeckLock lock(output_);
        paused = deck_.Paused();
      }
      const int wait = output_.RealTime() || (paused && mayWait) ? kKeyWaitMilliseconds : 0;
      if (pending_.empty()) pending_ = keyboard_.Read(wait);
      // Keys typed together are all acted on, in order, also across a
      // change of song.
      while (!pending_.empty()) {
        const KeyPress key = pending_.front();
        pending_.erase(pending_.begin());
        if (const auto end = Act(key)) return *end;
      }
      output_.Pump();
      DeckStatus status;
      bool ended;
      {
        DeckLock lock(output_);
        ended = deck_.Ended();
        if (ended) return SongEnd::Ended;
        const auto now = std::chrono::steady_clock::now();
        if ((now - lastDraw < kRedrawEvery && !drawNow_) || !console_.ShowsStatus()) continue;
        lastDraw = now;
        drawNow_ = false;
        status = deck_.TakeStatus();
      }
      console_.Status(name, status);
    }
  }

 private:
  std::optional<SongEnd> Act(const KeyPress& key) {
    switch (key.key) {
      case Key::Next: return SongEnd::Next;
      case Key::Previous: return SongEnd::Previous;
      case Key::Quit: return SongEnd::Quit;
      case Key::Help:
        console_.Line("Keys:\n" + KeysText().substr(0, KeysText().size() - 1));
        return std::nullopt;
      case Key::Suspend:
        // The shell's "Stopped" line goes below the status line, not over it.
        console_.EndStatus();
        keyboard_.Suspend();
        drawNow_ = true;
        return std::nullopt;
      case Key::Redraw:
        drawNow_ = true;
        return std::nullopt;
      default: break;
    }
    DeckLock lock(output_);
    switch (key.key) {
      case Key::PauseResume: deck_.SetPaused(!deck_.Paused()); break;
      case Key::SeekForward: deck_.SeekSeconds(5); break;
      case Key::SeekBack: deck_.SeekSeconds(-5); break;
      case Key::Voice: deck_.ToggleMute(key.voice); break;
      case Key::UnmuteAll: deck_.SetMuteMask(0); break;
      case Key::Loop: deck_.ToggleLoop(); break;
      default: break;
    }
    return std::nullopt;
  }

  Deck& deck_;
  AudioOutput& output_;
  Keyboard& keyboard_;
  Console& console_;
  std::vector<KeyPress> pending_;
  bool drawNow_ = false;  // continued after a stop: the status line at once
};

}  // namespace

PlayResult PlayList(const std::vector<std::string>& songs, const Options& options, Deck& deck, AudioOutput& output,
                    Keyboard& keyboard, Console& console) {
  PlayResult result;
  ListPlayer player(deck, output, keyboard, console);
  std::vector<bool> rejected(songs.size(), false);
  int direction = 1;
  size_t index = 0;
  while (index < songs.size()) {
    const std::string& path = songs[index];
    std::string error;
    SongHandle song = rejected[index] ? nullptr : OpenSong(path, &error);
    if (!song) {
      if (!rejected[index]) {
        console.Line(playqrt::ConsoleName(path) + ": " + error);
        rejected[index] = true;
        ++result.rejected;
      }
      if (direction < 0 && index == 0) direction = 1;  // back at the start: play on from there
      else index = direction > 0 ? index + 1 : index - 1;
      continue;
    }
    qrt_info info{};
    qrt_get_info(song.get(), &info);
    qrt_set_repeat(song.get(), options.repeat);
    qrt_timeline timeline{};
    timeline.size = sizeof timeline;
    qrt_get_timeline(song.get(), &timeline);
    const qrtcli::RenderPlan plan =
        qrtcli::MakeRenderPlan(timeline.total, options.lengthSeconds, options.fadeSeconds, kSampleRate);
    if (console.ShowsStatus()) {
      const std::string text = InfoText(song.get());
      console.Line(playqrt::ConsoleName(path) + (text.empty() ? "" : "\n  " + text));
    }
    {
      DeckLock lock(output);
      deck.Load(song.get(), options.repeat, plan);
    }
    ++result.played;
    const SongEnd end = player.Play(playqrt::ConsoleName(BaseName(path)));
    {
      DeckLock lock(output);
      deck.Unload();
    }
    song.reset();
    if (end == SongEnd::Quit) break;
    if (end == SongEnd::Previous) {
      direction = -1;
      if (index > 0) --index;
      continue;
    }
    direction = 1;
    ++index;
  }
  console.EndStatus();
  return result;
}

}  // namespace qrtplay
