#pragma once

// qrtdec: song file in (audio/x-qrt), 16-bit stereo out, rendered by the
// library at the rate downstream takes.

#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_QRT_DEC (gst_qrt_dec_get_type())
G_DECLARE_FINAL_TYPE(GstQrtDec, gst_qrt_dec, GST, QRT_DEC, GstElement)

GST_ELEMENT_REGISTER_DECLARE(qrtdec);

G_END_DECLS
