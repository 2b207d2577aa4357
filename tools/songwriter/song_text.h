#pragma once

// Reads the plain-text song description (see docs/songwriter.md): a few
// header lines, then one block of notes, rests, drum hits, settings and raw
// frames per voice.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/songwriter/song_writer.h"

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

// The song the description asks for. Throws SongTextError naming the line of
// the first mistake.
// `voiceFrames`, when given, receives each voice's own length in frames
// before the shorter voices are padded with silence.
SongFile ParseSongText(std::string_view text, std::vector<size_t>* voiceFrames = nullptr);

}  // namespace playqrt::songwriter
