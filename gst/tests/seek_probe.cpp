// A small GStreamer application for the seek tests: plays a song through a
// decoder description (decodebin, or qrtdec with properties) into an
// appsink, seeks with a flushing, accurate seek, and reports what came out.
//
//   qrt_seek_probe SONG DECODER RATE SEEK_NS AFTER_BUFFERS OUT.raw
//
// AFTER_BUFFERS 0 seeks in PAUSED before playing; n > 0 plays n buffers and
// then seeks while playing. OUT.raw receives the samples from the seek on.
// Standard output gets one line each:
//   duration NS        the pipeline's duration once prerolled
//   position NS        the pipeline's position right after a seek in PAUSED
//   segment START      the segment of the first buffer after the seek
//   buffer PTS DURATION BYTES   every buffer after the seek
//   eos
// Exit code 0 when the pipeline reached its end without an error.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool BusHasError(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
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

bool WaitForState(GstElement* pipeline) {
  GstState state;
  const GstStateChangeReturn ret = gst_element_get_state(pipeline, &state, nullptr, 30 * GST_SECOND);
  return ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL;
}

int Probe(const char* song, const std::string& decoder, int rate, gint64 seekNs, int afterBuffers, const char* out) {
  const std::string description = "filesrc name=in ! " + decoder +
                                  " ! audioconvert ! audio/x-raw,format=S16LE,channels=2,rate=" +
                                  std::to_string(rate) + " ! appsink name=out sync=false max-buffers=4";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    std::printf("error %s\n", error->message);
    g_clear_error(&error);
    return 1;
  }
  GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
  g_object_set(in, "location", song, nullptr);
  gst_object_unref(in);
  GstAppSink* sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "out"));
  FILE* raw = std::fopen(out, "wb");
  if (raw == nullptr) {
    std::printf("error cannot write %s\n", out);
    return 1;
  }

  int status = 1;
  gint64 duration = -1;
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  if (!WaitForState(pipeline) || BusHasError(pipeline)) goto done;
  if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration)) std::printf("duration %" G_GINT64_FORMAT "\n", duration);

  {
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (afterBuffers == 0) {
      if (!gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, seekNs) || !WaitForState(pipeline)) {
        std::printf("error seek refused\n");
        goto done;
      }
      gint64 position = -1;
      if (gst_element_query_position(pipeline, GST_FORMAT_TIME, &position)) {
        std::printf("position %" G_GINT64_FORMAT "\n", position);
      }
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < afterBuffers; ++i) {
      GstSample* sample = gst_app_sink_pull_sample(sink);
      if (sample == nullptr) break;
      gst_sample_unref(sample);
    }
    if (afterBuffers > 0 && !gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, seekNs)) {
      std::printf("error seek refused\n");
      goto done;
    }
    bool first = true;
    while (GstSample* sample = gst_app_sink_pull_sample(sink)) {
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
    status = BusHasError(pipeline) || !gst_app_sink_is_eos(sink) ? 1 : 0;
  }

done:
  BusHasError(pipeline);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  std::fclose(raw);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s SONG DECODER RATE SEEK_NS AFTER_BUFFERS OUT.raw\n", argv[0]);
    return 2;
  }
  const int status = Probe(argv[1], argv[2], std::atoi(argv[3]), std::atoll(argv[4]), std::atoi(argv[5]), argv[6]);
  gst_deinit();
  return status;
}
