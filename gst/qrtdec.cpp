// qrtdec collects the whole song file from upstream (a song is a few
// kilobytes to a few megabytes and the library needs all of it), opens it
// when upstream ends, and then drives its source pad from a task of its
// own, the way whole-file decoders of tracker and game music do. Seeks
// never go upstream: the song is in memory.
//
// The song itself, its rate, place, repeats and mutes, is a SongStream
// (song_stream.h); this file is the element around it: it collects the
// bytes, negotiates the rate (the song is opened again only when that
// changes), pushes buffers and turns seeks and queries into samples of the
// stream. Every restart (a seek, a new rate, a refused buffer) is the
// library's exact seek to a sample, so what plays from a position never
// depends on what played before.
//
// Locks: the source pad's stream lock guards the stream and the task's
// state; what queries read (rate, place, length, segment) is copied under
// the object lock, which also guards the properties.

#include "gst/qrtdec.h"

#include <gst/audio/audio.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gst/song_stream.h"
#include "playqrt/playqrt.h"

GST_DEBUG_CATEGORY_STATIC(qrtdec_debug);
#define GST_CAT_DEFAULT qrtdec_debug

using playqrt::gst::SongStream;

// The library renders host-order samples and the caps say S16LE.
static_assert(std::endian::native == std::endian::little);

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

  // The file as it arrives: the sink pad's streaming thread only.
  std::vector<uint8_t>* fileBytes;
  gboolean tooLarge;

  // The source pad's stream lock: its task, and the loader and seeks while
  // they hold it.
  SongStream* stream;  // nullptr until a song is loaded
  gint appliedRepeat;  // the properties as the stream last took them
  guint appliedMute;
  GstTagList* pendingTags;  // the song's tags until they are pushed
  gboolean segmentPending;
  guint32 segmentSeqnum;
  gboolean discont;  // the next buffer follows a restart
  int renegotiations;

  // Written holding both the stream lock and the object lock, so either
  // one is enough to read them (queries come from any thread).
  gboolean loaded;
  guint rate;          // the stream's
  guint64 length;      // the stream's, in sample frames; QRT_FOREVER endless
  guint64 nextSample;  // the first sample frame not yet pushed
  GstSegment segment;

  // The object lock.
  GstEvent* pendingSeek;  // a seek that came before the song was loaded
  gint repeat;
  guint mute;
  guint64 maxSize;
};

G_DEFINE_TYPE(GstQrtDec, gst_qrt_dec, GST_TYPE_ELEMENT)

GST_ELEMENT_REGISTER_DEFINE(qrtdec, "qrtdec", GST_RANK_PRIMARY, GST_TYPE_QRT_DEC)

namespace {

GstClockTime SampleTime(guint64 sample, guint rate) {
  if (sample == QRT_FOREVER) return GST_CLOCK_TIME_NONE;
  return gst_util_uint64_scale_int(sample, GST_SECOND, static_cast<gint>(rate));
}

// The sample that holds the time.
guint64 TimeSample(GstClockTime time, guint rate) {
  return gst_util_uint64_scale_int(time, static_cast<gint>(rate), GST_SECOND);
}

// Either lock held. Where the stream stops: its end, or the seek's stop
// when that is earlier.
guint64 StopSample(const GstQrtDec* self) {
  guint64 stop = self->length;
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

void PostDurationChanged(GstQrtDec* self) {
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
}

// Both locks held: what queries see follows the stream.
void CopyForQueries(GstQrtDec* self) {
  self->rate = self->stream->Rate();
  self->length = self->stream->Length();
  self->nextSample = self->stream->Position();
  self->segment.duration = SampleTime(self->length, self->rate);
}

// Stream lock held: CopyForQueries under the object lock. True when the
// length changed.
bool Publish(GstQrtDec* self) {
  GST_OBJECT_LOCK(self);
  const guint64 length = self->length;
  CopyForQueries(self);
  const bool changed = self->length != length;
  GST_OBJECT_UNLOCK(self);
  return changed;
}

// Stream lock held: the next buffer starts at `sample` (the stream's end at
// most).
void Restart(GstQrtDec* self, guint64 sample) {
  self->stream->RestartAt(sample);
  self->discont = TRUE;
  Publish(self);
  GST_DEBUG_OBJECT(self, "playing from sample %" G_GUINT64_FORMAT " at %u Hz", self->stream->Position(),
                   self->stream->Rate());
}

// Stream lock held: property changes reach the playing stream.
void ApplyProperties(GstQrtDec* self) {
  GST_OBJECT_LOCK(self);
  const gint repeat = self->repeat;
  const guint mute = self->mute;
  GST_OBJECT_UNLOCK(self);
  if (mute != self->appliedMute) {
    self->stream->SetMute(mute);
    self->appliedMute = mute;
  }
  if (repeat != self->appliedRepeat) {
    self->stream->ChangeRepeats(repeat);
    self->appliedRepeat = repeat;
    if (Publish(self)) PostDurationChanged(self);
  }
}

// Stream lock held. Chooses the output rate from what downstream takes:
// 48000 when it can, else the nearest it allows; 0 when it takes none.
guint Negotiate(GstQrtDec* self) {
  GstCaps* templ = gst_pad_get_pad_template_caps(self->srcpad);
  GstCaps* allowed = gst_pad_peer_query_caps(self->srcpad, templ);
  gst_caps_unref(templ);
  if (gst_caps_is_empty(allowed)) {
    gst_caps_unref(allowed);
    return 0;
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
      return 0;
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
  return rate;
}

// Stream lock held: the stream plays at `rate` from the time it stands at.
// False when the song cannot play at that rate (the error is posted).
bool UseRate(GstQrtDec* self, guint rate) {
  const guint old = self->stream->Rate();
  if (rate == old) return true;
  GST_INFO_OBJECT(self, "opening the song at %u Hz", rate);
  const int status = self->stream->SetRate(rate);
  if (status != QRT_OK) {
    GST_DEBUG_OBJECT(self, "the library refused the song at %u Hz: status %d", rate, status);
    PostSongError(self, status, rate);
    return false;
  }
  Restart(self, TimeSample(SampleTime(self->nextSample, old), rate));
  return true;
}

GstTagList* SongTags(const SongStream& stream) {
  GstTagList* tags = gst_tag_list_new(GST_TAG_CONTAINER_FORMAT, stream.Cqv() ? "CQV song" : "TQV song", nullptr);
  // The library converts the info text from code page 437 with the
  // screen's symbols for the control range, so that a song cannot send
  // escape sequences to the terminal of whoever prints its tags.
  const std::string text = stream.InfoText();
  if (!text.empty()) gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_COMMENT, text.c_str(), nullptr);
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

void Loop(gpointer data) {
  GstQrtDec* self = GST_QRT_DEC(data);

  if (!gst_pad_has_current_caps(self->srcpad) || gst_pad_check_reconfigure(self->srcpad)) {
    const guint rate = Negotiate(self);
    if (rate == 0) {
      GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr),
                        ("downstream takes no 16-bit stereo rate from 8000 to 65535 Hz"));
      PauseOnFlow(self, GST_FLOW_NOT_NEGOTIATED);
      return;
    }
    if (!UseRate(self, rate)) {
      gst_pad_pause_task(self->srcpad);
      gst_pad_push_event(self->srcpad, gst_event_new_eos());
      return;
    }
  }
  ApplyProperties(self);
  if (self->segmentPending) {
    GstEvent* event = gst_event_new_segment(&self->segment);
    SetSeqnum(event, self->segmentSeqnum);
    gst_pad_push_event(self->srcpad, event);
    self->segmentPending = FALSE;
  }
  if (self->pendingTags != nullptr) {
    gst_pad_push_event(self->srcpad, gst_event_new_tag(self->pendingTags));
    self->pendingTags = nullptr;
  }

  const guint64 next = self->nextSample;
  const guint64 stop = StopSample(self);
  if (next >= stop) {
    FinishStream(self);
    return;
  }
  const size_t want = static_cast<size_t>(std::min<guint64>(stop - next, BlockSamples));
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, want * BytesPerSample, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  const size_t got = self->stream->Render(reinterpret_cast<int16_t*>(map.data), want);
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
  if (self->discont) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    self->discont = FALSE;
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
  // the first caps go out before anything is linked): the pad stays marked,
  // so the next turn chooses again, and the lost buffer renders once more.
  if (ret == GST_FLOW_NOT_NEGOTIATED && gst_pad_needs_reconfigure(self->srcpad) &&
      self->renegotiations < MaxRenegotiations) {
    ++self->renegotiations;
    Restart(self, next);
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
  // A repeat count set since the last buffer (or after the end) decides the
  // stream's length, which the seek is clamped to: it counts first, and
  // whole, since the seek starts the song afresh wherever it lands.
  GST_OBJECT_LOCK(self);
  const gint repeat = self->repeat;
  GST_OBJECT_UNLOCK(self);
  bool durationChanged = false;
  if (repeat != self->appliedRepeat) {
    self->stream->SetRepeats(repeat);
    self->appliedRepeat = repeat;
    durationChanged = Publish(self);
  }
  GST_OBJECT_LOCK(self);
  GstSegment segment = self->segment;
  const gboolean ok = gst_segment_do_seek(&segment, rate, format, flags, startType, static_cast<guint64>(start),
                                          stopType, static_cast<guint64>(stop), nullptr);
  if (ok) self->segment = segment;
  GST_OBJECT_UNLOCK(self);
  if (durationChanged) PostDurationChanged(self);
  if (ok) {
    Restart(self, TimeSample(segment.position, self->rate));
    self->segmentPending = TRUE;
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
  std::vector<uint8_t> bytes;
  bytes.swap(*self->fileBytes);
  qrt_info info;
  int status = qrt_probe(bytes.empty() ? "" : static_cast<const void*>(bytes.data()), bytes.size(), &info);
  if (status != QRT_OK) {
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
    GST_ELEMENT_ERROR(self, STREAM, DECODE,
                      ("song too large: its frames unpack to %" G_GUINT64_FORMAT " bytes, more than %" G_GUINT64_FORMAT
                       " (the max-size property)",
                       frameBytes, maxSize),
                      (nullptr));
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
    return;
  }
  // Opened here at the preferred rate, so that the duration is known at
  // once; the task opens it again only if downstream takes another rate.
  GST_INFO_OBJECT(self, "opening the song at %u Hz", PreferredRate);
  auto stream = std::make_unique<SongStream>();
  status = stream->Open(std::move(bytes), PreferredRate);
  if (status != QRT_OK) {
    PostSongError(self, status, PreferredRate);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
    return;
  }
  GST_OBJECT_LOCK(self);
  const gint repeat = self->repeat;
  const guint mute = self->mute;
  GST_OBJECT_UNLOCK(self);
  stream->SetRepeats(repeat);
  stream->SetMute(mute);
  stream->RestartAt(0);

  GST_PAD_STREAM_LOCK(self->srcpad);
  self->stream = stream.release();
  self->appliedRepeat = repeat;
  self->appliedMute = mute;
  self->pendingTags = SongTags(*self->stream);
  self->segmentPending = TRUE;
  self->segmentSeqnum = GST_SEQNUM_INVALID;
  self->discont = TRUE;

  GST_OBJECT_LOCK(self);
  self->loaded = TRUE;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  CopyForQueries(self);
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
  std::vector<uint8_t>().swap(*self->fileBytes);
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
  const size_t held = self->fileBytes->size();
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
  self->fileBytes->resize(held + size);
  gst_buffer_extract(buffer, 0, self->fileBytes->data() + held, size);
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
      const GstClockTime duration = self->loaded ? SampleTime(self->length, self->rate) : GST_CLOCK_TIME_NONE;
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
      const GstClockTime duration = self->loaded ? SampleTime(self->length, self->rate) : GST_CLOCK_TIME_NONE;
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
  delete self->stream;
  self->stream = nullptr;
  g_clear_pointer(&self->pendingTags, gst_tag_list_unref);
  self->segmentPending = FALSE;
  self->discont = FALSE;
  self->renegotiations = 0;
  GST_OBJECT_LOCK(self);
  self->loaded = FALSE;
  self->length = 0;
  self->nextSample = 0;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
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
      break;
    case PropMute:
      self->mute = g_value_get_uint(value);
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
  delete self->fileBytes;
  delete self->stream;
  g_clear_pointer(&self->pendingTags, gst_tag_list_unref);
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

  self->fileBytes = new std::vector<uint8_t>();
  self->maxSize = DefaultMaxSize;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
}
