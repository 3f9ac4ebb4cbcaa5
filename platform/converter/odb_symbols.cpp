#include "platform/converter/odb_symbols.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

constexpr double PI = std::numbers::pi;

// The numbers of a name after its prefix, cut at 'x'; a letter after an 'x' (the corner style of
// rectangles, the hole type, the gap ends of oblong thermals) is handed back in `tags`, and
// `first_tag_at` is the number of values before the first one.
bool sizes_of(std::string_view rest, std::vector<double>& values, std::vector<std::string>& tags,
              size_t& first_tag_at) {
  first_tag_at = std::string_view::npos;
  while (!rest.empty()) {
    const size_t cut = rest.find('x');
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty()) return false;
    // A letter prefix ("r250", "p") is a tag; the number after it, if any, a value.
    size_t letters = 0;
    while (letters < part.size() && std::isalpha(static_cast<unsigned char>(part[letters]))) ++letters;
    if (letters > 0) {
      if (tags.empty()) first_tag_at = values.size();
      tags.emplace_back(part.substr(0, letters));
      part.remove_prefix(letters);
      if (part.empty()) continue;
    }
    double v = 0;
    const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
    if (r.ec != std::errc() || r.ptr != part.data() + part.size() || !std::isfinite(v) || v < 0 || v > 1e7)
      return false;
    values.push_back(v);
  }
  return true;
}

ODB_PRIMITIVE circle(double d, bool dark = true, double cx = 0, double cy = 0) {
  ODB_PRIMITIVE p;
  p.circle = true;
  p.dark = dark;
  p.diameter = d;
  p.cx = cx;
  p.cy = cy;
  return p;
}

ODB_PRIMITIVE polygon(std::vector<double> points, bool dark = true) {
  ODB_PRIMITIVE p;
  p.dark = dark;
  p.points = std::move(points);
  return p;
}

// Chords of an arc of radius r about (cx, cy) from angle a0 to a1 (radians, counter-clockwise),
// fine enough for a 0.1 % error of the radius.
void arc_points(std::vector<double>& pts, double cx, double cy, double r, double a0, double a1) {
  const int n = std::max(2, static_cast<int>(std::ceil((a1 - a0) / (2 * PI) * 64)));
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    pts.push_back(cx + r * std::cos(a));
    pts.push_back(cy + r * std::sin(a));
  }
}

// A w x h rectangle with corners rounded (radius r) or chamfered (size r); `corners` holds the
// corner numbers 1..4 (upper right, upper left, lower left, lower right) that are shaped.
std::vector<double> rect_points(double w, double h, double r, bool round, const std::string& corners) {
  r = std::min(r, std::min(w, h) / 2);
  const double hw = w / 2, hh = h / 2;
  struct CORNER {
    double x, y, a;
  } const c[4] = {{hw, hh, 0}, {-hw, hh, PI / 2}, {-hw, -hh, PI}, {hw, -hh, 3 * PI / 2}};
  std::vector<double> pts;
  for (int i = 0; i < 4; ++i) {
    const bool shaped = r > 0 && (corners.empty() || corners.find(static_cast<char>('1' + i)) != std::string::npos);
    const double sx = c[i].x > 0 ? 1 : -1, sy = c[i].y > 0 ? 1 : -1;
    if (!shaped) {
      pts.insert(pts.end(), {c[i].x, c[i].y});
    } else if (round) {
      arc_points(pts, c[i].x - sx * r, c[i].y - sy * r, r, c[i].a, c[i].a + PI / 2);
    } else if (i % 2 == 0) {
      pts.insert(pts.end(), {c[i].x, c[i].y - sy * r, c[i].x - sx * r, c[i].y});
    } else {
      pts.insert(pts.end(), {c[i].x - sx * r, c[i].y, c[i].x, c[i].y - sy * r});
    }
  }
  return pts;
}

std::vector<double> oval_points(double w, double h) {
  std::vector<double> pts;
  if (w >= h) {
    const double r = h / 2, d = w / 2 - r;
    arc_points(pts, d, 0, r, -PI / 2, PI / 2);
    arc_points(pts, -d, 0, r, PI / 2, 3 * PI / 2);
  } else {
    const double r = w / 2, d = h / 2 - r;
    arc_points(pts, 0, d, r, 0, PI);
    arc_points(pts, 0, -d, r, PI, 2 * PI);
  }
  return pts;
}

// A bar of the given width from the centre outwards at angle a (degrees), long enough to cut a ring.
std::vector<double> spoke(double a, double width, double length) {
  const double c = std::cos(a * PI / 180), s = std::sin(a * PI / 180);
  const double hx = -s * width / 2, hy = c * width / 2;
  return {hx, hy, c * length + hx, s * length + hy, c * length - hx, s * length - hy, -hx, -hy};
}

// Where the ray from the point `offset` to the left of the centre, running at angle a (degrees),
// leaves the closed polygon; false when it does not.
bool ray_exit(const std::vector<double>& polygon, double a, double offset, double& hx, double& hy) {
  const double dx = std::cos(a * PI / 180), dy = std::sin(a * PI / 180);
  const double ox = -dy * offset, oy = dx * offset;
  const size_t n = polygon.size() / 2;
  double best = -1;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const double ax = polygon[2 * i], ay = polygon[2 * i + 1];
    const double ex = polygon[2 * j] - ax, ey = polygon[2 * j + 1] - ay;
    const double denominator = dx * ey - dy * ex;
    if (std::fabs(denominator) < 1e-15) continue;
    const double t = ((ax - ox) * ey - (ay - oy) * ex) / denominator;
    const double u = ((ax - ox) * dy - (ay - oy) * dx) / denominator;
    if (t > 0 && u >= 0 && u <= 1 && (best < 0 || t < best)) best = t;
  }
  if (best < 0) return false;
  hx = ox + best * dx;
  hy = oy + best * dy;
  return true;
}

void set_simple(ODB_SYMBOL_SHAPE& out, ODB_SYMBOL_KIND kind, double w, double h) {
  out.kind = kind;
  out.width = w;
  out.height = h;
}

// The air gaps of a thermal: `spokes` bars of width `gap` from the first at `angle`, evenly spaced.
// Rectangular thermals put a gap at 45 degrees (and its quadrant's kin) into the corner. With
// rounded ends the copper either side of a gap ends in a half circle on the ring's centre line.
struct THERMAL_GAPS {
  double angle = 0;
  int spokes = 4;
  double gap = 0;
  double reach = 0;                   // beyond the ring
  double corner_w = 0, corner_h = 0;  // a rectangle's, for gaps into its corners; 0 for none
  bool rounded = false;
  double ring_width = 0;            // rounded ends only
  std::vector<double> centre_line;  // rounded ends only
};

double gap_direction(const THERMAL_GAPS& g, int k) {
  double a = std::fmod(g.angle + k * 360.0 / g.spokes, 360.0);
  if (g.corner_w > 0 && std::fabs(std::fmod(a, 90.0) - 45) < 1e-9) {
    const double corner = std::atan2(g.corner_h, g.corner_w) * 180 / PI;
    const int quadrant = static_cast<int>(a / 90);
    a = quadrant * 90 + (quadrant % 2 == 0 ? corner : 90 - corner);
  }
  return a;
}

bool add_gaps(ODB_SYMBOL_SHAPE& out, const THERMAL_GAPS& g) {
  const double cut = g.rounded ? g.gap + g.ring_width : g.gap;
  for (int k = 0; k < g.spokes; ++k) out.primitives.push_back(polygon(spoke(gap_direction(g, k), cut, g.reach), false));
  if (!g.rounded) return true;
  for (int k = 0; k < g.spokes; ++k)
    for (const double side : {-1.0, 1.0}) {
      double x = 0, y = 0;
      if (!ray_exit(g.centre_line, gap_direction(g, k), side * cut / 2, x, y)) return false;
      out.primitives.push_back(circle(g.ring_width, true, x, y));
    }
  return true;
}

// The valid number of gaps of a thermal.
bool spoke_count(double n) { return n >= 1 && n <= 36 && n == std::floor(n); }

bool build(std::string_view name, const std::vector<double>& v, const std::vector<std::string>& tags,
           size_t first_tag_at, ODB_SYMBOL_SHAPE& out) {
  // Shaped corners: a tag "r" (rounded) or "c" (chamfered) with its size, then optionally the
  // corner digits ("rect20x10xr2x13", "s_ths40x30x0x4x5xr3").
  const size_t n = tags.empty() ? v.size() : first_tag_at;  // the values before the corner tag
  const bool shaped = !tags.empty() && (tags[0] == "r" || tags[0] == "c") && first_tag_at < v.size();
  const double corner = shaped ? v[first_tag_at] : 0;
  const bool round_corners = !shaped || tags[0] == "r";
  const std::string corners =
      shaped && first_tag_at + 1 < v.size() ? std::to_string(static_cast<long>(v[first_tag_at + 1])) : "";
  if (shaped && v.size() > first_tag_at + 2) return false;
  auto is = [&](std::string_view prefix, size_t count) { return name == prefix && n == count; };
  auto plain = [&](std::string_view prefix, size_t count) { return is(prefix, count) && tags.empty(); };
  THERMAL_GAPS gaps;
  if (n >= 5) {
    gaps.angle = v[2];
    gaps.spokes = static_cast<int>(v[3]);
    gaps.gap = v[4];
    gaps.reach = 2 * std::max(v[0], v[1]);
  }
  if (plain("r", 1) || is("hole", 1)) {
    set_simple(out, ODB_SYMBOL_KIND::ROUND, v[0], v[0]);
    out.primitives.push_back(circle(v[0]));
  } else if (plain("s", 1)) {
    set_simple(out, ODB_SYMBOL_KIND::RECT, v[0], v[0]);
    out.primitives.push_back(polygon(rect_points(v[0], v[0], 0, false, "")));
  } else if (plain("rect", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::RECT, v[0], v[1]);
    out.primitives.push_back(polygon(rect_points(v[0], v[1], 0, false, "")));
  } else if (is("rect", 2) && shaped) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon(rect_points(v[0], v[1], corner, round_corners, corners)));
  } else if (plain("oval", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OVAL, v[0], v[1]);
    out.primitives.push_back(polygon(oval_points(v[0], v[1])));
  } else if (plain("oval_h", 2) && v[0] >= v[1] / 2 && v[1] > 0) {
    // Flat at the left, a half circle at the right.
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double r = v[1] / 2;
    std::vector<double> pts{-v[0] / 2, -r};
    arc_points(pts, v[0] / 2 - r, 0, r, -PI / 2, PI / 2);
    pts.insert(pts.end(), {-v[0] / 2, r});
    out.primitives.push_back(polygon(std::move(pts)));
  } else if (plain("di", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon({v[0] / 2, 0, 0, v[1] / 2, -v[0] / 2, 0, 0, -v[1] / 2}));
  } else if (plain("oct", 3)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon(rect_points(v[0], v[1], v[2], false, "")));
  } else if (plain("donut_r", 2) && v[1] < v[0]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    out.primitives.push_back(circle(v[0]));
    out.primitives.push_back(circle(v[1], false));
  } else if (is("donut_s", 2) && v[1] < v[0]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    const double inner_corner = std::max(0.0, corner - (v[0] - v[1]) / 2);
    out.primitives.push_back(polygon(rect_points(v[0], v[0], corner, round_corners, corners)));
    out.primitives.push_back(polygon(rect_points(v[1], v[1], inner_corner, round_corners, corners), false));
  } else if (plain("donut_sr", 2) && v[1] < v[0]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    out.primitives.push_back(polygon(rect_points(v[0], v[0], 0, false, "")));
    out.primitives.push_back(circle(v[1], false));
  } else if (is("donut_rc", 3) && 2 * v[2] < std::min(v[0], v[1])) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double inner_corner = std::max(0.0, corner - v[2]);
    out.primitives.push_back(polygon(rect_points(v[0], v[1], corner, round_corners, corners)));
    out.primitives.push_back(
        polygon(rect_points(v[0] - 2 * v[2], v[1] - 2 * v[2], inner_corner, round_corners, corners), false));
  } else if (plain("donut_o", 3) && 2 * v[2] < std::min(v[0], v[1])) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon(oval_points(v[0], v[1])));
    out.primitives.push_back(polygon(oval_points(v[0] - 2 * v[2], v[1] - 2 * v[2]), false));
  } else if (plain("hex_l", 3) && 2 * v[2] < v[0]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double hw = v[0] / 2, hh = v[1] / 2;
    out.primitives.push_back(polygon({hw, 0, hw - v[2], hh, -hw + v[2], hh, -hw, 0, -hw + v[2], -hh, hw - v[2], -hh}));
  } else if (plain("hex_s", 3) && 2 * v[2] < v[1]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double hw = v[0] / 2, hh = v[1] / 2;
    out.primitives.push_back(polygon({0, hh, -hw, hh - v[2], -hw, -hh + v[2], 0, -hh, hw, -hh + v[2], hw, hh - v[2]}));
  } else if (plain("bfr", 1)) {
    // Two opposite quarters: upper left and lower right.
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    for (const double start : {PI / 2, 3 * PI / 2}) {
      std::vector<double> pts{0, 0};
      arc_points(pts, 0, 0, v[0] / 2, start, start + PI / 2);
      out.primitives.push_back(polygon(std::move(pts)));
    }
  } else if (plain("bfs", 1)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    const double h = v[0] / 2;
    out.primitives.push_back(polygon({0, 0, 0, h, -h, h, -h, 0}));
    out.primitives.push_back(polygon({0, 0, 0, -h, h, -h, h, 0}));
  } else if (plain("tri", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon({-v[0] / 2, -v[1] / 2, v[0] / 2, -v[1] / 2, 0, v[1] / 2}));
  } else if (plain("el", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    std::vector<double> pts;
    for (int i = 0; i < 128; ++i)
      pts.insert(pts.end(), {v[0] / 2 * std::cos(i * PI / 64), v[1] / 2 * std::sin(i * PI / 64)});
    out.primitives.push_back(polygon(std::move(pts)));
  } else if ((plain("thr", 5) || plain("ths", 5)) && v[1] < v[0] && spoke_count(v[3])) {
    // A ring with its gaps; the copper of thr ends round at each gap, of ths square.
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    out.primitives.push_back(circle(v[0]));
    out.primitives.push_back(circle(v[1], false));
    gaps.rounded = name == "thr";
    gaps.ring_width = (v[0] - v[1]) / 2;
    arc_points(gaps.centre_line, 0, 0, (v[0] + v[1]) / 4, 0, 2 * PI);
    return add_gaps(out, gaps);
  } else if ((is("s_ths", 5) || plain("s_tho", 5) || plain("s_thr", 5) || plain("sr_ths", 5)) && v[1] < v[0] &&
             spoke_count(v[3])) {
    // Square thermals: s_tho leaves its corners open, s_thr is drawn with a round pen (round
    // outer corners and gap ends), sr_ths has a round hole.
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    const double ring = (v[0] - v[1]) / 2;
    const bool line_thermal = name == "s_thr";
    out.primitives.push_back(
        polygon(rect_points(v[0], v[0], line_thermal ? ring / 2 : corner, round_corners, line_thermal ? "" : corners)));
    if (name == "sr_ths") out.primitives.push_back(circle(v[1], false));
    else
      out.primitives.push_back(
          polygon(rect_points(v[1], v[1], std::max(0.0, corner - ring), round_corners, corners), false));
    gaps.corner_w = gaps.corner_h = v[0];
    gaps.rounded = line_thermal;
    gaps.ring_width = ring;
    gaps.centre_line = rect_points(v[0] - ring, v[0] - ring, 0, false, "");
    if (name == "s_tho")
      for (const double sx : {-1.0, 1.0})
        for (const double sy : {-1.0, 1.0}) {
          const double x = sx * v[0] / 2, y = sy * v[0] / 2, ix = x - sx * ring, iy = y - sy * ring;
          out.primitives.push_back(polygon({x, y, ix, y, ix, iy, x, iy}, false));
        }
    return add_gaps(out, gaps);
  } else if ((is("rc_ths", 6) || plain("rc_tho", 6)) && 2 * v[5] < std::min(v[0], v[1]) && spoke_count(v[3])) {
    // Rectangular thermals: w x h with an air gap (the ring's width) all round; rc_tho open cornered.
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double ring = v[5];
    out.primitives.push_back(polygon(rect_points(v[0], v[1], corner, round_corners, corners)));
    out.primitives.push_back(polygon(
        rect_points(v[0] - 2 * ring, v[1] - 2 * ring, std::max(0.0, corner - ring), round_corners, corners), false));
    gaps.corner_w = v[0];
    gaps.corner_h = v[1];
    if (name == "rc_tho")
      for (const double sx : {-1.0, 1.0})
        for (const double sy : {-1.0, 1.0}) {
          const double x = sx * v[0] / 2, y = sy * v[1] / 2, ix = x - sx * ring, iy = y - sy * ring;
          out.primitives.push_back(polygon({x, y, ix, y, ix, iy, x, iy}, false));
        }
    return add_gaps(out, gaps);
  } else if ((is("o_ths", 6) || is("oblong_ths", 6)) && 2 * v[5] < std::min(v[0], v[1]) && spoke_count(v[3]) &&
             (tags.empty() || (tags.size() == 1 && first_tag_at == 6 && (tags[0] == "r" || tags[0] == "s")))) {
    // An oval ring of line width lw with its gaps; an oblong thermal's gap ends are round ("r") or
    // square ("s").
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double ring = v[5];
    out.primitives.push_back(polygon(oval_points(v[0], v[1])));
    out.primitives.push_back(polygon(oval_points(v[0] - 2 * ring, v[1] - 2 * ring), false));
    gaps.rounded = !tags.empty() && tags[0] == "r";
    gaps.ring_width = ring;
    gaps.centre_line = oval_points(v[0] - ring, v[1] - ring);
    return add_gaps(out, gaps);
  } else if (plain("moire", 6) && v[2] >= 1 && v[2] <= 100) {
    // Rings of width rw and gap rg from the outside in, and a cross of two lines.
    const double outer = 2 * v[2] * (v[0] + v[1]);
    set_simple(out, ODB_SYMBOL_KIND::OTHER, std::max(outer, v[4]), std::max(outer, v[4]));
    for (int k = 0; k < static_cast<int>(v[2]); ++k) {
      const double d = outer - 2 * k * (v[0] + v[1]);
      out.primitives.push_back(circle(d));
      if (d - 2 * v[0] > 0) out.primitives.push_back(circle(d - 2 * v[0], false));
    }
    for (int k = 0; k < 2; ++k) {
      const double a = v[5] + 90 * k;
      const std::vector<double> half = spoke(a, v[3], v[4] / 2), other = spoke(a + 180, v[3], v[4] / 2);
      out.primitives.push_back(polygon({half[2], half[3], half[4], half[5], other[2], other[3], other[4], other[5]}));
    }
  } else if (name == "null" && v.size() <= 1 && tags.empty()) {
    out.kind = ODB_SYMBOL_KIND::NONE;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool odb_standard_symbol(const std::string& name, bool metric, ODB_SYMBOL_SHAPE& out) {
  out = ODB_SYMBOL_SHAPE();
  static const char* const prefixes[] = {
      "donut_rc", "donut_sr", "donut_o", "donut_r", "donut_s", "oblong_ths", "rc_ths", "rc_tho",
      "s_ths",    "s_tho",    "s_thr",   "sr_ths",  "o_ths",   "hex_l",      "hex_s",  "moire",
      "oval_h",   "rect",     "oval",    "hole",    "null",    "thr",        "ths",    "oct",
      "tri",      "bfr",      "bfs",     "di",      "el",      "r",          "s"};
  for (const char* prefix : prefixes) {
    const std::string_view p(prefix);
    if (name.compare(0, p.size(), p) != 0 || name.size() == p.size()) continue;
    if (!std::isdigit(static_cast<unsigned char>(name[p.size()])) && name[p.size()] != '.') continue;
    std::vector<double> values;
    std::vector<std::string> tags;
    size_t first_tag_at = 0;
    if (!sizes_of(std::string_view(name).substr(p.size()), values, tags, first_tag_at)) return false;
    // Mils or microns to millimetres; a thermal's angle and gap count, a moire's ring count and
    // angle and the corner digits are not sizes.
    const double unit = metric ? 0.001 : 0.0254;
    const bool thermal = p.find("th") != std::string_view::npos;
    for (size_t i = 0; i < values.size(); ++i) {
      const bool not_size = (thermal && (i == 2 || i == 3)) || (p == "moire" && (i == 2 || i == 5)) ||
                            (!tags.empty() && i == first_tag_at + 1 && p != "hole");
      if (!not_size) values[i] *= unit;
    }
    return build(p, values, tags, first_tag_at, out);
  }
  return false;
}
