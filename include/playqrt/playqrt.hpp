/*
 * playqrt: the C API of playqrt.h for C++20, header-only.
 *
 *   std::vector<char> bytes = ...;             // a song file's bytes
 *   playqrt::song song(bytes);                 // throws playqrt::error
 *   std::vector<int16_t> lr(2 * 4096);         // interleaved left, right
 *   while (size_t frames = song.render(lr)) { ... }
 *
 * A song owns its handle: movable, not copyable. Every failure the C API
 * reports as a status is thrown as playqrt::error, whose status() is that
 * QRT_ value and whose what() is its text. The timeline, threads and limits
 * are those of playqrt.h.
 */
#ifndef PLAYQRT_PLAYQRT_HPP
#define PLAYQRT_PLAYQRT_HPP

#include <playqrt/playqrt.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace playqrt {

class error : public std::runtime_error {
 public:
  explicit error(int status) : std::runtime_error(qrt_status_text(status)), status_(status) {}
  /* The QRT_ status. */
  int status() const noexcept { return status_; }

 private:
  int status_;
};

/* What qrt_info holds, with the info text converted to UTF-8 (see
 * qrt_info_text_utf8) and owned. */
struct info {
  unsigned voices = 0;
  unsigned frame_rate = 0;
  unsigned sample_rate = 0;
  std::uint32_t frame_count = 0;
  std::uint32_t loop_frame = 0; /* as the header holds it */
  bool cqv = false;
  bool interleaved = false;
  bool packed = false;
  std::uint64_t length = 0; /* sample frames of one pass */
  std::string text;         /* UTF-8 */
};

namespace detail {

template <typename T>
concept byte_type = std::same_as<std::remove_cv_t<T>, std::byte> || std::same_as<std::remove_cv_t<T>, char> ||
                    std::same_as<std::remove_cv_t<T>, unsigned char>;

inline void check(int status) {
  if (status != QRT_OK) throw error(status);
}

inline std::string to_utf8(const unsigned char* text, std::size_t length) {
  std::string out(qrt_cp437_to_utf8(text, length, nullptr, 0), '\0');
  // One more for the terminating NUL, which lands on the string's own.
  qrt_cp437_to_utf8(text, length, out.data(), out.size() + 1);
  return out;
}

inline info to_info(const qrt_info& raw) {
  return {raw.voices,      raw.frame_rate,       raw.sample_rate, raw.frame_count,
          raw.loop_frame,  raw.cqv != 0,         raw.interleaved != 0,
          raw.packed != 0, raw.length,           to_utf8(raw.info_text, raw.info_length)};
}

}  // namespace detail

/* Where a voice's oscillator stands (qrt_voice_phase): one wave cycle is
 * 2^24 phase units. */
struct oscillator {
  std::uint32_t phase = 0;
  std::uint32_t increment = 0; /* per sample */
};

/* Any contiguous container of bytes: std::vector<char>, std::string,
 * std::array<unsigned char, N>, std::span<const std::byte>, ... */
template <typename R>
concept byte_range = std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
                     detail::byte_type<std::ranges::range_value_t<R>>;

template <byte_range R>
std::span<const std::byte> as_song_bytes(const R& bytes) {
  return std::as_bytes(std::span(std::ranges::data(bytes), std::ranges::size(bytes)));
}

/* The facts a song file's header tells, for 48000 Hz, without unpacking
 * (qrt_probe). Throws error with the status the header shows. */
inline info probe(std::span<const std::byte> bytes) {
  qrt_info raw;
  detail::check(qrt_probe(bytes.data(), bytes.size(), &raw));
  return detail::to_info(raw);
}

template <byte_range R>
info probe(const R& bytes) {
  return probe(as_song_bytes(bytes));
}

class song {
 public:
  /* Opens a song from a song file's bytes (copied). sample_rate 0 means
   * 48000; otherwise 8000 to 65535. Throws error on failure. */
  explicit song(std::span<const std::byte> bytes, unsigned sample_rate = 0) {
    int status = QRT_OK;
    handle_ = qrt_open(bytes.data(), bytes.size(), sample_rate, &status);
    if (handle_ == nullptr) throw error(status);
  }
  template <byte_range R>
  explicit song(const R& bytes, unsigned sample_rate = 0) : song(as_song_bytes(bytes), sample_rate) {}

  /* A moved-from song holds no handle: it may be assigned to or destroyed,
   * and its other members throw error(QRT_BAD_ARGUMENT) (render and tell
   * give 0). */
  song(song&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  song& operator=(song&& other) noexcept {
    if (this != &other) {
      qrt_close(handle_);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  song(const song&) = delete;
  song& operator=(const song&) = delete;
  ~song() { qrt_close(handle_); }

  /* Renders up to lr.size() / 2 sample frames into lr (interleaved left,
   * right) and returns how many: fewer only at the song's end, then 0. An
   * odd lr.size() cannot hold whole frames: error(QRT_BAD_ARGUMENT). */
  std::size_t render(std::span<std::int16_t> lr) {
    if (lr.size() % 2 != 0) throw error(QRT_BAD_ARGUMENT);
    return qrt_render(handle_, lr.data(), lr.size() / 2);
  }

  /* Renders like render() and also each voice's own share
   * (qrt_render_voices): voices[v], when not empty, receives voice v + 1's
   * left and right share; lr, when not empty, the mix, the sum of the
   * shares. Every non-empty span holds the same even number of values
   * (twice the sample frames asked), and there are at most 8 voice spans;
   * missing ones are not written. Otherwise error(QRT_BAD_ARGUMENT). */
  std::size_t render_voices(std::span<std::int16_t> lr, std::span<const std::span<std::int16_t>> voices) {
    if (voices.size() > 8) throw error(QRT_BAD_ARGUMENT);
    std::size_t values = lr.size();
    std::int16_t* pointers[8] = {};
    for (std::size_t v = 0; v < voices.size(); ++v) {
      if (voices[v].empty()) continue;
      if (values != 0 && voices[v].size() != values) throw error(QRT_BAD_ARGUMENT);
      values = voices[v].size();
      pointers[v] = voices[v].data();
    }
    if (values % 2 != 0) throw error(QRT_BAD_ARGUMENT);
    return qrt_render_voices(handle_, lr.empty() ? nullptr : lr.data(), pointers, values / 2);
  }

  /* Voice `voice` (0-based) after the last rendered sample (qrt_voice_phase). */
  oscillator voice_phase(unsigned voice) const {
    oscillator o;
    detail::check(qrt_voice_phase(handle_, voice, &o.phase, &o.increment));
    return o;
  }

  /* Makes `frame` the next song frame to play (qrt_seek). */
  void seek(std::uint32_t frame) { detail::check(qrt_seek(handle_, frame)); }
  /* The next song frame to play (qrt_tell). */
  std::uint32_t tell() const noexcept { return qrt_tell(handle_); }
  /* 0 once, n > 0 the loop section n more times, -1 forever (qrt_set_repeat). */
  void repeat(int count) { detail::check(qrt_set_repeat(handle_, count)); }
  /* The whole timeline for the repeat count set now (qrt_get_timeline);
   * total is QRT_FOREVER for -1. */
  qrt_timeline timeline() const {
    qrt_timeline t{};
    t.size = sizeof t;
    detail::check(qrt_get_timeline(handle_, &t));
    return t;
  }
  /* Exact seek to a sample frame of the whole timeline, repeats counted
   * (qrt_seek_sample): past the total, error(QRT_BAD_ARGUMENT). */
  void seek_sample(std::uint64_t sample) { detail::check(qrt_seek_sample(handle_, sample)); }
  /* The next sample frame to render on the whole timeline (qrt_tell_sample). */
  std::uint64_t tell_sample() const noexcept { return qrt_tell_sample(handle_); }
  /* Bit v mutes voice v + 1 from the next song frame (qrt_set_mute). */
  void mute(unsigned mask) { detail::check(qrt_set_mute(handle_, mask)); }

  playqrt::info info() const {
    qrt_info raw;
    detail::check(qrt_get_info(handle_, &raw));
    return detail::to_info(raw);
  }

  /* The C handle, still owned by this song. */
  qrt_song* native_handle() const noexcept { return handle_; }

 private:
  qrt_song* handle_ = nullptr;
};

}  // namespace playqrt

#endif /* PLAYQRT_PLAYQRT_HPP */
