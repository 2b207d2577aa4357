/*
 * A VLC 3.0 demuxer for song files: it reads the file whole (the library
 * needs every byte before the first sample), opens it with the library at
 * 48000 Hz and gives one audio stream of 16-bit signed stereo samples.
 * A client of the library's C API only.
 */
#include <inttypes.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <vlc_common.h>
#include <vlc_demux.h>
#include <vlc_meta.h>
#include <vlc_plugin.h>

#include "playqrt/playqrt.h"
#include "plugins/vlc/sample_time.h"

/* VLC's own modules get N_ from the build's config.h; the module's texts are
 * not in VLC's translations anyway. */
#ifndef N_
#define N_(text) text
#endif

#define SAMPLE_RATE 48000u
#define BYTES_PER_SAMPLE_FRAME 4u
/* 1024 sample frames (about 21 ms) per block: small enough that a pause or a
 * seek takes effect at once, large enough that the blocks cost nothing. */
#define BLOCK_SAMPLE_FRAMES 1024u
/* The header (16 bytes) and the longest info text (65535 bytes) with one
 * frame of eight voices after it: enough for the probe to judge the header
 * of any song without the whole file. */
#define PROBE_BYTES (16u + 65535u + 48u)

static int Open(vlc_object_t *);
static void Close(vlc_object_t *);

/* The memory a song may take: 256 MiB holds the frames of eight voices at
 * 48000 frames per second for more than 116 s, and 40 minutes of eight
 * voices at the usual rates take 6 MB. A packed song announces its
 * unpacked size in 4 bytes, so without a cap 28 bytes of file could make
 * VLC's playlist or media scanner allocate a gigabyte. */
#define DEFAULT_MAX_SIZE (INT64_C(256) << 20)

#define MAX_SIZE_TEXT N_("Largest song")
#define MAX_SIZE_LONGTEXT \
  N_("Songs whose file, or whose frames once unpacked, take more bytes than this are refused " \
     "rather than held in memory (at most 4294967295).")

#define REPEATS_TEXT N_("Repeats")
#define REPEATS_LONGTEXT \
  N_("How often a song's loop section plays again after the song has played once: " \
     "0 plays it once, -1 loops it forever.")

vlc_module_begin()
  set_shortname("QRT")
  set_description(N_("Song file demuxer (playqrt)"))
  set_category(CAT_INPUT)
  set_subcategory(SUBCAT_INPUT_DEMUX)
  set_capability("demux", 100)
  add_integer_with_range("qrt-repeats", 0, -1, INT_MAX, REPEATS_TEXT, REPEATS_LONGTEXT, false)
  add_integer_with_range("qrt-max-size", DEFAULT_MAX_SIZE, 1, (int64_t)QRT_MAX_FILE_SIZE, MAX_SIZE_TEXT,
                         MAX_SIZE_LONGTEXT, true)
  add_shortcut("qrt")
  set_callbacks(Open, Close)
vlc_module_end()

struct demux_sys_t {
  qrt_song *song;             /* NULL while preparsing once: only the header was read */
  qrt_timeline timeline;      /* the library's, for the repeat count set */
  uint64_t next;              /* the stream's next sample frame */
  es_out_id_t *es;
  char *description;          /* the info text in UTF-8, or NULL when it is empty */
};

/* Whether a failure to open is worth an error message: the user asked for
 * this demuxer, or the file is named as a song. Another file that merely
 * starts with the magic bytes is left to VLC's other demuxers quietly. */
static bool MeantAsSong(demux_t *demux) {
  return demux->obj.force || demux_IsPathExtension(demux, ".qrt");
}

/* The whole file, at most `limit` bytes (QRT_MAX_FILE_SIZE at most); NULL
 * with the reason in *status (QRT_TOO_LARGE, QRT_OUT_OF_MEMORY) or QRT_OK
 * and an empty file. */
static uint8_t *ReadWholeFile(demux_t *demux, uint64_t limit, size_t *size, int *status) {
  uint64_t known = 0;
  *size = 0;
  *status = QRT_OK;
  if (vlc_stream_GetSize(demux->s, &known) == VLC_SUCCESS && known > limit) {
    *status = QRT_TOO_LARGE;
    return NULL;
  }
  size_t capacity = known > 0 && known < SIZE_MAX ? (size_t)known + 1 : 65536;
  uint8_t *data = malloc(capacity);
  if (data == NULL) {
    *status = QRT_OUT_OF_MEMORY;
    return NULL;
  }
  for (;;) {
    if (*size == capacity) {
      /* A stream of unknown size (or one that grew): grow, but read no
       * more than one byte beyond the limit, which tells "too large". */
      if (capacity > limit) {
        free(data);
        *status = QRT_TOO_LARGE;
        return NULL;
      }
      size_t grown = capacity * 2 > limit + 1 ? (size_t)limit + 1 : capacity * 2;
      uint8_t *bigger = realloc(data, grown);
      if (bigger == NULL) {
        free(data);
        *status = QRT_OUT_OF_MEMORY;
        return NULL;
      }
      data = bigger;
      capacity = grown;
    }
    const ssize_t got = vlc_stream_Read(demux->s, data + *size, capacity - *size);
    if (got <= 0) break;
    *size += (size_t)got;
  }
  if (*size > limit) {
    free(data);
    *status = QRT_TOO_LARGE;
    return NULL;
  }
  return data;
}

static char *Description(const void *text, size_t length) {
  if (length == 0) return NULL;
  const size_t needed = qrt_cp437_to_utf8(text, length, NULL, 0);
  char *utf8 = malloc(needed + 1);
  if (utf8 != NULL) qrt_cp437_to_utf8(text, length, utf8, needed + 1);
  return utf8;
}

static void AddAudioStream(demux_t *demux) {
  es_format_t fmt;
  es_format_Init(&fmt, AUDIO_ES, VLC_CODEC_S16L);
  fmt.audio.i_rate = SAMPLE_RATE;
  fmt.audio.i_channels = 2;
  fmt.audio.i_physical_channels = AOUT_CHANS_STEREO;
  fmt.audio.i_bitspersample = 16;
  fmt.audio.i_blockalign = BYTES_PER_SAMPLE_FRAME;
  fmt.i_bitrate = SAMPLE_RATE * BYTES_PER_SAMPLE_FRAME * 8;
  demux->p_sys->es = es_out_Add(demux->out, &fmt);
}

/* Puts the stream at `sample` with the library's exact seek on its whole
 * timeline: in the first pass what follows is a straight play's samples
 * from the target, whatever played before (VLC itself demuxes a little
 * before it applies --start-time); in a repeat it is the song first
 * reaching that place, with the repeats left that the pass leaves. At or
 * beyond the end, the stream has ended. */
static int SeekToSample(demux_t *demux, uint64_t sample) {
  demux_sys_t *sys = demux->p_sys;
  if (sys->song == NULL) return VLC_EGENERIC;
  if (sample > sys->timeline.total) sample = sys->timeline.total;
  if (qrt_seek_sample(sys->song, sample) != QRT_OK) return VLC_EGENERIC;
  sys->next = sample;
  return VLC_SUCCESS;
}

static int Demux(demux_t *demux) {
  demux_sys_t *sys = demux->p_sys;
  if (sys->song == NULL || sys->next >= sys->timeline.total) return VLC_DEMUXER_EOF;
  const uint64_t left = sys->timeline.total - sys->next;
  const size_t want = left < BLOCK_SAMPLE_FRAMES ? (size_t)left : BLOCK_SAMPLE_FRAMES;
  block_t *block = block_Alloc(want * BYTES_PER_SAMPLE_FRAME);
  if (block == NULL) return VLC_DEMUXER_EGENERIC;
  /* The block's bytes are little-endian 16-bit values, which is how this
   * machine holds them (VLC runs little-endian only on the systems this
   * build targets; a big-endian build would announce S16B instead). */
  const size_t got = qrt_render(sys->song, (int16_t *)block->p_buffer, want);
  if (got == 0) {
    block_Release(block);
    sys->next = sys->timeline.total;
    return VLC_DEMUXER_EOF;
  }
  block->i_buffer = got * BYTES_PER_SAMPLE_FRAME;
  block->i_nb_samples = (unsigned)got;
  block->i_pts = block->i_dts = VLC_TICK_0 + qrt_sample_time(sys->next, SAMPLE_RATE);
  block->i_length = qrt_sample_time(sys->next + got, SAMPLE_RATE) - qrt_sample_time(sys->next, SAMPLE_RATE);
  es_out_SetPCR(demux->out, block->i_pts);
  es_out_Send(demux->out, sys->es, block);
  sys->next += got;
  return VLC_DEMUXER_SUCCESS;
}

static int Control(demux_t *demux, int query, va_list args) {
  demux_sys_t *sys = demux->p_sys;
  const qrt_timeline *t = &sys->timeline;
  const bool endless = t->total == QRT_FOREVER;
  switch (query) {
    case DEMUX_CAN_SEEK:
    case DEMUX_CAN_PAUSE:
    case DEMUX_CAN_CONTROL_PACE:
      *va_arg(args, bool *) = true;
      return VLC_SUCCESS;
    case DEMUX_SET_PAUSE_STATE:
      return VLC_SUCCESS;
    case DEMUX_GET_PTS_DELAY:
      return vlc_stream_vaControl(demux->s, STREAM_GET_PTS_DELAY, args);
    case DEMUX_GET_LENGTH:
      *va_arg(args, int64_t *) = endless ? 0 : qrt_sample_time(t->total, SAMPLE_RATE);
      return VLC_SUCCESS;
    case DEMUX_GET_TIME:
      *va_arg(args, int64_t *) = qrt_sample_time(sys->next, SAMPLE_RATE);
      return VLC_SUCCESS;
    case DEMUX_GET_POSITION: {
      /* An endless stream has no end to measure against: the position is
       * then the place within the pass that plays. */
      double *position = va_arg(args, double *);
      if (!endless) {
        *position = t->total == 0 ? 0.0 : (double)sys->next / (double)t->total;
      } else {
        /* A repeat plays the pass from the loop frame on. */
        uint64_t into = sys->next;
        if (into >= t->first_pass) {
          into = (uint64_t)t->loop_frame * t->samples_per_frame + (into - t->first_pass) % t->loop_length;
        }
        *position = t->first_pass == 0 ? 0.0 : (double)into / (double)t->first_pass;
      }
      return VLC_SUCCESS;
    }
    case DEMUX_SET_TIME: {
      const int64_t time = va_arg(args, int64_t);
      return SeekToSample(demux, qrt_sample_at_or_after(time, SAMPLE_RATE));
    }
    case DEMUX_SET_POSITION: {
      double position = va_arg(args, double);
      if (!(position > 0.0)) position = 0.0;
      if (position > 1.0) position = 1.0;
      const uint64_t span = endless ? t->first_pass : t->total;
      return SeekToSample(demux, (uint64_t)(position * (double)span));
    }
    case DEMUX_GET_META: {
      vlc_meta_t *meta = va_arg(args, vlc_meta_t *);
      if (sys->description != NULL) vlc_meta_SetDescription(meta, sys->description);
      return VLC_SUCCESS;
    }
    default:
      return VLC_EGENERIC;
  }
}

static void FreeSys(demux_sys_t *sys) {
  qrt_close(sys->song);
  free(sys->description);
  free(sys);
}

static int Open(vlc_object_t *object) {
  demux_t *demux = (demux_t *)object;

  /* Ours only when the file starts with the magic and its header is sane:
   * the probe judges the header from the first bytes, and a cut prefix
   * only shortens the frame count it reports. */
  const uint8_t *peek;
  qrt_info header;
  const ssize_t first = vlc_stream_Peek(demux->s, &peek, 3);
  if (first < 0 || qrt_probe(peek, (size_t)first, &header) == QRT_NOT_A_SONG_FILE) return VLC_EGENERIC;
  /* Only a file with the magic costs the longer look. */
  const ssize_t peeked = vlc_stream_Peek(demux->s, &peek, PROBE_BYTES);
  if (peeked < 3) return VLC_EGENERIC;
  int status = qrt_probe(peek, (size_t)peeked, &header);
  if (status != QRT_OK) {
    if (MeantAsSong(demux)) {
      msg_Err(demux, "cannot play %s: %s", demux->psz_location, qrt_status_text(status));
    } else {
      msg_Dbg(demux, "starts like a song but is none: %s", qrt_status_text(status));
    }
    return VLC_EGENERIC;
  }

  int64_t max_size = var_InheritInteger(demux, "qrt-max-size");
  if (max_size < 1 || (uint64_t)max_size > QRT_MAX_FILE_SIZE) max_size = (int64_t)QRT_MAX_FILE_SIZE;
  const uint64_t limit = (uint64_t)max_size;
  const uint64_t unpacked = (uint64_t)header.frame_count * 6u * header.voices;
  if (header.packed && unpacked > limit) {
    msg_Err(demux, "cannot play %s: song too large: its frames unpack to %" PRIu64 " bytes, more than %" PRIu64
            " (the qrt-max-size option)", demux->psz_location, unpacked, limit);
    return VLC_EGENERIC;
  }
  size_t size = 0;
  uint8_t *data = ReadWholeFile(demux, limit, &size, &status);
  if (data == NULL) {
    if (status == QRT_TOO_LARGE) {
      msg_Err(demux, "cannot play %s: song file too large: more than %" PRIu64 " bytes (the qrt-max-size option)",
              demux->psz_location, limit);
    } else {
      msg_Err(demux, "cannot play %s: %s", demux->psz_location, qrt_status_text(status));
    }
    return VLC_EGENERIC;
  }

  demux_sys_t *sys = calloc(1, sizeof(*sys));
  if (sys == NULL) {
    free(data);
    return VLC_ENOMEM;
  }
  qrt_info info;
  const int64_t repeats = var_InheritInteger(demux, "qrt-repeats");
  if (demux->b_preparsing && repeats == 0) {
    /* A playlist or the media information only wants the length and the
     * text: the header tells both without unpacking the song, as long as
     * the song plays once. */
    status = qrt_probe(data, size, &info);
    if (status == QRT_OK) {
      sys->description = Description(info.info_text, info.info_length);
      sys->timeline.total = info.length;
    }
  } else {
    sys->song = qrt_open(data, size, SAMPLE_RATE, &status);
    if (sys->song != NULL) {
      qrt_get_info(sys->song, &info);
      sys->description = Description(info.info_text, info.info_length);
    }
  }
  free(data);
  if (status != QRT_OK) {
    msg_Err(demux, "cannot play %s: %s", demux->psz_location, qrt_status_text(status));
    FreeSys(sys);
    return VLC_EGENERIC;
  }

  if (sys->song != NULL) {
    qrt_set_repeat(sys->song, repeats < 0 ? -1 : (int)repeats);
    sys->timeline.size = sizeof(sys->timeline);
    qrt_get_timeline(sys->song, &sys->timeline);
  }
  demux->p_sys = sys;
  AddAudioStream(demux);
  if (sys->es == NULL) {
    FreeSys(sys);
    return VLC_EGENERIC;
  }
  demux->pf_demux = Demux;
  demux->pf_control = Control;
  msg_Dbg(demux, "song of %u voices, %u frames at %u per second", info.voices, info.frame_count, info.frame_rate);
  return VLC_SUCCESS;
}

static void Close(vlc_object_t *object) {
  demux_t *demux = (demux_t *)object;
  FreeSys(demux->p_sys);
}
