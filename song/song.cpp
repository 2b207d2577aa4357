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

SongStatus PrepareSong(Song& song, uint32_t sampleRate, bool readInfoText) {
  const uint8_t* d = song.Data.get();
  if (song.DataSize < 3 || !((d[0] == 'T' || d[0] == 'C') && d[1] == 'Q' && d[2] == 'V')) {
    return SongStatus::NotASongFile;
  }
  if (song.DataSize < HeaderSize) return SongStatus::BadSongData;

  song.CqvMapping = d[0] == 'C';
  song.Flags = d[3];
  song.FrameRate = Read16(d + 4);
  song.LoopFrame = Read32(d + 6);
  song.StoredLoopFrame = song.LoopFrame;
  song.InfoLength = Read16(d + 10);
  song.UnpackedSize = Read32(d + 12);
  song.HeaderLength = HeaderSize + song.InfoLength;
  if (song.DataSize < song.HeaderLength) return SongStatus::BadSongData;

  song.InfoText.clear();
  if (readInfoText) song.InfoText.assign(reinterpret_cast<const char*>(d) + HeaderSize, song.InfoLength);

  song.Interleaved = (song.Flags & InterleavedBit) != 0;
  song.Compressed = (song.Flags & CompressedBit) != 0;
  if (song.Compressed) {
    if (song.UnpackedSize == 0) return SongStatus::NoUnpackedSize;
    if (song.UnpackedSize > MaxUnpackedSize) return SongStatus::UnpackFailed;
    if (!UnpackSong(song)) return SongStatus::UnpackFailed;
  }

  song.VoiceCount = song.Flags & VoiceCountMask;
  song.FrameBytes = static_cast<uint8_t>(6 * song.VoiceCount);
  if (song.VoiceCount == 0 || song.VoiceCount > MaxVoices) return SongStatus::BadVoiceCount;

  if (song.FrameRate == 0 || song.FrameRate > sampleRate) return SongStatus::BadSongData;
  song.SamplesPerFrame = sampleRate / song.FrameRate;
  song.FrameCount = (song.DataSize - song.HeaderLength) / song.FrameBytes;
  if (song.FrameCount == 0) return SongStatus::BadSongData;

  // A loop target outside the song would make looping playback fetch beyond
  // the frames; such a song loops to its start instead.
  if (song.LoopFrame >= song.FrameCount) song.LoopFrame = 0;
  return SongStatus::SongOk;
}

std::optional<AnnouncedLength> AnnounceSongLength(std::span<const uint8_t> file, uint32_t sampleRate) {
  if (file.size() < HeaderSize || file.size() > UINT32_MAX) return std::nullopt;
  const uint8_t* d = file.data();
  if (!((d[0] == 'T' || d[0] == 'C') && d[1] == 'Q' && d[2] == 'V')) return std::nullopt;
  const uint8_t flags = d[3];
  const uint32_t voices = flags & VoiceCountMask;
  const uint16_t frameRate = Read16(d + 4);
  const uint32_t headerLength = HeaderSize + Read16(d + 10);
  if (voices == 0 || voices > MaxVoices || frameRate == 0 || frameRate > sampleRate) return std::nullopt;
  if (file.size() < headerLength) return std::nullopt;
  const uint32_t unpackedSize = Read32(d + 12);
  const bool packed = (flags & CompressedBit) != 0;
  if (packed && (unpackedSize == 0 || unpackedSize > MaxUnpackedSize)) return std::nullopt;
  const uint64_t frameBytes = packed ? unpackedSize : file.size() - headerLength;
  return AnnouncedLength{static_cast<uint32_t>(frameBytes / (6 * voices)), sampleRate / frameRate};
}

}  // namespace playqrt
