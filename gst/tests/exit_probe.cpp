// A GStreamer application that leaves while qrtdec plays: it starts a song
// looping endlessly into a sink that does not wait for the clock, so that the
// element's streaming thread renders without pause, and once buffers flow it
// ends the process without stopping the pipeline, the way a careless
// application does. The process must still end with the code it asked for.
//
//   qrt_exit_probe SONG return|exit
//
// return: main returns 0; exit: main calls exit(0). Either way the static
// objects of the process are destroyed while the streaming thread renders.
#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> BuffersSeen{0};

GstPadProbeReturn CountBuffer(GstPad*, GstPadProbeInfo*, gpointer) {
  BuffersSeen.fetch_add(1);
  return GST_PAD_PROBE_OK;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc != 3 || (std::strcmp(argv[2], "return") != 0 && std::strcmp(argv[2], "exit") != 0)) {
    std::fprintf(stderr, "usage: %s SONG return|exit\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch("filesrc name=in ! qrtdec name=dec repeat=-1 ! fakesink sync=false", &error);
  if (pipeline == nullptr) {
    std::fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  GstElement* in = gst_bin_get_by_name(GST_BIN(pipeline), "in");
  g_object_set(in, "location", argv[1], nullptr);
  gst_object_unref(in);
  GstElement* decoder = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
  GstPad* src = gst_element_get_static_pad(decoder, "src");
  gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, nullptr, nullptr);
  gst_object_unref(src);
  gst_object_unref(decoder);

  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Until the streaming thread is well into rendering, or an error ends it.
  GstBus* bus = gst_element_get_bus(pipeline);
  while (BuffersSeen.load() < 20) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_MSECOND, GST_MESSAGE_ERROR);
    if (message != nullptr) {
      GError* failure = nullptr;
      gst_message_parse_error(message, &failure, nullptr);
      std::fprintf(stderr, "error %s\n", failure->message);
      return 1;
    }
  }
  std::printf("left while playing, %d buffers in\n", BuffersSeen.load());
  std::fflush(stdout);
  if (std::strcmp(argv[2], "exit") == 0) std::exit(0);
  return 0;
}
