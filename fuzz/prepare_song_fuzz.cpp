// Feeds arbitrary bytes through the song checks, the depacker and every
// frame fetch of a song that passes.
#include <cstdint>
#include <cstring>
#include <memory>

#include "song/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return -1;
  // A packed song may announce up to 1 GiB; taking such a buffer is cheap in
  // the program but costs ASan a large shadow update per run, which would
  // starve the search. Large announced sizes are covered by the unit tests.
  if (size >= 16 && (data[3] & 0x40) != 0) {
    uint32_t unpacked = data[12] | (data[13] << 8) | (data[14] << 16) | (uint32_t{data[15]} << 24);
    if (unpacked > (1u << 24)) return -1;
  }
  playqrt::Song song;
  auto bytes = std::make_unique<uint8_t[]>(size);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  song.SetData(std::move(bytes), static_cast<uint32_t>(size));
  if (playqrt::PrepareSong(song, 48000, true) != playqrt::SongStatus::SongOk) return 0;

  playqrt::CurrentFrame frame{};
  uint32_t checksum = 0;
  for (uint32_t f = 0; f < song.FrameCount; ++f) {
    if (!song.FetchFrame(f, frame)) __builtin_trap();
    checksum += frame[song.VoiceCount - 1].bytes[5];
  }
  if (!song.FetchFrame(song.LoopFrame, frame)) __builtin_trap();
  if (song.FetchFrame(song.FrameCount, frame)) __builtin_trap();
  return checksum == 0xFFFFFFFF ? 1 : 0;
}
