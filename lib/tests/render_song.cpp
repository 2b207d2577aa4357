// The C++ twin of render_song.c, over playqrt.hpp: the same arguments, the
// same samples and the same summary line, built once with pkg-config and
// once with find_package by the test of the installed library.
//
//   render_song_cpp SONG RATE REPEAT OUT.raw
#include <playqrt/playqrt.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: render_song_cpp SONG RATE REPEAT OUT.raw\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    playqrt::song song(file, static_cast<unsigned>(std::atoi(argv[2])));
    song.repeat(std::atoi(argv[3]));
    const playqrt::info info = song.info();
    std::ofstream out(argv[4], std::ios::binary);
    std::vector<int16_t> lr(2 * 1000);
    std::size_t total = 0;
    // Odd-sized requests, as the C client makes them.
    while (std::size_t got = song.render(std::span(lr).first(2 * (1000 - total % 7)))) {
      out.write(reinterpret_cast<const char*>(lr.data()), static_cast<std::streamsize>(4 * got));
      total += got;
    }
    if (song.render(lr) != 0) return 1;
    std::cout << "version=" << qrt_version() << " frames=" << info.frame_count << " loop=" << info.loop_frame
              << " spf=" << info.sample_rate / info.frame_rate << " length=" << info.length << " rendered=" << total
              << " tell=" << song.tell() << " text=" << info.text.size() << '\n';
  } catch (const playqrt::error& e) {
    std::cerr << argv[1] << ": " << e.what() << " (" << e.status() << ")\n";
    return 1;
  }
  return 0;
}
