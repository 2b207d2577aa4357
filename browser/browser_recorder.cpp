/*
 * Records a song picked in the browser into a WAV file while a box shows its progress. The box
 * text opens with "000%", whose digits ShowPercent overwrites after each rendered block. The song
 * is checked before any file is made; the header is written with the expected length, blocks are
 * rendered and appended until RenderRecordingBlock returns false, and the sizes are fixed and the
 * file finished before the closing box appears.
 */
#include "browser/browser_recorder.h"

#include <array>

#include "browser/message_box.h"
#include "record/recording.h"
#include "record/wav_format.h"
#include "record/wav_recorder.h"
#include "record/batch_recorder.h"
#include "hostio/cp437_text.h"

namespace playqrt {
namespace {

// The three percent digits over the "000" at the start of the box text.
void ShowPercent(TextScreen& screen, int boxLeft, uint32_t position, uint32_t frameCount) {
  // Computed in 64 bits so position times 100 cannot overflow; 150 of 600 frames gives 25, drawn
  // as "025".
  const auto percent = static_cast<uint8_t>(uint64_t{position} * 100 / frameCount);
  const char digits[] = {static_cast<char>('0' + percent / 100), static_cast<char>('0' + percent / 10 % 10),
                         static_cast<char>('0' + percent % 10)};
  screen.WriteTextAt(static_cast<uint8_t>(boxLeft + 1), BoxRow + 1, std::string_view(digits, 3));
}

}  // namespace

void RecordFromBrowser(Engine& engine, TextScreen& screen, Keyboard& keys, const std::function<void(uint32_t)>& delay,
                       const std::string& songName, const std::string& chosenName) {
  const std::string wavName = chosenName + ".wav";
  // ShowBox returns the box's left column, kept for the digits; false does not wait for a key,
  // unlike the rejected-song box.
  const int boxLeft =
      ShowBox(screen, keys, delay, "000%|Recording " + Utf8ToCp437(songName) + " to " + Utf8ToCp437(wavName),
              ProgressBoxAttr, false);

  const RecordCheck check = LoadSongToRecord(engine, songName);
  if (!check.Ok()) {
    ShowBox(screen, keys, delay, check.Message(), ErrorBoxAttr, true);
    return;
  }

  WavRecorder wav(wavName);
  // The length is given up front; FixWavSizes later writes the sizes of what was actually
  // appended.
  wav.WriteWavHeader(engine.SampleRate(), RecordingBlockCount(engine) * RenderBlockSize);
  // The digits are drawn in the box's colours; 0x07 is restored once rendering ends.
  screen.CurrentAttr = ProgressBoxAttr;
  const uint32_t frameCount = engine.LoadedSong().FrameCount;
  RecordingBlock block;
  while (RenderRecordingBlock(engine, block)) {
    wav.AppendBlock(BlockBytes(block));
    ShowPercent(screen, boxLeft, engine.Position(), frameCount);
    screen.PresentScreen();
  }
  wav.FixWavSizes();
  // The file is in place before the box says so.
  wav.Finish();
  engine.Unload();
  screen.CurrentAttr = 0x07;
  ShowBox(screen, keys, delay, "Recording Done", ProgressBoxAttr, false);
}

}  // namespace playqrt
