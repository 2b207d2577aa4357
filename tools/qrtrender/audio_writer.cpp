#include "tools/qrtrender/audio_writer.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "tools/qrtrender/sndfile_lock.h"

namespace qrtrender {

namespace {

// 0, or the errno of the failed write.
int WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

std::string ErrorText(int error) { return error == 0 ? "" : std::strerror(error); }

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
    return ErrorText(WriteAll(fd_, bytes_.data(), bytes_.size()));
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
  return ErrorText(WriteAll(fd, header.data(), header.size()));
}

// libsndfile on a descriptor it cannot seek in: encoders that go back at
// the end to complete their header (FLAC's STREAMINFO, MP3's LAME tag)
// would have those bytes appended to the stream instead, which decoders
// then reject as damaged. Through this sink every write lands where the
// encoder believes it does, and a write behind the stream's end, which a
// stream cannot take back, is dropped: the stream stays valid, with the
// header it began with.
class StreamSink {
 public:
  explicit StreamSink(int fd) : fd_(fd) {}

  static SF_VIRTUAL_IO Io() { return {Length, Seek, Read, Write, Tell}; }
  int error() const { return error_; }

 private:
  static StreamSink* Self(void* user) { return static_cast<StreamSink*>(user); }
  static sf_count_t Length(void* user) { return Self(user)->end_; }
  static sf_count_t Tell(void* user) { return Self(user)->position_; }
  static sf_count_t Read(void*, sf_count_t, void*) { return 0; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    StreamSink* self = Self(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->position_ : self->end_;
    self->position_ = std::max<sf_count_t>(0, base + offset);
    return self->position_;
  }
  static sf_count_t Write(const void* data, sf_count_t count, void* user) {
    StreamSink* self = Self(user);
    const auto* bytes = static_cast<const uint8_t*>(data);
    sf_count_t done = 0;
    if (self->position_ < self->end_) {
      done = std::min(count, self->end_ - self->position_);  // already sent; cannot be rewritten
    }
    if (self->position_ + done > self->end_) return 0;  // a gap after a seek forward: nothing sane to send
    if (done < count) {
      self->error_ = WriteAll(self->fd_, bytes + done, static_cast<size_t>(count - done));
      if (self->error_ != 0) return 0;
      self->end_ += count - done;
    }
    self->position_ += count;
    return count;
  }

  int fd_;
  sf_count_t position_ = 0;
  sf_count_t end_ = 0;
  int error_ = 0;
};

class SndfileWriter : public AudioWriter {
 public:
  SndfileWriter(SNDFILE* file, std::unique_ptr<StreamSink> sink, bool floatInput)
      : file_(file), sink_(std::move(sink)), floatInput_(floatInput) {}
  ~SndfileWriter() override {
    if (file_ != nullptr) sf_close(file_);
  }

  std::string Write(const int16_t* lr, size_t frames) override {
    sf_count_t written;
    if (floatInput_) {
      floats_.resize(2 * frames);
      for (size_t i = 0; i < 2 * frames; ++i) floats_[i] = lr[i] / 32768.0f;  // exact for every 16-bit value
      written = sf_writef_float(file_, floats_.data(), static_cast<sf_count_t>(frames));
    } else {
      written = sf_writef_short(file_, lr, static_cast<sf_count_t>(frames));
    }
    if (written != static_cast<sf_count_t>(frames)) return Failure(sf_strerror(file_));
    return "";
  }

  std::string Finish() override {
    // Closing writes what the encoder still holds and, in a file, the final
    // header; a failure there (a full disk) must fail the song.
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status != 0 || (sink_ && sink_->error() != 0)) return Failure(sf_error_number(status));
    return "";
  }

 private:
  // The stream's own error (a reader that went away) says more than
  // libsndfile's summary of it.
  std::string Failure(const char* sndfileMessage) const {
    if (sink_ && sink_->error() != 0) return std::strerror(sink_->error());
    return SndfileMessage(sndfileMessage);
  }

  SNDFILE* file_;
  std::unique_ptr<StreamSink> sink_;
  bool floatInput_;
  std::vector<float> floats_;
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
  std::unique_ptr<StreamSink> sink = stream ? std::make_unique<StreamSink>(fd) : nullptr;
  SF_VIRTUAL_IO io = StreamSink::Io();
  std::lock_guard lock(SndfileLock());
  SNDFILE* file = stream ? sf_open_virtual(&io, SFM_WRITE, &info, sink.get()) : sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (file == nullptr) {
    *error = SndfileMessage(sf_strerror(nullptr));
    return nullptr;
  }
  // libsndfile 1.2's 16-bit stereo MP3 path copies only half of each buffer
  // to the encoder (the other half is noise); its float path is sound, and
  // 16-bit samples convert to floats exactly.
  const bool floatInput = format == AudioFormat::Mp3;
  return std::make_unique<SndfileWriter>(file, std::move(sink), floatInput);
}

}  // namespace qrtrender
