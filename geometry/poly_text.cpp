#include "geometry/poly_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> f;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    const size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') ++i;
    f.push_back(line.substr(b, i - b));
  }
  return f;
}

// A whole decimal integer within the coordinate range.
bool parse_coord(const std::string& s, int32_t& out) {
  if (s.empty() || s.size() > 12) return false;
  size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  if (i >= s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v < -COORD_LIMIT || v > COORD_LIMIT) return false;
  out = static_cast<int32_t>(v);
  return true;
}

struct OUTLINE_WORDS {
  std::vector<int32_t> words;
  std::vector<int> vertex_lines;  // the line of each vertex
  bool open = false;
  bool is_hole = false;
  int line = 0;
};

// How far an arc's start or end may lie off its radius: the kernel writes its arcs within a unit or
// two of both ends, and takes arcs whose ends lie at distances from the centre that differ by up to
// 16 units (what arc fitting once left). Farther, the arc is no arc of its own end points: a run
// reads it at radii of its own choosing and answered a hole outside it.
constexpr int64_t ARC_END_SLACK = 20;

// The first vertex whose arc leaves its start or its end farther off its radius than the slack, or
// -1; `off` says by how much.
int arc_off_its_ends(const OUTLINE_WORDS& o, int64_t& off) {
  std::vector<size_t> at;  // the word index of each vertex
  for (size_t i = 0; i < o.words.size(); i += o.words[i] == NO_POINT ? ARC_ENTRY_WORDS : 2) at.push_back(i);
  const auto point = [&](size_t k) {
    const int32_t* e = o.words.data() + at[k];
    return *e == NO_POINT ? lPOINT{e[5], e[6]} : lPOINT{e[0], e[1]};
  };
  for (size_t k = 0; k < at.size(); ++k) {
    const int32_t* e = o.words.data() + at[k];
    if (*e != NO_POINT || (o.open && k + 1 == at.size())) continue;
    const lPOINT c{e[1], e[2]};
    for (const lPOINT& p : {point(k), point((k + 1) % at.size())}) {
      const double d = std::hypot(static_cast<double>(p.x) - c.x, static_cast<double>(p.y) - c.y);
      off = std::llabs(std::llround(d) - e[3]);
      if (off > ARC_END_SLACK) return static_cast<int>(k);
    }
  }
  return -1;
}

struct GROUP_WORDS {
  int32_t net = NO_NET;
  std::vector<OUTLINE_WORDS> outlines;
};

// Arc entries that cross an axis through their centre split there into pieces of at most a
// quarter turn, as every outline the kernel builds has them; other entries stay as written.
std::vector<int32_t> split_arcs_at_axes(const std::vector<int32_t>& words) {
  lPOLY p;
  p.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p.recompute_bounds();
  if (!(p.flags & POLY_HAS_ARCS)) return words;
  std::vector<int32_t> out;
  int32_t i = 0;
  do {
    const int32_t* e = p.points + i;
    const int32_t n = *e == NO_POINT ? ARC_ENTRY_WORDS : 2;
    lSEG s;
    if (n == ARC_ENTRY_WORDS && e[3] > 0) {
      p.get_normalized_segment(s, i);
      if (!s.ends_equal()) {
        s.compute_quadrant_mask();
        if (e[4] & SEG_CCW) s.quadrants |= QUAD_REVERSED;
      } else if (p.count == 1) {
        // A ring of one arc back to its start: the whole circle, as an arc record with equal ends is.
        s.quadrants = 31 | ((e[4] & SEG_CCW) ? QUAD_REVERSED : 0);
      }
    }
    if (!s.is_arc() || (s.quadrants & 15) == 0) {
      out.insert(out.end(), e, e + n);
    } else {
      const lPOINT* end;
      const lPOINT* b = lSEG::arc_extreme_points(s, &end, true);
      std::vector<lPOINT> pts(b, end);
      if (e[4] & SEG_CCW) std::reverse(pts.begin(), pts.end());
      for (size_t k = 0; k + 1 < pts.size(); ++k)
        out.insert(out.end(), {NO_POINT, e[1], e[2], e[3], e[4], pts[k].x + e[1], pts[k].y + e[2]});
    }
    i = p.next_index(i);
  } while (i != 0);
  return out;
}

}  // namespace

bool read_polygon_text(const std::string& text, POLYGROUP_LIST& out, std::string& error) {
  std::vector<GROUP_WORDS> groups;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(n) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto f = split_fields(line);
    if (f.empty()) continue;
    const std::string& k = f[0];
    if (k == "group") {
      GROUP_WORDS g;
      if (f.size() == 3 && f[1] == "net") {
        int32_t net;
        if (!parse_coord(f[2], net)) return fail("bad net number '" + f[2] + "'");
        g.net = net;
      } else if (f.size() != 1) {
        return fail("expected 'group' or 'group net N'");
      }
      groups.push_back(g);
    } else if (k == "outline" || k == "hole") {
      const bool hole = k == "hole";
      bool open = false;
      if (f.size() == 2 && f[1] == "open") open = true;
      else if (f.size() != 1) return fail("expected '" + k + "' or '" + k + " open'");
      if (hole && (groups.empty() || groups.back().outlines.empty())) return fail("a hole needs an outline before it");
      if (!hole && (groups.empty() || !groups.back().outlines.empty())) groups.push_back({});
      OUTLINE_WORDS o;
      o.open = open;
      o.is_hole = hole;
      o.line = n;
      groups.back().outlines.push_back(o);
    } else if (k == "P" || k == "A") {
      if (groups.empty() || groups.back().outlines.empty()) return fail("a vertex needs an outline or hole before it");
      auto& w = groups.back().outlines.back().words;
      if (w.size() > 50000000) return fail("too many vertices");
      if (k == "P") {
        int32_t x, y;
        if (f.size() != 3) return fail("expected 'P x y'");
        if (!parse_coord(f[1], x) || !parse_coord(f[2], y))
          return fail("coordinate not an integer within +-1000000000");
        w.push_back(x);
        w.push_back(y);
        groups.back().outlines.back().vertex_lines.push_back(n);
      } else {
        int32_t cx, cy, r, x, y;
        if (f.size() != 7) return fail("expected 'A cx cy r cw|ccw x y'");
        if (!parse_coord(f[1], cx) || !parse_coord(f[2], cy) || !parse_coord(f[5], x) || !parse_coord(f[6], y))
          return fail("coordinate not an integer within +-1000000000");
        if (!parse_coord(f[3], r) || r < 0) return fail("radius not an integer from 0 to 1000000000");
        if (f[4] != "cw" && f[4] != "ccw") return fail("arc direction must be 'cw' or 'ccw'");
        w.insert(w.end(), {NO_POINT, cx, cy, r, f[4] == "ccw" ? 3 : 1, x, y});
        groups.back().outlines.back().vertex_lines.push_back(n);
      }
    } else {
      return fail("unknown keyword '" + k + "'");
    }
  }
  for (const auto& g : groups)
    for (const auto& o : g.outlines) {
      if (o.words.empty()) {
        n = o.line;
        return fail("outline without vertices");
      }
      int64_t off = 0;
      if (const int k = arc_off_its_ends(o, off); k >= 0) {
        n = o.vertex_lines[static_cast<size_t>(k)];
        return fail("arc end " + std::to_string(off) + " units off its radius (at most " +
                    std::to_string(ARC_END_SLACK) + ")");
      }
    }
  lPOLYGROUP* head = nullptr;
  lPOLYGROUP** tail = &head;
  for (const auto& g : groups) {
    auto* group = new lPOLYGROUP();
    group->net = g.net;
    lPOLY** link = &group->polygons;
    for (const auto& o : g.outlines) {
      auto* p = new lPOLY();
      const std::vector<int32_t> words = split_arcs_at_axes(o.words);
      p->set_points(words.data(), static_cast<int32_t>(words.size()), 0);
      p->flags = o.open ? POLY_OPEN : 0;
      p->recompute_bounds();
      *link = p;
      link = &p->next;
    }
    *tail = group;
    tail = &group->next;
  }
  // Appended in file order behind what the list holds.
  lPOLYGROUP** end = &out.first;
  while (*end) end = &(*end)->next;
  *end = head;
  return true;
}

std::string write_polygon_text(const lPOLY& p, const char* keyword) {
  std::string s = keyword;
  if (p.flags & POLY_OPEN) s += " open";
  s += "\n";
  for (int32_t i = 0; i < p.used;) {
    if (p.points[i] == NO_POINT) {
      const int32_t* e = p.points + i;
      s += "  A " + std::to_string(e[1]) + " " + std::to_string(e[2]) + " " + std::to_string(e[3]) +
           ((e[4] & 2) ? " ccw " : " cw ") + std::to_string(e[5]) + " " + std::to_string(e[6]) + "\n";
      i += ARC_ENTRY_WORDS;
    } else {
      s += "  P " + std::to_string(p.points[i]) + " " + std::to_string(p.points[i + 1]) + "\n";
      i += 2;
    }
  }
  return s;
}

std::string write_polygon_text(const POLYGROUP_LIST& groups) {
  std::string s;
  for (const lPOLYGROUP* g = groups.first; g; g = g->next) {
    s += g->net == NO_NET ? "group\n" : "group net " + std::to_string(g->net) + "\n";
    for (const lPOLY* p = g->polygons; p; p = p->next)
      s += write_polygon_text(*p, p == g->polygons ? "outline" : "hole");
  }
  return s;
}
