#include "tools/qrtrender/audio_writer.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "hostio/shown_name.h"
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

// The same at an offset, leaving the descriptor's own position alone.
int WriteAllAt(int fd, const uint8_t* bytes, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

void ThrowIfError(int error) {
  if (error != 0) throw AudioWriteFailure(std::strerror(error));
}

[[noreturn]] void ThrowSndfileError(int code) { throw AudioWriteFailure(SndfileErrorText(code)); }

// Bare little-endian samples, the byte order of every format written here,
// whatever the host's.
class PcmWriter : public AudioWriter {
 public:
  explicit PcmWriter(int fd) : fd_(fd) {}

  void Write(const int16_t* lr, size_t frames) override {
    bytes_.resize(frames * 4);
    for (size_t i = 0; i < frames * 2; ++i) {
      const auto v = static_cast<uint16_t>(lr[i]);
      bytes_[2 * i] = static_cast<uint8_t>(v);
      bytes_[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    ThrowIfError(WriteAll(fd_, bytes_.data(), bytes_.size()));
  }

  void Finish() override {}

 private:
  int fd_;
  std::vector<uint8_t> bytes_;
};

// Where libsndfile's encoders write, through its virtual I/O, so that the
// system's own error of the first failing write is kept: libsndfile's MP3
// writer only logs a short write and goes on, and its Vorbis writer turns
// one into "Unspecified internal error", so neither the byte counts nor
// sf_error tell a full disk.
//
// A file is written with positioned writes wherever the encoder seeks. A
// stream (a pipe, a FIFO, a device) cannot go back: encoders that return to
// their header at the end (FLAC's STREAMINFO, MP3's LAME tag) would have
// those bytes appended instead, which decoders then reject as damaged. For a
// stream every write lands where the encoder believes it does, and a write
// behind the stream's end is dropped: the stream stays valid, with the
// header it began with.
class Sink {
 public:
  Sink(int fd, bool stream) : fd_(fd), stream_(stream) {
    struct stat st{};
    if (!stream && ::fstat(fd, &st) == 0) end_ = st.st_size;
  }

  static SF_VIRTUAL_IO Io() { return {Length, Seek, Read, Write, Tell}; }
  int error() const { return error_; }

 private:
  static Sink* Self(void* user) { return static_cast<Sink*>(user); }
  static sf_count_t Length(void* user) { return Self(user)->end_; }
  static sf_count_t Tell(void* user) { return Self(user)->position_; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Sink* self = Self(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->position_ : self->end_;
    self->position_ = std::max<sf_count_t>(0, base + offset);
    return self->position_;
  }
  static sf_count_t Read(void* data, sf_count_t count, void* user) {
    Sink* self = Self(user);
    if (self->stream_ || count <= 0) return 0;
    const ssize_t n = ::pread(self->fd_, data, static_cast<size_t>(count), self->position_);
    if (n <= 0) return 0;
    self->position_ += n;
    return n;
  }
  static sf_count_t Write(const void* data, sf_count_t count, void* user) {
    Sink* self = Self(user);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (self->error_ != 0) return 0;  // a failed output takes nothing more
    if (!self->stream_) {
      self->error_ = WriteAllAt(self->fd_, bytes, static_cast<size_t>(count), self->position_);
      if (self->error_ != 0) return 0;
      self->position_ += count;
      self->end_ = std::max(self->end_, self->position_);
      return count;
    }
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
  bool stream_;
  sf_count_t position_ = 0;
  sf_count_t end_ = 0;
  int error_ = 0;
};

// Bytes kept in memory, for the header of a streamed WAV.
class MemorySink {
 public:
  static SF_VIRTUAL_IO Io() { return {Length, Seek, Read, Write, Tell}; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  static MemorySink* Self(void* user) { return static_cast<MemorySink*>(user); }
  static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Self(user)->bytes_.size()); }
  static sf_count_t Tell(void* user) { return Self(user)->position_; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    MemorySink* self = Self(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? self->position_
                                                 : static_cast<sf_count_t>(self->bytes_.size());
    self->position_ = std::max<sf_count_t>(0, base + offset);
    return self->position_;
  }
  static sf_count_t Read(void* data, sf_count_t count, void* user) {
    MemorySink* self = Self(user);
    const auto size = static_cast<sf_count_t>(self->bytes_.size());
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - self->position_));
    std::memcpy(data, self->bytes_.data() + self->position_, static_cast<size_t>(n));
    self->position_ += n;
    return n;
  }
  static sf_count_t Write(const void* data, sf_count_t count, void* user) {
    MemorySink* self = Self(user);
    const auto end = static_cast<size_t>(self->position_ + count);
    if (self->bytes_.size() < end) self->bytes_.resize(end);
    std::memcpy(self->bytes_.data() + self->position_, data, static_cast<size_t>(count));
    self->position_ += count;
    return count;
  }

  std::vector<uint8_t> bytes_;
  sf_count_t position_ = 0;
};

// libsndfile hands MP3 tags to LAME as ISO 8859-1 text, which readers
// decode as such: characters beyond it become '?' rather than pairs of
// wrong letters.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    const char32_t c = playqrt::NextUtf8(utf8, at);
    out += c < 0x100 ? static_cast<char>(c) : '?';
  }
  return out;
}

// Tags and settings for a file just opened, before its first sample (the
// encoders write both into the header they begin with).
void Configure(SNDFILE* file, AudioFormat format, const AudioTags& tags, const EncoderSettings& settings) {
  if (settings.quality && FormatTakesQuality(format)) {
    // LAME's variable-bitrate scale ends just short of what quality 0 maps
    // to, and refuses that end.
    double quality = format == AudioFormat::Mp3 ? std::max(*settings.quality, 0.001) : *settings.quality;
    if (sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality) != SF_TRUE) {
      throw AudioWriteFailure("the encoder refused the quality " + std::to_string(quality));
    }
    // libsndfile's MP3 default is a constant bitrate. The mode comes after
    // the quality: changing it re-applies the quality already set, and fails
    // while none is.
    int mode = SF_BITRATE_MODE_VARIABLE;
    if (format == AudioFormat::Mp3 && sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode) != SF_TRUE) {
      throw AudioWriteFailure("the MP3 encoder refused a variable bitrate");
    }
  }
  if (settings.compression && FormatTakesCompression(format)) {
    // libsndfile takes 0 to 1 and rounds it onto FLAC's levels 0 to 8.
    double level = *settings.compression / 8.0;
    if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
      throw AudioWriteFailure("the encoder refused the compression level " + std::to_string(*settings.compression));
    }
  }
  const struct {
    int field;
    const std::string& text;
  } fields[] = {{SF_STR_TITLE, tags.title}, {SF_STR_COMMENT, tags.comment}, {SF_STR_SOFTWARE, tags.software}};
  for (const auto& f : fields) {
    // MP3 has no field for the software; every other failure is one.
    if (f.text.empty() || (format == AudioFormat::Mp3 && f.field == SF_STR_SOFTWARE)) continue;
    const std::string text = format == AudioFormat::Mp3 ? Latin1(f.text) : f.text;
    if (sf_set_string(file, f.field, text.c_str()) != 0) {
      throw AudioWriteFailure("the tags: " + SndfileErrorText(sf_error(file)));
    }
  }
}

SF_INFO MakeInfo(AudioFormat format, unsigned sampleRate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = 2;
  info.format = SndfileFormat(format);
  return info;
}

// A streamed WAV's header: what libsndfile writes before the samples of a
// file with the same tags, with the lengths filled in from the known frame
// count, so that a streamed WAV and a WAV file of the same render are the
// same bytes.
std::vector<uint8_t> WavStreamHeader(unsigned sampleRate, uint64_t frames, const AudioTags& tags) {
  MemorySink memory;
  SF_VIRTUAL_IO io = MemorySink::Io();
  SF_INFO info = MakeInfo(AudioFormat::Wav, sampleRate);
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
  if (file == nullptr) ThrowSndfileError(sf_error(nullptr));
  try {
    Configure(file, AudioFormat::Wav, tags, {});
  } catch (...) {
    sf_close(file);
    throw;
  }
  if (const int status = sf_close(file); status != 0) ThrowSndfileError(status);
  std::vector<uint8_t> header = memory.bytes();
  // An empty file ends with its data chunk's header: "data" and a length.
  const size_t size = header.size();
  if (size < 44 || std::memcmp(header.data() + size - 8, "data", 4) != 0) {
    throw AudioWriteFailure("libsndfile wrote a WAV header of an unexpected layout");
  }
  auto put = [&](size_t at, uint64_t value) {
    for (int k = 0; k < 4; ++k) header[at + k] = static_cast<uint8_t>(value >> (8 * k));
  };
  const uint64_t dataBytes = frames * 4;
  put(4, size - 8 + dataBytes);
  put(size - 4, dataBytes);
  return header;
}

class SndfileWriter : public AudioWriter {
 public:
  SndfileWriter(SNDFILE* file, std::unique_ptr<Sink> sink, bool floatInput)
      : file_(file), sink_(std::move(sink)), floatInput_(floatInput) {}
  ~SndfileWriter() override {
    if (file_ != nullptr) sf_close(file_);
  }

  void Write(const int16_t* lr, size_t frames) override {
    sf_count_t written;
    if (floatInput_) {
      floats_.resize(2 * frames);
      for (size_t i = 0; i < 2 * frames; ++i) floats_[i] = lr[i] / 32768.0f;  // exact for every 16-bit value
      written = sf_writef_float(file_, floats_.data(), static_cast<sf_count_t>(frames));
    } else {
      written = sf_writef_short(file_, lr, static_cast<sf_count_t>(frames));
    }
    ThrowIfError(sink_->error());
    if (written != static_cast<sf_count_t>(frames)) ThrowSndfileError(sf_error(file_));
  }

  void Finish() override {
    // Closing writes what the encoder still holds and, in a file, the final
    // header; a failure there (a full disk) must fail the song.
    const int status = sf_close(file_);
    file_ = nullptr;
    ThrowIfError(sink_->error());
    if (status != 0) ThrowSndfileError(status);
  }

 private:
  SNDFILE* file_;
  std::unique_ptr<Sink> sink_;
  bool floatInput_;
  std::vector<float> floats_;
};

}  // namespace

bool FormatTakesQuality(AudioFormat format) {
  return format == AudioFormat::Vorbis || format == AudioFormat::Opus || format == AudioFormat::Mp3;
}

bool FormatTakesCompression(AudioFormat format) { return format == AudioFormat::Flac; }

std::unique_ptr<AudioWriter> OpenAudioWriter(AudioFormat format, int fd, bool stream, unsigned sampleRate,
                                             uint64_t totalFrames, const AudioTags& tags,
                                             const EncoderSettings& settings) {
  if (format == AudioFormat::Wav && totalFrames > kMaxWavFrames) {
    throw AudioWriteFailure("too long for a WAV file (over 4 GiB); choose flac");
  }
  if (format == AudioFormat::Raw) return std::make_unique<PcmWriter>(fd);
  std::lock_guard lock(SndfileLock());
  if (format == AudioFormat::Wav && stream) {
    const std::vector<uint8_t> header = WavStreamHeader(sampleRate, totalFrames, tags);
    ThrowIfError(WriteAll(fd, header.data(), header.size()));
    return std::make_unique<PcmWriter>(fd);
  }
  SF_INFO info = MakeInfo(format, sampleRate);
  auto sink = std::make_unique<Sink>(fd, stream);
  SF_VIRTUAL_IO io = Sink::Io();
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, sink.get());
  if (file == nullptr) {
    ThrowIfError(sink->error());
    ThrowSndfileError(sf_error(nullptr));
  }
  try {
    Configure(file, format, tags, settings);
  } catch (...) {
    sf_close(file);
    throw;
  }
  // libsndfile 1.2's 16-bit stereo MP3 path copies only half of each buffer
  // to the encoder (the other half is noise); its float path is sound, and
  // 16-bit samples convert to floats exactly.
  const bool floatInput = format == AudioFormat::Mp3;
  return std::make_unique<SndfileWriter>(file, std::move(sink), floatInput);
}

}  // namespace qrtrender
