#include "formats/aperture_output.h"

#include <algorithm>
#include <cmath>

#include "formats/data_file.h"
#include "formats/export_driver.h"
#include "formats/output_format.h"
#include "geometry/affine.h"
#include "geometry/polygon_group.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/poly_ops.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

namespace {

// Inches or centimetres per job unit for environment comments (no metric factor 10).
double environment_factor() { return job_to_output_factor(output_format.metric != 0); }

std::string environment_number(double value) {
  return decimal_text(value * environment_factor() / 1000000.0, output_format.metric ? 4 : 6);
}

// The list factor of the MDA aperture list: list units per database unit.
double list_factor = 1.0;

// Definition numbers with every decimal, while a FULL_DECIMALS_SCOPE lives.
bool full_decimals = false;

int64_t list_number(double value) { return static_cast<int64_t>(std::nearbyint(value * list_factor)); }
int64_t list_length(double value) {
  const int64_t n = list_number(value);
  return n == 0 ? 1 : n;
}

[[noreturn]] void unsupported(const APERTURE& rec) {
  throw_error("D%d: apertures of type %c cannot be written to this file format", rec.dcode, rec.shape.letter());
}

// The primitive list that draws the shape; a thermal's list is built from its parameters first, as
// a thermal whose list was never built has none yet.
std::vector<uint8_t> drawn_list(const APERTURE_SHAPE& shape) {
  if (shape.type != SHAPE_THERMAL) return aperture_primitive_list(shape);
  APERTURE_SHAPE built = shape;
  if (!build_thermal_shape(built)) return {};
  return aperture_primitive_list(built);
}
std::string angle_text(double degrees) { return decimal_text(degrees, 3); }

// ---- Outlines of polygon and contour records ---------------------------------------------------

// A point of an outline in 64 bits: an arc's centre plus its offsets can leave the 32-bit range
// in a hostile record.
struct WIDE_POINT {
  int64_t x = 0, y = 0;
  bool operator==(const WIDE_POINT&) const = default;
};

// One edge of an outline about the aperture centre, in travel order.
struct EDGE {
  WIDE_POINT s, e, c;
  bool arc = false, ccw = false;
  double sweep = 0;  // an arc's signed sweep in radians, positive counter-clockwise
};
using OUTLINE = std::vector<EDGE>;

OUTLINE outline_of(const lPOLY* poly) {
  OUTLINE path;
  if (!poly || poly->is_degenerate()) return path;
  int32_t index = 0;
  for (int32_t k = 0, n = poly->edge_count(); k < n; ++k) {
    lSEG seg;
    poly->next_segment(seg, index);
    EDGE e;
    if (seg.is_arc()) {
      e.c = {seg.cx, seg.cy};
      e.s = {static_cast<int64_t>(seg.cx) + seg.x1, static_cast<int64_t>(seg.cy) + seg.y1};
      e.e = {static_cast<int64_t>(seg.cx) + seg.x2, static_cast<int64_t>(seg.cy) + seg.y2};
      e.arc = true;
      e.ccw = seg.is_ccw();
      e.sweep = e.ccw ? seg.travel_angle() : -seg.travel_angle();
      if (e.s == e.e && !seg.is_full_circle()) continue;
    } else {
      e.s = {seg.x1, seg.y1};
      e.e = {seg.x2, seg.y2};
      if (e.s == e.e) continue;
    }
    path.push_back(e);
  }
  if (path.size() < 2 && !(path.size() == 1 && path[0].arc)) path.clear();
  return path;
}

// The points of an arc edge after its start, at chords of about step radians, ending exactly at
// its end.
void chord_points(const EDGE& e, double step, std::vector<WIDE_POINT>& out) {
  const double sweep = e.sweep;
  const long n = std::max(1L, std::lround(std::ceil(std::fabs(sweep) / step - 1e-9)));
  const double a0 = std::atan2(static_cast<double>(e.s.y) - e.c.y, static_cast<double>(e.s.x) - e.c.x);
  const double r = std::hypot(static_cast<double>(e.s.x) - e.c.x, static_cast<double>(e.s.y) - e.c.y);
  for (long k = 1; k < n; ++k) {
    const double a = a0 + sweep * static_cast<double>(k) / static_cast<double>(n);
    out.push_back({std::llround(static_cast<double>(e.c.x) + r * std::cos(a)),
                   std::llround(static_cast<double>(e.c.y) + r * std::sin(a))});
  }
  out.push_back(e.e);
}

// The outline's vertices with arc edges replaced by chords of the given step.
std::vector<WIDE_POINT> vertices_of(const OUTLINE& path, double step, bool& had_arcs) {
  std::vector<WIDE_POINT> pts;
  if (path.empty()) return pts;
  pts.push_back(path.front().s);
  for (const EDGE& e : path) {
    if (e.arc) {
      had_arcs = true;
      chord_points(e, step, pts);
    } else {
      pts.push_back(e.e);
    }
  }
  if (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  std::vector<WIDE_POINT> clean;
  for (const WIDE_POINT& q : pts)
    if (clean.empty() || clean.back() != q) clean.push_back(q);
  return clean;
}

// The outlines of a contour record: a copy of its groups with the holes cut open.
std::vector<OUTLINE> contour_outlines(const PRIMITIVE& p) {
  POLYGROUP_LIST cut;
  cut.first = copy_polygroup_list(p.contours);
  cut.cut_holes();
  std::vector<OUTLINE> out;
  for (const lPOLYGROUP* g = cut.first; g; g = g->next) {
    OUTLINE o = outline_of(g->polygons);
    if (!o.empty()) out.push_back(std::move(o));
  }
  return out;
}

// ---- Macro statements --------------------------------------------------------------------------

void statement(const std::string& text) {
  data_puts("*\r\n");
  data_puts(text.c_str());
}

std::string point_text(double x, double y) { return "," + definition_number(x) + "," + definition_number(y); }

void circle_statement(int e, double d, double x, double y) {
  statement(str_printf("1,%d", e) + "," + definition_number(d) + point_text(x, y));
}

// A line with square ends. A clearing line is written as the centred rectangle turned about the
// macro origin instead: common viewers ignore the exposure of a clearing vector line and draw it
// dark, while the rectangle clears everywhere.
void vector_statement(int e, double w, double x1, double y1, double x2, double y2) {
  if (e) {
    statement(str_printf("20,%d", e) + "," + definition_number(w) + point_text(x1, y1) + point_text(x2, y2) + ",0.0");
    return;
  }
  const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
  if (length == 0) return;
  double degrees = std::atan2(dy, dx) * 180.0 / M_PI;
  if (degrees < 0) degrees += 360.0;
  const double t = degrees * M_PI / 180.0, mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  // The centre before the turn: the midpoint turned back.
  const double cx = mx * std::cos(t) + my * std::sin(t), cy = -mx * std::sin(t) + my * std::cos(t);
  statement("21,0," + definition_number(length) + "," + definition_number(w) + point_text(cx, cy) + "," +
            angle_text(degrees));
}

template <class POINT>
void outline_statement(int e, const std::vector<POINT>& pts);
constexpr double POLYGON_ARC_STEP = 2.5 * M_PI / 180.0;

// A ring. A paint ring is a moire of one ring without cross hairs: the same area without a clearing
// primitive, which common viewers draw wrongly when the flash itself clears. A clearing ring must
// not paint its hole, so it is the annulus cut open at angle 0 as one clearing outline, its circles
// as chords like the arc edges of contour records. A ring without area writes nothing.
void ring_statements(int e, double outer, double inner, double x, double y) {
  if (outer <= 0 || inner >= outer) return;
  if (inner <= 0) {
    circle_statement(e, outer, x, y);
    return;
  }
  if (e) {
    statement("6" + point_text(x, y) + "," + definition_number(outer) + "," + definition_number((outer - inner) / 2) +
              ",0.0,1,0.0,0.0,0.0");
    return;
  }
  const int n = static_cast<int>(std::ceil(2 * M_PI / POLYGON_ARC_STEP - 1e-9));
  auto at = [&](double diameter, int k) {
    const double a = 2 * M_PI * k / n;
    return lPOINT{round_i32(x + diameter / 2 * std::cos(a)), round_i32(y + diameter / 2 * std::sin(a))};
  };
  std::vector<lPOINT> pts;
  for (int k = 0; k <= n; ++k) pts.push_back(at(outer, k));
  for (int k = n; k >= 0; --k) pts.push_back(at(inner, k));
  outline_statement(e, pts);
}

template <class POINT>
void outline_statement(int e, const std::vector<POINT>& pts) {
  if (pts.size() < 3) return;
  std::string text = str_printf("4,%d,%d", e, static_cast<int>(pts.size()));
  for (size_t k = 0; k <= pts.size(); ++k) {
    const POINT& q = pts[k % pts.size()];
    text += ",\r\n" + definition_number(static_cast<double>(q.x)) + "," + definition_number(static_cast<double>(q.y));
  }
  statement(text + ",0.0");
}

// An arc record as chords with round joints: the smaller of a 6-degree step and the step that keeps
// chords at most max(2000, w / 2) units long.
void arc_statements(int e, const PRIMITIVE& p) {
  const lSEG seg = arc_segment(p.arc);
  const int64_t cx = p.arc.cx, cy = p.arc.cy;
  EDGE edge{{cx + p.arc.x1, cy + p.arc.y1}, {cx + p.arc.x2, cy + p.arc.y2}, {cx, cy}, true, false, -seg.sweep_angle()};
  const double r = std::hypot(static_cast<double>(p.arc.x1), static_cast<double>(p.arc.y1));
  const double chord = std::max(2000.0, p.width / 2.0);
  double step = 6.0 * M_PI / 180.0;
  if (r > 0) step = std::min(step, 2 * std::asin(std::min(1.0, chord / (2 * r))));
  if (seg.is_full_circle()) edge.e = edge.s;
  if (edge.s == edge.e) edge.sweep = -2 * M_PI;  // equal ends go all the way round
  std::vector<WIDE_POINT> pts{edge.s};
  chord_points(edge, step, pts);
  auto x = [](int64_t v) { return static_cast<double>(v); };
  for (size_t k = 1; k < pts.size(); ++k) {
    vector_statement(e, p.width, x(pts[k - 1].x), x(pts[k - 1].y), x(pts[k].x), x(pts[k].y));
    if (k + 1 < pts.size()) circle_statement(e, p.width, x(pts[k].x), x(pts[k].y));
  }
  if (p.type == PRIM_ARC_ROUND) {
    circle_statement(e, p.width, x(edge.s.x), x(edge.s.y));
    circle_statement(e, p.width, x(edge.e.x), x(edge.e.y));
  }
}

// ---- MDA list items ----------------------------------------------------------------------------

std::string list_point(int64_t x, int64_t y) {
  return str_printf(",X%lld,Y%lld", static_cast<long long>(list_number(static_cast<double>(x))),
                    static_cast<long long>(list_number(static_cast<double>(y))));
}
std::string list_size(double v) { return str_printf(",%lld", static_cast<long long>(list_length(v))); }
std::string centre_unless_origin(int32_t x, int32_t y) { return x == 0 && y == 0 ? std::string() : list_point(x, y); }

// Milli-arcseconds per radian.
constexpr double MILLI_ARCSEC_PER_RADIAN = 206264806.24709636;

// One outline as a POL item: its first vertex, then its edges, a new comment line before the first
// edge and after every six.
std::string polygon_item(const OUTLINE& path, const std::string& line_end) {
  std::string text = "POL" + list_point(path.front().s.x, path.front().s.y);
  for (size_t k = 0; k < path.size(); ++k) {
    if (k % 6 == 0) text += line_end + "G04%";
    const EDGE& e = path[k];
    if (e.arc) {
      text += str_printf(", CUR,%lld", static_cast<long long>(std::llround(e.sweep * MILLI_ARCSEC_PER_RADIAN)));
      text += list_point(e.c.x, e.c.y);
    } else {
      text += ", STR" + list_point(e.e.x, e.e.y);
    }
  }
  return text;
}

// The items of one record; several for a contour record of several outlines.
std::vector<std::string> list_items(const PRIMITIVE& p, const std::string& line_end) {
  std::vector<std::string> items;
  switch (p.type) {
    case PRIM_CIRCLE: items.push_back("CIR" + list_size(p.width) + centre_unless_origin(p.x1, p.y1)); break;
    case PRIM_RECT:
      items.push_back(str_printf("REC,%lld,%lld", static_cast<long long>(list_length(p.width)),
                                 static_cast<long long>(list_length(p.height))) +
                      centre_unless_origin(p.x1, p.y1));
      break;
    case PRIM_LINE_SQUARE:
    case PRIM_LINE_ROUND:
      items.push_back((p.type == PRIM_LINE_SQUARE ? "LNE" : "REL") + list_size(p.width) + list_point(p.x1, p.y1) +
                      list_point(p.x2, p.y2));
      break;
    case PRIM_RING: {
      const double mean = (static_cast<double>(p.width) + p.height) / 4;
      items.push_back("ARC" + list_size((static_cast<double>(p.width) - p.height) / 2) + list_point(p.x1, p.y1) +
                      str_printf(",X%lld,Y%lld", static_cast<long long>(std::nearbyint((p.x1 + mean) * list_factor)),
                                 static_cast<long long>(list_number(p.y1))));
      break;
    }
    case PRIM_ARC_SQUARE:
    case PRIM_ARC_ROUND: {
      std::string text = (p.type == PRIM_ARC_SQUARE ? "ARC" : "REA") + list_size(p.width);
      const lSEG seg = arc_segment(p.arc);
      if (!seg.is_full_circle())
        text += str_printf(",%lld", static_cast<long long>(std::llround(seg.sweep_angle() * -MILLI_ARCSEC_PER_RADIAN)));
      text += list_point(p.arc.cx, p.arc.cy) +
              list_point(static_cast<int64_t>(p.arc.cx) + p.arc.x1, static_cast<int64_t>(p.arc.cy) + p.arc.y1);
      items.push_back(text);
      break;
    }
    case PRIM_POLYGON:
    case PRIM_POLYGON2: {
      if (p.points.empty()) break;
      std::string text = "POL" + list_point(p.points[0].x, p.points[0].y);
      for (size_t k = 1; k < p.points.size(); ++k)
        text += "," + line_end + "G04%STR" + list_point(p.points[k].x, p.points[k].y);
      items.push_back(text);
      break;
    }
    case PRIM_CONTOURS:
      for (const OUTLINE& o : contour_outlines(p)) items.push_back(polygon_item(o, line_end));
      break;
    default: break;
  }
  return items;
}

}  // namespace

APERTURE_SHAPE effective_shape(const APERTURE_SHAPE& shape) {
  APERTURE_SHAPE s = shape;
  // A custom shape of no width may still have a height: a line without width is kept.
  const bool custom_with_height = s.type == SHAPE_CUSTOM && s.second_size != 0;
  if (!(shape_flags(s.type) & SF_FIRST_NOT_DIM) && s.first_size == 0 && s.type != SHAPE_BLANKED &&
      !custom_with_height) {
    s = APERTURE_SHAPE(SHAPE_ROUND, 0);
    s.second_size = 0;
  }
  return s;
}

void write_macro_body(const APERTURE_SHAPE& shape, int32_t dcode) {
  if (shape.type == SHAPE_THERMAL && shape.thermal_cut_count() == 4 &&
      (export_settings.rs274x_options(0) & RS274X_THERMAL_PRIMITIVE)) {
    statement("7,0,0," + definition_number(shape.first_size) + "," + definition_number(shape.thermal_inner()) + "," +
              definition_number(shape.second_size) + "," + angle_text(shape.thermal_angle()));
    data_puts("*%\r\n");
    return;
  }
  const std::vector<PRIMITIVE> prims = primitives_of(drawn_list(shape));
  bool arcs_flattened = false;
  for (size_t k = 0; k < prims.size(); ++k) {
    const PRIMITIVE& p = prims[k];
    const int e = p.polarity ? 1 : 0;
    switch (p.type) {
      case PRIM_CIRCLE: circle_statement(e, p.width, p.x1, p.y1); break;
      case PRIM_RECT:
        statement(str_printf("21,%d", e) + "," + definition_number(p.width) + "," + definition_number(p.height) +
                  point_text(p.x1, p.y1) + ",0.0");
        break;
      case PRIM_LINE_SQUARE: vector_statement(e, p.width, p.x1, p.y1, p.x2, p.y2); break;
      case PRIM_LINE_ROUND:
        // Our own reader takes the commented statement for the round line and skips the three after it.
        if (export_settings.rs274x_options(0) & RS274X_ENVIRONMENT)
          statement(str_printf("0---MVTenv:120,%d", e) + "," + definition_number(p.width) + point_text(p.x1, p.y1) +
                    point_text(p.x2, p.y2) + ",0.0");
        circle_statement(e, p.width, p.x1, p.y1);
        circle_statement(e, p.width, p.x2, p.y2);
        vector_statement(e, p.width, p.x1, p.y1, p.x2, p.y2);
        break;
      case PRIM_RING: ring_statements(e, p.width, p.height, p.x1, p.y1); break;
      case PRIM_POLYGON:
      case PRIM_POLYGON2: outline_statement(e, p.points); break;
      case PRIM_CONTOURS:
        for (const OUTLINE& o : contour_outlines(p))
          outline_statement(e, vertices_of(o, POLYGON_ARC_STEP, arcs_flattened));
        break;
      case PRIM_ARC_SQUARE:
      case PRIM_ARC_ROUND:
        if (k == 0 && arc_segment(p.arc).is_full_circle()) {
          const double r = std::hypot(static_cast<double>(p.arc.x1), static_cast<double>(p.arc.y1));
          ring_statements(e, 2 * r + p.width, std::max(0.0, 2 * r - p.width), p.arc.cx, p.arc.cy);
        } else {
          arc_statements(e, p);
        }
        break;
      default: break;
    }
  }
  data_puts("*%\r\n");
  if (arcs_flattened) warning_number(32, WARN_INFO, dcode);
}

bool write_regular_polygon_definition(const APERTURE& rec, const APERTURE_SHAPE& shape) {
  const std::vector<uint8_t> list = aperture_primitive_list(shape);
  if (list.empty() || list_polarity(list) != 1 || list_record_count(list) != 1) return false;
  const std::vector<PRIMITIVE> prims = primitives_of(list);
  if (prims.size() != 1) return false;
  const PRIMITIVE& p = prims[0];
  std::vector<lPOINT> pts;
  bool clockwise;
  if (p.type == PRIM_POLYGON || p.type == PRIM_POLYGON2) {
    pts = p.points;
    lPOLY* poly = make_poly(pts);
    clockwise = poly && poly->get_orientation() == 1;
    delete poly;
  } else if (p.type == PRIM_CONTOURS && p.contours && !p.contours->next && p.contours->polygons &&
             !p.contours->polygons->next) {
    lPOLY* poly = p.contours->polygons;
    if (poly->flags & POLY_HAS_ARCS) return false;
    for (const EDGE& e : outline_of(poly)) {
      if (e.arc) return false;
      pts.push_back({static_cast<int32_t>(e.s.x), static_cast<int32_t>(e.s.y)});  // a straight edge's own vertex
    }
    clockwise = poly->get_orientation() == 1;
  } else {
    return false;
  }
  const size_t n = pts.size();
  if (n < 3 || n >= 13) return false;
  const double step = (clockwise ? -360.0 : 360.0) / static_cast<double>(n);
  // The largest distance of the vertices drawn at the radius and the first vertex's angle from the
  // outline's own.
  const auto vertex_error = [&](double radius, double degrees) {
    double error = 0;
    for (size_t k = 0; k < n; ++k) {
      const double t = (degrees + step * static_cast<double>(k)) * M_PI / 180.0;
      error = std::max({error, std::fabs(std::rint(radius * std::cos(t)) - pts[k].x),
                        std::fabs(std::rint(radius * std::sin(t)) - pts[k].y)});
    }
    return error;
  };
  const double r = std::hypot(static_cast<double>(pts[0].x), static_cast<double>(pts[0].y));
  const double a = std::atan2(static_cast<double>(pts[0].y), static_cast<double>(pts[0].x)) * 180.0 / M_PI;
  const double error = vertex_error(r, a);
  // Within one unit of an inch job: a metric job's vertices that came through a unit switch carry
  // that unit (2.54 metric units) and were rounded again in metric ones.
  const double tolerance = job_metric ? 3.54 : 1.0;
  if (error > tolerance) return false;
  // Switched vertices may lie closer to a slightly wrong circle than to the one they were made from.
  const double accepted = job_metric ? tolerance : error;
  // The first vertex was rounded to whole units, and so are its radius and angle ("0.099999X6X15.0"
  // for "P,0.1X6X15"): the shortest diameter and rotation that draw the vertices as well are written.
  std::string diameter = definition_number(2 * r), rotation = angle_text(a);
  const int decimals = output_format.metric ? 4 : 6;
  bool found = false;
  for (int k = 0; k <= decimals && !found; ++k) {
    const double scale = std::pow(10.0, k);
    const double d = std::rint(2 * r * output_unit_factor / 1000000.0 * scale) / scale * 1000000.0 / output_unit_factor;
    for (int j = 0; j <= 3 && !found; ++j) {
      const double degrees = std::rint(a * std::pow(10.0, j)) / std::pow(10.0, j) + 0.0;  // never "-0"
      if (vertex_error(d / 2, degrees) > accepted) continue;
      diameter = definition_number(d);
      rotation = decimal_text(degrees, j, false);
      found = true;
    }
  }
  data_printf("%%ADD%dP,%sX%dX%s*%%\r\n", rec.dcode, diameter.c_str(), static_cast<int>(n), rotation.c_str());
  return true;
}

void write_list_items(const APERTURE_SHAPE& shape, const std::string& mda_line_end) {
  std::vector<std::string> items;
  for (const PRIMITIVE& p : primitives_of(drawn_list(shape)))
    for (std::string& item : list_items(p, mda_line_end)) items.push_back((p.polarity ? "" : "-") + item);
  for (size_t k = 0; k < items.size(); ++k)
    data_printf("%sG04%%%s%s", mda_line_end.c_str(), items[k].c_str(), k + 1 < items.size() ? ";" : "");
}

std::string definition_number(double value) {
  return decimal_text(value * output_unit_factor / 1000000.0, output_format.metric ? 4 : 6, !full_decimals);
}

FULL_DECIMALS_SCOPE::FULL_DECIMALS_SCOPE() : saved_(full_decimals) { full_decimals = true; }

FULL_DECIMALS_SCOPE::~FULL_DECIMALS_SCOPE() { full_decimals = saved_; }

void write_aperture_definition(const APERTURE& rec) {
  APERTURE_SHAPE s = effective_shape(rec.shape);
  if (s.type == SHAPE_BLANKED) return;
  const uint8_t opt = export_settings.rs274x_options(0);
  const bool thermal_primitive =
      (opt & RS274X_THERMAL_PRIMITIVE) && s.type == SHAPE_THERMAL && s.thermal_cut_count() == 4;
  if ((opt & RS274X_ENVIRONMENT) && !thermal_primitive) {
    output_format.set_unit_factor();
    write_environment_comment(rec, false, "\r\n");
  }
  output_format.set_unit_factor();
  if (s.type == SHAPE_CROSS) {
    const APERTURE* bar = aperture_by_dcode(s.second_size);
    if (!bar || bar->shape.type == SHAPE_UNDEFINED) abort_operation(116);
    s = effective_shape(bar->shape);
  }
  bool macro = false;
  switch (s.type) {
    case SHAPE_THERMAL:
    case SHAPE_TARGET:
    case SHAPE_ROUNDED_RECT: macro = true; break;
    case SHAPE_DIAMOND:
    case SHAPE_CUSTOM:
      if (write_regular_polygon_definition(rec, s)) return;
      macro = true;
      break;
    case SHAPE_MACRO:
    case SHAPE_THERMAL_PENDING: unsupported(rec);
    default: break;
  }
  if (macro) {
    // A shape without primitives (a sub-figure reference) has no RS-274X form.
    if (!(s.type == SHAPE_THERMAL && thermal_primitive) && list_record_count(drawn_list(s)) == 0) unsupported(rec);
    data_printf("%%AMD%d", rec.dcode);
    write_macro_body(s, rec.dcode);
  }
  const std::string head = str_printf("%%ADD%d", rec.dcode);
  const std::string w = definition_number(s.first_size), h = definition_number(s.second_size);
  switch (s.type) {
    case SHAPE_ROUND:
    case SHAPE_NC_TOOL: data_printf("%sC,%s", head.c_str(), w.c_str()); break;
    case SHAPE_RECT: data_printf("%sR,%sX%s", head.c_str(), w.c_str(), h.c_str()); break;
    case SHAPE_OBROUND: data_printf("%sO,%sX%s", head.c_str(), w.c_str(), h.c_str()); break;
    case SHAPE_OBROUND2:
      data_printf("%sC,%s", head.c_str(), definition_number(obround_stroke(s.first_size, s.second_size).width).c_str());
      break;
    case SHAPE_POLYGON: data_printf("%sC,%s", head.c_str(), "0.001"); break;
    case SHAPE_OCTAGON:
      data_printf("%sP,%sX8X22.5", head.c_str(), definition_number(s.first_size / 0.9238795325).c_str());
      break;
    default:
      if (macro) data_printf("%sD%d", head.c_str(), rec.dcode);
      else data_printf("%sR,%sX%s", head.c_str(), w.c_str(), w.c_str());
      break;
  }
  // Only the plain round, octagon and square-like definitions take a hole; the second size of the
  // others is a dimension or a tool number.
  const bool plain = s.type != SHAPE_NC_TOOL && s.type != SHAPE_RECT && s.type != SHAPE_OBROUND &&
                     s.type != SHAPE_OBROUND2 && s.type != SHAPE_POLYGON;
  const bool hole_follows =
      !macro && plain &&
      (shape_flags(s.type) & SF_HOLE || s.type == SHAPE_ROUND || s.type == SHAPE_OCTAGON || s.type == SHAPE_SQUARE);
  if (hole_follows && s.second_size != 0) data_printf("X%s", h.c_str());
  data_puts("*%\r\n");
}

void write_environment_comment(const APERTURE& rec, bool mda_form, const char* line_end) {
  const APERTURE_SHAPE s = effective_shape(rec.shape);
  std::string fields;
  switch (s.type) {
    case SHAPE_THERMAL:
      fields = "," + environment_number(s.first_size) + "," + environment_number(s.second_size) + "," +
               environment_number(s.thermal_inner()) + str_printf(",%u,", s.thermal_cut_count()) +
               decimal_text(s.thermal_angle(), 3);
      break;
    case SHAPE_TARGET:
    case SHAPE_NC_TOOL:
      fields = "," + environment_number(s.first_size) + str_printf(",%d", s.second_size);
      if (s.type == SHAPE_NC_TOOL) fields += str_printf(",%d", s.effective_tool_type());
      break;
    case SHAPE_DIAMOND:
    case SHAPE_OCTAGON:
      fields = "," + environment_number(s.first_size) + "," + environment_number(s.second_size);
      break;
    case SHAPE_POLYGON: fields = str_printf(",%d", s.first_size); break;
    case SHAPE_ROUNDED_RECT:
      fields = "," + environment_number(s.first_size) + "," + environment_number(s.second_size) + "," +
               environment_number(s.first_word);
      break;
    default: return;
  }
  data_printf("%s%sA%03d:%d%s %c%s", mda_form ? "%" : "G04:", "---MVTenv:", rec.dcode, s.type, fields.c_str(),
              mda_form ? '%' : '*', line_end);
}

void write_aperture_list_header(bool mils, const std::string& mda_line_end) {
  int64_t n;
  if (mils) {
    list_factor = job_to_output_factor(false) / 1000.0;
    n = 1000;
  } else {
    list_factor = 1.0;
    n = job_metric ? 2540000 : 1000000;
  }
  data_printf("G04%%APR,%lld.%s", static_cast<long long>(n), mda_line_end.c_str());
}

void write_aperture_list_entry(const APERTURE& rec, const std::string& mda_line_end) {
  APERTURE_SHAPE s = effective_shape(rec.shape);
  int32_t dcode = rec.dcode;
  if (s.type == SHAPE_BLANKED || s.type == SHAPE_POLYGON || is_subfigure_reference(s)) return;
  if (s.type == SHAPE_CROSS) {
    const APERTURE* bar = aperture_by_dcode(s.second_size);
    if (!bar || bar->shape.type != SHAPE_ROUND || bar->shape.first_size >= s.first_size) abort_operation(116);
    dcode = bar->dcode;
    s = effective_shape(bar->shape);
  }
  std::string text = str_printf("G04%%A%03d:", dcode);
  auto with_hole = [&] {
    if (s.second_size != 0) text += str_printf(";-CIR,%lld", static_cast<long long>(list_length(s.second_size)));
  };
  switch (s.type) {
    case SHAPE_ROUND:
      text += str_printf("CIR,%lld", static_cast<long long>(list_number(s.first_size)));
      with_hole();
      break;
    case SHAPE_RECT:
      text += str_printf("REC,%lld,%lld", static_cast<long long>(list_number(s.first_size)),
                         static_cast<long long>(list_number(s.second_size)));
      break;
    case SHAPE_OBROUND: {
      const STROKE k = obround_stroke(s.first_size, s.second_size);
      text += str_printf("REL,%lld,X%lld,Y%lld,X%lld,Y%lld", static_cast<long long>(list_number(k.width)),
                         static_cast<long long>(list_number(k.x1)), static_cast<long long>(list_number(k.y1)),
                         static_cast<long long>(list_number(k.x2)), static_cast<long long>(list_number(k.y2)));
      break;
    }
    case SHAPE_OBROUND2:
      text += str_printf("CIR,%lld",
                         static_cast<long long>(list_number(obround_stroke(s.first_size, s.second_size).width)));
      break;
    case SHAPE_NC_TOOL: text += str_printf("CIR,%lld", static_cast<long long>(list_length(s.first_size))); break;
    case SHAPE_DIAMOND:
      if (s.second_size == 0) {
        text += str_printf("DIA,%lld", static_cast<long long>(list_length(s.first_size)));
        break;
      }
      [[fallthrough]];
    case SHAPE_THERMAL:
    case SHAPE_TARGET:
    case SHAPE_CUSTOM:
    case SHAPE_OCTAGON:
    case SHAPE_ROUNDED_RECT:
      data_puts(text.c_str());
      write_list_items(s, mda_line_end);
      text.clear();
      break;
    case SHAPE_MACRO:
    case SHAPE_THERMAL_PENDING: unsupported(rec);
    default:
      text += str_printf("SQR,%lld", static_cast<long long>(list_length(s.first_size)));
      with_hole();
      break;
  }
  data_printf("%s.%s", text.c_str(), mda_line_end.c_str());
}
