#pragma once

// Draws the pictures with Cairo into one image surface of the video's size
// (32-bit BGRA in memory on this little-endian machine, what the scaler
// takes). What never changes (background, panel edges, centre lines,
// labels) is drawn once and copied under each picture; only the traces
// are stroked per frame.

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qrtscope/options.h"
#include "tools/qrtscope/panel_layout.h"
#include "tools/qrtscope/scope_trace.h"

namespace qrtscope {

struct PanelStyle {
  std::string label;  // "1" to "8", or "mix"
  bool off = false;   // a muted voice: dimmed, labelled so, its trace flat
};

// What one panel shows in this picture.
struct TraceView {
  const TraceHistory* history = nullptr;
  double start = 0;    // sample position of the window's left edge (with a fraction)
  size_t window = 0;   // samples across the panel
  double peak = 1;     // the sample value drawn at the panel's top edge
};

class ScopePainter {
 public:
  ScopePainter(int width, int height, const std::vector<PanelRect>& panels, const std::vector<PanelStyle>& styles,
               Color background, Color trace);
  ~ScopePainter();
  ScopePainter(const ScopePainter&) = delete;
  ScopePainter& operator=(const ScopePainter&) = delete;

  // One picture; `views` has one entry per panel.
  void Draw(const std::vector<TraceView>& views);

  const uint8_t* Pixels() const;
  int Stride() const;

 private:
  void DrawBackdrop();
  void StrokeTrace(const PanelRect& panel, const TraceView& view);

  int width_;
  int height_;
  std::vector<PanelRect> panels_;
  std::vector<PanelStyle> styles_;
  Color background_;
  Color trace_;
  double lineWidth_;
  cairo_surface_t* backdrop_ = nullptr;
  cairo_surface_t* picture_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace qrtscope
