// The native player's screen for a song held at one frame, for the browser
// test that compares the page's canvas with it pixel for pixel.
//
//   web_player_reference SONG RATE FRAME PASSES OUT.ppm [SYMBOL:MODIFIERS ...]
//
// Runs the native player (RunPlayer, its key table, its pass) on SONG at
// RATE Hz without a window or a sound device: before every pass the engine
// is held at FRAME (it plays that frame's tick again), the keys are taken
// one per pass from the first pass on, and Escape ends the player after
// pass PASSES. SYMBOL and MODIFIERS are SDL 1.2's numbers, as KeyPress
// holds them. Writes the picture of the last pass as a binary PPM. The song
// is shown under its file name, as the page shows it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "player/run_player.h"
#include "textscreen/frame_capture.h"
#include "textscreen/keyboard.h"
#include "web/src/held_frame.h"

namespace playqrt {
namespace {

int Usage() {
  std::cerr << "usage: web_player_reference SONG RATE FRAME PASSES OUT.ppm [SYMBOL:MODIFIERS ...]\n";
  return 2;
}

}  // namespace
}  // namespace playqrt

int main(int argc, char** argv) {
  using namespace playqrt;
  if (argc < 6) return Usage();
  const std::filesystem::path song = std::filesystem::absolute(argv[1]);
  const auto rate = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto frame = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const int passes = std::atoi(argv[4]);
  const std::filesystem::path out = std::filesystem::absolute(argv[5]);
  if (rate < MinSampleRate || rate > MaxSampleRate || passes < argc - 5) return Usage();

  Engine engine(rate);
  ScopeTap scope;
  engine.SetScopeTap(&scope);
  WaveEditorState waves;
  PlayerView view;
  FrameCapture capture;
  TextScreen screen(&capture);
  screen.SetScreenMode(false);
  ScriptedEvents events;
  Keyboard keys(events);
  for (int k = 6; k < argc; ++k) {
    char* rest = nullptr;
    const long symbol = std::strtol(argv[k], &rest, 10);
    const long modifiers = *rest == ':' ? std::strtol(rest + 1, nullptr, 10) : 0;
    events.PushKey(static_cast<uint16_t>(symbol), static_cast<uint16_t>(modifiers));
  }
  web::HeldDevice device;
  std::vector<int16_t> scratch;
  int pass = 0;
  const auto delay = [&](uint32_t) {
    web::HoldAtFrame(engine, frame, scratch);
    if (++pass == passes) events.PushKey(KeyEscape);
  };
  PlayerContext context{engine, waves, screen, keys, delay, device, view};
  std::filesystem::current_path(song.parent_path());
  if (RunPlayer(context, song.filename().string(), false) != SongStatus::SongOk || pass != passes) {
    std::cerr << "the song did not play for " << passes << " passes\n";
    return 1;
  }

  std::vector<uint8_t> rgb(FrameBytes * 3);
  FrameToPixels(capture.Frame().data(), capture.ModePalette(), 3, rgb.data());
  std::ofstream file(out, std::ios::binary);
  file << "P6\n" << FrameWidth << " " << FrameHeight << "\n255\n";
  file.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return file ? 0 : 1;
}
