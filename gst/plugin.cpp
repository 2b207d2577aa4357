// The plugin: the type finder for song files and the qrtdec decoder.
#include <gst/gst.h>

#include "gst/qrt_typefind.h"
#include "gst/qrtdec.h"
#include "playqrt/version.h"

namespace {

gboolean InitPlugin(GstPlugin* plugin) {
  const gboolean typeFind = playqrt::gst::RegisterQrtTypeFind(plugin);
  const gboolean decoder = GST_ELEMENT_REGISTER(qrtdec, plugin);
  return typeFind && decoder;
}

}  // namespace

// The loader finds the plugin through gst_plugin_qrt_get_desc, named after
// the file libgstqrt.so.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, qrt,
                  "Song files of the Kalvio synthesizer: a type finder and the qrtdec decoder", InitPlugin,
                  QRT_VERSION_STRING, "BSD", "playqrt", "playqrt")
