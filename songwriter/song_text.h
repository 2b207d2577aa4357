#pragma once

// Reads the plain-text song description (see docs/songwriter.md): a few
// header lines, then one block of notes, rests, drum hits, settings and raw
// frames per voice.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "songwriter/song_writer.h"
#include "songwriter/voice_sequencer.h"

namespace playqrt::songwriter {

class SongTextError : public std::runtime_error {
 public:
  SongTextError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line), message_(message) {}
  int Line() const { return line_; }
  // The message without the line number.
  const std::string& Message() const { return message_; }

 private:
  int line_;
  std::string message_;
};

// What the description made besides the song, for the tool's notes and for
// tests that check what a song plays.
struct SongTextDetails {
  std::vector<size_t> voiceFrames;  // each voice's own length, before shorter voices are padded
  std::vector<NoteInfo> notes;      // every note, voice by voice, in order
};

// The song the description asks for. Throws SongTextError naming the line of
// the first mistake.
SongFile ParseSongText(std::string_view text, SongTextDetails* details = nullptr);

}  // namespace playqrt::songwriter
