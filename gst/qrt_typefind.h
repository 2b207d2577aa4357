#pragma once

#include <gst/gst.h>

namespace playqrt::gst {

// Registers the type finder that recognises song files: caps audio/x-qrt.
gboolean RegisterQrtTypeFind(GstPlugin* plugin);

}  // namespace playqrt::gst
