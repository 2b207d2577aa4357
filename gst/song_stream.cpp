#include "gst/song_stream.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace playqrt::gst {

int SongStream::Open(std::vector<uint8_t> bytes, unsigned rate) {
  song_.reset();
  bytes_ = std::move(bytes);
  int status = QRT_OK;
  // qrt_open takes no NULL data with a size, and an empty vector may have none.
  song_.reset(qrt_open(bytes_.empty() ? "" : static_cast<const void*>(bytes_.data()), bytes_.size(), rate, &status));
  if (!song_) return status;
  qrt_get_info(song_.get(), &info_);
  rate_ = rate;
  repeats_ = 0;
  mute_ = 0;
  return QRT_OK;
}

int SongStream::SetRate(unsigned rate) {
  if (rate == rate_) return QRT_OK;
  int status = QRT_OK;
  std::unique_ptr<qrt_song, Closer> song(qrt_open(bytes_.data(), bytes_.size(), rate, &status));
  if (!song) return status;
  qrt_set_repeat(song.get(), repeats_);
  qrt_set_mute(song.get(), mute_);
  song_ = std::move(song);
  qrt_get_info(song_.get(), &info_);
  rate_ = rate;
  return QRT_OK;
}

qrt_timeline SongStream::Timeline() const {
  qrt_timeline t{};
  t.size = sizeof t;
  qrt_get_timeline(song_.get(), &t);
  return t;
}

uint64_t SongStream::Length() const { return Timeline().total; }

uint64_t SongStream::PassOf(uint64_t sample) const {
  const qrt_timeline t = Timeline();
  return sample < t.first_pass ? 0 : 1 + (sample - t.first_pass) / t.loop_length;
}

void SongStream::RestartAt(uint64_t sample) { qrt_seek_sample(song_.get(), std::min(sample, Length())); }

size_t SongStream::Render(int16_t* lr, size_t frames) { return qrt_render(song_.get(), lr, frames); }

void SongStream::SetRepeats(int repeats) {
  repeats_ = repeats < 0 ? -1 : repeats;
  qrt_set_repeat(song_.get(), repeats_);
}

void SongStream::ChangeRepeats(int wanted) {
  const qrt_timeline t = Timeline();
  const uint64_t position = Position();
  if (position >= t.total) {
    // Played out: the next restart plays the new count from the start.
    SetRepeats(wanted);
    return;
  }
  const uint64_t pass = PassOf(position);
  const int count =
      wanted < 0 ? -1 : static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(static_cast<uint64_t>(wanted), pass), INT_MAX));
  if (count == repeats_) return;
  SetRepeats(count);
  // The library counts a new count from the song's next end, reached when
  // the last frame of a pass begins. Only in the first pass, before that
  // frame, is that the count of the whole stream; anywhere else the stream
  // is put again where it stands, which counts the passes begun. In the
  // first pass that gives the same samples.
  if (pass == 0 && position + t.samples_per_frame <= t.first_pass) return;
  qrt_seek_sample(song_.get(), position);
}

void SongStream::SetMute(unsigned mask) {
  mute_ = mask & 0xFFu;
  qrt_set_mute(song_.get(), mute_);
}

std::string SongStream::InfoText() const {
  std::string text(qrt_info_text_utf8(song_.get(), nullptr, 0), '\0');
  // The NUL lands on the string's own terminator.
  qrt_info_text_utf8(song_.get(), text.data(), text.size() + 1);
  return text;
}

}  // namespace playqrt::gst
