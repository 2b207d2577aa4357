#include "gst/qrt_typefind.h"

#include <cstring>

namespace playqrt::gst {
namespace {

GstStaticCaps QrtCaps = GST_STATIC_CAPS("audio/x-qrt");

// The magic and a flags byte whose voice count (its low nibble) is 1 to 8.
// The high nibble holds layout and packing choices (or nothing); any value
// is fine. Whether the rest of the header holds up is the library's to say
// when the decoder opens the song: a damaged song should reach the decoder
// and fail there with the library's reason, not go unrecognised.
void FindQrt(GstTypeFind* find, gpointer) {
  const guint8* head = gst_type_find_peek(find, 0, 4);
  if (head == nullptr) return;
  if (std::memcmp(head, "TQV", 3) != 0 && std::memcmp(head, "CQV", 3) != 0) return;
  const unsigned voices = head[3] & 0x0Fu;
  if (voices < 1 || voices > 8) return;
  GstCaps* caps = gst_static_caps_get(&QrtCaps);
  gst_type_find_suggest(find, GST_TYPE_FIND_LIKELY, caps);
  gst_caps_unref(caps);
}

}  // namespace

gboolean RegisterQrtTypeFind(GstPlugin* plugin) {
  GstCaps* caps = gst_static_caps_get(&QrtCaps);
  const gboolean registered =
      gst_type_find_register(plugin, "audio/x-qrt", GST_RANK_PRIMARY, FindQrt, "qrt", caps, nullptr, nullptr);
  gst_caps_unref(caps);
  return registered;
}

}  // namespace playqrt::gst
