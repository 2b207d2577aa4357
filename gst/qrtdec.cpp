// qrtdec collects the whole song file from upstream (a song is a few
// kilobytes to a few megabytes and the library needs all of it), reads its
// header when upstream ends, and then drives its source pad from a task of
// its own, the way whole-file decoders of tracker and game music do. Seeks
// never go upstream: the song is in memory.
//
// The header alone gives the duration and the tags; the song is opened
// (and a packed song unpacked) once, by the task, at the output rate, and
// again only when that rate changes. Every start of playback (the first, a
// seek, a change of output rate) puts the song at the frame that holds the
// target sample, then drops the samples of that frame before it; the
// library's seeks are exact, so what plays from a position never depends on
// what played before.

#include "gst/qrtdec.h"

#include <gst/audio/audio.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "gst/song_timeline.h"
#include "playqrt/playqrt.h"

GST_DEBUG_CATEGORY_STATIC(qrtdec_debug);
#define GST_CAT_DEFAULT qrtdec_debug

using playqrt::gst::SongPlace;
using playqrt::gst::SongTimeline;

namespace {

constexpr guint PreferredRate = 48000;
constexpr size_t BlockSamples = 4096;      // sample frames per buffer, 85 ms at 48000 Hz
constexpr size_t BytesPerSample = 4;       // left and right, 16 bits each
constexpr guint64 FrameBytesPerVoice = 6;  // a song frame's bytes for each voice
// Songs are kilobytes to a few megabytes (40 minutes of eight voices is
// 6 MB); the default cap keeps a stream that never ends, or a misdetected
// file, from filling memory. The property may raise it up to the largest
// file the library takes.
constexpr guint64 DefaultMaxSize = guint64{256} << 20;
// Pushes refused for the caps in a row before the refusal is final.
constexpr int MaxRenegotiations = 3;

enum { PropRepeat = 1, PropMute, PropMaxSize };

GstStaticPadTemplate SinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-qrt"));

GstStaticPadTemplate SrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                                            "channels = (int) 2, rate = (int) [ 8000, 65535 ]"));

}  // namespace

struct _GstQrtDec {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;

  // The file as it arrives, in one block that grows with it, so that the
  // memory it takes follows its bytes however small upstream's buffers are:
  // the sink pad's streaming thread only.
  GByteArray* fileBytes;
  gboolean tooLarge;

  // The source pad's stream lock: its task, and the loader and seeks while
  // they hold it.
  GBytes* songBytes;  // the whole file, to open the song at another rate
  qrt_song* song;     // nullptr until the task first plays
  guint songRate;     // the rate `song` renders at
  guint wantedRate;   // the rate the caps say
  guint64 skip;       // samples to render and drop before the next buffer
  gboolean negotiated;
  gboolean needRestart;
  gboolean needSegment;
  gboolean needTags;
  gboolean needDiscont;
  guint32 segmentSeqnum;
  int renegotiations;
  gboolean cqv;
  gchar* comment;

  // Written holding both the stream lock and the object lock, so either
  // one is enough to read them (queries come from any thread).
  gboolean loaded;
  guint rate;  // the rate of nextSample and timeline
  SongTimeline timeline;
  GstSegment segment;
  guint64 nextSample;
  gint64 repeats;  // loop passes in the stream, -1 endless

  // The object lock.
  GstEvent* pendingSeek;  // a seek that came before the song was loaded
  gint repeat;
  guint mute;
  guint64 maxSize;
  gboolean repeatChanged;
  gboolean muteChanged;
};

G_DEFINE_TYPE(GstQrtDec, gst_qrt_dec, GST_TYPE_ELEMENT)

GST_ELEMENT_REGISTER_DEFINE(qrtdec, "qrtdec", GST_RANK_PRIMARY, GST_TYPE_QRT_DEC)

namespace {

GstClockTime SampleTime(guint64 sample, guint rate) {
  if (sample == playqrt::gst::EndlessStream) return GST_CLOCK_TIME_NONE;
  return gst_util_uint64_scale_int(sample, GST_SECOND, static_cast<gint>(rate));
}

// The sample that holds the time.
guint64 TimeSample(GstClockTime time, guint rate) {
  return gst_util_uint64_scale_int(time, static_cast<gint>(rate), GST_SECOND);
}

// Either lock held.
guint64 StreamSamples(const GstQrtDec* self) { return StreamLength(self->timeline, self->repeats); }
GstClockTime StreamDuration(const GstQrtDec* self) { return SampleTime(StreamSamples(self), self->rate); }

// Where the stream stops: its end, or the seek's stop when that is earlier.
guint64 StopSample(const GstQrtDec* self) {
  guint64 stop = StreamSamples(self);
  if (GST_CLOCK_TIME_IS_VALID(self->segment.stop)) {
    stop = std::min<guint64>(
        stop, gst_util_uint64_scale_int_ceil(self->segment.stop, static_cast<gint>(self->rate), GST_SECOND));
  }
  return stop;
}

GstCaps* OutputCaps(guint rate) {
  GstAudioInfo info;
  gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, static_cast<gint>(rate), 2, nullptr);
  return gst_audio_info_to_caps(&info);
}

// The library's status text as the error; `rate` is the output rate the song
// was opened for.
void PostSongError(GstQrtDec* self, int status, guint rate) {
  const char* text = qrt_status_text(status);
  switch (status) {
    case QRT_NOT_A_SONG_FILE:
      GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("%s", text), ("the library refused the song: status %d", status));
      break;
    case QRT_OUT_OF_MEMORY:
      GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", text),
                        ("the library could not open the song: status %d", status));
      break;
    case QRT_FRAME_RATE_TOO_HIGH:
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text),
                        ("downstream takes %u Hz, below the song's frame rate: status %d", rate, status));
      break;
    default:
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text), ("the library refused the song: status %d", status));
      break;
  }
}

// The info text as a tag: the library converts it from code page 437, with
// the screen's symbols for the control range, so that a song cannot send
// escape sequences to the terminal of whoever prints its tags. nullptr for
// an empty text.
gchar* InfoTextUtf8(const qrt_info& info) {
  if (info.info_length == 0) return nullptr;
  const size_t size = qrt_cp437_to_utf8(info.info_text, info.info_length, nullptr, 0) + 1;
  auto* text = static_cast<gchar*>(g_malloc(size));
  qrt_cp437_to_utf8(info.info_text, info.info_length, text, size);
  return text;
}

void PostDurationChanged(GstQrtDec* self) {
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
}

// Stream lock held. Opens the song the first time and when the output rate
// changes (never for a seek), and puts it at nextSample: the frame that
// holds it, with the samples of that frame before it still to drop.
int Restart(GstQrtDec* self) {
  if (self->song == nullptr || self->songRate != self->wantedRate) {
    GST_INFO_OBJECT(self, "opening the song at %u Hz", self->wantedRate);
    qrt_close(self->song);
    gsize size = 0;
    const void* data = g_bytes_get_data(self->songBytes, &size);
    int status = QRT_OK;
    self->song = qrt_open(data != nullptr ? data : "", size, self->wantedRate, &status);
    if (self->song == nullptr) {
      GST_DEBUG_OBJECT(self, "the library refused the song at %u Hz: status %d", self->wantedRate, status);
      return status;
    }
    self->songRate = self->wantedRate;
  }
  qrt_info info;
  qrt_get_info(self->song, &info);

  GST_OBJECT_LOCK(self);
  if (self->rate != self->songRate) {
    self->nextSample = TimeSample(SampleTime(self->nextSample, self->rate), self->songRate);
    self->rate = self->songRate;
  }
  self->timeline = playqrt::gst::MakeTimeline(info);
  self->segment.duration = StreamDuration(self);
  const guint64 next = self->nextSample;
  const gint64 repeats = self->repeats;
  const guint mute = self->mute;
  self->muteChanged = FALSE;
  GST_OBJECT_UNLOCK(self);

  self->needRestart = FALSE;
  self->needDiscont = TRUE;
  self->skip = 0;
  if (next >= StreamLength(self->timeline, repeats)) return QRT_OK;  // the loop ends the stream
  const SongPlace place = Locate(self->timeline, next);
  qrt_set_mute(self->song, mute);
  qrt_set_repeat(self->song, RemainingRepeats(repeats, place));
  qrt_seek(self->song, place.Frame);
  self->skip = place.Skip;
  GST_DEBUG_OBJECT(self,
                   "playing from sample %" G_GUINT64_FORMAT " at %u Hz: pass %" G_GUINT64_FORMAT
                   ", frame %u, %" G_GUINT64_FORMAT " samples in",
                   next, self->songRate, place.Pass, place.Frame, place.Skip);
  return QRT_OK;
}

// Stream lock held: property changes reach the playing song.
void ApplySettings(GstQrtDec* self) {
  gboolean durationChanged = FALSE;
  GST_OBJECT_LOCK(self);
  const gboolean muteChanged = self->muteChanged;
  const guint mute = self->mute;
  self->muteChanged = FALSE;
  if (self->repeatChanged) {
    self->repeatChanged = FALSE;
    const guint64 next = self->nextSample;
    const guint64 toSkip = self->needRestart ? Locate(self->timeline, next).Skip : self->skip;
    const playqrt::gst::RepeatChange change =
        ChangeRepeats(self->timeline, self->repeats, self->repeat, next, next - toSkip);
    durationChanged = change.Repeats != self->repeats;
    self->repeats = change.Repeats;
    self->segment.duration = StreamDuration(self);
    if (!self->needRestart) {
      if (change.Do == playqrt::gst::RepeatChange::Action::SetCount) {
        qrt_set_repeat(self->song, change.Count);
      } else if (change.Do == playqrt::gst::RepeatChange::Action::Reposition) {
        self->needRestart = TRUE;
      }
    }
  }
  GST_OBJECT_UNLOCK(self);
  if (muteChanged && !self->needRestart) qrt_set_mute(self->song, mute);
  if (durationChanged) PostDurationChanged(self);
}

// Stream lock held. Chooses the output rate from what downstream takes:
// 48000 when it can, else the nearest it allows.
gboolean Negotiate(GstQrtDec* self) {
  GstCaps* templ = gst_pad_get_pad_template_caps(self->srcpad);
  GstCaps* allowed = gst_pad_peer_query_caps(self->srcpad, templ);
  gst_caps_unref(templ);
  if (gst_caps_is_empty(allowed)) {
    gst_caps_unref(allowed);
    return FALSE;
  }
  guint rate = PreferredRate;
  GstCaps* preferred = OutputCaps(PreferredRate);
  if (!gst_caps_can_intersect(allowed, preferred)) {
    allowed = gst_caps_make_writable(gst_caps_truncate(allowed));
    GstStructure* structure = gst_caps_get_structure(allowed, 0);
    gst_structure_fixate_field_nearest_int(structure, "rate", PreferredRate);
    gint fixed = 0;
    if (!gst_structure_get_int(structure, "rate", &fixed) || fixed < 8000 || fixed > 65535) {
      gst_caps_unref(preferred);
      gst_caps_unref(allowed);
      return FALSE;
    }
    rate = static_cast<guint>(fixed);
  }
  gst_caps_unref(preferred);
  gst_caps_unref(allowed);

  GstCaps* caps = OutputCaps(rate);
  GST_DEBUG_OBJECT(self, "output caps %" GST_PTR_FORMAT, caps);
  // Refused caps show up as a refused buffer, handled where buffers are
  // pushed; so the result is not needed here.
  gst_pad_set_caps(self->srcpad, caps);
  gst_caps_unref(caps);
  if (rate != self->songRate || rate != self->rate) self->needRestart = TRUE;
  self->wantedRate = rate;
  self->negotiated = TRUE;
  return TRUE;
}

GstTagList* SongTags(const GstQrtDec* self) {
  GstTagList* tags = gst_tag_list_new(GST_TAG_CONTAINER_FORMAT, self->cqv ? "CQV song" : "TQV song", nullptr);
  if (self->comment != nullptr) gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_COMMENT, self->comment, nullptr);
  return tags;
}

void SetSeqnum(GstEvent* event, guint32 seqnum) {
  if (seqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, seqnum);
}

// Stream lock held: the stream has played to its stop.
void FinishStream(GstQrtDec* self) {
  gst_pad_pause_task(self->srcpad);
  if (self->segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    const gint64 stop = static_cast<gint64>(SampleTime(self->nextSample, self->rate));
    GstMessage* message = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
    if (self->segmentSeqnum != GST_SEQNUM_INVALID) gst_message_set_seqnum(message, self->segmentSeqnum);
    gst_element_post_message(GST_ELEMENT(self), message);
    GstEvent* done = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
    SetSeqnum(done, self->segmentSeqnum);
    gst_pad_push_event(self->srcpad, done);
    return;
  }
  GstEvent* eos = gst_event_new_eos();
  SetSeqnum(eos, self->segmentSeqnum);
  gst_pad_push_event(self->srcpad, eos);
}

// Stream lock held: downstream stopped the flow.
void PauseOnFlow(GstQrtDec* self, GstFlowReturn ret) {
  GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(ret));
  gst_pad_pause_task(self->srcpad);
  if (ret == GST_FLOW_EOS) {
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
  } else if (ret == GST_FLOW_NOT_LINKED || ret < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, ret);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
  }
}

// Renders and drops the samples before the target of the last restart.
// False when the song ended first.
bool DropSkippedSamples(GstQrtDec* self) {
  std::array<int16_t, BlockSamples * 2> scratch;
  while (self->skip > 0) {
    const size_t want = static_cast<size_t>(std::min<guint64>(self->skip, BlockSamples));
    const size_t got = qrt_render(self->song, scratch.data(), want);
    if (got == 0) return false;
    self->skip -= got;
  }
  return true;
}

void Loop(gpointer data) {
  GstQrtDec* self = GST_QRT_DEC(data);

  if (!self->negotiated || gst_pad_check_reconfigure(self->srcpad)) {
    if (!Negotiate(self)) {
      GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr),
                        ("downstream takes no 16-bit stereo rate from 8000 to 65535 Hz"));
      PauseOnFlow(self, GST_FLOW_NOT_NEGOTIATED);
      return;
    }
  }
  ApplySettings(self);
  if (self->needRestart) {
    const int status = Restart(self);
    if (status != QRT_OK) {
      PostSongError(self, status, self->wantedRate);
      gst_pad_pause_task(self->srcpad);
      gst_pad_push_event(self->srcpad, gst_event_new_eos());
      return;
    }
  }
  if (self->needSegment) {
    GstEvent* event = gst_event_new_segment(&self->segment);
    SetSeqnum(event, self->segmentSeqnum);
    gst_pad_push_event(self->srcpad, event);
    self->needSegment = FALSE;
  }
  if (self->needTags) {
    gst_pad_push_event(self->srcpad, gst_event_new_tag(SongTags(self)));
    self->needTags = FALSE;
  }

  const guint64 next = self->nextSample;
  const guint64 stop = StopSample(self);
  if (next >= stop || !DropSkippedSamples(self)) {
    FinishStream(self);
    return;
  }
  const size_t want = static_cast<size_t>(std::min<guint64>(stop - next, BlockSamples));
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, want * BytesPerSample, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  auto* samples = reinterpret_cast<int16_t*>(map.data);
  const size_t got = qrt_render(self->song, samples, want);
#if G_BYTE_ORDER == G_BIG_ENDIAN
  for (size_t i = 0; i < got * 2; ++i) samples[i] = static_cast<int16_t>(GUINT16_SWAP_LE_BE(samples[i]));
#endif
  gst_buffer_unmap(buffer, &map);
  if (got == 0) {
    gst_buffer_unref(buffer);
    FinishStream(self);
    return;
  }
  if (got < want) gst_buffer_set_size(buffer, static_cast<gssize>(got * BytesPerSample));

  GST_BUFFER_OFFSET(buffer) = next;
  GST_BUFFER_OFFSET_END(buffer) = next + got;
  GST_BUFFER_PTS(buffer) = SampleTime(next, self->rate);
  GST_BUFFER_DURATION(buffer) = SampleTime(next + got, self->rate) - GST_BUFFER_PTS(buffer);
  if (self->needDiscont) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    self->needDiscont = FALSE;
  }

  const GstFlowReturn ret = gst_pad_push(self->srcpad, buffer);
  if (ret == GST_FLOW_OK) {
    GST_OBJECT_LOCK(self);
    self->nextSample = next + got;
    GST_OBJECT_UNLOCK(self);
    self->renegotiations = 0;
    return;
  }
  // Downstream has changed since the caps were chosen (inside decodebin
  // the first caps go out before anything is linked): choose again and
  // render the lost buffer once more.
  if (ret == GST_FLOW_NOT_NEGOTIATED && gst_pad_needs_reconfigure(self->srcpad) &&
      self->renegotiations < MaxRenegotiations) {
    ++self->renegotiations;
    self->negotiated = FALSE;
    self->needRestart = TRUE;
    return;
  }
  PauseOnFlow(self, ret);
}

// Stream lock held: the seek's segment and position.
gboolean SeekSegment(GstQrtDec* self, GstEvent* event) {
  gdouble rate = 1.0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags = GST_SEEK_FLAG_NONE;
  GstSeekType startType = GST_SEEK_TYPE_NONE;
  GstSeekType stopType = GST_SEEK_TYPE_NONE;
  gint64 start = 0;
  gint64 stop = 0;
  gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
  GST_OBJECT_LOCK(self);
  // A repeat count set since the last buffer (or after the end) decides the
  // stream's length, which the seek is clamped to: it counts first, and
  // whole, since the seek starts the song afresh wherever it lands.
  const gboolean durationChanged = self->repeatChanged && self->repeat != self->repeats;
  if (self->repeatChanged) {
    self->repeatChanged = FALSE;
    self->repeats = self->repeat;
    self->segment.duration = StreamDuration(self);
  }
  GstSegment segment = self->segment;
  const gboolean ok = gst_segment_do_seek(&segment, rate, format, flags, startType, static_cast<guint64>(start),
                                          stopType, static_cast<guint64>(stop), nullptr);
  if (ok) {
    self->segment = segment;
    self->nextSample = TimeSample(segment.position, self->rate);
  }
  GST_OBJECT_UNLOCK(self);
  if (durationChanged) PostDurationChanged(self);
  if (ok) {
    self->needRestart = TRUE;
    self->needSegment = TRUE;
    self->segmentSeqnum = gst_event_get_seqnum(event);
    GST_DEBUG_OBJECT(self, "seek to %" GST_SEGMENT_FORMAT, &segment);
  }
  return ok;
}

gboolean Seek(GstQrtDec* self, GstEvent* event) {
  gdouble rate = 1.0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags = GST_SEEK_FLAG_NONE;
  gst_event_parse_seek(event, &rate, &format, &flags, nullptr, nullptr, nullptr, nullptr);
  if (format != GST_FORMAT_TIME) {
    GST_DEBUG_OBJECT(self, "seeks in %s are not supported, only in time", gst_format_get_name(format));
    return FALSE;
  }
  if (rate <= 0.0) {
    GST_DEBUG_OBJECT(self, "the song plays forwards only");
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  if (!self->loaded) {
    // Taken when the song is loaded: nothing has been pushed yet, so there
    // is nothing to flush.
    gst_event_replace(&self->pendingSeek, event);
    GST_OBJECT_UNLOCK(self);
    return TRUE;
  }
  GST_OBJECT_UNLOCK(self);

  const guint32 seqnum = gst_event_get_seqnum(event);
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush) {
    GstEvent* start = gst_event_new_flush_start();
    gst_event_set_seqnum(start, seqnum);
    gst_pad_push_event(self->srcpad, start);
  } else {
    gst_pad_pause_task(self->srcpad);
  }
  GST_PAD_STREAM_LOCK(self->srcpad);
  const gboolean ok = SeekSegment(self, event);
  if (flush) {
    GstEvent* stop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(stop, seqnum);
    gst_pad_push_event(self->srcpad, stop);
  }
  if (ok && (self->segment.flags & GST_SEGMENT_FLAG_SEGMENT)) {
    GstMessage* message =
        gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME, static_cast<gint64>(self->segment.start));
    gst_message_set_seqnum(message, seqnum);
    gst_element_post_message(GST_ELEMENT(self), message);
  }
  gst_pad_start_task(self->srcpad, Loop, self, nullptr);
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  return ok;
}

// The sink pad's streaming thread, at upstream's end: opens the song and
// starts playing it.
void Load(GstQrtDec* self) {
  GBytes* bytes = g_byte_array_free_to_bytes(self->fileBytes);
  self->fileBytes = g_byte_array_new();
  gsize length = 0;
  const void* data = g_bytes_get_data(bytes, &length);
  qrt_info info;
  const int status = qrt_probe(data != nullptr ? data : "", length, &info);
  if (status != QRT_OK) {
    g_bytes_unref(bytes);
    // The end of the stream after the error, so that downstream does not
    // wait for data that never comes.
    PostSongError(self, status, PreferredRate);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
    return;
  }
  GST_INFO_OBJECT(self, "%s song: %u voices, %u frames at %u per second, loop frame %u%s", info.cqv ? "CQV" : "TQV",
                  info.voices, info.frame_count, info.frame_rate, info.loop_frame, info.packed ? ", packed" : "");
  // A packed song's frames take the memory its header announces once
  // unpacked, whatever the size of the file: a few bytes may announce a
  // gigabyte. The cap on what a song may hold counts them before they are
  // allocated.
  GST_OBJECT_LOCK(self);
  const guint64 maxSize = self->maxSize;
  GST_OBJECT_UNLOCK(self);
  const guint64 frameBytes = guint64{info.frame_count} * info.voices * FrameBytesPerVoice;
  if (info.packed && frameBytes > maxSize) {
    g_bytes_unref(bytes);
    GST_ELEMENT_ERROR(self, STREAM, DECODE,
                      ("song too large: its frames unpack to %" G_GUINT64_FORMAT " bytes, more than %" G_GUINT64_FORMAT
                       " (the max-size property)",
                       frameBytes, maxSize),
                      (nullptr));
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
    return;
  }

  GST_PAD_STREAM_LOCK(self->srcpad);
  self->songBytes = bytes;
  self->wantedRate = PreferredRate;
  self->cqv = info.cqv != 0;
  self->comment = InfoTextUtf8(info);
  self->negotiated = FALSE;
  self->needRestart = TRUE;
  self->needSegment = TRUE;
  self->needTags = TRUE;
  self->segmentSeqnum = GST_SEQNUM_INVALID;

  GST_OBJECT_LOCK(self);
  self->loaded = TRUE;
  self->rate = PreferredRate;
  self->timeline = playqrt::gst::MakeTimeline(info);
  self->repeats = self->repeat;
  self->repeatChanged = FALSE;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->segment.duration = StreamDuration(self);
  self->nextSample = 0;
  GstEvent* pending = self->pendingSeek;
  self->pendingSeek = nullptr;
  GST_OBJECT_UNLOCK(self);

  if (pending != nullptr) {
    SeekSegment(self, pending);
    gst_event_unref(pending);
  }
  PostDurationChanged(self);

  // Going down to READY stops the task before the sink pad waits for this
  // thread; a task started after that would outlive the song.
  GST_OBJECT_LOCK(self->srcpad);
  const bool flushing = GST_PAD_IS_FLUSHING(self->srcpad);
  GST_OBJECT_UNLOCK(self->srcpad);
  if (!flushing) gst_pad_start_task(self->srcpad, Loop, self, nullptr);
  GST_PAD_STREAM_UNLOCK(self->srcpad);
}

// The sink pad's streaming thread, or no thread: a new file may begin.
void ClearFileBytes(GstQrtDec* self) {
  g_byte_array_unref(self->fileBytes);
  self->fileBytes = g_byte_array_new();
  self->tooLarge = FALSE;
}

gboolean IsLoaded(GstQrtDec* self) {
  GST_OBJECT_LOCK(self);
  const gboolean loaded = self->loaded;
  GST_OBJECT_UNLOCK(self);
  return loaded;
}

GstFlowReturn SinkChain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  GstQrtDec* self = GST_QRT_DEC(parent);
  if (IsLoaded(self)) {
    gst_buffer_unref(buffer);
    return GST_FLOW_EOS;
  }
  if (self->tooLarge) {
    gst_buffer_unref(buffer);
    return GST_FLOW_ERROR;
  }
  GST_OBJECT_LOCK(self);
  const guint64 maxSize = self->maxSize;
  GST_OBJECT_UNLOCK(self);
  const gsize size = gst_buffer_get_size(buffer);
  const guint held = self->fileBytes->len;
  if (held > maxSize || size > maxSize - held) {
    gst_buffer_unref(buffer);
    ClearFileBytes(self);
    self->tooLarge = TRUE;
    GST_ELEMENT_ERROR(
        self, STREAM, DECODE,
        ("%s: more than %" G_GUINT64_FORMAT " bytes (the max-size property)", qrt_status_text(QRT_TOO_LARGE), maxSize),
        (nullptr));
    return GST_FLOW_ERROR;
  }
  g_byte_array_set_size(self->fileBytes, held + static_cast<guint>(size));
  gst_buffer_extract(buffer, 0, self->fileBytes->data + held, size);
  gst_buffer_unref(buffer);
  return GST_FLOW_OK;
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  GstQrtDec* self = GST_QRT_DEC(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      gst_event_unref(event);
      if (self->tooLarge) {
        gst_pad_push_event(self->srcpad, gst_event_new_eos());
      } else if (!IsLoaded(self)) {
        Load(self);
      }
      return TRUE;
    case GST_EVENT_FLUSH_STOP:
      if (!IsLoaded(self)) ClearFileBytes(self);
      gst_event_unref(event);
      return TRUE;
    // Upstream's caps, byte segment and flushes describe the file, not the
    // sound; the source pad has its own. Tags come from the song.
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_TAG:
      gst_event_unref(event);
      return TRUE;
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const gboolean ok = Seek(GST_QRT_DEC(parent), event);
    gst_event_unref(event);
    return ok;
  }
  return gst_pad_event_default(pad, parent, event);
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  GstQrtDec* self = GST_QRT_DEC(parent);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_duration(query, &format, nullptr);
      if (format != GST_FORMAT_TIME) break;
      GST_OBJECT_LOCK(self);
      const GstClockTime duration = self->loaded ? StreamDuration(self) : GST_CLOCK_TIME_NONE;
      GST_OBJECT_UNLOCK(self);
      if (!GST_CLOCK_TIME_IS_VALID(duration)) return FALSE;
      gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(duration));
      return TRUE;
    }
    case GST_QUERY_POSITION: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_position(query, &format, nullptr);
      if (format != GST_FORMAT_TIME) break;
      GST_OBJECT_LOCK(self);
      const gboolean loaded = self->loaded;
      const GstClockTime position = loaded ? SampleTime(self->nextSample, self->rate) : 0;
      GST_OBJECT_UNLOCK(self);
      if (!loaded) return FALSE;
      gst_query_set_position(query, GST_FORMAT_TIME, static_cast<gint64>(position));
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format = GST_FORMAT_UNDEFINED;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) break;
      GST_OBJECT_LOCK(self);
      const GstClockTime duration = self->loaded ? StreamDuration(self) : GST_CLOCK_TIME_NONE;
      GST_OBJECT_UNLOCK(self);
      const gint64 end = GST_CLOCK_TIME_IS_VALID(duration) ? static_cast<gint64>(duration) : -1;
      gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, end);
      return TRUE;
    }
    default:
      break;
  }
  return gst_pad_query_default(pad, parent, query);
}

gboolean SrcActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  return active ? TRUE : gst_pad_stop_task(pad);
}

// Between streams: the pads are inactive, no task runs.
void Reset(GstQrtDec* self) {
  ClearFileBytes(self);
  qrt_close(self->song);
  self->song = nullptr;
  g_clear_pointer(&self->songBytes, g_bytes_unref);
  g_clear_pointer(&self->comment, g_free);
  self->skip = 0;
  self->negotiated = FALSE;
  self->needRestart = FALSE;
  self->renegotiations = 0;
  GST_OBJECT_LOCK(self);
  self->loaded = FALSE;
  self->timeline = SongTimeline{};
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->nextSample = 0;
  self->repeats = 0;
  gst_event_replace(&self->pendingSeek, nullptr);
  GST_OBJECT_UNLOCK(self);
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  GstQrtDec* self = GST_QRT_DEC(element);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) Reset(self);
  const GstStateChangeReturn ret = GST_ELEMENT_CLASS(gst_qrt_dec_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) Reset(self);
  return ret;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstQrtDec* self = GST_QRT_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PropRepeat:
      self->repeat = g_value_get_int(value);
      self->repeatChanged = TRUE;
      break;
    case PropMute:
      self->mute = g_value_get_uint(value);
      self->muteChanged = TRUE;
      break;
    case PropMaxSize:
      self->maxSize = g_value_get_uint64(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstQrtDec* self = GST_QRT_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PropRepeat:
      g_value_set_int(value, self->repeat);
      break;
    case PropMute:
      g_value_set_uint(value, self->mute);
      break;
    case PropMaxSize:
      g_value_set_uint64(value, self->maxSize);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject* object) {
  GstQrtDec* self = GST_QRT_DEC(object);
  g_byte_array_unref(self->fileBytes);
  qrt_close(self->song);
  g_clear_pointer(&self->songBytes, g_bytes_unref);
  g_clear_pointer(&self->comment, g_free);
  gst_event_replace(&self->pendingSeek, nullptr);
  G_OBJECT_CLASS(gst_qrt_dec_parent_class)->finalize(object);
}

}  // namespace

static void gst_qrt_dec_class_init(GstQrtDecClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  objectClass->set_property = SetProperty;
  objectClass->get_property = GetProperty;
  objectClass->finalize = Finalize;

  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
  g_object_class_install_property(
      objectClass, PropRepeat,
      g_param_spec_int("repeat", "Repeat",
                       "How often the loop section plays again after the song's first pass: 0 plays the song "
                       "once, -1 loops forever",
                       -1, G_MAXINT, 0, flags));
  g_object_class_install_property(
      objectClass, PropMute,
      g_param_spec_uint("mute", "Mute", "Muted voices: bit v mutes voice v + 1, from the next song frame on", 0, 255, 0,
                        flags));
  g_object_class_install_property(
      objectClass, PropMaxSize,
      g_param_spec_uint64("max-size", "Maximum file size",
                          "The largest song file taken, in bytes: a larger stream is refused with an error rather "
                          "than held in memory",
                          1, QRT_MAX_FILE_SIZE, DefaultMaxSize,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

  gst_element_class_add_static_pad_template(elementClass, &SinkTemplate);
  gst_element_class_add_static_pad_template(elementClass, &SrcTemplate);
  gst_element_class_set_static_metadata(elementClass, "Song file decoder", "Codec/Decoder/Audio",
                                        "Renders TQV and CQV song files of the Kalvio synthesizer as 16-bit stereo",
                                        "The playqrt project");
  elementClass->change_state = GST_DEBUG_FUNCPTR(ChangeState);
  GST_DEBUG_CATEGORY_INIT(qrtdec_debug, "qrtdec", 0, "song file decoder");
}

static void gst_qrt_dec_init(GstQrtDec* self) {
  self->sinkpad = gst_pad_new_from_static_template(&SinkTemplate, "sink");
  gst_pad_set_chain_function(self->sinkpad, GST_DEBUG_FUNCPTR(SinkChain));
  gst_pad_set_event_function(self->sinkpad, GST_DEBUG_FUNCPTR(SinkEvent));
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

  self->srcpad = gst_pad_new_from_static_template(&SrcTemplate, "src");
  gst_pad_set_event_function(self->srcpad, GST_DEBUG_FUNCPTR(SrcEvent));
  gst_pad_set_query_function(self->srcpad, GST_DEBUG_FUNCPTR(SrcQuery));
  gst_pad_set_activatemode_function(self->srcpad, GST_DEBUG_FUNCPTR(SrcActivateMode));
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);

  self->fileBytes = g_byte_array_new();
  self->maxSize = DefaultMaxSize;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
}
