#include "model/element_texts.h"

#include <cmath>
#include <numbers>

#include "geometry/distance.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "model/selection_filter.h"
#include "model/step_repeat.h"
#include "model/text_block.h"
#include "model/units.h"
#include "utility/messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

const char* const element_type_names[8] = {"Pad", "Trace", "Arc", "Polygon", "Path", "S&R", "Text", "?"};

namespace {
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

std::string xy_text(int64_t x, int64_t y) {
  std::string out;
  format_xy(out, static_cast<int>(x), static_cast<int>(y), " ", false);
  return out;
}

// Clockwise sweep from the start direction to the end direction, 2 pi for a full circle.
double clockwise_sweep(double sx, double sy, double ex, double ey, bool full_circle) {
  if (full_circle) return 2 * std::numbers::pi;
  double s = std::atan2(sy, sx) - std::atan2(ey, ex);
  if (s < 0) s += 2 * std::numbers::pi;
  return s;
}

double arc_words_sweep(const ARC_WORDS& a) { return clockwise_sweep(a.x1, a.y1, a.x2, a.y2, (a.quadrants & 31) == 31); }

std::string net_text_of(const EL_HANDLE& h) {
  std::string out;
  net_word_label(out, h.net, h.type == EL_PAD);
  return out;
}

bool on_scratch_level(const EL_HANDLE& h) { return SUBLAYER_ID{h.database, h.layer, h.ordinal}.is_clear(); }

int32_t handle_segment_length(const EL_HANDLE& h) {
  return segment_length(h.x1 + h.offset_x, h.y1 + h.offset_y, h.x2 + h.offset_x, h.y2 + h.offset_y);
}

int32_t arc_length(const ARC_WORDS& a) { return static_cast<int32_t>(std::rint(arc_words_sweep(a) * a.radius)); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Numbers and points

std::string length_text_f(double value) { return ftoa_trim(value / display_factor, display_decimals); }

std::string point_text(const lPOINT& p) {
  std::string out;
  format_xy(out, p.x, p.y, ", ", false);
  return parenthesize(out);
}

std::string segment_text(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return point_text({x1, y1}) + " " + point_text({x2, y2});
}

std::string colon_point_text(int32_t x, int32_t y) { return ": " + xy_text(x, y); }

int32_t segment_length(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return rounded_hypot(static_cast<int64_t>(x2) - x1, static_cast<int64_t>(y2) - y1);
}

bool polygon_has_arcs(const lPOLYGROUP& group) {
  for (const lPOLY* p = group.polygons; p; p = p->next)
    if (p->flags & POLY_HAS_ARCS) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Parts of the status summary

std::string arc_text(const ARC_WORDS& a, const lPOINT& offset) {
  std::string out;
  const int32_t cx = a.cx + offset.x, cy = a.cy + offset.y;
  if ((a.quadrants & 31) != 31) {
    out = "Arc: " + segment_text(cx + a.x1, cy + a.y1, cx + a.x2, cy + a.y2) + " len=" + length_text(arc_length(a));
  } else {
    out = "Circle:";
  }
  return out + " C=(" + xy_text(cx, cy) + ") R=" + length_text(a.radius);
}

std::string polygon_text(const lPOLY& polygon, const lPOLYGROUP* group, const lPOINT& offset) {
  std::string out = str_printf(": %d vertices.", polygon.count);
  if (group) {
    int outlines = 0;
    for (const lPOLY* p = group->polygons; p; p = p->next) ++outlines;
    if (outlines > 1) out += str_printf(" Holes=%d", outlines - 1);
  }
  const lRECT& b = polygon.box;
  return out + " " + segment_text(b.xmin + offset.x, b.ymin + offset.y, b.xmax + offset.x, b.ymax + offset.y);
}

std::string path_info_text(const pkPOLY_D& path) {
  return str_printf("%s, %s, T%d, %s", path.direction_text(), path.compensation_name(), static_cast<int>(path.tool),
                    length_text(path.tool_size()).c_str());
}

std::string path_text(pkPOLY_D& path) {
  const int vertices = path.line ? path.line->count : 0;
  const int edges = path.is_open() ? vertices - 1 : vertices;
  // The path record has no precision word: its extra word stands in the text.
  return "Routing Path: " + count_noun_text(edges, "edge", false) + " " + path_info_text(path) +
         str_printf(", Prec %d. Length=%s", static_cast<int>(path.extra), length_text_f(path.length()).c_str());
}

// ---------------------------------------------------------------------------------------------
// Status summary and reports

std::string element_status_text(const SELECTION_FILTER& filter, const EL_HANDLE& h) {
  const lPOINT offset{h.offset_x, h.offset_y};
  std::string out;
  switch (h.type) {
    case EL_PAD:
      out = "Pad: " + xy_text(static_cast<int64_t>(h.x1) + offset.x, static_cast<int64_t>(h.y1) + offset.y);
      break;
    case EL_TRACE:
      out = "Trace: " + segment_text(h.x1 + offset.x, h.y1 + offset.y, h.x2 + offset.x, h.y2 + offset.y) +
            " len=" + length_text(handle_segment_length(h));
      break;
    case EL_ARC: out = arc_text(h.arc, offset); break;
    case EL_POLYGON: {
      if (!h.polygon || !h.polygon->polygons) break;
      const lPOLY* outer = h.polygon->polygons;
      const lPOLY* picked = h.picked_poly ? h.picked_poly : outer;
      out = "Polygon";
      if (picked != outer) out += " hole";
      out += polygon_text(*picked, picked == outer ? h.polygon : nullptr, offset);
      break;
    }
    case EL_PATH:
      if (h.path) out = path_text(*h.path);
      break;
    case EL_GROUP:
      out = "Text: " + xy_text(static_cast<int64_t>(h.x1) + offset.x, static_cast<int64_t>(h.y1) + offset.y);
      break;
    default: break;
  }
  if (h.type < EL_NONE && on_scratch_level(h)) out += " (scratch)";
  if (h.type <= EL_ARC || h.type == EL_GROUP) out += " " + aperture_at(h.aperture).shape.size_text();
  if (net_of_word(h.net) != NET_NONE) out += " Net " + net_text_of(h);
  std::string property;
  filter.property_text(property, false);
  if (property != "?") out += " " + property;
  return out;
}

void describe_element_status(SELECTION_FILTER& filter, const EL_HANDLE& handle) {
  filter.take_from_element(handle);
  show_info_text(element_status_text(filter, handle).c_str());
}

void element_report(const EL_HANDLE& h, std::string& out, bool one_line) {
  if (h.type >= EL_NONE) {
    out = "Undefined";
    return;
  }
  out = one_line ? str_printf("Layer %d: %s", static_cast<int>(h.layer), element_type_names[h.type])
                 : str_printf("**%s**\n", element_type_names[h.type]);
  const int32_t ox = h.offset_x, oy = h.offset_y;
  int32_t ends[4] = {h.x1 + ox, h.y1 + oy, h.x2 + ox, h.y2 + oy};
  bool with_ends = false;
  switch (h.type) {
    case EL_PAD:
      if (!one_line) out += "Center";
      out += colon_point_text(h.x1 + ox, h.y1 + oy);
      break;
    case EL_TRACE:
      if (!one_line) out += "Length: " + length_text(handle_segment_length(h));
      with_ends = true;
      break;
    case EL_ARC: {
      const double sweep = arc_words_sweep(h.arc);
      if (!one_line)
        out += "Center: " + xy_text(static_cast<int64_t>(h.arc.cx) + ox, static_cast<int64_t>(h.arc.cy) + oy) +
               str_printf("\nRadius: %s   Chord angle: %.1f degrees", length_text(h.arc.radius).c_str(),
                          sweep / RADIANS_PER_DEGREE) +
               "\nLength: " + length_text(arc_length(h.arc));
      arc_abs_ends(h.arc, ends);
      ends[0] += ox, ends[1] += oy, ends[2] += ox, ends[3] += oy;
      with_ends = true;
      break;
    }
    case EL_POLYGON: {
      if (!h.polygon || !h.polygon->polygons) break;
      const lPOLY* outer = h.polygon->polygons;
      if (one_line) {
        const lPOINT first = outer->vertex_point(0);
        out += colon_point_text(first.x + ox, first.y + oy);
      } else {
        int holes = -1;
        for (const lPOLY* p = outer; p; p = p->next) ++holes;
        out += str_printf("Outer: %d vertices. Arcs: %s\nHoles: %d", outer->count,
                          polygon_has_arcs(*h.polygon) ? "Yes" : "No", holes);
      }
      break;
    }
    case EL_PATH:
      if (h.path) out += str_printf("T%u", h.path->tool);
      break;
    default: break;
  }
  if (with_ends) {
    if (one_line) out += segment_text(ends[0], ends[1], ends[2], ends[3]);
    else out += "\nEndpoints" + colon_point_text(ends[0], ends[1]) + ";    " + xy_text(ends[2], ends[3]);
  }
  if (one_line) {
    if (h.type <= EL_ARC || h.type == EL_GROUP) out += str_printf("  D%d", static_cast<int>(h.dcode()));
    if (net_of_word(h.net) != NET_NONE) out += "  Net=" + net_text_of(h);
  }
}

std::string segment_report(const lSEG& s) {
  if (s.is_arc()) {
    double angle =
        clockwise_sweep(static_cast<double>(s.x1) - s.cx, static_cast<double>(s.y1) - s.cy,
                        static_cast<double>(s.x2) - s.cx, static_cast<double>(s.y2) - s.cy, s.is_full_circle());
    if (!s.is_full_circle() && s.is_ccw()) angle = 2 * std::numbers::pi - angle;
    return str_printf("Arc=%s R=%s Angle=%.1f degr %s, C=%s", length_text_f(angle * s.r).c_str(),
                      length_text(s.r).c_str(), angle / RADIANS_PER_DEGREE, xy_text(s.x2, s.y2).c_str(),
                      xy_text(s.cx, s.cy).c_str());
  }
  return str_printf("Straight=%s; %s (%s)", length_text(segment_length(s.x1, s.y1, s.x2, s.y2)).c_str(),
                    xy_text(s.x2, s.y2).c_str(),
                    xy_text(static_cast<int64_t>(s.x2) - s.x1, static_cast<int64_t>(s.y2) - s.y1).c_str());
}

std::string edge_report(const POLY_EDGE_REF& edge) {
  lSEG s;
  edge.polygon->get_segment(s, edge.index);
  return segment_report(s);
}

// ---------------------------------------------------------------------------------------------
// References

const char* dbp_type_name(const DBP& dbp) {
  return dbp.bucket && dbp.bucket->type < EL_NONE ? element_type_names[dbp.bucket->type] : element_type_names[EL_NONE];
}

std::string dbp_coordinates_text(const DBP& dbp, LENGTH_FORMATTER formatter) {
  std::string out;
  auto field = [&](int32_t v) {
    if (!out.empty()) out += ", ";
    out += formatter(v);
  };
  if (!dbp.bucket || !dbp.record) return out;
  switch (dbp.bucket->type) {
    case EL_PAD: {
      auto* r = static_cast<const PAD_REC*>(dbp.record);
      field(r->x), field(r->y);
      break;
    }
    case EL_TRACE: {
      auto* r = static_cast<const TRACE_REC*>(dbp.record);
      field(r->x1), field(r->y1), field(r->x2), field(r->y2);
      break;
    }
    case EL_ARC: {
      const ARC_WORDS& a = static_cast<const ARC_REC*>(dbp.record)->arc;
      int32_t e[4];
      arc_abs_ends(a, e);
      for (int32_t v : e) field(v);
      field(a.cx), field(a.cy);
      break;
    }
    case EL_POLYGON: {
      lPOINT inner;
      static_cast<const POLY_REC*>(dbp.record)->group.inner_point(inner);
      field(inner.x), field(inner.y);
      break;
    }
    case EL_PATH: {
      const auto* path = static_cast<const pkPOLY_D*>(dbp.record);
      if (path->line && path->line->used > 0) {
        const lPOINT first = path->line->vertex_point(0);
        field(first.x), field(first.y);
      }
      break;
    }
    case EL_GROUP: {
      const TEXT_BLOCK* t = dbp.bucket->text_block();
      if (t) field(t->spec.origin_x), field(t->spec.origin_y);
      break;
    }
    case EL_SR_BLOCK:
      if (const SR_BLOCK* b = dbp.bucket->sr_block()) out = sr_text(b->params);
      break;
    default: break;
  }
  return out;
}

std::string dbp_short_text(const DBP& dbp) {
  if (!dbp.bucket) return "<Null>";
  std::string out =
      std::string(dbp_type_name(dbp)) + ": " + dbp_coordinates_text(dbp, [](int32_t v) { return length_text(v); });
  if (dbp.bucket->is_clear()) out += " (scratch)";
  return out;
}

void EL_HANDLE::report(std::string& out, bool one_line) const { element_report(*this, out, one_line); }

void EL_HANDLE::describe(std::string& out) const { out = element_status_text(selection_filter, *this); }
