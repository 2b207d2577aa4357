// What would be heard, as a WAV file.

#include <unistd.h>

#include <array>
#include <bit>
#include <span>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "hostio/file_io.h"
#include "hostio/output_file.h"
#include "hostio/stop_signals.h"
#include "tools/qrtplay/audio_output.h"

namespace qrtplay {

namespace {

// Each Pump asks the deck for up to this many stereo frames; block_ holds twice as many int16
// samples.
constexpr size_t kBlockFrames = 4096;
// The all-ones 32-bit size, written where the length cannot be known; Finish also clamps to it.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Builds a 44-byte header for 16-bit stereo PCM: byte rate is kSampleRate * 4 and block align is
// 4. The RIFF size is dataBytes + 36, the header less its first 8 bytes: 1000 data bytes give
// 1036.
std::array<uint8_t, 44> WavHeader(uint32_t dataBytes) {
  std::array<uint8_t, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  Put32(h.data() + 4, dataBytes == kUnknownSize ? kUnknownSize : dataBytes + 36);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h.data() + 16, 16);
  Put16(h.data() + 20, 1);  // PCM
  Put16(h.data() + 22, 2);
  Put32(h.data() + 24, kSampleRate);
  Put32(h.data() + 28, kSampleRate * 4);
  Put16(h.data() + 32, 4);
  Put16(h.data() + 34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h.data() + 40, dataBytes);
  return h;
}

// Standard output is written through its own descriptor, as it is: a pipe,
// a terminal or a file the shell opened.
class StandardOutput {
 public:
  void Write(std::span<const uint8_t> bytes) {
    const uint8_t* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      // write may take fewer bytes than asked; the loop resends the rest, and an interrupted call
      // throws if a stop was requested, otherwise retries.
      const ssize_t n = ::write(STDOUT_FILENO, at, left);
      if (n < 0 && errno == EINTR) {
        playqrt::ThrowIfStopRequested();
        continue;
      }
      if (n < 0) playqrt::ThrowFileFailure(playqrt::FileOperation::Write, errno, "standard output");
      at += n;
      left -= static_cast<size_t>(n);
    }
  }
};

class WavOutput : public AudioOutput {
 public:
  WavOutput(Deck& deck, const std::string& target) : deck_(deck), block_(2 * kBlockFrames) {
    if (target != "-") file_.emplace(target);
    // A seekable file gets zero sizes now and the real ones from Finish; standard output or an
    // unseekable file keeps the unknown size.
    const bool knownLater = file_ && file_->CanSeek();
    Write(WavHeader(knownLater ? 0 : kUnknownSize));
  }

  bool RealTime() const override { return false; }

  void Pump() override {
    const size_t got = deck_.Fill(block_.data(), kBlockFrames);
    if (got == 0) return;
    // Four bytes per frame (two channels of two bytes): a full block of 4096 frames writes 16384
    // bytes.
    Write({reinterpret_cast<const uint8_t*>(block_.data()), got * 4});
    dataBytes_ += got * 4;
  }

  void Finish() override {
    // Standard output has nothing to rewrite or commit.
    if (!file_) return;
    if (file_->CanSeek()) {
      // Past 4 GiB the sizes cannot be said; the largest tell readers to read on.
      const uint32_t size = dataBytes_ > kUnknownSize - 36 ? kUnknownSize : static_cast<uint32_t>(dataBytes_);
      const auto header = WavHeader(size);
      file_->WriteAt(0, header);
    }
    file_->Commit();
  }

 private:
  void Write(std::span<const uint8_t> bytes) {
    // block_ is sent as raw bytes, so native int16 must already be little-endian.
    static_assert(std::endian::native == std::endian::little, "WAV samples are little-endian");
    if (file_) {
      file_->Write(bytes);
    } else {
      stdout_.Write(bytes);
    }
  }

  Deck& deck_;
  std::vector<int16_t> block_;
  std::optional<playqrt::OutputFile> file_;
  StandardOutput stdout_;
  // 64 bits, so the count cannot wrap before Finish clamps it.
  uint64_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenWavOutput(Deck& deck, const std::string& target) {
  return std::make_unique<WavOutput>(deck, target);
}

}  // namespace qrtplay
