/*
 * playqrt: the song engine of the playqrt player as a C library.
 *
 * Bytes of a song file in, 16-bit signed stereo samples out, rendered
 * natively at any rate from 8000 to 65535 Hz. No global state: different
 * handles may be used on different threads at the same time; one handle
 * must be used from one thread at a time. Nothing in the library aborts,
 * prints or exits.
 *
 * Timeline of a song:
 *  - The first render starts at song frame 0 from the engine's start-up
 *    state (both wave slots built from the default operators, pulse-width
 *    folding on, every voice zero), exactly as the player's batch recorder
 *    starts.
 *  - Played once, a song lasts exactly frame_count x samples-per-frame
 *    sample frames, where samples-per-frame = sample_rate / frame_rate
 *    (integer division): every frame, the last one included, sounds for its
 *    whole length. qrt_info.length holds that number.
 *  - Each repeat (qrt_set_repeat) adds (frame_count - loop) x
 *    samples-per-frame, where loop is loop_frame, or 0 when loop_frame is at
 *    or beyond frame_count.
 *  - After that qrt_render returns fewer frames than asked, then 0.
 *  - qrt_get_timeline gives these lengths; qrt_seek_sample and
 *    qrt_tell_sample place the song on this whole line of samples.
 *  - A song whose frame_rate is above the chosen sample rate cannot be
 *    played at that rate: QRT_FRAME_RATE_TOO_HIGH.
 *
 * Build against it with  pkg-config --cflags --libs playqrt  or, in CMake,
 * find_package(playqrt) and the target playqrt::playqrt.
 */
#ifndef PLAYQRT_PLAYQRT_H
#define PLAYQRT_PLAYQRT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(PLAYQRT_BUILDING_LIBRARY)
#define QRT_API __declspec(dllexport)
#elif defined(__GNUC__)
#define QRT_API __attribute__((visibility("default")))
#else
#define QRT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open song and the engine that plays it. */
typedef struct qrt_song qrt_song;

enum {
  QRT_OK = 0,
  QRT_NOT_A_SONG_FILE = 1,  /* the file does not start with "TQV" or "CQV" */
  QRT_NO_UNPACKED_SIZE = 2, /* packed frame data without an unpacked size */
  QRT_UNPACK_FAILED = 3,    /* the packed frame data is damaged */
  QRT_BAD_VOICE_COUNT = 4,  /* not 1 to 8 voices */
  QRT_BAD_SONG_DATA = 5,    /* the header describes more than the file holds,
                               no whole frame, or a frame rate of 0 */
  QRT_BAD_ARGUMENT = 6,     /* a NULL pointer or a value out of range */
  QRT_OUT_OF_MEMORY = 7,    /* also for a packed song's unpacked frames */
  QRT_FRAME_RATE_TOO_HIGH = 8, /* the song's frame rate is above the chosen
                                  sample rate: open it at a higher rate
                                  (48000 plays every song up to 48000 frames
                                  per second) */
  QRT_TOO_LARGE = 9         /* the file is larger than QRT_MAX_FILE_SIZE */
};

/* The largest song file qrt_open and qrt_probe accept, in bytes (4 GiB - 1).
 * A client that reads a file stops reading after this many bytes plus one
 * and reports "too large". */
#define QRT_MAX_FILE_SIZE 0xFFFFFFFFull

/* A short English phrase for a status; never NULL. */
QRT_API const char *qrt_status_text(int status);

/* The library's version, "MAJOR.MINOR.PATCH". */
QRT_API const char *qrt_version(void);

/* Opens a song from the bytes of a song file (copied; the caller keeps its
 * buffer; a packed song is unpacked here, once). sample_rate 0 means 48000;
 * otherwise 8000 to 65535. Returns NULL on failure, and *status (when
 * status is not NULL) says why; QRT_OK on success. More than
 * QRT_MAX_FILE_SIZE bytes: QRT_TOO_LARGE. */
QRT_API qrt_song *qrt_open(const void *data, size_t size, unsigned sample_rate, int *status);

/* Releases the song. NULL is allowed. */
QRT_API void qrt_close(qrt_song *song);

typedef struct qrt_info {
  unsigned voices;      /* 1 to 8 */
  unsigned frame_rate;  /* song frames per second */
  unsigned sample_rate; /* the rate the song renders at */
  uint32_t frame_count;
  uint32_t loop_frame;  /* as the header holds it */
  int cqv;              /* 1: "CQV" song, 0: "TQV" song */
  int interleaved;      /* 1: frames stored frame by frame, 0: plane by plane */
  int packed;           /* 1: the file's frame data is packed */
  uint64_t length;      /* sample frames of one pass (see the timeline) */
  const unsigned char *info_text; /* raw code page 437 bytes, not terminated;
                                     valid until qrt_close */
  size_t info_length;
} qrt_info;

/* Fills *info. QRT_OK, or QRT_BAD_ARGUMENT for a NULL pointer. */
QRT_API int qrt_get_info(const qrt_song *song, qrt_info *info);

/* Reads only the header (and the info text) of a song file's bytes: fills
 * *info with the facts the header alone tells, for 48000 Hz (sample_rate
 * 48000, length for one pass), without unpacking or copying anything.
 * info->info_text points into `data`. For a packed song, frame_count comes
 * from the announced unpacked size; the packed stream itself is not checked
 * (qrt_open does that, and may still refuse the song). Returns QRT_OK or
 * the status the header alone shows, which is qrt_open's at 48000 Hz
 * whenever the packed stream is sound; *info is zeroed on failure.
 * QRT_BAD_ARGUMENT for a NULL info, or NULL data with a size. */
QRT_API int qrt_probe(const void *data, size_t size, qrt_info *info);

/* The song's info text, converted from code page 437 to UTF-8 and
 * NUL-terminated in buf. Each byte becomes the character the player's
 * screen draws for it: bytes below 0x20 and 0x7F become their symbols
 * (0x01 U+263A, 0x0A U+25D9), never control characters, and 0x00 a space.
 * When size is too small the text is cut after the last whole character
 * that fits; nothing is written when size is 0. Returns the number of bytes
 * the whole text needs, without the NUL, like snprintf: the text was cut
 * when the result is size or more. A NULL song gives the empty text. */
QRT_API size_t qrt_info_text_utf8(const qrt_song *song, char *buf, size_t size);

/* The same conversion for any code page 437 bytes (for example a probe's
 * info_text). A NULL text is the empty text. */
QRT_API size_t qrt_cp437_to_utf8(const void *text, size_t length, char *buf, size_t size);

/* Renders up to `frames` sample frames into lr (interleaved left, right,
 * 2 x frames values) and returns how many were rendered: fewer only at the
 * song's end, then 0. Returns 0 for a NULL pointer. */
QRT_API size_t qrt_render(qrt_song *song, int16_t *lr, size_t frames);

/* Every voice on its own. Renders exactly like qrt_render (same timeline,
 * repeats, seek and mutes; returns the same count) and also hands out each
 * voice's own share of every sample frame: voices points to qrt_info.voices
 * pointers, and voices[v], when not NULL, receives 2 x frames values
 * (interleaved left, right), voice v + 1's contribution after its volume
 * and its level shifts. lr, when not NULL, receives the mix, which is
 * exactly the sum of the shares (modulo 2^16, as the mix itself is), sample
 * by sample. A voice's share is exactly what qrt_render gives with every
 * other voice muted; a muted voice's share is silence (its oscillator still
 * runs, as a sync or ring source of others). NULL voices is qrt_render
 * exactly; with voices, lr and any voices[v] may be NULL (a NULL lr with
 * all voices[v] NULL renders and discards). Returns 0 for a NULL song. */
QRT_API size_t qrt_render_voices(qrt_song *song, int16_t *lr, int16_t *const *voices, size_t frames);

/* Voice `voice` (0-based) as it stands after the last rendered sample: its
 * oscillator phase (one cycle is 2^24: the low 24 bits are the position in
 * the cycle, bits 16 to 23 the position in the wave; the bits above count
 * whole cycles and wrap at 2^32) and its phase increment per sample (same
 * units; the pitch the current song frame set). Lets a client find where each wave cycle
 * starts (an oscilloscope's trigger) without guessing from the samples.
 * Hard sync and the test bit restart a phase; noise and ring modulation
 * make the wave follow more than the phase. QRT_BAD_ARGUMENT for a NULL
 * song or a voice >= qrt_info.voices; NULL outputs are allowed. */
QRT_API int qrt_voice_phase(const qrt_song *song, unsigned voice, uint32_t *phase, uint32_t *increment);

/* How often the loop section plays again after the song's end: 0 plays the
 * song once, n > 0 plays the section from the loop frame n more times, -1
 * loops forever. Counts from the next time the song reaches its end. */
QRT_API int qrt_set_repeat(qrt_song *song, int count);

/* Makes `frame` the next song frame to play: the next render starts with
 * that frame's tick (also after the song ended), and every sample from
 * there on is exactly what playing the song from its start gives when it
 * first reaches that frame, with the same sample rate, mutes and repeat
 * count (the count starts again from the value last set). Costs at most a
 * render of about 2 seconds of song once the song has played (or been
 * sought) that far, and a silent render up to the frame before that.
 * A frame at or beyond frame_count: QRT_BAD_ARGUMENT. */
QRT_API int qrt_seek(qrt_song *song, uint32_t frame);

/* The next song frame to play; frame_count once the last frame has begun
 * and the song does not repeat. 0 for NULL. */
QRT_API uint32_t qrt_tell(const qrt_song *song);

/* A total length that never ends: the repeat count -1. */
#define QRT_FOREVER UINT64_MAX

/* The song's whole timeline at its sample rate. The struct grows at its
 * end in later versions: set `size` to sizeof(qrt_timeline) as the caller
 * was built with; the library fills the fields it knows that fit and
 * leaves any after them as they are. */
typedef struct qrt_timeline {
  size_t size;                /* in: sizeof(qrt_timeline) */
  uint64_t samples_per_frame; /* sample_rate / frame_rate (integer division) */
  uint32_t loop_frame;        /* the loop frame in use: the header's, or 0
                                 when it is at or beyond frame_count */
  uint64_t first_pass;        /* sample frames of one pass (qrt_info.length) */
  uint64_t loop_length;       /* sample frames of one more pass of the loop
                                 section: (frame_count - loop_frame) x
                                 samples_per_frame, never 0 */
  uint64_t total;             /* first_pass + repeats x loop_length for the
                                 repeat count set now (qrt_set_repeat), as
                                 played from the start or after a seek;
                                 QRT_FOREVER for -1, and for a total that
                                 does not fit 64 bits */
} qrt_timeline;

/* Fills *timeline. QRT_BAD_ARGUMENT for a NULL pointer or a size below
 * that of this first version of the struct. */
QRT_API int qrt_get_timeline(const qrt_song *song, qrt_timeline *timeline);

/* Exact seek to sample frame `sample` of the whole timeline, repeats
 * counted: the next qrt_render starts with that sample.
 *  - In the first pass every sample from there on is exactly what playing
 *    the song from its start gives (qrt_seek to the frame that holds it,
 *    then the samples of that frame before it rendered and dropped).
 *  - A sample in a later pass n lies in the loop section: the song is put
 *    at the same place of that section as on the first pass (the voices in
 *    the state the first pass reaches it with, so a sample may differ
 *    slightly from continuous play, which carries each pass's state into
 *    the next), with n repeats used up: the song still ends at `total`.
 *  - `total` itself: the song has ended; qrt_render gives 0 and qrt_tell
 *    frame_count.
 *  - Beyond `total`: QRT_BAD_ARGUMENT, and the song is left as it was.
 *    With the count -1 (total QRT_FOREVER) every sample is a place to go.
 * The repeat count starts again from the value last set, as with qrt_seek.
 * Costs qrt_seek's time plus the render of less than one song frame. */
QRT_API int qrt_seek_sample(qrt_song *song, uint64_t sample);

/* The next sample frame qrt_render gives on the whole timeline: the target
 * of the last qrt_seek_sample (qrt_seek(frame) is sample frame x
 * samples_per_frame, on the first pass; opening is 0) plus the sample
 * frames rendered since. `total` once the song has ended. 0 for NULL. */
QRT_API uint64_t qrt_tell_sample(const qrt_song *song);

/* Bit v (0 to 7) mutes voice v + 1; takes effect at the next song frame.
 * Bits above 7: QRT_BAD_ARGUMENT. */
QRT_API int qrt_set_mute(qrt_song *song, unsigned mask);

#ifdef __cplusplus
}
#endif

#endif /* PLAYQRT_PLAYQRT_H */
