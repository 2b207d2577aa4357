#include "tools/qrtrender/audio_writer.h"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "tools/qrtrender/sndfile_lock.h"

namespace qrtrender {

namespace {

std::string WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return "";
}

// Bare little-endian samples, the byte order of every format written here,
// whatever the host's.
class PcmWriter : public AudioWriter {
 public:
  explicit PcmWriter(int fd) : fd_(fd) {}

  std::string Write(const int16_t* lr, size_t frames) override {
    bytes_.resize(frames * 4);
    for (size_t i = 0; i < frames * 2; ++i) {
      const auto v = static_cast<uint16_t>(lr[i]);
      bytes_[2 * i] = static_cast<uint8_t>(v);
      bytes_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return WriteAll(fd_, bytes_.data(), bytes_.size());
  }

  std::string Finish() override { return ""; }

 protected:
  int fd_;

 private:
  std::vector<uint8_t> bytes_;
};

// The same 44-byte header libsndfile writes for 16-bit stereo PCM, so that
// a streamed WAV and a WAV file of the same render are the same bytes.
std::string WriteWavHeader(int fd, unsigned sampleRate, uint64_t frames) {
  const auto dataBytes = static_cast<uint32_t>(frames * 4);
  std::vector<uint8_t> header;
  auto text = [&](const char* s) { header.insert(header.end(), s, s + 4); };
  auto le = [&](uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) header.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  text("RIFF");
  le(36 + dataBytes, 4);
  text("WAVE");
  text("fmt ");
  le(16, 4);
  le(1, 2);  // PCM
  le(2, 2);  // channels
  le(sampleRate, 4);
  le(sampleRate * 4, 4);  // bytes per second
  le(4, 2);               // bytes per sample frame
  le(16, 2);              // bits per sample
  text("data");
  le(dataBytes, 4);
  return WriteAll(fd, header.data(), header.size());
}

class SndfileWriter : public AudioWriter {
 public:
  explicit SndfileWriter(SNDFILE* file) : file_(file) {}
  ~SndfileWriter() override {
    if (file_ != nullptr) sf_close(file_);
  }

  std::string Write(const int16_t* lr, size_t frames) override {
    const sf_count_t written = sf_writef_short(file_, lr, static_cast<sf_count_t>(frames));
    if (written != static_cast<sf_count_t>(frames)) return SndfileMessage(sf_strerror(file_));
    return "";
  }

  std::string Finish() override {
    // Closing writes what the encoder still holds and, in a file, the final
    // header; a failure there (a full disk) must fail the song.
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status != 0) return SndfileMessage(sf_error_number(status));
    return "";
  }

 private:
  SNDFILE* file_;
};

}  // namespace

std::unique_ptr<AudioWriter> OpenAudioWriter(AudioFormat format, int fd, bool stream, unsigned sampleRate,
                                             uint64_t totalFrames, std::string* error) {
  if (format == AudioFormat::Wav && totalFrames > kMaxWavFrames) {
    *error = "too long for a WAV file (over 4 GiB); choose flac";
    return nullptr;
  }
  if (format == AudioFormat::Raw) return std::make_unique<PcmWriter>(fd);
  if (format == AudioFormat::Wav && stream) {
    *error = WriteWavHeader(fd, sampleRate, totalFrames);
    if (!error->empty()) return nullptr;
    return std::make_unique<PcmWriter>(fd);
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = 2;
  info.format = SndfileFormat(format);
  std::lock_guard lock(SndfileLock());
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    *error = SndfileMessage(sf_strerror(nullptr));
    return nullptr;
  }
  return std::make_unique<SndfileWriter>(file);
}

}  // namespace qrtrender
