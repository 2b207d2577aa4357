#pragma once

// Song files for the whole-program tests, and what the library itself
// renders from them: the reference the program's outputs are compared with.

#include <cstdint>
#include <string>
#include <vector>

namespace qrtcli::testing {

struct SongFields {
  std::string magic = "CQV";
  int voices = 3;
  bool interleaved = true;
  uint16_t frameRate = 50;
  uint32_t loopFrame = 0;
  std::string info;
  std::vector<uint8_t> frameData;  // 6 x voices bytes per frame, in the file's layout
};

// The file's bytes (header, info text, frame data; never packed).
std::vector<uint8_t> SongFileBytes(const SongFields& fields);

// A song whose every voice is audible in every frame: random pitches,
// pulse widths, waves and levels, volumes from 64 up.
SongFields LivelySong(int voices, int frames, uint32_t seed);

struct LibraryRender {
  unsigned sampleRate = 48000;
  int repeat = 0;
  unsigned muteMask = 0;
  uint64_t maxFrames = UINT64_MAX;
  uint32_t seekFrame = 0;  // qrt_seek before the first render, when not 0
};

// Interleaved stereo samples as qrt_render gives them, until the song ends
// or maxFrames. Fails the test when the library refuses the song.
std::vector<int16_t> RenderWithLibrary(const std::vector<uint8_t>& songBytes, const LibraryRender& how);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Little-endian 16-bit samples from bytes (an odd last byte is dropped).
std::vector<int16_t> Samples(const std::string& bytes);
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes);

// The bytes before a WAV's samples: up to the end of the header of its
// "data" chunk (the tags' LIST chunk comes before it); 0 when there is none.
size_t WavHeaderSize(const std::vector<uint8_t>& wav);

std::string ExampleSong(const std::string& name);  // path of examples/songs/NAME

}  // namespace qrtcli::testing
