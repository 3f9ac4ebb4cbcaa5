#include "view/element_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "geometry/line.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "utility/process_state.h"
#include "view/aperture_stamps.h"
#include "view/edge_walk.h"
#include "view/ellipse.h"
#include "view/render_pass.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"

PIXEL_SIZE current_aperture_pixels;
ARC_PEN current_arc_pen;
int32_t cursor_arm_half_width = 38;
int32_t cursor_arm_half_height = 38;
void (*element_step_hook)(bool for_others) = nullptr;
void (*routing_path_drawn_hook)(const pkPOLY_D& path) = nullptr;

namespace {

// The current flash's exact raster position (the relative origin is the pixel it falls in).
dPOINT flash_exact;

// Render flag bits (set by the render pass).
constexpr uint8_t RENDER_OUTLINE_TRACES = 0x01;
constexpr uint8_t RENDER_OUTLINE_PADS = 0x02;
constexpr uint8_t RENDER_BLOCK_BOXES = 0x08;

const bool registered = register_reset_state("view: element rasterisers", [] {
  current_aperture_pixels = {};
  flash_exact = {0, 0};
  current_arc_pen = {};
  cursor_arm_half_width = cursor_arm_half_height = 38;
  element_step_hook = nullptr;
  routing_path_drawn_hook = nullptr;
  free_stamp_data();
});

bool outlined_traces() { return render_target.render_flags & RENDER_OUTLINE_TRACES; }
bool outlined_pads() { return render_target.render_flags & RENDER_OUTLINE_PADS; }

// The raster position of the current flash (the relative origin).
int32_t origin_x() { return screen_transform.origin_x; }
int32_t origin_y() { return screen_transform.origin_y; }

// The box of an aperture of pixel size p centred on the pixel (x, y): w by h pixels, at least one.
void aperture_box(int32_t x, int32_t y, const PIXEL_SIZE& p) {
  int32_t left, right, top, bottom;
  box_range(x, p.w, left, right);
  box_range(y, p.h, top, bottom);
  fill_raster_rect(left, top, right, bottom);
}

// The current aperture's extent around the current flash, exactly: the pixels whose centres it holds.
void flash_box_ranges(int32_t& left, int32_t& right, int32_t& top, int32_t& bottom) {
  box_range(flash_exact.x, current_aperture_extent.w * screen_transform.scale_x, left, right);
  box_range(flash_exact.y, current_aperture_extent.h * screen_transform.scale_y, top, bottom);
}

// Each element drawn counts (its walk and set-up cost about as much as a few spans), and may end a
// pass that has done too much.
constexpr uint64_t ELEMENT_WORK = 8;
void element_work() {
  add_render_work(ELEMENT_WORK);
  check_render_work();
}

// ---- Flash routines: each draws around the relative origin -------------------------------------

bool pad_pixel() {
  set_pixel(origin_x(), origin_y());
  return true;
}

bool pad_x_marker() {
  const int32_t dx = static_cast<int32_t>(std::nearbyint(0.1875 * cursor_arm_half_width));
  const int32_t dy = static_cast<int32_t>(std::nearbyint(0.1875 * cursor_arm_half_height));
  render_target.draw_x(origin_x(), origin_y(), dx, dy);
  return true;
}

bool pad_box() {
  int32_t left, right, top, bottom;
  flash_box_ranges(left, right, top, bottom);
  fill_raster_rect(left, top, right, bottom);
  return true;
}

bool pad_box_outline() {
  const PIXEL_SIZE& p = current_aperture_pixels;
  const int32_t x1 = origin_x() - p.hw, y1 = origin_y() - p.hh, x2 = origin_x() + p.hw, y2 = origin_y() + p.hh;
  outline_closed_ring({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
  return true;
}

// The smallest whole number not below x, within the raster coordinate bound: the first pixel whose
// centre lies at or after x. (std::ceil is a library call here; this is a hot path.)
int32_t column_at_or_after(double x) {
  const double limit = raster_coordinate_limit;
  x = std::clamp(x, -limit, limit);
  const int32_t i = static_cast<int32_t>(x);
  return i + (i < x);
}

// The columns of row `row` whose centres lie inside the ellipse around the exact raster position c
// with half axes rx, ry: left end included, right end not, as for boxes; false when none.
bool exact_round_columns(const dPOINT& c, double rx, double ry, double row, int32_t& left, int32_t& right) {
  const double dy = row - c.y;
  if (!(ry > 0) || !(std::fabs(dy) <= ry)) return false;
  const double half = rx * std::sqrt(std::max(1 - dy * dy / (ry * ry), 0.0));
  left = column_at_or_after(c.x - half);
  right = column_at_or_after(c.x + half) - 1;
  return left <= right;
}

// The row from..to less the hole's columns (none when hole_left > hole_right).
void span_around_hole(int32_t row, int32_t from, int32_t to, int32_t hole_left, int32_t hole_right) {
  if (hole_left > hole_right || hole_right < from || hole_left > to) {
    span_clipped(row, from, to);
    return;
  }
  if (from < hole_left) span_clipped(row, from, hole_left - 1);
  if (hole_right < to) span_clipped(row, hole_right + 1, to);
}

// A stroke of radius r along the segment a-b, with its direction worked out once for all its rows.
struct EXACT_STROKE {
  dPOINT a, b;
  double r = 0, ux = 0, uy = 0, length = 0;
  EXACT_STROKE(const dPOINT& from, const dPOINT& to, double radius) : a(from), b(to), r(radius) {
    length = std::hypot(b.x - a.x, b.y - a.y);
    if (length > 0) ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
  }

  // The columns (as doubles, left and right ends) of row y within distance r of the segment; false
  // when none. The stroke is convex, so its row is one interval: the union of its end discs' and its
  // body's. A row along an edge of the body holds none of it, as a row through the top or bottom of
  // a pad holds none of the pad: there only the end discs' single points meet the row.
  bool row_interval(double y, double& left, double& right) const {
    double disc_left[2], disc_right[2];
    int discs = 0;
    for (const dPOINT& end : {a, b}) {
      const double dy = y - end.y;
      if (std::fabs(dy) > r) continue;
      const double half = std::sqrt(r * r - dy * dy);
      disc_left[discs] = end.x - half, disc_right[discs++] = end.x + half;
    }
    left = INFINITY, right = -INFINITY;
    bool body = false;
    if (length > 0) {
      const double ry = y - a.y;
      // Across: |ux * ry - uy * rx| < r; along: 0 <= ux * rx + uy * ry <= length (rx = x - a.x).
      double low = -INFINITY, high = INFINITY;
      const auto limit_by = [&](double coefficient, double constant, double from, double to) {
        // from <= coefficient * rx + constant <= to
        if (coefficient == 0) {
          if (constant <= from || constant >= to) low = INFINITY;
          return;
        }
        double p = (from - constant) / coefficient, q = (to - constant) / coefficient;
        if (p > q) std::swap(p, q);
        low = std::max(low, p), high = std::min(high, q);
      };
      limit_by(-uy, ux * ry, -r, r);
      limit_by(ux, uy * ry, 0, length);
      if (low <= high) left = a.x + low, right = a.x + high, body = true;
    }
    for (int k = 0; k < discs; ++k) {
      // Without the body two discs that do not meet are two points on the body's edge: the wider.
      if (!body && k == 1 && (disc_left[1] > right || disc_right[1] < left)) {
        if (disc_right[1] - disc_left[1] > right - left) left = disc_left[1], right = disc_right[1];
        continue;
      }
      left = std::min(left, disc_left[k]), right = std::max(right, disc_right[k]);
    }
    return left <= right;
  }
};

}  // namespace

bool fill_exact_round(const dPOINT& c, double rx, double ry, double hole_rx, double hole_ry) {
  if (!(rx > 0) || !(ry > 0)) return false;
  const int32_t first_row = std::max(column_at_or_after(c.y - ry), 0);
  const int32_t last_row = std::min(column_at_or_after(c.y + ry) - 1, screen_transform.H);
  // Half width on a row dy from the centre: (rx / ry) * sqrt(ry^2 - dy^2). The rows' half widths
  // are worked out a block at a time, apart from the spans, so that their square roots overlap:
  // this is the loop of every round pad.
  const double ratio = rx / ry, ry2 = ry * ry;
  const bool has_hole = hole_rx > 0 && hole_ry > 0;
  const double hole_ratio = has_hole ? hole_rx / hole_ry : 0, hole_ry2 = hole_ry * hole_ry;
  constexpr int32_t block = 64;
  double halves[block];
  bool any = false;
  for (int32_t from = first_row; from <= last_row; from += block) {
    const int32_t count = std::min(block, last_row - from + 1);
    for (int32_t k = 0; k < count; ++k) {
      const double dy = from + k - c.y;
      halves[k] = ratio * std::sqrt(std::max(ry2 - dy * dy, 0.0));
    }
    for (int32_t k = 0; k < count; ++k) {
      const int32_t row = from + k;
      const int32_t left = column_at_or_after(c.x - halves[k]), right = column_at_or_after(c.x + halves[k]) - 1;
      if (left > right) continue;
      any = true;
      const double dy = row - c.y, dy2 = dy * dy;
      if (has_hole && dy2 <= hole_ry2) {
        const double hole_half = hole_ratio * std::sqrt(hole_ry2 - dy2);
        span_around_hole(row, left, right, column_at_or_after(c.x - hole_half),
                         column_at_or_after(c.x + hole_half) - 1);
        continue;
      }
      span_clipped(row, left, right);
    }
  }
  return any;
}

bool fill_exact_stroke(const dPOINT& a, const dPOINT& b, double rx, double ry) {
  if (!(rx > 0) || !(ry > 0)) return false;
  const double limit = raster_coordinate_limit;
  const auto column = [limit](double x) { return static_cast<int32_t>(std::clamp(std::ceil(x), -limit, limit)); };
  // Rows stretched by rx / ry turn the pen's ellipse into a circle of radius rx.
  const double stretch = rx / ry;
  const EXACT_STROKE stroke({a.x, a.y * stretch}, {b.x, b.y * stretch}, rx);
  const double first_row = std::max(std::ceil(std::min(a.y, b.y) - ry), 0.0);
  const double last_row = std::min(std::ceil(std::max(a.y, b.y) + ry) - 1, double(screen_transform.H));
  bool drawn = false;
  for (double row = first_row; row <= last_row; ++row) {
    double left, right;
    if (!stroke.row_interval(row * stretch, left, right)) continue;
    const int32_t from = column(left), to = column(right) - 1;
    if (from > to) continue;
    span_clipped(static_cast<int32_t>(row), from, to);
    drawn = true;
  }
  return drawn;
}

bool fill_exact_box_stroke(const dPOINT& a, const dPOINT& b, double w, double h) {
  if (!(w > 0) || !(h > 0)) return false;
  if (a.x == b.x || a.y == b.y) {
    // One box from end to end.
    const double limit = raster_coordinate_limit;
    const auto column = [limit](double x) { return static_cast<int32_t>(std::clamp(std::ceil(x), -limit, limit)); };
    const int32_t left = column(std::min(a.x, b.x) - w / 2), right = column(std::max(a.x, b.x) + w / 2) - 1;
    const int32_t top = column(std::min(a.y, b.y) - h / 2), bottom = column(std::max(a.y, b.y) + h / 2) - 1;
    if (left > right || top > bottom) return false;
    fill_raster_rect(left, top, right, bottom);
    return true;
  }
  // The hexagon the box sweeps: the convex hull of the boxes at both ends.
  std::vector<dPOINT> corners;
  for (const dPOINT& end : {a, b})
    for (const double sx : {-0.5, 0.5})
      for (const double sy : {-0.5, 0.5}) corners.push_back({end.x + sx * w, end.y + sy * h});
  std::sort(corners.begin(), corners.end(),
            [](const dPOINT& p, const dPOINT& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
  const auto turn = [](const dPOINT& o, const dPOINT& p, const dPOINT& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  std::vector<dPOINT> hull(2 * corners.size());
  size_t k = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], corners[i]) <= 0) --k;
    hull[k++] = corners[i];
  }
  for (size_t i = corners.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], corners[i - 1]) <= 0) --k;
    hull[k++] = corners[i - 1];
  }
  hull.resize(k - 1);
  return fill_raster_rings({hull});
}

namespace {

// The half axes of the current aperture's round shape, and of its hole, in raster pixels.
double round_half_x = 0, round_half_y = 0, hole_half_x = 0, hole_half_y = 0;

void set_round_halves(int32_t inner) {
  round_half_x = current_aperture_extent.w * screen_transform.scale_x / 2;
  round_half_y = current_aperture_extent.h * screen_transform.scale_y / 2;
  hole_half_x = inner * screen_transform.scale_x / 2;
  hole_half_y = inner * screen_transform.scale_y / 2;
}

// A pad too small or placed so that no pixel centre lies inside it still shows: as the pixel holding
// its centre, which is the first pixel a growing pad takes, so that a larger pad never draws fewer
// pixels than a smaller one at the same place.
void flash_pixel_if_none(bool drawn) {
  if (!drawn && point_on_screen({origin_x(), origin_y()})) draw_span(origin_y(), origin_x(), origin_x());
}

bool pad_round() {
  flash_pixel_if_none(fill_exact_round(flash_exact, round_half_x, round_half_y, 0, 0));
  return true;
}

bool pad_round_outline() {
  const PIXEL_SIZE& p = current_aperture_pixels;
  draw_ellipse_outline(origin_x(), origin_y(), p.hw, p.hh);
  return true;
}

bool pad_ring() {
  flash_pixel_if_none(fill_exact_round(flash_exact, round_half_x, round_half_y, hole_half_x, hole_half_y));
  return true;
}

// A square with a round hole: the rows of the box, each less the hole's columns on that row.
bool pad_square_with_hole() {
  int32_t left, right, top, bottom;
  flash_box_ranges(left, right, top, bottom);
  top = std::max(top, 0), bottom = std::min(bottom, screen_transform.H);
  if (left > screen_transform.W || right < 0) return true;
  for (int32_t row = top; row <= bottom; ++row) {
    int32_t hole_left = 0, hole_right = -1;
    exact_round_columns(flash_exact, hole_half_x, hole_half_y, row, hole_left, hole_right);
    span_around_hole(row, left, right, hole_left, hole_right);
  }
  return true;
}

// Obrounds: the straight part's half length (along the long axis) and the end circle's pixel size.
int32_t obround_half_length = 0;
PIXEL_SIZE obround_circle;

// An obround around the exact flash position: the pixels whose centres lie within the end circle's
// radius of the segment between the end centres (half axes rx, ry at uneven scales), with the
// boxes' half-open rule on each row.
bool pad_obround_exact() {
  const EXTENT e = current_aperture_extent;
  const bool lying = e.w >= e.h;
  const double sx = screen_transform.scale_x, sy = screen_transform.scale_y;
  const double diameter = lying ? e.h : e.w, rx = diameter * sx / 2, ry = diameter * sy / 2;
  const double half_length = std::fabs(double(e.w) - e.h) / 2 * (lying ? sx : sy);
  const dPOINT c = flash_exact;
  const double top = lying ? c.y : c.y - half_length, bottom = lying ? c.y : c.y + half_length;
  const double limit = raster_coordinate_limit;
  const auto column = [limit](double x) { return static_cast<int32_t>(std::clamp(std::ceil(x), -limit, limit)); };
  const double first_row = std::max(std::ceil(top - ry), 0.0);
  const double last_row = std::min(std::ceil(bottom + ry) - 1, double(screen_transform.H));
  bool drawn = false;
  for (double row = first_row; row <= last_row; ++row) {
    // The distance to the nearer end centre's row: 0 along a standing obround's straight part.
    const double dy = row < top ? top - row : (row > bottom ? row - bottom : 0);
    const double half = rx * std::sqrt(std::max(0.0, 1 - (dy / ry) * (dy / ry)));
    const double reach = lying ? half_length : 0;
    const int32_t left = column(c.x - reach - half), right = column(c.x + reach + half) - 1;
    if (left > right) continue;
    span_clipped(static_cast<int32_t>(row), left, right);
    drawn = true;
  }
  flash_pixel_if_none(drawn);
  return true;
}

void half_outline(int32_t x, int32_t y, int part) {
  set_ellipse(obround_circle);
  set_filter_centre(x, y);
  draw_ellipse(x, y, part);
  restore_base_span();
}

bool pad_obround_lying_outline() {
  const PIXEL_SIZE& p = current_aperture_pixels;
  const int32_t x = origin_x(), y = origin_y(), hl = obround_half_length;
  half_outline(x - hl, y, ELLIPSE_LEFT);
  half_outline(x + hl, y, ELLIPSE_RIGHT);
  draw_line(x - hl, y - p.hh, x + hl, y - p.hh);
  draw_line(x - hl, y - p.hh + p.h, x + hl, y - p.hh + p.h);
  return true;
}

bool pad_obround_standing_outline() {
  const PIXEL_SIZE& p = current_aperture_pixels;
  const int32_t x = origin_x(), y = origin_y(), hl = obround_half_length;
  half_outline(x, y - hl, ELLIPSE_UPPER);
  half_outline(x, y + hl, ELLIPSE_LOWER);
  draw_line(x - p.hw, y - hl, x - p.hw, y + hl);
  draw_line(x - p.hw + p.w, y - hl, x - p.hw + p.w, y + hl);
  return true;
}

// ---- Turned rectangles and obrounds ------------------------------------------------------------

// Whether the shape carries a rotation that is not a whole turn; a rectangle or obround so turned
// is drawn at its angle, not as the box of its turned size.
bool is_turned(const APERTURE_SHAPE& shape) {
  const double turns = shape.rotation / 360.0;
  return std::isfinite(turns) && turns != std::nearbyint(turns);
}

// The outline of the current turned rectangle or obround around the current flash, in raster
// doubles: the rectangle's corners, or the obround's straight sides with its ends flattened within
// a twentieth of a pixel.
std::vector<dPOINT> turned_pad_ring() {
  const APERTURE_SHAPE& shape = current_output_aperture;
  const double w = shape.first_size, h = (shape.flags() & SF_TWO_SIZES) ? shape.second_size : shape.first_size;
  std::vector<dPOINT> local;  // unturned, world units around the flash
  if (shape.type == SHAPE_OBROUND || shape.type == SHAPE_OBROUND2) {
    const bool lying = w >= h;
    const double r = std::min(w, h) / 2, half_length = std::fabs(w - h) / 2;
    const double r_pixels = std::max(r * std::max(screen_transform.scale_x, screen_transform.scale_y), 1.0);
    const double step = 2 * std::acos(std::max(0.0, 1 - 0.05 / r_pixels));
    const int n = static_cast<int>(std::clamp(std::ceil(M_PI / step), 2.0, 4096.0));
    for (int end = 0; end < 2; ++end) {
      const double centre = end ? -half_length : half_length;
      for (int k = 0; k <= n; ++k) {
        // Each end's half circle, from one side to the other, turning counter-clockwise.
        const double a = (end ? M_PI / 2 : -M_PI / 2) + M_PI * k / n;
        const double along = centre + r * std::cos(a), across = r * std::sin(a);
        local.push_back(lying ? dPOINT{along, across} : dPOINT{-across, along});
      }
    }
  } else {
    local = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  }
  const double a = shape.rotation * M_PI / 180, c = std::cos(a), s = std::sin(a);
  std::vector<dPOINT> ring;
  ring.reserve(local.size());
  for (const dPOINT& q : local)
    ring.push_back({flash_exact.x + (q.x * c - q.y * s) * screen_transform.scale_x,
                    flash_exact.y - (q.x * s + q.y * c) * screen_transform.scale_y});
  return ring;
}

bool pad_turned() {
  flash_pixel_if_none(fill_raster_rings({turned_pad_ring()}));
  return true;
}

bool pad_turned_outline() {
  std::vector<lPOINT> points;
  for (const dPOINT& d : turned_pad_ring()) {
    const double limit = raster_coordinate_limit;
    const lPOINT p(std::clamp(d.x, -limit, limit), std::clamp(d.y, -limit, limit));
    if (points.empty() || !(points.back() == p)) points.push_back(p);
  }
  outline_closed_ring(points);
  return true;
}

ELEMENT_FN pad_routine = nullptr;

ELEMENT_FN choose_obround_routine(bool outlined) {
  const EXTENT e = current_aperture_extent;
  if (e.w >= e.h) {
    obround_half_length = width_to_pixels_x(static_cast<uint32_t>(e.w) - static_cast<uint32_t>(e.h));
    obround_circle = round_pixel_size(e.h, e.h);
    current_aperture_pixels.hw = obround_half_length;
    current_aperture_pixels.w = 2 * obround_half_length;
    return outlined ? pad_obround_lying_outline : pad_obround_exact;
  }
  obround_half_length = width_to_pixels_y(static_cast<uint32_t>(e.h) - static_cast<uint32_t>(e.w));
  obround_circle = round_pixel_size(e.w, e.w);
  current_aperture_pixels.hh = obround_half_length;
  current_aperture_pixels.h = 2 * obround_half_length;
  return outlined ? pad_obround_standing_outline : pad_obround_exact;
}

ELEMENT_FN choose_custom(const APERTURE_SHAPE& shape, bool outlined) {
  const PIXEL_SIZE& p = current_aperture_pixels;
  if (p.hw <= 1 && p.hh <= 1) return pad_box;
  // The walk's bucket, whose copies (step and repeat) ask again: its stamp is prepared once a pass.
  const void* bucket = render_pass_running() ? current_element.bucket : nullptr;
  const CUSTOM_PAD_KEY key{bucket,
                           current_el_handle.aperture,
                           screen_transform.scale_x,
                           screen_transform.scale_y,
                           screen_transform.W,
                           screen_transform.H,
                           outlined};
  if (ELEMENT_FN prepared = prepared_custom_pad_routine(key)) return prepared;
  const std::vector<uint8_t> list = aperture_primitive_list(shape);
  if (list.empty() || list_record_count(list) == 0) return pad_pixel;
  return choose_custom_pad_routine(list, outlined, key);
}

ELEMENT_FN choose_round(const APERTURE_SHAPE& shape, bool outlined) {
  const int32_t inner = shape.inner_size();
  if (inner == 0 && outlined) return pad_round_outline;
  if (outlined) return choose_custom(shape, true);
  current_aperture_pixels = round_pixel_size(current_aperture_extent.w, current_aperture_extent.h);
  set_round_halves(inner);
  return inner == 0 ? pad_round : pad_ring;
}

// ---- Traces ------------------------------------------------------------------------------------

// A pixel count of a product in doubles, kept within the raster coordinate bound.
int32_t saturated_pixels(double v) {
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, 0.0, double(raster_coordinate_limit))));
}

// World sums (an arc's centre plus an end) may pass the 32-bit range; they saturate first.
lPOINT raster_position(int64_t x, int64_t y) {
  auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  lPOINT p;
  return world_to_screen(p, c(x), c(y));
}

// The part of a world segment near the visible rectangle (margin in pixels, the pen's reach
// included); false when none. Its ends then convert to raster positions near the raster.
bool clip_to_view(POINT_PAIR& seg, int32_t margin_pixels) { return clip_world_segment_to_view(seg, margin_pixels + 2); }

// The straight body of a round pen from a to b (raster positions, not on one row or column): the
// pixels whose centres lie nearer the segment's line than half the pen and between its ends. An
// integer offset quadrilateral filled with inclusive edges came out a pixel or two too thick.
void fill_round_stroke_body(lPOINT a, lPOINT b, double pen_pixels) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, length = std::hypot(dx, dy);
  const double ux = dx / length, uy = dy / length, half = pen_pixels / 2;
  const double reach = std::ceil(half) + 1;
  const int64_t first_row = std::max<int64_t>(0, static_cast<int64_t>(std::min(a.y, b.y) - reach));
  const int64_t last_row = std::min<int64_t>(screen_transform.H, static_cast<int64_t>(std::max(a.y, b.y) + reach));
  for (int64_t row = first_row; row <= last_row; ++row) {
    const double ry = double(row) - a.y;
    // Across: |ux * ry - uy * rx| < half (open); along: 0 <= ux * rx + uy * ry <= length (closed).
    double across_low = (ux * ry - half) / uy, across_high = (ux * ry + half) / uy;
    if (across_low > across_high) std::swap(across_low, across_high);
    double along_low = -uy * ry / ux, along_high = (length - uy * ry) / ux;
    if (along_low > along_high) std::swap(along_low, along_high);
    const double first = std::max(std::floor(across_low) + 1, std::ceil(along_low));
    const double last = std::min(std::ceil(across_high) - 1, std::floor(along_high));
    if (first > last) continue;
    const double limit = raster_coordinate_limit;
    span_clipped(static_cast<int32_t>(row), static_cast<int32_t>(std::clamp(first + a.x, -limit, limit)),
                 static_cast<int32_t>(std::clamp(last + a.x, -limit, limit)));
  }
}

}  // namespace

void draw_trace_between(lPOINT a, lPOINT b, int64_t dx, int64_t dy, const PIXEL_SIZE& p, bool rectangular) {
  if (rectangular) {
    // The straight cases: the aperture's box swept from one end to the other.
    if (dy == 0 || dx == 0) {
      int32_t left, right, top, bottom;
      box_range(std::min(a.x, b.x), p.w, left, right);
      box_range(std::min(a.y, b.y), p.h, top, bottom);
      fill_raster_rect(left, top, right + std::abs(b.x - a.x), bottom + std::abs(b.y - a.y));
    } else if (a == b) {
      aperture_box(a.x, a.y, p);
    } else if (draw_segment_body(a.x, a.y, b.x, b.y, p.w, p.h)) {
      aperture_box(a.x, a.y, p);
      aperture_box(b.x, b.y, p);
    }
    return;
  }
  set_ellipse(p);
  if (dx == 0) {
    const lPOINT& upper = a.y <= b.y ? a : b;
    const lPOINT& lower = a.y <= b.y ? b : a;
    fill_raster_rect(upper.x - p.hw, upper.y, upper.x + p.hw, lower.y);
    draw_ellipse(upper.x, upper.y, ELLIPSE_UPPER);
    draw_ellipse(lower.x, lower.y, ELLIPSE_LOWER);
  } else if (dy == 0) {
    const lPOINT& left = a.x <= b.x ? a : b;
    const lPOINT& right = a.x <= b.x ? b : a;
    fill_raster_rect(left.x, left.y - p.hh, right.x, left.y + p.hh);
    draw_ellipse(left.x, left.y, ELLIPSE_LEFT);
    draw_ellipse(right.x, right.y, ELLIPSE_RIGHT);
  } else if (a == b) {
    draw_ellipse(a.x, a.y, ELLIPSE_WHOLE);
  } else if (a.x == b.x || a.y == b.y || p.w != p.h) {
    // Ends on one raster column or row although the world segment is slanted, or an uneven pen:
    // the integer offset body.
    const double adx = std::fabs(static_cast<double>(dx)), ady = std::fabs(static_cast<double>(dy));
    const double len = std::hypot(adx, ady);
    const int32_t ox = static_cast<int32_t>(std::nearbyint(p.w * ady / len));
    const int32_t oy = static_cast<int32_t>(std::nearbyint(p.h * adx / len));
    draw_segment_body(a.x, a.y, b.x, b.y, ox, oy);
    set_ellipse(p);
    draw_ellipse(a.x, a.y, ELLIPSE_WHOLE);
    draw_ellipse(b.x, b.y, ELLIPSE_WHOLE);
  } else {
    fill_round_stroke_body(a, b, p.w);
    draw_ellipse(a.x, a.y, ELLIPSE_WHOLE);
    draw_ellipse(b.x, b.y, ELLIPSE_WHOLE);
  }
}

namespace {

bool is_rectangular(uint8_t type) { return type == SHAPE_SQUARE || type == SHAPE_RECT; }

bool trace_routine() {
  element_work();
  const EL_HANDLE& h = current_el_handle;
  return draw_trace(h.x1, h.y1, h.x2, h.y2);
}

// ---- Arcs --------------------------------------------------------------------------------------

// Thin arcs whose circle spans more raster pixels than this are drawn as chords: the ellipse scan
// would need positions beyond the raster coordinate bound.
constexpr double far_arc_pixels = 1 << 24;

// An angle within a few turns of 0 (sums and differences of atan2) taken to [0, 2 pi).
double wrap_angle(double a) {
  while (a < 0) a += 2 * M_PI;
  while (a >= 2 * M_PI) a -= 2 * M_PI;
  return a;
}

int32_t world_coordinate(double v) {
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, double(INT32_MIN), double(INT32_MAX))));
}

// The chords of the arc between clockwise turns t_from and t_to from its start, each drawn as a
// line, clipped to the view in world coordinates.
void draw_arc_chords(double cx, double cy, double radius, double start_angle, double t_from, double t_to) {
  const double r_pixels = radius * std::max(screen_transform.scale_x, screen_transform.scale_y);
  const double step = 2 * std::acos(std::max(0.0, 1 - 0.25 / std::max(r_pixels, 1.0)));
  const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(std::ceil((t_to - t_from) / step)), 1, 1 << 20);
  auto point_at = [&](int64_t k) {
    const double a = start_angle - (t_from + (t_to - t_from) * static_cast<double>(k) / static_cast<double>(n));
    return lPOINT{world_coordinate(cx + radius * std::cos(a)), world_coordinate(cy + radius * std::sin(a))};
  };
  lPOINT previous = point_at(0);
  for (int64_t k = 1; k <= n; ++k) {
    const lPOINT next = point_at(k);
    POINT_PAIR chord{previous.x, previous.y, next.x, next.y};
    if (clip_to_view(chord, 0)) {
      const lPOINT a = raster_position(chord.x1, chord.y1), b = raster_position(chord.x2, chord.y2);
      draw_line(a.x, a.y, b.x, b.y);
    }
    previous = next;
  }
}

// A far arc's line: only the part of its sweep that can meet the view is sampled.
void draw_far_arc(const ARC_WORDS& arc) {
  const double cx = arc.cx, cy = arc.cy;
  const double radius = std::hypot(double(arc.x1), double(arc.y1));
  const double a0 = std::atan2(double(arc.y1), double(arc.x1));
  const double sweep = arc.quadrants == 31 ? 2 * M_PI : wrap_angle(a0 - std::atan2(double(arc.y2), double(arc.x2)));
  const double margin = 4 / std::max(std::min(screen_transform.scale_x, screen_transform.scale_y), 1e-12);
  const lRECT& v = screen_transform.visible;
  const double x1 = v.xmin - margin, y1 = v.ymin - margin, x2 = v.xmax + margin, y2 = v.ymax + margin;
  if (cx >= x1 && cx <= x2 && cy >= y1 && cy <= y2) {
    draw_arc_chords(cx, cy, radius, a0, 0, sweep);
    return;
  }
  // The view seen from the centre: an angular window narrower than a half turn.
  const double base = std::atan2((y1 + y2) / 2 - cy, (x1 + x2) / 2 - cx);
  double low = 0, high = 0;
  for (double x : {x1, x2})
    for (double y : {y1, y2}) {
      const double d = std::remainder(std::atan2(y - cy, x - cx) - base, 2 * M_PI);
      low = std::min(low, d), high = std::max(high, d);
    }
  // Clockwise turns from the start at which the arc enters and leaves the window, once round.
  const double enter = wrap_angle(a0 - (base + high)), width = high - low;
  for (double from : {enter - 2 * M_PI, enter}) {
    const double t_from = std::max(from, 0.0), t_to = std::min(from + width, sweep);
    if (t_from < t_to) draw_arc_chords(cx, cy, radius, a0, t_from, t_to);
  }
}

bool is_far_arc(const ARC_WORDS& arc) {
  const double radius = std::hypot(double(arc.x1), double(arc.y1));
  const dPOINT c = world_to_screen_exact(arc.cx, arc.cy);
  const double scale = std::max(screen_transform.scale_x, screen_transform.scale_y);
  return radius * scale > far_arc_pixels || std::fabs(c.x) > far_arc_pixels || std::fabs(c.y) > far_arc_pixels;
}

// The one-pixel line of an arc.
void draw_thin_arc(const ARC_WORDS& arc) {
  if (is_far_arc(arc)) {
    draw_far_arc(arc);
    return;
  }
  const lPOINT s = raster_position(int64_t(arc.cx) + arc.x1, int64_t(arc.cy) + arc.y1);
  const lPOINT e = raster_position(int64_t(arc.cx) + arc.x2, int64_t(arc.cy) + arc.y2);
  if (s == e && arc.quadrants != 31 && std::popcount(arc.quadrants & 15u) < 2) {
    // Through the current mode, so that the edit tool's XOR previews show thin dots too.
    if (point_on_screen(s)) draw_span(s.y, s.x, s.x);
    return;
  }
  draw_arc_words(arc, ARC_PEN{});
}

// One side of a wedge about the arc's centre, a half plane through it: a * u >= b * v.
struct HALF_PLANE {
  double a = 0, b = 0, ratio = 0;
  HALF_PLANE(double a_, double b_) : a(a_), b(b_), ratio(a_ != 0 ? b_ / a_ : 0) {}
  // Narrows [low, high] to the columns u of row v it holds; false when none.
  bool narrow(double v, double& low, double& high) const {
    if (a > 0) low = std::max(low, ratio * v);
    else if (a < 0) high = std::min(high, ratio * v);
    else if (b * v > 0) return false;
    return low <= high;
  }
};

// Part of a row's span; the ring's hole is closed (its edge belongs to it), so that a part starting
// at the hole leaves out a pixel centre on that edge, as a level trace leaves out the rows along its
// edges: an arc is as thick at its apex as a trace at that height.
struct SPAN_PART {
  double left, right;
  bool open_left;
  bool before(const SPAN_PART& o) const { return left < o.left || (left == o.left && !open_left && o.open_left); }
};

// The stroke of a round pen of the size (database units) along the arc: the pixels whose centres
// lie within half the pen of the arc, each row's left end included and its right end not, as for
// the straight stroke. That is the ring about the centre within the arc's sweep, and the pen's disc
// at each end. False when no pixel centre (of the raster's rows) lies inside.
bool fill_exact_arc_stroke(const ARC_WORDS& arc, double pen_size) {
  const double sx = screen_transform.scale_x, sy = screen_transform.scale_y;
  const double r = pen_size * sx / 2;
  if (!(r > 0) || !(sy > 0)) return false;
  // Rows stretched by sx / sy make the circle and the pen round: there a point lies at its world
  // offset from the centre times sx, v upwards.
  const double stretch = sx / sy;
  const dPOINT c = world_to_screen_exact(arc.cx, arc.cy);
  const double radius =
      (arc.radius != 0 ? std::fabs(double(arc.radius)) : std::hypot(double(arc.x1), double(arc.y1))) * sx;
  const dPOINT s{arc.x1 * sx, arc.y1 * sx}, e{arc.x2 * sx, arc.y2 * sx};
  const bool full = (arc.quadrants & 31) == 31;
  // Clockwise from the start; ends in one direction make a whole turn when the arc crosses axes.
  const double a0 = std::atan2(double(arc.y1), double(arc.x1));
  double sweep = full ? 2 * M_PI : wrap_angle(a0 - std::atan2(double(arc.y2), double(arc.x2)));
  if (sweep == 0 && (arc.quadrants & 15) != 0) sweep = 2 * M_PI;
  // The sweep in wedges of at most a half turn, each the meet of two half planes: p clockwise of (or
  // on) its first side and counter-clockwise of (or on) its second. A sweep of nothing has none.
  HALF_PLANE sides[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  int wedges = 0;
  if (!full && sweep > 0) {
    wedges = sweep <= M_PI ? 1 : 2;
    dPOINT from{double(arc.x1), double(arc.y1)};
    for (int k = 0; k < wedges; ++k) {
      const double to_angle = a0 - sweep * (k + 1) / wedges;
      const dPOINT to =
          k + 1 == wedges ? dPOINT{double(arc.x2), double(arc.y2)} : dPOINT{std::cos(to_angle), std::sin(to_angle)};
      sides[2 * k] = HALF_PLANE(from.y, from.x);
      sides[2 * k + 1] = HALF_PLANE(-to.y, -to.x);
      from = to;
    }
  }
  // The rows the arc can reach: its ends, and the top and bottom of its circle where it passes them.
  double v_low = std::min(s.y, e.y), v_high = std::max(s.y, e.y);
  if (full || wrap_angle(a0 - M_PI / 2) <= sweep) v_high = radius;
  if (full || wrap_angle(a0 + M_PI / 2) <= sweep) v_low = -radius;
  const double limit = double(screen_transform.H);
  const double first_row = std::clamp(std::ceil(c.y - (v_high + r) / stretch), 0.0, limit + 1);
  const double last_row = std::clamp(std::floor(c.y - (v_low - r) / stretch), -1.0, limit);
  // The first pixel whose centre lies after x: one past the last at or before it.
  const auto column_after = [](double x) {
    const double limit = raster_coordinate_limit;
    x = std::clamp(x, -limit, limit - 1);
    const int32_t i = static_cast<int32_t>(x);
    return i - (x < i) + 1;
  };
  const double outer_radius = radius + r, inner_radius = radius - r;
  const int end_count = full ? 0 : 2;
  const dPOINT ends[2] = {s, e};
  const bool ring = full || wedges > 0;
  bool drawn = false;
  for (double row = first_row; row <= last_row; ++row) {
    const double v = (c.y - row) * stretch, distance = std::fabs(v);
    SPAN_PART parts[6];
    int count = 0;
    if (ring && distance <= outer_radius) {
      const double outer = std::sqrt((outer_radius - distance) * (outer_radius + distance));
      // Left of the centre [-outer, -inner], right of it (inner, outer]; one piece without the hole.
      const bool hole = inner_radius >= distance;
      const double inner = hole ? std::sqrt((inner_radius - distance) * (inner_radius + distance)) : -outer;
      const double left_end = hole ? -inner : outer;
      if (full) {
        parts[count++] = {-outer, left_end, false};
        if (hole) parts[count++] = {inner, outer, true};
      } else {
        for (int w = 0; w < wedges; ++w) {
          double low = -INFINITY, high = INFINITY;
          if (!sides[2 * w].narrow(v, low, high) || !sides[2 * w + 1].narrow(v, low, high)) continue;
          if (-outer <= high && low <= left_end)
            parts[count++] = {std::max(low, -outer), std::min(high, left_end), false};
          if (hole && inner <= high && low <= outer)
            parts[count++] = {std::max(low, inner), std::min(high, outer), inner >= low};
        }
      }
    }
    for (int k = 0; k < end_count; ++k) {
      const double dv = v - ends[k].y;
      if (std::fabs(dv) > r) continue;
      const double half = std::sqrt((r - dv) * (r + dv));
      parts[count++] = {ends[k].x - half, ends[k].x + half, false};
    }
    if (count == 0) continue;
    // Left to right, the parts that meet joined, so that no pixel is drawn twice.
    for (int k = 1; k < count; ++k)
      for (int j = k; j > 0 && parts[j].before(parts[j - 1]); --j) std::swap(parts[j], parts[j - 1]);
    const int32_t y = static_cast<int32_t>(row);
    SPAN_PART run = parts[0];
    for (int k = 1; k <= count; ++k) {
      // A part that starts at the hole's edge where the run ends leaves that point out.
      if (k < count && (parts[k].left < run.right || (parts[k].left == run.right && !parts[k].open_left))) {
        run.right = std::max(run.right, parts[k].right);
        continue;
      }
      const int32_t from = run.open_left ? column_after(c.x + run.left) : column_at_or_after(c.x + run.left);
      const int32_t to = column_at_or_after(c.x + run.right) - 1;
      if (from <= to) {
        span_clipped(y, from, to);
        drawn = true;
      }
      if (k < count) run = parts[k];
    }
  }
  return drawn;
}

}  // namespace

void draw_arc_with_pen(const ARC_WORDS& arc) {
  // A thick pen holds the pixel centres of its exact stroke, as a trace does; one that holds none
  // still shows, as the arc's one-pixel line.
  if (current_arc_pen.thick && fill_exact_arc_stroke(arc, current_arc_pen.size)) return;
  draw_thin_arc(arc);
}

namespace {

// ---- Routing paths -----------------------------------------------------------------------------

// A segment of a path: with a thick pen a trace or an arc of the tool's round aperture.
void draw_path_segment(const lSEG& s, bool thick) {
  if (s.is_arc()) {
    // The outline's arcs come in travel order; arc words run clockwise.
    lSEG clockwise = s;
    clockwise.normalize_direction();
    ARC_WORDS arc;
    set_arc_words(arc, clockwise);
    draw_arc_with_pen(arc);
  } else if (thick) {
    draw_trace(s.x1, s.y1, s.x2, s.y2);
  } else {
    POINT_PAIR part = s.pair();
    if (!clip_to_view(part, 0)) return;
    const lPOINT a = raster_position(part.x1, part.y1), b = raster_position(part.x2, part.y2);
    draw_line(a.x, a.y, b.x, b.y);
  }
}

// The tool circle at the start of an outlined path, with a diameter along the start direction.
void draw_path_start_tool(const lSEG& first, const PIXEL_SIZE& tool) {
  const lPOINT start = first.is_arc() ? lPOINT{first.cx + first.x1, first.cy + first.y1} : first.start();
  double dx, dy;
  if (first.is_arc()) {
    // The tangent at the start: perpendicular to the radius, turning with the arc.
    const double rx = first.x1, ry = first.y1;
    dx = first.is_ccw() ? -ry : ry;
    dy = first.is_ccw() ? rx : -rx;
  } else {
    dx = double(first.x2) - first.x1;
    dy = double(first.y2) - first.y1;
  }
  const lPOINT c = raster_position(start.x, start.y);
  draw_ellipse_outline(c.x, c.y, tool.hw, tool.hh);
  const double len = std::hypot(dx, dy);
  if (len == 0) return;
  const int32_t vx = static_cast<int32_t>(std::nearbyint(dx / len * tool.hw));
  const int32_t vy = static_cast<int32_t>(std::nearbyint(-dy / len * tool.hh));
  draw_line(c.x + vx, c.y + vy, c.x - vx, c.y - vy);
}

bool path_routine() {
  element_work();
  pkPOLY_D* path = current_el_handle.path;
  if (!path) return true;
  if (routing_path_drawn_hook) routing_path_drawn_hook(*path);
  const int32_t tool_size = path->tool_size();
  set_current_aperture(APERTURE_SHAPE(SHAPE_ROUND, tool_size));
  const PIXEL_SIZE tool = aperture_pixel_size(tool_size, tool_size);
  current_aperture_pixels = tool;
  const bool thick = !outlined_traces() && !(tool.w == 0 && tool.h == 0);
  if (thick) set_round_pen(tool_size);
  else set_thin_pen();
  const std::vector<lSEG> segments = path_segments(*path, true);
  for (const lSEG& s : segments) draw_path_segment(s, thick);
  if (!thick && outlined_traces() && !segments.empty()) draw_path_start_tool(segments.front(), tool);
  return true;
}

bool arc_routine() {
  element_work();
  return draw_arc_element();
}

bool polygon_routine() {
  element_work();
  if (!current_el_handle.polygon) return true;
  return draw_polygon_group(*current_el_handle.polygon, outlined_traces());
}

// ---- Step-and-repeat boxes ---------------------------------------------------------------------

void draw_world_box(const lRECT& box) {
  if (!world_box_meets_view(box, 0)) return;
  const POINT_PAIR sides[4] = {{box.xmin, box.ymin, box.xmax, box.ymin},
                               {box.xmax, box.ymin, box.xmax, box.ymax},
                               {box.xmax, box.ymax, box.xmin, box.ymax},
                               {box.xmin, box.ymax, box.xmin, box.ymin}};
  for (POINT_PAIR side : sides) {
    if (!clip_to_view(side, 0)) continue;
    const lPOINT a = raster_position(side.x1, side.y1), b = raster_position(side.x2, side.y2);
    draw_line(a.x, a.y, b.x, b.y);
  }
}

void draw_block_copies(BUCKET_HEAD* list, int32_t x0, int32_t y0) {
  for (EL_BUCKET* b = list->first; b; b = b->next) {
    SR_BLOCK* block = b->sr_block();
    if (!block) continue;
    if (element_step_hook) element_step_hook(true);
    lRECT members = lRECT::empty();
    // The block's whole box, whatever of it is shown.
    bucket_list_bbox(block, members, true, false);
    if (!members.is_ordered()) continue;
    for (int32_t i = 0; i < block->params.nx; ++i) {
      for (int32_t j = 0; j < block->params.ny; ++j) {
        REPEAT_OFFSET at;
        repeat_position(at, x0, y0, i, j, block->params);
        lRECT moved;
        members.translated(moved, {at.x, at.y});
        draw_world_box(moved);
        draw_block_copies(block, at.x, at.y);
      }
    }
  }
}

}  // namespace

// ---- Interfaces ----------------------------------------------------------------------------------

PIXEL_SIZE aperture_pixel_size(uint32_t sx, uint32_t sy) {
  PIXEL_SIZE p;
  p.w = saturated_pixels(sx * screen_transform.scale_x);
  p.h = saturated_pixels(sy * screen_transform.scale_y);
  p.hw = p.w >> 1;
  p.hh = p.h >> 1;
  return p;
}

PIXEL_SIZE round_pixel_size(uint32_t sx, uint32_t sy) {
  PIXEL_SIZE p = aperture_pixel_size(sx, sy);
  // Clamped before the conversion: a huge size at a high zoom stays within the rounded size's half.
  const auto half = [](double exact, int32_t rounded) {
    return static_cast<int32_t>(std::clamp(std::ceil(exact / 2 - 1), 0.0, double(rounded >> 1)));
  };
  p.hw = half(sx * screen_transform.scale_x, p.w);
  p.hh = half(sy * screen_transform.scale_y, p.h);
  return p;
}

void set_round_pen(int32_t diameter) {
  const PIXEL_SIZE p = round_pixel_size(diameter, diameter);
  // Thick as a trace of the same aperture is: whenever its pixel size is not 0 x 0.
  const PIXEL_SIZE nearest = aperture_pixel_size(diameter, diameter);
  current_arc_pen = {p.hw, p.hh, diameter, nearest.w != 0 || nearest.h != 0};
}

void set_thin_pen() { current_arc_pen = {}; }

ELEMENT_FN choose_pad_routine() {
  const APERTURE_SHAPE& shape = current_output_aperture;
  current_aperture_pixels = aperture_pixel_size(current_aperture_extent.w, current_aperture_extent.h);
  const PIXEL_SIZE& p = current_aperture_pixels;
  const bool outlined = outlined_pads();
  if (p.w == 0 && p.h == 0) return pad_routine = shape.type == SHAPE_POLYGON ? pad_x_marker : pad_pixel;
  const bool turnable = shape.type == SHAPE_RECT || shape.type == SHAPE_OBROUND || shape.type == SHAPE_OBROUND2 ||
                        (shape.type == SHAPE_SQUARE && shape.inner_size() == 0);
  if (turnable && is_turned(shape)) return pad_routine = outlined ? pad_turned_outline : pad_turned;
  switch (shape.type) {
    case SHAPE_ROUND: return pad_routine = choose_round(shape, outlined);
    case SHAPE_SQUARE:
      if (shape.inner_size() == 0) return pad_routine = outlined ? pad_box_outline : pad_box;
      if (outlined) return pad_routine = choose_custom(shape, true);
      set_round_halves(shape.inner_size());
      return pad_routine = pad_square_with_hole;
    case SHAPE_RECT: return pad_routine = outlined ? pad_box_outline : pad_box;
    case SHAPE_OBROUND:
    case SHAPE_OBROUND2: return pad_routine = choose_obround_routine(outlined);
    case SHAPE_NC_TOOL:
      if (shape.tool_type() != 4) return pad_routine = choose_round(APERTURE_SHAPE(SHAPE_ROUND, 0), outlined);
      return pad_routine = choose_custom(shape, outlined);
    default: return pad_routine = choose_custom(shape, outlined);
  }
}

bool draw_flash() {
  element_work();
  const lPOINT o = raster_position(current_el_handle.x1, current_el_handle.y1);
  screen_transform.origin_x = o.x;
  screen_transform.origin_y = o.y;
  flash_exact = world_to_screen_exact(current_el_handle.x1, current_el_handle.y1);
  return pad_routine ? pad_routine() : true;
}

ELEMENT_FN choose_element_routine(uint8_t type) {
  if (!element_type_shown(type)) return nullptr;
  switch (type) {
    case EL_TRACE:
      current_aperture_pixels = is_rectangular(current_output_aperture.type)
                                    ? aperture_pixel_size(current_aperture_extent.w, current_aperture_extent.h)
                                    : round_pixel_size(current_aperture_extent.w, current_aperture_extent.h);
      return trace_routine;
    case EL_ARC:
      if (current_output_aperture.type == SHAPE_POLYGON || outlined_traces()) set_thin_pen();
      else set_round_pen(current_aperture_extent.w);
      return arc_routine;
    case EL_POLYGON: return polygon_routine;
    case EL_PATH: return path_routine;
    default: return nullptr;
  }
}

ELEMENT_FN choose_routine(uint8_t bucket_type) {
  // The walk has just copied the bucket's aperture (a macro's primitives with it) for this bucket or
  // copy of a block.
  add_render_work(ELEMENT_WORK + current_output_aperture.data.size() / 64);
  check_render_work();
  ELEMENT_FN fn = bucket_type == EL_PAD ? (choose_pad_routine(), draw_flash) : choose_element_routine(bucket_type);
  if (fn && element_step_hook) element_step_hook(bucket_type != EL_PAD);
  return fn;
}

bool draw_trace(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const PIXEL_SIZE& p = current_aperture_pixels;
  POINT_PAIR part{x1, y1, x2, y2};
  if (!clip_to_view(part, std::max(p.w, p.h))) return true;
  const lPOINT a = raster_position(part.x1, part.y1), b = raster_position(part.x2, part.y2);
  if (current_output_aperture.type == SHAPE_POLYGON || outlined_traces() || (p.w == 0 && p.h == 0)) {
    draw_line(a.x, a.y, b.x, b.y);
    return true;
  }
  // The pixels whose centres the trace's exact outline holds, as for pads: rounding the ends and the
  // pen to whole pixels first made a trace a pixel thinner or thicker than its own pad.
  const dPOINT ea = world_to_screen_exact(part.x1, part.y1), eb = world_to_screen_exact(part.x2, part.y2);
  const double w = current_aperture_extent.w * screen_transform.scale_x;
  const double h = current_aperture_extent.h * screen_transform.scale_y;
  const bool drawn = is_rectangular(current_output_aperture.type) ? fill_exact_box_stroke(ea, eb, w, h)
                                                                  : fill_exact_stroke(ea, eb, w / 2, h / 2);
  // A trace that holds no pixel centre still shows, as its centre line.
  if (!drawn) draw_line(a.x, a.y, b.x, b.y);
  return true;
}

bool draw_segment_body(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ox, int32_t oy) {
  const int32_t gx = ox - ox / 2, gy = oy - oy / 2;
  const lRECT grown{std::min(x1, x2) - gx, std::min(y1, y2) - gy, std::max(x1, x2) + gx, std::max(y1, y2) + gy};
  if (grown.xmax < 0 || grown.ymax < 0 || grown.xmin > screen_transform.W || grown.ymin > screen_transform.H)
    return false;
  if ((ox == 0 && oy == 0) || (x1 == x2 && ox == 0) || (y1 == y2 && oy == 0)) {
    draw_line(x1, y1, x2, y2);
    return false;
  }
  // The offset crosses the segment: in world terms its x part turns with dy > 0 (raster dy < 0)
  // and its y part with dx > 0.
  if (y2 < y1) ox = -ox;
  if (x2 > x1) oy = -oy;
  const int32_t hx = ox / 2, hy = oy / 2;
  const int32_t quad[4][2] = {
      {x1 - hx + ox, y1 - hy + oy}, {x2 - hx + ox, y2 - hy + oy}, {x2 - hx, y2 - hy}, {x1 - hx, y1 - hy}};
  // Clipped only when the body leaves the raster.
  fill_convex_points(quad, 4);
  return true;
}

bool draw_arc_element() {
  draw_arc_with_pen(current_el_handle.arc);
  return true;
}

bool draw_block_boxes(BUCKET_HEAD* list) {
  if (!list || !(render_target.render_flags & RENDER_BLOCK_BOXES)) return true;
  draw_block_copies(list, repeat_offset.x, repeat_offset.y);
  return true;
}

void box_range(double centre, double size, int32_t& first, int32_t& last) {
  const double limit = raster_coordinate_limit;
  const auto pixel = [limit](double v) { return static_cast<int32_t>(std::clamp(v, -limit, limit)); };
  first = pixel(std::ceil(centre - size / 2));
  last = pixel(std::ceil(centre + size / 2)) - 1;
  if (last < first) first = last = pixel(std::nearbyint(centre));
}

namespace {

// The pixels of the line from a to b less b's own: the next edge of a ring starts there.
void edge_without_end(const lPOINT& a, const lPOINT& b) {
  EDGE_WALKER edge;
  edge.start(a.x, a.y, b.x, b.y, true);
  const int32_t first_row = std::max(std::min(a.y, b.y), 0),
                last_row = std::min(std::max(a.y, b.y), screen_transform.H);
  for (int32_t row = first_row; row <= last_row; ++row) {
    int32_t first, last;
    edge.run_at(row, first, last);
    if (row == b.y) {
      // b ends the run on its row: the run loses that end.
      if (first == b.x) ++first;
      else if (last == b.x) --last;
    }
    if (first <= last) span_clipped(row, first, last);
  }
}

}  // namespace

void outline_closed_ring(const std::vector<lPOINT>& points) {
  size_t n = points.size();
  while (n > 1 && points[n - 1] == points[0]) --n;
  if (n == 1) {
    if (point_on_screen(points[0])) draw_span(points[0].y, points[0].x, points[0].x);
    return;
  }
  for (size_t k = 0; k < n; ++k) {
    const lPOINT& a = points[k];
    const lPOINT& b = points[(k + 1) % n];
    if (!(a == b)) edge_without_end(a, b);
  }
}
