#include "view/qt/print_vector.h"

#include <QLineF>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/element_outlines.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/render_walks.h"

namespace {

constexpr int32_t PAGE_CLIP_GROWTH = 9;

QColor colour_of(uint32_t colorref) { return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

// The walk's routines are plain functions: the page and the painter of the level being printed.
struct LEVEL_PRINT {
  QPainter* painter = nullptr;
  const PRINT_PAGE* page = nullptr;
  QBrush brush;
};
LEVEL_PRINT level_print;

struct GROUP_LIST_DELETER {
  void operator()(lPOLYGROUP* first) const { free_polygroup_list(first); }
};

// A trace of a round aperture is one stroke of a pen of the aperture's width with round ends, as a
// plotter draws it; square and rectangular apertures sweep corners no round pen makes, and a trace
// whose ends fall on one device point has no direction, so those are filled as their outlines.
bool stroke_round_trace() {
  const EL_HANDLE& h = current_el_handle;
  if (h.type != EL_TRACE) return false;
  const APERTURE_SHAPE& shape = aperture_at(h.aperture).shape;
  if (shape.type != SHAPE_ROUND || shape.first_size <= 0) return false;
  const PRINT_PAGE& page = *level_print.page;
  const QPointF from = page_point(page, double(h.x1) + h.offset_x, double(h.y1) + h.offset_y);
  const QPointF to = page_point(page, double(h.x2) + h.offset_x, double(h.y2) + h.offset_y);
  if (QLineF(from, to).length() < 1) return false;
  const double width = std::max(1.0, std::nearbyint(shape.first_size * page.scale_x));
  QPainter& painter = *level_print.painter;
  painter.setPen(QPen(level_print.brush, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawLine(from, to);
  painter.setPen(Qt::NoPen);
  return true;
}

bool print_current_element() {
  if (stroke_round_trace()) return true;
  const std::unique_ptr<lPOLYGROUP, GROUP_LIST_DELETER> outline(handle_outline(current_el_handle));
  const QPainterPath path = outline ? outline_path(*level_print.page, outline.get()) : QPainterPath();
  if (path.isEmpty()) {
    // Too small to have an area: a one-pixel mark keeps it on paper.
    const lPOINT centre{current_el_handle.x1 + current_el_handle.offset_x,
                        current_el_handle.y1 + current_el_handle.offset_y};
    const QPointF p = page_point(*level_print.page, centre.x, centre.y);
    level_print.painter->fillRect(QRectF(p.x() - 0.5, p.y() - 0.5, 1, 1), level_print.brush);
    return true;
  }
  level_print.painter->fillPath(path, level_print.brush);
  return true;
}

ELEMENT_FN choose_print_routine(uint8_t) { return print_current_element; }

void add_outline(QPainterPath& path, const PRINT_PAGE& page, const lPOLY& outline) {
  if (outline.used < 4) return;
  bool first = true;
  for (int32_t i = 0;;) {
    const lPOINT v = outline.vertex_point(i);
    const QPointF at = page_point(page, v.x, v.y);
    if (first) path.moveTo(at);
    const int32_t next = outline.next_index(i);
    const lPOINT end = outline.vertex_point(next);
    if (outline.is_arc_entry(i)) {
      const int32_t* entry = outline.points + i;
      const double cx = entry[1], cy = entry[2], r = entry[3];
      const bool ccw = (entry[4] & 2) != 0;
      // World angles seen on paper: y up, counter-clockwise positive, as the painter's angles are.
      const double start = std::atan2(v.y - cy, v.x - cx) * 180 / std::numbers::pi;
      double sweep = std::atan2(end.y - cy, end.x - cx) * 180 / std::numbers::pi - start;
      if (ccw && sweep <= 0) sweep += 360;
      if (!ccw && sweep >= 0) sweep -= 360;
      const QPointF top_left = page_point(page, cx - r, cy + r), bottom_right = page_point(page, cx + r, cy - r);
      path.arcTo(QRectF(top_left, bottom_right), start, sweep);
    } else if (!first || next != 0) {
      path.lineTo(page_point(page, end.x, end.y));
    }
    first = false;
    if (next == 0) break;
    i = next;
  }
  path.closeSubpath();
}

}  // namespace

lPOINT page_centre(const PRINT_PAGE& page) {
  return midpoint(lPOINT{page.window.xmin, page.window.ymin}, lPOINT{page.window.xmax, page.window.ymax});
}

QPointF page_point(const PRINT_PAGE& page, double x, double y) {
  // The renderer puts the centre on raster pixel ((width - 1) / 2, (height - 1) / 2); a device
  // pixel's centre lies half a pixel into it.
  const lPOINT centre = page_centre(page);
  return {page.left + (page.width - 1) / 2 + 0.5 + (x - centre.x) * page.scale_x,
          page.top + (page.height - 1) / 2 + 0.5 - (y - centre.y) * page.scale_y};
}

QPainterPath outline_path(const PRINT_PAGE& page, const lPOLYGROUP* groups) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const lPOLYGROUP* group = groups; group; group = group->next)
    for (const lPOLY* outline = group->polygons; outline; outline = outline->next) add_outline(path, page, *outline);
  return path;
}

void print_vector_page(QPainter& painter, const PRINT_PAGE& page, const PRINT_OPTIONS& options) {
  painter.save();
  const QRect page_rect(page.left, page.top, page.width, page.height);
  QRect clip = page_rect.adjusted(-PAGE_CLIP_GROWTH, -PAGE_CLIP_GROWTH, PAGE_CLIP_GROWTH, PAGE_CLIP_GROWTH);
  clip.setTop(std::max(clip.top(), page.top));
  painter.setClipRect(clip);
  painter.setPen(Qt::NoPen);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const bool mono = options.colour_mode() == COLOURS_BLACK_ON_WHITE || options.colour_mode() == COLOURS_WHITE_ON_BLACK;
  const auto printed_colour = [mono](int layer) {
    const uint32_t c = mono ? 0 : layer_color(layer) & 0xFFFFFF;
    return c == 0xFFFFFF ? 0u : c;
  };
  const LAYER_SET layers(
      [](int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_has_elements(layer); });
  // Negative layers darken the whole page first; their clear levels print in their colour on it.
  uint32_t background = 0;
  for (int layer = layers.first; layers.next(layer);)
    if (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) background |= layer_color(layer) & 0xFFFFFF;
  if (background != 0) painter.fillRect(page_rect, colour_of(mono || background == 0xFFFFFF ? 0 : background));
  level_print.painter = &painter;
  level_print.page = &page;
  for (int layer = layers.first; layers.next(layer);) {
    const bool negative = (layer_attrs[layer].cfg.state & LAYER_NEGATIVE) != 0;
    for (int database = 0; database < 2; ++database) {
      if (!element_dbs[database].is_shown()) continue;
      for (SUBLAYER* level = element_dbs[database].layers[layer].first; level; level = level->next) {
        level_print.brush = QBrush(colour_of(negative == level->is_clear() ? printed_colour(layer) : 0xFFFFFF));
        walk_sublayer(level, choose_print_routine, page.window, false);
      }
    }
  }
  level_print = LEVEL_PRINT{};
  painter.restore();
}
