#pragma once

// A song's info text as a tag: its bytes are code page 437 as the player's
// screen draws them.

#include <glib.h>

#include <cstddef>

namespace playqrt::gst {

// The text in UTF-8 (free with g_free), or nullptr for an empty text. Bytes
// below 0x20 and 0x7F become the symbols the screen draws for them rather
// than control characters, so a song cannot send escape sequences to the
// terminal of whoever prints its tags; 0x00 is drawn blank and becomes a
// space.
gchar* InfoTextToUtf8(const unsigned char* text, size_t length);

}  // namespace playqrt::gst
