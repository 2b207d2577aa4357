#include "gst/qrt_typefind.h"

#include "playqrt/playqrt.h"

namespace playqrt::gst {
namespace {

GstStaticCaps QrtCaps = GST_STATIC_CAPS("audio/x-qrt");

// The library's probe decides, on as much of the header as there is: the
// 16 bytes and the info text (at most 65535 bytes) take the probe as far as
// its voice count. Any verdict but "not a song" and "bad voice count" is a
// song, damaged or not: a damaged song should reach the decoder and fail
// there with the library's reason, not go unrecognised.
void FindQrt(GstTypeFind* find, gpointer) {
  // Only a file that starts with the magic costs the longer look.
  const guint8* magic = gst_type_find_peek(find, 0, 3);
  qrt_info info;
  if (magic == nullptr || qrt_probe(magic, 3, &info) == QRT_NOT_A_SONG_FILE) return;
  constexpr guint HeaderAndLongestText = 16 + 65535;
  const guint64 length = gst_type_find_get_length(find);
  const guint tries[] = {length > 0 && length < HeaderAndLongestText ? static_cast<guint>(length) : HeaderAndLongestText,
                         16, 4, 3};
  for (const guint size : tries) {
    const guint8* head = gst_type_find_peek(find, 0, size);
    if (head == nullptr) continue;
    const int status = qrt_probe(head, size, &info);
    if (status == QRT_NOT_A_SONG_FILE || status == QRT_BAD_VOICE_COUNT) return;
    GstCaps* caps = gst_static_caps_get(&QrtCaps);
    gst_type_find_suggest(find, GST_TYPE_FIND_LIKELY, caps);
    gst_caps_unref(caps);
    return;
  }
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
