/*
 * Encodes pictures and sound into an MP4 written to a descriptor the caller already opened,
 * through libavformat with custom I/O callbacks that use pread and pwrite on their own cursor. The
 * constructor opens both encoders, the colour converter and the header, so the streams exist
 * before any data arrives. WritePicture turns each BGRx picture into yuv420p and encodes it at
 * once, while WriteAudio buffers float samples in State until a whole AAC frame is ready. Both
 * pass packets to the muxer through State::Drain. Finish flushes both encoders and writes the
 * trailer; a second call returns at once.
 */
#include "tools/qrtscope/video_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace qrtscope {

namespace {

// Each read or write AVIO context gets a buffer of 64 KiB.
constexpr int kIoBufferSize = 1 << 16;

// Turns a negative FFmpeg code into its text, in a buffer of FFmpeg's own maximum size for such
// text.
std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Non-negative codes pass through unchanged, so a call that returns a count can be wrapped. Any
// negative code throws a VideoError reading "what: reason".
int Check(int code, const std::string& what) {
  if (code < 0) throw VideoError(what + ": " + ErrorText(code));
  return code;
}

// A position in the output descriptor. The muxer writes through one and,
// for +faststart, reads the file back through another; each keeps its own
// place (pread, pwrite), so neither moves the other.
struct FdCursor {
  int fd = -1;
  int64_t position = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t*;
#else
using WriteBuffer = uint8_t*;
#endif

// Loops until every byte is written at the cursor's own position, retrying on EINTR. A zero-byte
// write counts as EIO so the loop cannot spin forever. Returning size tells the muxer the whole
// buffer went out.
int WriteCursor(void* opaque, WriteBuffer data, int size) {
  auto* cursor = static_cast<FdCursor*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(cursor->fd, data + done, static_cast<size_t>(size - done), cursor->position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
    done += static_cast<int>(n);
    cursor->position += n;
  }
  return size;
}

// A single read of up to size bytes, retried only on EINTR. A read of zero bytes is end of file
// and maps to AVERROR_EOF, which the AVIO layer expects.
int ReadCursor(void* opaque, uint8_t* data, int size) {
  auto* cursor = static_cast<FdCursor*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(cursor->fd, data, static_cast<size_t>(size), cursor->position);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    cursor->position += n;
    return static_cast<int>(n);
  }
}

// Moves only this cursor's position and never the descriptor's offset. AVSEEK_SIZE reports the
// length from fstat without moving. For example, SEEK_END with offset -8 on a 1000-byte file gives
// 992. The AVSEEK_FORCE bit is masked off, so it changes nothing.
int64_t SeekCursor(void* opaque, int64_t offset, int whence) {
  auto* cursor = static_cast<FdCursor*>(opaque);
  struct stat st;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return ::fstat(cursor->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    case SEEK_SET:
      cursor->position = offset;
      return cursor->position;
    case SEEK_CUR:
      cursor->position += offset;
      return cursor->position;
    case SEEK_END:
      if (::fstat(cursor->fd, &st) != 0) return AVERROR(errno);
      cursor->position = static_cast<int64_t>(st.st_size) + offset;
      return cursor->position;
    default:
      return AVERROR(EINVAL);
  }
}

// The buffer must come from av_malloc for avio_alloc_context. If the context fails, nothing owns
// the buffer yet, so it is freed here. Write contexts get only the write callback and read
// contexts only the read one; both can seek.
AVIOContext* NewCursorContext(FdCursor* cursor, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) throw std::bad_alloc();
  AVIOContext* context = avio_alloc_context(buffer, kIoBufferSize, write ? 1 : 0, cursor, write ? nullptr : ReadCursor,
                                            write ? WriteCursor : nullptr, SeekCursor);
  if (context == nullptr) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  return context;
}

// avio_context_free leaves the buffer alone, so it is freed first. It goes through context->buffer
// because AVIO may have replaced the buffer it was given.
void FreeCursorContext(AVIOContext* context) {
  if (context == nullptr) return;
  av_freep(&context->buffer);
  avio_context_free(&context);
}

// The second pass of +faststart opens the output again to read it back;
// the output is a descriptor, not a name, so the muxer reads it through a
// cursor of its own.
int OpenForReading(AVFormatContext* format, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  // Only the read-back for +faststart is served, so opening for writing is refused. The new cursor
  // shares the main output's descriptor but starts at 0, so reading never moves the writer's
  // place.
  if ((flags & AVIO_FLAG_WRITE) != 0) return AVERROR(ENOSYS);
  auto* cursor = new (std::nothrow) FdCursor{static_cast<FdCursor*>(format->pb->opaque)->fd, 0};
  if (cursor == nullptr) return AVERROR(ENOMEM);
  try {
    *pb = NewCursorContext(cursor, false);
  } catch (const std::bad_alloc&) {
    delete cursor;
    return AVERROR(ENOMEM);
  }
  return 0;
}

// Frees the cursor that OpenForReading allocated, then its context and buffer.
int CloseReading(AVFormatContext*, AVIOContext* pb) {
  delete static_cast<FdCursor*>(pb->opaque);
  FreeCursorContext(pb);
  return 0;
}

}  // namespace

// pictures is the next picture's pts, in units of 1/fps. samplesSent is the next sound frame's
// pts, in units of 1/sampleRate. left and right are the planar channels not yet encoded.
struct VideoFile::State {
  FdCursor cursor;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  int64_t pictures = 0;
  int64_t samplesSent = 0;
  std::vector<float> left;  // samples waiting for a whole AAC frame
  std::vector<float> right;
  bool finished = false;

  // format is freed before io because format->pb points at io, and with AVFMT_FLAG_CUSTOM_IO
  // libavformat leaves io for this code to free.
  ~State() {
    av_packet_free(&packet);
    av_frame_free(&sound);
    av_frame_free(&picture);
    sws_freeContext(scaler);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_free_context(format);
    FreeCursorContext(io);
  }

  // Everything the encoder has ready goes to the muxer.
  void Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      // EAGAIN means the encoder wants more input, and EOF comes after a flush. Neither is an
      // error. Packets carry the codec's time base, and avformat_write_header may have set a
      // different one on the stream, hence the rescale.
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got, "encoding");
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      Check(av_interleaved_write_frame(format, packet), "writing the video file");
    }
  }

  // count must be at most left.size() and at most the frame's allocated size. The pts counts
  // samples: with frames of 1024, the second frame gets pts 1024.
  void SendSound(size_t count) {
    Check(av_frame_make_writable(sound), "the sound frame");
    sound->nb_samples = static_cast<int>(count);
    std::copy_n(left.begin(), count, reinterpret_cast<float*>(sound->data[0]));
    std::copy_n(right.begin(), count, reinterpret_cast<float*>(sound->data[1]));
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count));
    right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(count));
    sound->pts = samplesSent;
    samplesSent += static_cast<int64_t>(count);
    Check(avcodec_send_frame(audio, sound), "encoding the sound");
    Drain(audio, audioStream);
  }
};

VideoFile::VideoFile(int fd, const VideoSettings& settings) : state_(std::make_unique<State>()) {
  // FFmpeg's own notes (the encoders' statistics) would run into the
  // progress bar; its errors come back as codes and are reported here.
  av_log_set_level(AV_LOG_QUIET);
  State& s = *state_;
  s.cursor.fd = fd;
  // The muxer is chosen by the name "mp4" rather than by a file name, since output goes through
  // the descriptor.
  Check(avformat_alloc_output_context2(&s.format, nullptr, "mp4", nullptr), "the MP4 muxer");
  s.io = NewCursorContext(&s.cursor, true);
  s.format->pb = s.io;
  // Marks s.io as owned here, so libavformat does not close it; the State destructor does.
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.format->io_open = OpenForReading;
  s.format->io_close2 = CloseReading;
  s.packet = av_packet_alloc();
  if (s.packet == nullptr) throw std::bad_alloc();

  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (h264 == nullptr) throw VideoError("this FFmpeg has no libx264 encoder");
  s.video = avcodec_alloc_context3(h264);
  if (s.video == nullptr) throw std::bad_alloc();
  s.video->width = settings.width;
  s.video->height = settings.height;
  s.video->time_base = {1, settings.fps};
  s.video->framerate = {settings.fps, 1};
  s.video->pix_fmt = AV_PIX_FMT_YUV420P;
  // A key picture every two seconds: seeking in a player stays quick.
  s.video->gop_size = 2 * settings.fps;
  // Limited range BT.709, as players assume for HD video; the scaler below
  // converts with the same matrix.
  s.video->color_range = AVCOL_RANGE_MPEG;
  s.video->colorspace = AVCOL_SPC_BT709;
  s.video->color_primaries = AVCOL_PRI_BT709;
  s.video->color_trc = AVCOL_TRC_BT709;
  if ((s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(s.video->priv_data, "preset", settings.preset.c_str(), 0);
  Check(avcodec_open2(s.video, h264, nullptr), "the H.264 encoder");
  s.videoStream = avformat_new_stream(s.format, nullptr);
  if (s.videoStream == nullptr) throw std::bad_alloc();
  s.videoStream->time_base = s.video->time_base;
  s.videoStream->avg_frame_rate = s.video->framerate;
  Check(avcodec_parameters_from_context(s.videoStream->codecpar, s.video), "the video stream");

  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  if (aac == nullptr) throw VideoError("this FFmpeg has no AAC encoder");
  s.audio = avcodec_alloc_context3(aac);
  if (s.audio == nullptr) throw std::bad_alloc();
  s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
  s.audio->sample_rate = settings.sampleRate;
  av_channel_layout_default(&s.audio->ch_layout, 2);
  s.audio->bit_rate = 192000;
  s.audio->time_base = {1, settings.sampleRate};
  if ((s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(s.audio, aac, nullptr), "the AAC encoder");
  s.audioStream = avformat_new_stream(s.format, nullptr);
  if (s.audioStream == nullptr) throw std::bad_alloc();
  s.audioStream->time_base = s.audio->time_base;
  Check(avcodec_parameters_from_context(s.audioStream->codecpar, s.audio), "the audio stream");

  s.picture = av_frame_alloc();
  s.sound = av_frame_alloc();
  if (s.picture == nullptr || s.sound == nullptr) throw std::bad_alloc();
  s.picture->format = AV_PIX_FMT_YUV420P;
  s.picture->width = settings.width;
  s.picture->height = settings.height;
  Check(av_frame_get_buffer(s.picture, 0), "the picture buffer");
  s.sound->format = AV_SAMPLE_FMT_FLTP;
  s.sound->sample_rate = settings.sampleRate;
  // avcodec_open2 set frame_size for the AAC encoder. The sound frame is allocated at that size,
  // which is the largest SendSound ever fills.
  s.sound->nb_samples = s.audio->frame_size;
  Check(av_channel_layout_copy(&s.sound->ch_layout, &s.audio->ch_layout), "the sound frame");
  Check(av_frame_get_buffer(s.sound, 0), "the sound frame");

  // Input and output are the same size, so only the pixel format changes; SWS_POINT avoids any
  // filtering.
  s.scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGR0, settings.width, settings.height,
                            AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  if (s.scaler == nullptr) throw VideoError("the colour converter refused the picture size");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The source is full-range RGB (1) and the output limited-range (0). Brightness 0 and contrast
  // and saturation of 1<<16 are neutral in 16.16 fixed point.
  sws_setColorspaceDetails(s.scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

  AVDictionary* options = nullptr;
  // The second pass reads the file back: only where the descriptor allows
  // it (not when the host layer had to write the target in place).
  const int mode = ::fcntl(fd, F_GETFL);
  // O_ACCMODE isolates the access mode; a descriptor opened write-only cannot be read back, so it
  // gets no +faststart.
  if (mode >= 0 && (mode & O_ACCMODE) == O_RDWR) av_dict_set(&options, "movflags", "+faststart", 0);
  // avformat_write_header takes the options it recognises out of the dictionary. Whatever remains
  // is freed on the next line, whether or not the header succeeded.
  const int header = avformat_write_header(s.format, &options);
  av_dict_free(&options);
  Check(header, "writing the video file");
}

VideoFile::~VideoFile() = default;

// Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0, as the planar float encoder
// expects.
void VideoFile::WriteAudio(const int16_t* lr, size_t frames) {
  State& s = *state_;
  for (size_t i = 0; i < frames; ++i) {
    s.left.push_back(lr[2 * i] / 32768.0f);
    s.right.push_back(lr[2 * i + 1] / 32768.0f);
  }
  // Only whole encoder frames are sent here. With 800 samples per picture and frames of 1024, the
  // first call keeps 800 and the second holds 1600, sends 1024 and keeps 576.
  const auto frameSize = static_cast<size_t>(s.audio->frame_size);
  while (s.left.size() >= frameSize) s.SendSound(frameSize);
}

// stride is the number of bytes per source row; sws_scale reads picture->height rows from bgrx.
// av_frame_make_writable is needed because the encoder may still hold a reference to the previous
// picture's buffer.
void VideoFile::WritePicture(const uint8_t* bgrx, int stride) {
  State& s = *state_;
  Check(av_frame_make_writable(s.picture), "the picture buffer");
  const uint8_t* source[1] = {bgrx};
  const int strides[1] = {stride};
  sws_scale(s.scaler, source, strides, 0, s.picture->height, s.picture->data, s.picture->linesize);
  s.picture->pts = s.pictures++;
  Check(avcodec_send_frame(s.video, s.picture), "encoding the picture");
  s.Drain(s.video, s.videoStream);
}

// Order matters: the leftover sound goes out as one shorter frame, then a nullptr flushes each
// encoder of its delayed packets before the trailer. For +faststart, the trailer reads the file
// back through OpenForReading.
void VideoFile::Finish() {
  State& s = *state_;
  if (s.finished) return;
  s.finished = true;
  // The encoder takes a shorter last frame.
  if (!s.left.empty()) s.SendSound(s.left.size());
  Check(avcodec_send_frame(s.audio, nullptr), "encoding the sound");
  s.Drain(s.audio, s.audioStream);
  Check(avcodec_send_frame(s.video, nullptr), "encoding the picture");
  s.Drain(s.video, s.videoStream);
  Check(av_write_trailer(s.format), "writing the video file");
  // Pushes out what is left in the AVIO buffer. A failed write is only recorded in io->error, so
  // it is checked here to make it a VideoError.
  avio_flush(s.io);
  if (s.io->error < 0) Check(s.io->error, "writing the video file");
}

}  // namespace qrtscope
