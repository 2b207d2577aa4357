#include "song/song.h"

#include <cstring>

#include "song/depack.h"

namespace playqrt {
namespace {

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

constexpr uint8_t VoiceCountMask = 0x0F;
constexpr uint8_t InterleavedBit = 0x10;
constexpr uint8_t CompressedBit = 0x40;

}  // namespace

std::string_view SongStatusMessage(SongStatus status) {
  switch (status) {
    case SongStatus::SongOk: return "";
    case SongStatus::NotASongFile: return "?No SID-DUMP file  ERROR";
    case SongStatus::NoUnpackedSize: return "?Compressed Data  ERROR";
    case SongStatus::UnpackFailed: return "?Decompression  ERROR";
    case SongStatus::BadVoiceCount: return "?Voice Count  ERROR";
    case SongStatus::BadSongData: return "?Damaged File  ERROR";
    // The program plays at one rate only, and no song made for it runs
    // faster than that: to the program such a song is as good as damaged.
    case SongStatus::FrameRateTooHigh: return "?Damaged File  ERROR";
    case SongStatus::OutOfMemory: return "?Out Of Memory  ERROR";
  }
  return "?Damaged File  ERROR";
}

void Song::SetData(std::unique_ptr<uint8_t[]> data, uint32_t size) {
  Data = std::move(data);
  DataSize = size;
}

void Song::Release() {
  Data.reset();
  DataSize = 0;
}

bool HasSongMagic(std::span<const uint8_t> start) {
  return start.size() >= SongMagicSize && (start[0] == 'T' || start[0] == 'C') && start[1] == 'Q' && start[2] == 'V';
}

bool Song::FetchFrame(uint32_t position, CurrentFrame& frame) const {
  if (position >= FrameCount) return false;
  const uint8_t* frames = Data.get() + HeaderLength;
  if (Interleaved) {
    const uint8_t* src = frames + size_t{position} * FrameBytes;
    for (int v = 0; v < VoiceCount; ++v) std::memcpy(frame[v].bytes.data(), src + 6 * v, 6);
    return true;
  }
  // Planar: six planes of FrameCount x VoiceCount bytes; plane 0 holds the
  // pitch word's high byte, plane 1 its low byte.
  const size_t planeSize = size_t{FrameCount} * VoiceCount;
  for (int v = 0; v < VoiceCount; ++v) {
    const uint8_t* src = frames + static_cast<size_t>(v) * FrameCount + position;
    auto& bytes = frame[v].bytes;
    bytes[1] = src[0];
    bytes[0] = src[planeSize];
    for (size_t b = 2; b < 6; ++b) bytes[b] = src[b * planeSize];
  }
  return true;
}

namespace {

// The checks that come before unpacking, in the loader's order.
SongStatus ReadHeaderFields(std::span<const uint8_t> file, SongHeader& h) {
  const uint8_t* d = file.data();
  if (!HasSongMagic(file)) return SongStatus::NotASongFile;
  if (file.size() < HeaderSize) return SongStatus::BadSongData;

  h.CqvMapping = d[0] == 'C';
  h.Flags = d[3];
  h.FrameRate = Read16(d + 4);
  h.StoredLoopFrame = Read32(d + 6);
  h.InfoLength = Read16(d + 10);
  h.UnpackedSize = Read32(d + 12);
  h.HeaderLength = HeaderSize + h.InfoLength;
  if (file.size() < h.HeaderLength) return SongStatus::BadSongData;

  h.Interleaved = (h.Flags & InterleavedBit) != 0;
  h.Compressed = (h.Flags & CompressedBit) != 0;
  if (h.Compressed) {
    if (h.UnpackedSize == 0) return SongStatus::NoUnpackedSize;
    if (h.UnpackedSize > MaxUnpackedSize) return SongStatus::UnpackFailed;
  }
  return SongStatus::SongOk;
}

// The checks after unpacking, on `frameDataSize` bytes of frames.
SongStatus SetGeometry(SongHeader& h, uint32_t frameDataSize, uint32_t sampleRate) {
  h.VoiceCount = h.Flags & VoiceCountMask;
  if (h.VoiceCount == 0 || h.VoiceCount > MaxVoices) return SongStatus::BadVoiceCount;
  if (h.FrameRate == 0) return SongStatus::BadSongData;
  if (h.FrameRate > sampleRate) return SongStatus::FrameRateTooHigh;
  h.SamplesPerFrame = sampleRate / h.FrameRate;
  h.FrameCount = frameDataSize / (6u * h.VoiceCount);
  if (h.FrameCount == 0) return SongStatus::BadSongData;
  return SongStatus::SongOk;
}

}  // namespace

SongStatus ReadSongHeader(std::span<const uint8_t> file, uint32_t sampleRate, SongHeader& header) {
  header = SongHeader{};
  // Sizes of 4 GiB and more do not fit the header's fields.
  if (file.size() > UINT32_MAX) return SongStatus::BadSongData;
  const SongStatus status = ReadHeaderFields(file, header);
  if (status != SongStatus::SongOk) return status;
  const uint32_t frameDataSize =
      header.Compressed ? header.UnpackedSize : static_cast<uint32_t>(file.size() - header.HeaderLength);
  return SetGeometry(header, frameDataSize, sampleRate);
}

SongStatus PrepareSong(Song& song, uint32_t sampleRate, bool readInfoText) {
  SongHeader& header = song;
  header = SongHeader{};
  SongStatus status = ReadHeaderFields({song.Data.get(), song.DataSize}, header);
  if (status != SongStatus::SongOk) return status;

  song.InfoText.clear();
  if (readInfoText) {
    song.InfoText.assign(reinterpret_cast<const char*>(song.Data.get()) + HeaderSize, song.InfoLength);
  }
  if (song.Compressed) {
    status = UnpackSong(song);
    if (status != SongStatus::SongOk) return status;
  }

  status = SetGeometry(header, song.DataSize - song.HeaderLength, sampleRate);
  if (status != SongStatus::SongOk) return status;
  song.FrameBytes = static_cast<uint8_t>(6 * song.VoiceCount);
  // A loop target outside the song would make looping playback fetch beyond
  // the frames; such a song loops to its start instead.
  song.LoopFrame = song.StoredLoopFrame < song.FrameCount ? song.StoredLoopFrame : 0;
  return SongStatus::SongOk;
}

}  // namespace playqrt
