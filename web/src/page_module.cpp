// The page's half of the module: the player screen drawn from the worklet's
// snapshots with the native player's own drawing pass, the page's mirror of
// the engine (the song's record, and the options, waves and position the
// page's keys change), the test hook that holds a song at one frame, the
// WAV download and the render-speed measurement.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/player_pass.h"
#include "player/player_screen.h"
#include "player/player_text.h"
#include "player/run_player.h"
#include "player/wave_editor.h"
#include "synth/engine.h"
#include "textscreen/frame_capture.h"
#include "textscreen/keyboard.h"
#include "textscreen/text_screen.h"
#include "web/src/held_frame.h"
#include "web/src/idle_screen.h"
#include "web/src/song_buffer.h"
#include "web/src/wav_pieces.h"
#include "web/src/web_export.h"
#include "web/src/wires.h"

namespace playqrt::web {
namespace {

struct Page {
  explicit Page(uint32_t rate) : engine(rate) {
    engine.SetScopeTap(&scope);
    screen.SetScreenMode(false);
  }

  // The mirror: the loaded song, the options the page decides and the
  // position as the worklet last reported it (or, held, the held state).
  Engine engine;
  ScopeTap scope;
  WaveEditorState waves;
  PlayerView view;
  FrameCapture capture;
  TextScreen screen{&capture};
  PlayerScreenState state;
  PlayerLayout layout;
  DisplaySnapshot snapshot;
  SnapshotWire wire;
  ControlWire controls;
  // The pass's key goes through the native key table.
  ScriptedEvents events;
  Keyboard keys{events};
  // The page has no device of its own: its engine is a mirror that renders
  // only when the test hook holds a frame, on the page's one thread.
  HeldDevice device;
  PlayerContext context{engine, waves, screen, keys, [](uint32_t) {}, device, view};
  std::vector<uint8_t> rgba = std::vector<uint8_t>(FrameBytes * 4);
  std::vector<int16_t> scratch;

  // The last song file as given, for the download and for the worklet.
  SongBuffer incoming;
  std::vector<uint8_t> songFile;
  std::string shownName;
  std::string text;

  WavPieces wav;
  WavHeaderBytes wavHeader{};
  uint32_t wavPieceSize = 0;
  std::unique_ptr<Engine> bench;
  std::vector<int16_t> benchSamples;
};

Page* page = nullptr;

void ShowPresented(Page& p) {
  FrameToPixels(p.capture.Frame().data(), p.capture.ModePalette(), 4, p.rgba.data());
}

void FillControls(Page& p) {
  p.controls.PulseFold = p.engine.PulseFold();
  uint8_t mutes = 0;
  for (int v = 0; v < MaxVoices; ++v) mutes = static_cast<uint8_t>(mutes | (p.engine.VoiceMuted(v) ? 1 << v : 0));
  p.controls.Mutes = mutes;
  for (int slot = 0; slot < 2; ++slot) p.controls.Slots[slot] = p.engine.WaveSlotSamples(slot);
}

}  // namespace
}  // namespace playqrt::web

using namespace playqrt;
using namespace playqrt::web;

// The page's engine runs at the audio context's rate, as the worklet's does:
// the song line shows it, and a song is checked for it. False for a rate
// outside 8000-65535.
WEB_EXPORT(page_init) int PageInit(uint32_t rate) {
  if (rate < MinSampleRate || rate > MaxSampleRate) return 0;
  delete page;
  page = new Page(rate);
  return 1;
}

// The help screen, until a song plays: the picture is in page_pixels, the
// cells in page_cells.
WEB_EXPORT(page_idle) void PageIdle() {
  Page& p = *page;
  DrawIdleScreen(p.screen);
  p.screen.PresentScreen();
  ShowPresented(p);
}

// The 80x50 cells of the text screen (character in the low byte, attribute
// in the high byte), as last drawn.
WEB_EXPORT(page_cells) const uint16_t* PageCells() { return page->screen.Cells.data(); }

// Room for the next song file's bytes; the script copies them in, then
// calls page_load.
WEB_EXPORT(page_song_buffer) uint8_t* PageSongBuffer(uint32_t size) {
  return page->incoming.Reserve(size);
}

// Room for a text from the script (a song's shown name), up to 4096 bytes.
WEB_EXPORT(page_text_buffer) char* PageTextBuffer() {
  page->text.assign(4096, '\0');
  return page->text.data();
}

// Loads the song file given through page_song_buffer, named by the first
// `nameLength` bytes of the text buffer. Returns the song's status (0 when
// it is a song); a rejected song leaves no song loaded.
WEB_EXPORT(page_load) int PageLoad(uint32_t nameLength) {
  Page& p = *page;
  p.shownName = ShortSongName(std::string_view(p.text).substr(0, nameLength));
  p.songFile.assign(p.incoming.Bytes().begin(), p.incoming.Bytes().end());
  const SongStatus status = p.incoming.LoadInto(p.engine);
  if (status != SongStatus::SongOk) p.songFile.clear();
  return static_cast<int>(status);
}

// The "?... ERROR" line for a status, NUL-terminated. A song faster than
// the page's sound is no damaged song: it plays where the sound runs at
// 48000 Hz, which the page asks every browser for, and the line says so.
WEB_EXPORT(page_status_text) const char* PageStatusText(int status) {
  Page& p = *page;
  const SongStatus song = static_cast<SongStatus>(status);
  if (song == SongStatus::FrameRateTooHigh) {
    p.text = "its frame rate is above the " + NumberText(static_cast<int32_t>(p.engine.SampleRate())) +
             " Hz this browser plays at.";
  } else {
    p.text = SongStatusMessage(song);
  }
  return p.text.c_str();
}

// The loaded song's file bytes (for the worklet) and its numbers.
WEB_EXPORT(page_song_file) const uint8_t* PageSongFile() { return page->songFile.data(); }
WEB_EXPORT(page_song_file_size) uint32_t PageSongFileSize() { return static_cast<uint32_t>(page->songFile.size()); }
WEB_EXPORT(page_frame_count) uint32_t PageFrameCount() {
  return page->engine.HasSong() ? page->engine.LoadedSong().FrameCount : 0;
}
WEB_EXPORT(page_frame_rate) uint32_t PageFrameRate() {
  return page->engine.HasSong() ? page->engine.LoadedSong().FrameRate : 0;
}

// A song starts to play (or to be held): the screen starts afresh as the
// native player's does, the mirror plays from `frame`, and the controls hold
// every option for the worklet to start with.
WEB_EXPORT(page_start) void PageStart(uint32_t frame) {
  Page& p = *page;
  if (!p.engine.HasSong()) return;
  p.state = PlayerScreenState{};
  StartPlayerScreen(p.screen, p.state, p.shownName, p.engine.LoadedSong(), p.engine.SampleRate());
  p.layout = MakePlayerLayout(p.engine.LoadedSong().VoiceCount);
  p.engine.Cue(frame < p.engine.LoadedSong().FrameCount ? frame : 0);
  p.engine.ResetPhases();
  FillControls(p);
  p.controls.Seek = 0;
  p.controls.Stop = 0;
}

// Where the script puts the worklet's snapshot bytes before a live pass.
WEB_EXPORT(page_snapshot_wire) SnapshotWire* PageSnapshotWire() { return &page->wire; }
WEB_EXPORT(page_snapshot_wire_size) uint32_t PageSnapshotWireSize() { return sizeof(SnapshotWire); }
// The controls to post to the worklet after a pass or a button.
WEB_EXPORT(page_controls) const ControlWire* PageControls() { return &page->controls; }
WEB_EXPORT(page_controls_size) uint32_t PageControlsSize() { return sizeof(ControlWire); }

// Flags page_pass returns.
enum PassResult : int { SendControls = 1, SongEnded = 2 };

// One pass of the player, as the native loop runs it after its pause: draw
// and present, then at most one key, then the note history's reset after a
// seek back. `held` is 0 for a live pass (the state is the worklet's
// snapshot in the wire), otherwise the frame to hold plus 1 (the test hook:
// the page's own engine plays that frame's tick first). `symbol` and
// `modifiers` are the pass's key in SDL 1.2's numbers, a symbol below 0
// for none. The picture shown is in page_pixels afterwards.
WEB_EXPORT(page_pass) int PagePass(uint32_t held, int symbol, int modifiers) {
  Page& p = *page;
  if (!p.engine.HasSong()) return SongEnded;
  bool ended;
  if (held != 0) {
    HoldAtFrame(p.engine, held - 1, p.scratch);
    p.engine.TakeDisplaySnapshot(p.snapshot);
    ended = false;
  } else {
    ReadSnapshotWire(p.wire, p.snapshot);
    p.engine.SetPosition(p.wire.Position);
    ended = p.wire.Ended != 0;
  }
  const uint32_t position = p.engine.Position();
  DrawPlayerPass(p.screen, p.state, p.layout, p.view, p.engine.LoadedSong(), p.waves.CustomWaves[p.view.EditWave & 1],
                 {p.engine.PulseFold(), position, p.snapshot, p.engine.WaveSlotSamples(p.view.EditWave)});
  int result = 0;
  if (symbol >= 0) {
    p.events.PushKey(static_cast<uint16_t>(symbol), static_cast<uint16_t>(modifiers));
    if (p.keys.PollKey()) {
      ActOnPlayerKey(p.context, p.keys.KeyEvent);
      RebuildEditedWave(p.context);
    }
    // The page decides the options and waves; the worklet gets them whole,
    // and a seek when the key moved the position away from the reported one.
    FillControls(p);
    p.controls.Seek = p.engine.Position() != position;
    p.controls.SeekTo = p.engine.Position();
    p.controls.Stop = p.engine.Ended();
    result |= SendControls;
  }
  FinishPlayerPass(p.screen, p.state, p.engine.Position());
  ShowPresented(p);
  if (ended || p.engine.Ended()) result |= SongEnded;
  return result;
}

// The 640x400 RGBA picture of the last present.
WEB_EXPORT(page_pixels) const uint8_t* PagePixels() { return page->rgba.data(); }
// The next frame to play as the page last knew it.
WEB_EXPORT(page_position) uint32_t PagePosition() { return page->engine.Position(); }

// The time slider: the next frame to play is `frame`, from the next tick
// on (as the seek keys do).
WEB_EXPORT(page_seek) void PageSeek(uint32_t frame) {
  Page& p = *page;
  p.engine.SetPosition(frame);
  FillControls(p);
  p.controls.Seek = 1;
  p.controls.SeekTo = frame;
  p.controls.Stop = 0;
}

// The stop button: ends the song now, as Escape does.
WEB_EXPORT(page_stop) void PageStop() {
  Page& p = *page;
  p.engine.Stop();
  FillControls(p);
  p.controls.Seek = 0;
  p.controls.Stop = 1;
}

// "Download WAV": the loaded song recorded as the batch recorder records it
// (a fresh engine at 48000 Hz, the song played once), a piece at a time.
// page_wav_open returns 0, or a status: the song's own (1-5), 100 for a
// song too long for a WAV file, 101 when the memory cannot be had.
WEB_EXPORT(page_wav_open) int PageWavOpen() {
  Page& p = *page;
  const WavPieces::Start start = p.wav.Open(p.songFile);
  if (start.outOfMemory) return 101;
  if (start.check.tooLong) return 100;
  return static_cast<int>(start.check.status);
}
// The size of the data chunk when complete, in bytes (up to 4 GiB).
WEB_EXPORT(page_wav_data_bytes) double PageWavDataBytes() { return static_cast<double>(page->wav.DataBytesTotal()); }
// Renders the next piece of the data chunk and returns where it is; its
// size (0 at the end) is in page_wav_piece_size.
WEB_EXPORT(page_wav_next) const uint8_t* PageWavNext() {
  Page& p = *page;
  const std::span<const uint8_t> piece = p.wav.Next();
  p.wavPieceSize = static_cast<uint32_t>(piece.size());
  return piece.data();
}
WEB_EXPORT(page_wav_piece_size) uint32_t PageWavPieceSize() { return page->wavPieceSize; }
// The 44-byte header, with the sizes of what was rendered: the file's
// first bytes once the last piece is done.
WEB_EXPORT(page_wav_header) const uint8_t* PageWavHeader() {
  Page& p = *page;
  p.wavHeader = p.wav.Header();
  return p.wavHeader.data();
}
WEB_EXPORT(page_wav_close) void PageWavClose() { page->wav.Close(); }

// The render-speed measurement: opens the song in the song buffer on an
// engine of its own at `rate`; page_bench_render then renders the song's
// timeline in calls the script times.
WEB_EXPORT(page_bench_open) int PageBenchOpen(uint32_t rate) {
  Page& p = *page;
  SongStatus status = SongStatus::BadSongData;
  p.bench = Engine::Open(p.incoming.Bytes(), rate, status);
  p.benchSamples.assign(2 * 4096, 0);
  return static_cast<int>(status);
}
// Renders up to `frames` sample frames in calls of 4096; returns how many.
WEB_EXPORT(page_bench_render) uint32_t PageBenchRender(uint32_t frames) {
  Page& p = *page;
  if (!p.bench) return 0;
  uint32_t done = 0;
  while (done < frames) {
    const size_t got = p.bench->Render(p.benchSamples.data(), std::min<uint32_t>(4096, frames - done));
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}
