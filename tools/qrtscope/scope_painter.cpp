#include "tools/qrtscope/scope_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qrtscope {

namespace {

// A colour a fraction of the way from `from` to `to`.
Color Blend(Color from, Color to, double amount) {
  return {from.red + (to.red - from.red) * amount, from.green + (to.green - from.green) * amount,
          from.blue + (to.blue - from.blue) * amount};
}

// A trace is stroked in runs of this many segments: Cairo's cost of
// filling one stroke grows faster than its length when the path crosses
// itself as often as a wave does.
constexpr int64_t kStrokeRun = 32;

void SetColor(cairo_t* cr, Color c) { cairo_set_source_rgb(cr, c.red, c.green, c.blue); }

cairo_surface_t* NewSurface(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::bad_alloc();
  }
  return surface;
}

}  // namespace

ScopePainter::ScopePainter(int width, int height, const std::vector<PanelRect>& panels,
                           const std::vector<PanelStyle>& styles, Color background, Color trace)
    : width_(width), height_(height), panels_(panels), styles_(styles), background_(background), trace_(trace) {
  // Lines as thick at any size as 2 pixels are in a 1080-line picture.
  lineWidth_ = std::max(1.0, 2.0 * height / 1080.0);
  backdrop_ = NewSurface(width, height);
  try {
    picture_ = NewSurface(width, height);
  } catch (...) {
    cairo_surface_destroy(backdrop_);
    throw;
  }
  cr_ = cairo_create(picture_);
  DrawBackdrop();
}

ScopePainter::~ScopePainter() {
  cairo_destroy(cr_);
  cairo_surface_destroy(picture_);
  cairo_surface_destroy(backdrop_);
}

void ScopePainter::DrawBackdrop() {
  cairo_t* cr = cairo_create(backdrop_);
  SetColor(cr, background_);
  cairo_paint(cr);
  const Color edge = Blend(background_, trace_, 0.25);
  const Color centre = Blend(background_, trace_, 0.12);
  const double labelSize = std::clamp(height_ / 36.0, 9.0, 64.0);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, labelSize);
  for (size_t i = 0; i < panels_.size(); ++i) {
    const PanelRect& p = panels_[i];
    const PanelStyle& style = styles_[i];
    if (style.off) {
      // A muted voice's panel is visibly off: darker, its label says so.
      cairo_rectangle(cr, p.x, p.y, p.width, p.height);
      SetColor(cr, Blend(background_, {0, 0, 0}, 0.5));
      cairo_fill(cr);
    }
    // Edges on the half pixel, so that a 1-pixel line covers whole pixels.
    cairo_set_line_width(cr, 1.0);
    SetColor(cr, edge);
    cairo_rectangle(cr, p.x + 0.5, p.y + 0.5, p.width - 1, p.height - 1);
    cairo_stroke(cr);
    SetColor(cr, centre);
    const double middle = std::floor(p.y + p.height / 2.0) + 0.5;
    cairo_move_to(cr, p.x + 1, middle);
    cairo_line_to(cr, p.x + p.width - 1, middle);
    cairo_stroke(cr);
    SetColor(cr, style.off ? Blend(background_, trace_, 0.35) : Blend(background_, trace_, 0.8));
    cairo_move_to(cr, p.x + labelSize * 0.5, p.y + labelSize * 1.2);
    const std::string label = style.off ? style.label + "  muted" : style.label;
    cairo_show_text(cr, label.c_str());
  }
  cairo_destroy(cr);
  cairo_surface_flush(backdrop_);
}

void ScopePainter::StrokeTrace(const PanelRect& p, const TraceView& view) {
  const double middle = p.y + p.height / 2.0;
  // A little room at the top and bottom, so that the peaks stay inside.
  const double scale = (p.height / 2.0 - lineWidth_ - 2) / std::max(view.peak, 1.0);
  const double window = static_cast<double>(view.window);
  const double pixelsPerSample = p.width / window;
  const auto first = static_cast<int64_t>(std::floor(view.start));
  const auto last = static_cast<int64_t>(std::ceil(view.start + window));
  auto xAt = [&](double position) { return p.x + (position - view.start) * pixelsPerSample; };
  auto yAt = [&](float sample) { return middle - sample * scale; };
  cairo_move_to(cr_, xAt(static_cast<double>(first)), yAt(view.history->At(first)));
  if (pixelsPerSample >= 0.5) {
    for (int64_t i = first + 1; i <= last; ++i) {
      const double x = xAt(static_cast<double>(i));
      const double y = yAt(view.history->At(i));
      cairo_line_to(cr_, x, y);
      if ((i - first) % kStrokeRun == 0) {
        cairo_stroke(cr_);
        cairo_move_to(cr_, x, y);
      }
    }
  } else {
    // More samples than pixels: each pixel column's lowest and highest
    // sample, which keeps every peak and costs a path of the panel's width.
    int64_t i = first;
    for (int column = 0; column < p.width && i <= last; ++column) {
      const auto columnEnd = std::min(last + 1, static_cast<int64_t>(std::floor(view.start + (column + 1) / pixelsPerSample)));
      float low = view.history->At(i);
      float high = low;
      for (; i < columnEnd; ++i) {
        low = std::min(low, view.history->At(i));
        high = std::max(high, view.history->At(i));
      }
      cairo_line_to(cr_, p.x + column + 0.5, yAt(high));
      cairo_line_to(cr_, p.x + column + 0.5, yAt(low));
    }
  }
  cairo_stroke(cr_);
}

void ScopePainter::Draw(const std::vector<TraceView>& views) {
  cairo_surface_flush(picture_);
  std::memcpy(cairo_image_surface_get_data(picture_), cairo_image_surface_get_data(backdrop_),
              static_cast<size_t>(Stride()) * static_cast<size_t>(height_));
  cairo_surface_mark_dirty(picture_);
  cairo_set_line_width(cr_, lineWidth_);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
  // Round ends close the seams between the runs of a trace.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
  for (size_t i = 0; i < panels_.size() && i < views.size(); ++i) {
    const PanelRect& p = panels_[i];
    cairo_save(cr_);
    cairo_rectangle(cr_, p.x + 1, p.y + 1, p.width - 2, p.height - 2);
    cairo_clip(cr_);
    SetColor(cr_, styles_[i].off ? Blend(background_, trace_, 0.3) : trace_);
    if (styles_[i].off) {
      const double middle = p.y + p.height / 2.0;
      cairo_move_to(cr_, p.x, middle);
      cairo_line_to(cr_, p.x + p.width, middle);
      cairo_stroke(cr_);
    } else {
      StrokeTrace(p, views[i]);
    }
    cairo_restore(cr_);
  }
  cairo_surface_flush(picture_);
}

const uint8_t* ScopePainter::Pixels() const { return cairo_image_surface_get_data(picture_); }

int ScopePainter::Stride() const { return cairo_image_surface_get_stride(picture_); }

}  // namespace qrtscope
