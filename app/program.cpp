#include "app/program.h"

#include <memory>

#include "app/console_text.h"
#include "app/run_mode.h"
#include "app/windowed_session.h"
#include "hostio/file_io.h"
#include "player/run_player.h"
#include "player/sdl_audio_device.h"
#include "record/batch_recorder.h"
#include "synth/synth.h"

namespace playqrt {
namespace {

int ShowUsage(std::ostream& console) {
  // The banner fills exactly 80 columns; it still gets a line end of its
  // own, since consoles here are seldom exactly that wide.
  console << Cp437ToUtf8(BannerText()) << '\n' << UsageText << '\n';
  return 0;
}

int NotAvailable(std::ostream& console, const char* what) {
  console << "PlayQRT: " << what << " is not available in this build yet\n";
  return 1;
}

// Plays the song named on the command line once; it ends after its last
// frame or on Escape. A rejected song is not silent: its line goes to the
// console and the exit code is 1.
int PlayOneSong(Synth& synth, const std::string& songName, std::ostream& console) {
  return RunWindowed(console, [&](WindowedSession& session) {
    Song song;
    SdlAudioDevice audio;
    PlayerView view;
    PlayerContext context{synth, song, session.Screen, session.Keys, session.Delay, audio, view};
    const SongStatus status = RunPlayer(context, songName, false);
    if (status == SongStatus::SongOk) return 0;
    console << SongStatusMessage(status) << std::endl;
    return 1;
  });
}

int Dispatch(const std::vector<std::string>& args, std::ostream& console) {
  // Module start-up: the synthesizer's constant tables (built for the one
  // output rate, so there is no separate rebuild of the increment table).
  const SynthTables& tables = InitSynth();

  const RunMode mode = SelectRunMode(args);
  if (mode == RunMode::Usage) return ShowUsage(console);

  // InitProgram: the file browser's InitBrowser goes here, in every mode
  // but the usage text.

  // The synthesizer for the whole run: default waves in both slots, pulse
  // widths folded.
  auto synth = std::make_unique<Synth>(tables);
  synth->CustomWaves = DefaultOperators;
  synth->PulseFold = true;
  BuildCustomWave(*synth, 0);
  BuildCustomWave(*synth, 1);

  switch (mode) {
    case RunMode::Batch: return RecordBatch(*synth, args[0], args[1], console);
    case RunMode::Play: return PlayOneSong(*synth, args[0], console);
    case RunMode::Browser:
      return RunWindowed(console, [&](WindowedSession&) { return NotAvailable(console, "the file browser"); });
    case RunMode::Usage: break;
  }
  return 1;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args, std::ostream& console) {
  try {
    return Dispatch(args, console);
  } catch (const FileFailure& failure) {
    // A failing file operation ends the program in every mode.
    console << FileFailureReport(failure) << std::endl;
    return failure.Number();
  }
}

}  // namespace playqrt
