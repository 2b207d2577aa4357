// A small GStreamer application for the tests that need more than
// gst-launch-1.0: plays a song through a decoder description (decodebin, or
// qrtdec with properties) into an appsink, seeks or changes the repeat count
// on the way, and reports what came out.
//
//   qrt_seek_probe SONG DECODER RATE OUT.raw [--seek NS] [--stop NS]
//                  [--after BUFFERS|end] [--set-repeat N] [--buffers N]
//                  [--blocksize BYTES]
//
// --seek: a flushing, accurate seek to NS; with --stop a segment seek that
// ends at NS. --after 0 (the default) seeks in PAUSED before playing; n > 0
// plays n buffers first and then sets the repeat count of the qrtdec element
// and seeks while playing; `end` plays to the end of the stream first and
// then sets the repeat count and seeks. With both --set-repeat and --seek the
// seek follows the change at once. --buffers stops after N buffers (for an
// endless stream). --blocksize sets the bytes per buffer the file is read
// in. OUT.raw receives the samples from the seek on, or all of
// them without one.
//
// Standard output gets one line each:
//   duration NS          the pipeline's duration once prerolled
//   position NS          the pipeline's position right after a seek in PAUSED
//   duration-after NS    the duration right after the repeat count changed
//   eos-before-seek      the stream ended before the seek (--after end)
//   segment START        the segment of the first buffer written
//   buffer PTS DURATION BYTES   every buffer written
//   eos | segment-done POSITION
//   error MESSAGE (DEBUG)
// Exit code 0 when the pipeline reached its end without an error.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int SinkQueue = 4;  // the appsink's max-buffers

// Buffers that have reached the appsink's pad, counted by a probe.
std::atomic<int> BuffersArrived{0};

GstPadProbeReturn CountBuffer(GstPad*, GstPadProbeInfo*, gpointer) {
  BuffersArrived.fetch_add(1);
  return GST_PAD_PROBE_OK;
}

// Until the streaming thread is inside its push of the buffer after a full
// queue, where it stays until a sample is pulled or a flush comes: a setting
// made now cannot reach the element before its next buffer.
void WaitForBlockedPush(int pulled) {
  for (int i = 0; i < 10000 && BuffersArrived.load() < pulled + SinkQueue + 1; ++i) g_usleep(1000);
}

struct Options {
  const char* song = nullptr;
  std::string decoder;
  int rate = 48000;
  const char* out = nullptr;
  gint64 seek = -1;
  gint64 stop = -1;
  int after = 0;  // -1: to the end
  bool setRepeat = false;
  int buffers = -1;     // -1: all
  guint blocksize = 0;  // 0: filesrc's own
  int repeat = 0;
};

// Prints the error on the bus, waiting for it up to `wait`.
bool BusHasError(GstElement* pipeline, GstClockTime wait = 0) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, wait, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (message == nullptr) return false;
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::printf("error %s (%s)\n", error->message, debug != nullptr ? debug : "");
  g_clear_error(&error);
  g_free(debug);
  gst_message_unref(message);
  return true;
}

// The position of a SEGMENT_DONE message on the bus, or -1.
gint64 SegmentDone(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_SEGMENT_DONE);
  gst_object_unref(bus);
  if (message == nullptr) return -1;
  GstFormat format;
  gint64 position = -1;
  gst_message_parse_segment_done(message, &format, &position);
  gst_message_unref(message);
  return position;
}

bool WaitForState(GstElement* pipeline) {
  GstState state;
  const GstStateChangeReturn ret = gst_element_get_state(pipeline, &state, nullptr, 30 * GST_SECOND);
  return ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL;
}

bool Seek(GstElement* pipeline, const Options& o) {
  auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  GstSeekType stopType = GST_SEEK_TYPE_NONE;
  if (o.stop >= 0) {
    flags = static_cast<GstSeekFlags>(flags | GST_SEEK_FLAG_SEGMENT);
    stopType = GST_SEEK_TYPE_SET;
  }
  if (!gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, o.seek, stopType, o.stop)) {
    std::printf("error seek refused\n");
    return false;
  }
  return true;
}

// Sets the repeat count of the qrtdec element, wherever it is in the pipeline.
void SetRepeat(GstElement* pipeline, int repeat) {
  GstIterator* it = gst_bin_iterate_all_by_element_factory_name(GST_BIN(pipeline), "qrtdec");
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    g_object_set(g_value_get_object(&item), "repeat", repeat, nullptr);
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

// Pulls samples into `raw` until EOS or, after a segment seek, SEGMENT_DONE,
// or `limit` buffers when it is not negative.
void PullAll(GstElement* pipeline, GstAppSink* sink, FILE* raw, bool segmentSeek, int limit) {
  bool first = true;
  for (int pulled = 0; limit < 0 || pulled < limit; ++pulled) {
    GstSample* sample =
        segmentSeek ? gst_app_sink_try_pull_sample(sink, 100 * GST_MSECOND) : gst_app_sink_pull_sample(sink);
    if (sample == nullptr) {
      if (!segmentSeek || gst_app_sink_is_eos(sink)) break;
      const gint64 done = SegmentDone(pipeline);
      if (done >= 0) {
        std::printf("segment-done %" G_GINT64_FORMAT "\n", done);
        return;
      }
      continue;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (first) {
      std::printf("segment %" G_GUINT64_FORMAT "\n", gst_sample_get_segment(sample)->start);
      first = false;
    }
    std::printf("buffer %" G_GUINT64_FORMAT " %" G_GUINT64_FORMAT " %" G_GSIZE_FORMAT "\n", GST_BUFFER_PTS(buffer),
                GST_BUFFER_DURATION(buffer), gst_buffer_get_size(buffer));
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    std::fwrite(map.data, 1, map.size, raw);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  if (gst_app_sink_is_eos(sink)) std::printf("eos\n");
}

// Everything up to the end of the stream; false on an error.
bool Play(GstElement* pipeline, GstAppSink* sink, FILE* raw, const Options& o) {
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  // A bin fails its state change as soon as an element posts an error, a
  // moment before the error reaches the pipeline's bus.
  if (!WaitForState(pipeline)) {
    BusHasError(pipeline, 10 * GST_SECOND);
    return false;
  }
  if (BusHasError(pipeline)) return false;
  gint64 duration = -1;
  if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration)) {
    std::printf("duration %" G_GINT64_FORMAT "\n", duration);
  }
  if (o.seek >= 0 && o.after == 0) {
    if (!Seek(pipeline, o) || !WaitForState(pipeline)) return false;
    gint64 position = -1;
    if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &position)) {
      std::printf("position %" G_GINT64_FORMAT "\n", position);
    }
  }
  if (o.setRepeat && o.after == 0) SetRepeat(pipeline, o.repeat);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  if (o.after < 0) {
    // Everything once, discarded; then the stream has ended and the element
    // waits, holding the song.
    while (GstSample* sample = gst_app_sink_pull_sample(sink)) gst_sample_unref(sample);
    if (!gst_app_sink_is_eos(sink) || BusHasError(pipeline)) return false;
    std::printf("eos-before-seek\n");
    if (o.setRepeat) SetRepeat(pipeline, o.repeat);
    if (o.seek >= 0 && !Seek(pipeline, o)) return false;
  }
  for (int i = 0; i < o.after; ++i) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) break;
    if (o.seek < 0) {  // no seek: every sample counts
      GstMapInfo map;
      gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
      std::fwrite(map.data, 1, map.size, raw);
      gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
  }
  if (o.after > 0 && o.setRepeat && o.seek >= 0) {
    WaitForBlockedPush(o.after);
    SetRepeat(pipeline, o.repeat);
    if (!Seek(pipeline, o)) return false;
  } else if (o.after > 0) {
    if (o.setRepeat) {
      GstBus* bus = gst_element_get_bus(pipeline);
      while (GstMessage* old = gst_bus_pop_filtered(bus, GST_MESSAGE_DURATION_CHANGED)) gst_message_unref(old);
      SetRepeat(pipeline, o.repeat);
      // The element takes the change before its next buffer, which it can
      // push once one more has been taken from the full appsink.
      if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        GstMapInfo map;
        gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
        if (o.seek < 0) std::fwrite(map.data, 1, map.size, raw);
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        gst_sample_unref(sample);
      }
      if (GstMessage* changed = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GST_MESSAGE_DURATION_CHANGED)) {
        gst_message_unref(changed);
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration)) {
          std::printf("duration-after %" G_GINT64_FORMAT "\n", duration);
        }
      }
      gst_object_unref(bus);
    }
    if (o.seek >= 0 && !Seek(pipeline, o)) return false;
  }
  PullAll(pipeline, sink, raw, o.stop >= 0, o.buffers);
  return !BusHasError(pipeline);
}

int Probe(const Options& o) {
  const std::string description =
      "filesrc name=in ! " + o.decoder +
      " ! audioconvert ! audio/x-raw,format=S16LE,channels=2,rate=" + std::to_string(o.rate) +
      " ! appsink name=out sync=false max-buffers=" + std::to_string(SinkQueue);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    std::printf("error %s\n", error->message);
    g_clear_error(&error);
    return 1;
  }
  GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
  g_object_set(in, "location", o.song, nullptr);
  if (o.blocksize != 0) g_object_set(in, "blocksize", o.blocksize, nullptr);
  gst_object_unref(in);
  GstAppSink* sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "out"));
  GstPad* sinkPad = gst_element_get_static_pad(GST_ELEMENT(sink), "sink");
  gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, nullptr, nullptr);
  gst_object_unref(sinkPad);
  FILE* raw = std::fopen(o.out, "wb");
  int status = 1;
  if (raw == nullptr) {
    std::printf("error cannot write %s\n", o.out);
  } else {
    status = Play(pipeline, sink, raw, o) ? 0 : 1;
    std::fclose(raw);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return status;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  if (argc < 5) return false;
  o.song = argv[1];
  o.decoder = argv[2];
  o.rate = std::atoi(argv[3]);
  o.out = argv[4];
  for (int i = 5; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    if (std::strcmp(argv[i], "--seek") == 0) {
      o.seek = std::atoll(value);
    } else if (std::strcmp(argv[i], "--stop") == 0) {
      o.stop = std::atoll(value);
    } else if (std::strcmp(argv[i], "--after") == 0) {
      o.after = std::strcmp(value, "end") == 0 ? -1 : std::atoi(value);
    } else if (std::strcmp(argv[i], "--buffers") == 0) {
      o.buffers = std::atoi(value);
    } else if (std::strcmp(argv[i], "--blocksize") == 0) {
      o.blocksize = static_cast<guint>(std::strtoul(value, nullptr, 10));
    } else if (std::strcmp(argv[i], "--set-repeat") == 0) {
      o.setRepeat = true;
      o.repeat = std::atoi(value);
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s SONG DECODER RATE OUT.raw [--seek NS] [--stop NS] [--after BUFFERS|end] "
                 "[--set-repeat N] [--buffers N] [--blocksize BYTES]\n",
                 argv[0]);
    return 2;
  }
  const int status = Probe(options);
  gst_deinit();
  return status;
}
