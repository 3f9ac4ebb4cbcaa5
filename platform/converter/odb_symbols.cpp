#include "platform/converter/odb_symbols.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

constexpr double PI = std::numbers::pi;

// The numbers of a name after its prefix, cut at 'x'; a letter after an 'x' (the corner style of
// rectangles, the hole type) is handed back in `tags`.
bool sizes_of(std::string_view rest, std::vector<double>& values, std::vector<std::string>& tags) {
  while (!rest.empty()) {
    const size_t cut = rest.find('x');
    std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty()) return false;
    // A letter prefix ("r250", "p") is a tag; the number after it, if any, a value.
    size_t letters = 0;
    while (letters < part.size() && std::isalpha(static_cast<unsigned char>(part[letters]))) ++letters;
    if (letters > 0) {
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

void set_simple(ODB_SYMBOL_SHAPE& out, ODB_SYMBOL_KIND kind, double w, double h) {
  out.kind = kind;
  out.width = w;
  out.height = h;
}

bool build(std::string_view name, const std::vector<double>& v, const std::vector<std::string>& tags,
           ODB_SYMBOL_SHAPE& out) {
  auto is = [&](std::string_view prefix, size_t count) { return name == prefix && v.size() == count; };
  // The corner list of a shaped rectangle ("rect20x10xr2x13") is a number of corner digits.
  const std::string corners = v.size() == 4 && !tags.empty() ? std::to_string(static_cast<long>(v[3])) : "";
  if (is("r", 1) || is("hole", 3)) {
    set_simple(out, ODB_SYMBOL_KIND::ROUND, v[0], v[0]);
    out.primitives.push_back(circle(v[0]));
  } else if (is("s", 1)) {
    set_simple(out, ODB_SYMBOL_KIND::RECT, v[0], v[0]);
    out.primitives.push_back(polygon(rect_points(v[0], v[0], 0, false, "")));
  } else if (is("rect", 2) && tags.empty()) {
    set_simple(out, ODB_SYMBOL_KIND::RECT, v[0], v[1]);
    out.primitives.push_back(polygon(rect_points(v[0], v[1], 0, false, "")));
  } else if (name == "rect" && (v.size() == 3 || v.size() == 4) && !tags.empty() &&
             (tags[0] == "r" || tags[0] == "c")) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon(rect_points(v[0], v[1], v[2], tags[0] == "r", corners)));
  } else if (is("oval", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OVAL, v[0], v[1]);
    out.primitives.push_back(polygon(oval_points(v[0], v[1])));
  } else if (is("di", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon({v[0] / 2, 0, 0, v[1] / 2, -v[0] / 2, 0, 0, -v[1] / 2}));
  } else if (is("oct", 3)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon(rect_points(v[0], v[1], v[2], false, "")));
  } else if (is("donut_r", 2) && v[1] < v[0]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    out.primitives.push_back(circle(v[0]));
    out.primitives.push_back(circle(v[1], false));
  } else if (is("donut_s", 2) && v[1] < v[0]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    out.primitives.push_back(polygon(rect_points(v[0], v[0], 0, false, "")));
    out.primitives.push_back(polygon(rect_points(v[1], v[1], 0, false, ""), false));
  } else if (is("hex_l", 3) && 2 * v[2] < v[0]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double hw = v[0] / 2, hh = v[1] / 2;
    out.primitives.push_back(polygon({hw, 0, hw - v[2], hh, -hw + v[2], hh, -hw, 0, -hw + v[2], -hh, hw - v[2], -hh}));
  } else if (is("hex_s", 3) && 2 * v[2] < v[1]) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    const double hw = v[0] / 2, hh = v[1] / 2;
    out.primitives.push_back(polygon({0, hh, -hw, hh - v[2], -hw, -hh + v[2], 0, -hh, hw, -hh + v[2], hw, hh - v[2]}));
  } else if (is("tri", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    out.primitives.push_back(polygon({-v[0] / 2, -v[1] / 2, v[0] / 2, -v[1] / 2, 0, v[1] / 2}));
  } else if (is("el", 2)) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[1]);
    std::vector<double> pts;
    for (int i = 0; i < 128; ++i)
      pts.insert(pts.end(), {v[0] / 2 * std::cos(i * PI / 64), v[1] / 2 * std::sin(i * PI / 64)});
    out.primitives.push_back(polygon(std::move(pts)));
  } else if ((is("thr", 5) || is("ths", 5)) && v[1] < v[0] && v[3] >= 1 && v[3] <= 12) {
    // Ring with num_spokes gaps starting at the angle; ths has square outer corners of its gaps,
    // which at this scale differ from thr only at the gap ends.
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    out.primitives.push_back(circle(v[0]));
    out.primitives.push_back(circle(v[1], false));
    for (int k = 0; k < static_cast<int>(v[3]); ++k)
      out.primitives.push_back(polygon(spoke(v[2] + k * 360.0 / v[3], v[4], v[0]), false));
  } else if (is("s_ths", 5) && v[1] < v[0] && v[3] >= 1 && v[3] <= 12) {
    set_simple(out, ODB_SYMBOL_KIND::OTHER, v[0], v[0]);
    out.primitives.push_back(polygon(rect_points(v[0], v[0], 0, false, "")));
    out.primitives.push_back(polygon(rect_points(v[1], v[1], 0, false, ""), false));
    for (int k = 0; k < static_cast<int>(v[3]); ++k)
      out.primitives.push_back(polygon(spoke(v[2] + k * 360.0 / v[3], v[4], v[0]), false));
  } else if (is("moire", 6) && v[2] >= 1 && v[2] <= 100) {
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
  } else if (name == "null" && v.size() <= 1) {
    out.kind = ODB_SYMBOL_KIND::NONE;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool odb_standard_symbol(const std::string& name, bool metric, ODB_SYMBOL_SHAPE& out) {
  out = ODB_SYMBOL_SHAPE();
  static const char* const prefixes[] = {"donut_r", "donut_s", "s_ths", "hex_l", "hex_s", "moire",
                                         "rect",    "oval",    "hole",  "null",  "thr",   "ths",
                                         "oct",     "tri",     "di",    "el",    "r",     "s"};
  for (const char* prefix : prefixes) {
    const std::string_view p(prefix);
    if (name.compare(0, p.size(), p) != 0 || name.size() == p.size()) continue;
    if (!std::isdigit(static_cast<unsigned char>(name[p.size()])) && name[p.size()] != '.') continue;
    std::vector<double> values;
    std::vector<std::string> tags;
    if (!sizes_of(std::string_view(name).substr(p.size()), values, tags)) return false;
    // Mils or microns to millimetres; angles and counts are not sizes.
    const double unit = metric ? 0.001 : 0.0254;
    const bool thermal = p == "thr" || p == "ths" || p == "s_ths";
    for (size_t i = 0; i < values.size(); ++i) {
      const bool not_size =
          (thermal && (i == 2 || i == 3)) || (p == "moire" && (i == 2 || i == 5)) || (p == "rect" && i == 3);
      if (!not_size) values[i] *= unit;
    }
    return build(p, values, tags, out);
  }
  return false;
}
