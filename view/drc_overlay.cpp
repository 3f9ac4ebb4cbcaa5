/*
 * Turns a list of marks in world coordinates into screen strokes and point marks, then paints the
 * strokes into the render target's image. Building appends to its output and uses the current
 * screen transform, so the shapes must be built again once that changes. Painting borrows the
 * target's span and line routines and passes each colour through a shared pixel value. Point marks
 * are only gathered here, not painted.
 */
#include "view/drc_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "view/point_navigation.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace drc_overlay_hooks {
namespace {
void no_marks(DRC_MARK_LIST&) {}
}  // namespace
// Starts at a function that does nothing, so it can be called before a hook is installed.
void (*collect_marks)(DRC_MARK_LIST& out) = no_marks;
void reset() { collect_marks = no_marks; }
}  // namespace drc_overlay_hooks

namespace {

// Segments reaching far past the view are cut a little outside it, so their screen ends stay small.
constexpr int32_t CLIP_MARGIN_PIXELS = 4;
constexpr int RING_SIDES = 32;

lPOINT to_screen(int32_t x, int32_t y) {
  lPOINT p;
  world_to_screen(p, x, y);
  return p;
}

// The segment as a screen line, when some part of it is on screen.
bool screen_segment(const POINT_PAIR& world, POINT_PAIR& out) {
  POINT_PAIR clipped = world;
  // Cuts a copy, because add_violation still needs the uncut ends for the ring's radius.
  if (!clip_world_segment_to_view(clipped, CLIP_MARGIN_PIXELS)) return false;
  const lPOINT a = to_screen(clipped.x1, clipped.y1), b = to_screen(clipped.x2, clipped.y2);
  out = {a.x, a.y, b.x, b.y};
  return true;
}

// Chords run counter-clockwise on screen from the rightmost point, with the sine subtracted
// because rows grow downwards. With radius 10, step 4 (45 degrees) ends 7 right and 7 up.
void add_ring(std::vector<DRC_OVERLAY::STROKE>& strokes, const lPOINT& centre, int32_t radius, COLORREF colour) {
  lPOINT previous{centre.x + radius, centre.y};
  for (int i = 1; i <= RING_SIDES; ++i) {
    const double a = 2.0 * M_PI * i / RING_SIDES;
    const lPOINT next{centre.x + static_cast<int32_t>(std::lrint(radius * std::cos(a))),
                      centre.y - static_cast<int32_t>(std::lrint(radius * std::sin(a)))};
    strokes.push_back({{previous.x, previous.y, next.x, next.y}, colour});
    previous = next;
  }
}

void add_violation(const DRC_MARK& mark, bool x_marker_for_all, DRC_OVERLAY& out) {
  POINT_PAIR line;
  if (screen_segment(mark.first, line)) {
    out.strokes.push_back({line, mark.colour});
    if (mark.ring) {
      // Around the first point, as far as the segment reaches on screen in either direction.
      const lPOINT a = to_screen(mark.first.x1, mark.first.y1), b = to_screen(mark.first.x2, mark.first.y2);
      // The larger of the two offsets, not the length: 30 across and 40 down give 40.
      const int64_t radius = std::max(std::llabs(int64_t{b.x} - a.x), std::llabs(int64_t{b.y} - a.y));
      const int64_t reach = int64_t{screen_transform.W} + screen_transform.H;
      if (radius > 0 && radius <= reach) add_ring(out.strokes, a, static_cast<int32_t>(radius), mark.colour);
    }
  }
  if (mark.has_second && screen_segment(mark.second, line)) out.strokes.push_back({line, mark.colour});
  if (x_marker_for_all || mark.first.p1() == mark.first.p2()) {
    NAV_OVERLAY marks;
    add_point_mark(marks, midpoint(mark.first.p1(), mark.first.p2()));
    out.point_marks.insert(out.point_marks.end(), marks.lines.begin(), marks.lines.end());
  }
}

// Two more strokes beside each one, one pixel either side across its main direction.
void widen(std::vector<DRC_OVERLAY::STROKE>& strokes, size_t from) {
  // Fixed before the loop, since the copies go into the same vector and must not be widened
  // themselves.
  const size_t end = strokes.size();
  for (size_t i = from; i < end; ++i) {
    // Copied because push_back may move the vector's storage.
    const DRC_OVERLAY::STROKE s = strokes[i];
    const bool flat = std::llabs(int64_t{s.line.x2} - s.line.x1) >= std::llabs(int64_t{s.line.y2} - s.line.y1);
    const int32_t dx = flat ? 0 : 1, dy = flat ? 1 : 0;
    strokes.push_back({{s.line.x1 - dx, s.line.y1 - dy, s.line.x2 - dx, s.line.y2 - dy}, s.colour});
    strokes.push_back({{s.line.x1 + dx, s.line.y1 + dy, s.line.x2 + dx, s.line.y2 + dy}, s.colour});
  }
}

uint32_t paint_pixel = 0;

void span_target_paint(int32_t y, int32_t x1, int32_t x2) {
  RGB32_IMAGE* image = render_target.image;
  if (!image || y < 0 || y >= image->height) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, image->width - 1);
  for (int32_t x = x1; x <= x2; ++x) image->at(x, y) = paint_pixel;
}

}  // namespace

void build_drc_overlay(const DRC_MARK_LIST& list, DRC_OVERLAY& out) {
  for (size_t i = 0; i < list.marks.size(); ++i) {
    // Marks where this violation's strokes begin, so widening covers its segments and ring but no
    // earlier violation.
    const size_t from = out.strokes.size();
    add_violation(list.marks[i], list.x_marker_for_all, out);
    if (static_cast<int>(i) == list.current) widen(out.strokes, from);
  }
}

void paint_drc_strokes(const DRC_OVERLAY& overlay) {
  if (!render_target.image || overlay.strokes.empty()) return;
  const SPAN_ROUTINE span = render_target.span;
  const LINE_ROUTINE line = render_target.line;
  render_target.span = span_target_paint;
  render_target.line = line_through_span;
  for (const DRC_OVERLAY::STROKE& s : overlay.strokes) {
    paint_pixel = colorref_to_rgb32(s.colour);
    draw_line(s.line.x1, s.line.y1, s.line.x2, s.line.y2);
  }
  // Without this, later drawing would keep painting in the last stroke's colour.
  render_target.span = span;
  render_target.line = line;
}
