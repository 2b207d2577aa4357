#pragma once

// The list of songs to play, from the songs and folders on the command line.

#include <cstdint>
#include <string>
#include <vector>

namespace qrtplay {

struct Playlist {
  std::vector<std::string> songs;
  std::vector<std::string> errors;  // "name: reason" for inputs that could not be listed
};

// Songs are taken as given, whatever their names; a folder gives the files in
// it whose names end in ".qrt" in any case, sorted by name without regard to
// case, and with `recursive` then its sub-folders' songs, folder by folder in
// the same order. A folder reached twice (through a link) is listed once.
Playlist MakePlaylist(const std::vector<std::string>& inputs, bool recursive);

// The same list in an order fixed by the seed: the same seed gives the same
// order on every machine (the generator and the shuffle are this program's
// own, not the standard library's implementation-defined ones).
void Shuffle(std::vector<std::string>& songs, uint64_t seed);

}  // namespace qrtplay
