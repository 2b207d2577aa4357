// The library's samples of a song at a rate, for the browser test that
// compares them with what reached the audio worklet.
//
//   web_library_samples SONG RATE FRAMES OUT.raw
//
// Opens SONG through the C API at RATE Hz, played once, and writes its
// first FRAMES sample frames (fewer when the song is shorter) as raw 16-bit
// little-endian stereo.
#include <playqrt/playqrt.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: web_library_samples SONG RATE FRAMES OUT.raw\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int status = 0;
  qrt_song* song = qrt_open(file.data(), file.size(), static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), &status);
  if (song == nullptr) {
    std::cerr << qrt_status_text(status) << "\n";
    return 1;
  }
  size_t left = std::strtoul(argv[3], nullptr, 10);
  std::ofstream out(argv[4], std::ios::binary);
  std::vector<int16_t> lr(2 * 4096);
  while (left > 0) {
    const size_t got = qrt_render(song, lr.data(), std::min<size_t>(left, 4096));
    if (got == 0) break;
    out.write(reinterpret_cast<const char*>(lr.data()), static_cast<std::streamsize>(4 * got));
    left -= got;
  }
  qrt_close(song);
  return out ? 0 : 1;
}
