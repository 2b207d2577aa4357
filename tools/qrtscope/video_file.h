#pragma once

// The MP4 file: H.264 pictures (libx264 through libavcodec, yuv420p) and
// the sound (FFmpeg's own AAC encoder), muxed by libavformat into a file
// descriptor the caller opened (the host layer's temporary file). With the
// index moved to the front (+faststart) when the descriptor can be read
// back, so that browsers start playing before the whole file is loaded.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qrtscope {

// What FFmpeg refused, in words for the user's error line.
class VideoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VideoSettings {
  int width = 1920;
  int height = 1080;
  int fps = 60;
  int sampleRate = 48000;
  std::string preset = "veryfast";
  std::string encoderTag;  // the file's "encoder" tag
};

class VideoFile {
 public:
  // Opens the encoders and writes the file's header. Throws VideoError.
  VideoFile(int fd, const VideoSettings& settings);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Interleaved stereo samples, in order. Throws VideoError.
  void WriteAudio(const int16_t* lr, size_t frames);
  // The next picture, 32-bit pixels B, G, R, x in memory. Throws VideoError.
  void WritePicture(const uint8_t* bgrx, int stride);
  // Drains the encoders and completes the file. Throws VideoError.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qrtscope
