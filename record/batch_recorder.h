#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "record/recording.h"
#include "record/wav_recorder.h"
#include "synth/engine.h"

namespace playqrt {

// Loads and checks a song file for recording on `engine`: the song will end
// after its last frame instead of looping. A song too long for a WAV file
// is refused from its header, before it is unpacked. A failing file
// operation throws FileFailure.
RecordCheck LoadSongToRecord(Engine& engine, const std::string& path);

// Renders a song file into a WAV file as fast as it can and returns the
// exit code. The song is read and checked whole before any file is
// created: a rejected song prints its "?... ERROR" line and returns 1
// without touching a file. A failing file operation throws FileFailure
// after removing the unfinished WAV file. Console lines go to `console`.
int RecordBatch(Engine& engine, const std::string& songPath, const std::string& wavPath, std::ostream& console);

// Closes the finished WAV file, writes `message` as a line and returns the
// exit code 0.
int FinishBatch(WavRecorder& wav, std::ostream& console, std::string_view message);

}  // namespace playqrt
