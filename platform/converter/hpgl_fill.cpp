#include "platform/converter/hpgl_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "geometry/boolean_engine.h"
#include "geometry/merge_groups.h"
#include "geometry/polygon_group.h"
#include "utility/str_printf.h"

namespace hpgl {

namespace {

// The plot is settled on an integer grid this fine (a hundred-thousandth of a millimetre at most),
// coarser only when the plot is too large for it.
constexpr double FINEST_GRID = 1000;
constexpr double GRID_REACH = 1 << 30;

struct EDGE {
  PLOT_POINT low, high;  // low.y < high.y
  int direction = 0;     // +1 drawn upwards, -1 downwards
  double x_at(double y) const {
    if (y <= low.y) return low.x;
    if (y >= high.y) return high.x;
    return low.x + (high.x - low.x) * (y - low.y) / (high.y - low.y);
  }
};

double cross(const PLOT_POINT& o, const PLOT_POINT& a, const PLOT_POINT& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The height where two edges cross inside both, if they do.
bool crossing_height(const EDGE& a, const EDGE& b, double& y) {
  if (std::max(a.low.x, a.high.x) < std::min(b.low.x, b.high.x) ||
      std::max(b.low.x, b.high.x) < std::min(a.low.x, a.high.x) || a.high.y <= b.low.y || b.high.y <= a.low.y)
    return false;
  const double d1 = cross(a.low, a.high, b.low), d2 = cross(a.low, a.high, b.high);
  const double d3 = cross(b.low, b.high, a.low), d4 = cross(b.low, b.high, a.high);
  if (!((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) || !((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
  const double t = d1 / (d1 - d2);
  y = b.low.y + t * (b.high.y - b.low.y);
  return true;
}

std::vector<EDGE> edges_of(const std::vector<OUTLINE>& outlines, double grid) {
  std::vector<EDGE> edges;
  for (const OUTLINE& o : outlines)
    for (size_t i = 0; i < o.size(); ++i) {
      PLOT_POINT a{std::nearbyint(o[i].x * grid), std::nearbyint(o[i].y * grid)};
      PLOT_POINT b{std::nearbyint(o[(i + 1) % o.size()].x * grid), std::nearbyint(o[(i + 1) % o.size()].y * grid)};
      if (a.y == b.y) continue;  // horizontal edges change no winding
      EDGE e;
      e.direction = b.y > a.y ? 1 : -1;
      if (e.direction < 0) std::swap(a, b);
      e.low = a;
      e.high = b;
      edges.push_back(e);
    }
  return edges;
}

// The edges in the order of their lower ends.
std::vector<size_t> by_lower_end(const std::vector<EDGE>& edges) {
  std::vector<size_t> order(edges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return edges[a].low.y < edges[b].low.y; });
  return order;
}

[[noreturn]] void refuse_fill(const std::string& why) {
  throw FILL_TOO_COMPLEX{
      str_printf("The polygon fill would take more than %.0f steps: %s", MAX_FILL_STEPS, why.c_str())};
}

// The heights where two edges cross, found by a sweep upwards that only pairs edges whose heights
// overlap; with first_only it stops at the first. Refused past MAX_FILL_STEPS pairs tested.
void crossing_heights(const std::vector<EDGE>& edges, std::vector<double>& heights, bool first_only) {
  std::vector<size_t> active;
  double tested = 0;
  for (const size_t i : by_lower_end(edges)) {
    const double bottom = edges[i].low.y;
    std::erase_if(active, [&](size_t a) { return edges[a].high.y <= bottom; });
    tested += static_cast<double>(active.size());
    if (tested > MAX_FILL_STEPS)
      refuse_fill(str_printf("its %zu edges overlap in height more than that", edges.size()));
    for (const size_t a : active) {
      double y = 0;
      if (!crossing_height(edges[a], edges[i], y)) continue;
      heights.push_back(std::nearbyint(y));
      if (first_only) return;
    }
    active.push_back(i);
  }
}

bool crosses_itself(const std::vector<EDGE>& edges) {
  std::vector<double> heights;
  crossing_heights(edges, heights, true);
  return !heights.empty();
}

lPOLY* polygon_of(const std::vector<lPOINT>& points) {
  std::vector<int32_t> words;
  for (const lPOINT& p : points) {
    if (!words.empty() && words[words.size() - 2] == p.x && words.back() == p.y) continue;
    words.push_back(p.x);
    words.push_back(p.y);
  }
  if (words.size() >= 4 && words[0] == words[words.size() - 2] && words[1] == words.back())
    words.resize(words.size() - 2);
  if (words.size() < 6) return nullptr;
  auto* p = new lPOLY();
  p->set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p->recompute_bounds();
  return p;
}

// The filled region in strips: between consecutive heights where a vertex or a crossing lies, no
// two edges cross, so the edges are ordered along the band and the rule picks the spans between
// them. A span goes on as the same strip while the same two edges bound it.
void fill_strips(const std::vector<EDGE>& edges, bool nonzero, POLYGROUP_LIST& strips) {
  std::vector<double> heights;
  for (const EDGE& e : edges) heights.insert(heights.end(), {e.low.y, e.high.y});
  crossing_heights(edges, heights, false);
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  // Every band walks the edges that cross it: counted before any is made.
  double crossed = 0;
  for (const EDGE& e : edges)
    crossed += static_cast<double>(std::lower_bound(heights.begin(), heights.end(), e.high.y) -
                                   std::lower_bound(heights.begin(), heights.end(), e.low.y));
  if (crossed > MAX_FILL_STEPS)
    refuse_fill(
        str_printf("its %zu edges make %zu bands between their ends and crossings", edges.size(), heights.size() - 1));

  struct STRIP {
    std::vector<lPOINT> left, right;  // upwards
  };
  // The open strips by the ends of their top side: a span that starts on the same two points goes on
  // as the same strip, also where its sides turn at a vertex.
  std::map<std::pair<int32_t, int32_t>, STRIP> open, next;
  auto close = [&](STRIP& s) {
    // Counter-clockwise: up the right side, back down the left.
    std::vector<lPOINT> ccw(s.right.begin(), s.right.end());
    ccw.insert(ccw.end(), s.left.rbegin(), s.left.rend());
    if (lPOLY* p = polygon_of(ccw)) strips.push_front(make_polygroup(p));
  };
  const auto at = [](const EDGE& e, double y) {
    return lPOINT{static_cast<int32_t>(std::nearbyint(e.x_at(y))), static_cast<int32_t>(y)};
  };
  std::vector<std::pair<double, size_t>> order;
  const std::vector<size_t> rising = by_lower_end(edges);
  std::vector<size_t> active;
  size_t next_edge = 0;
  for (size_t k = 0; k + 1 < heights.size(); ++k) {
    const double y0 = heights[k], y1 = heights[k + 1], mid = (y0 + y1) / 2;
    while (next_edge < rising.size() && edges[rising[next_edge]].low.y <= y0) active.push_back(rising[next_edge++]);
    std::erase_if(active, [&](size_t a) { return edges[a].high.y <= y0; });
    order.clear();
    for (const size_t i : active) order.emplace_back(edges[i].x_at(mid), i);
    std::sort(order.begin(), order.end());
    next.clear();
    int winding = 0;
    for (size_t n = 0; n + 1 < order.size(); ++n) {
      winding += edges[order[n].second].direction;
      const bool inside = nonzero ? winding != 0 : (winding & 1) != 0;
      if (!inside) continue;
      // The span reaches to the first edge after which the rule says outside.
      size_t m = n + 1;
      int w = winding;
      for (; m < order.size(); ++m) {
        w += edges[order[m].second].direction;
        if (nonzero ? w == 0 : (w & 1) == 0) break;
      }
      if (m == order.size()) m = order.size() - 1;
      const size_t l = order[n].second, r = order[m].second;
      lPOINT lb = at(edges[l], y0), rb = at(edges[r], y0);
      lPOINT lt = at(edges[l], y1), rt = at(edges[r], y1);
      // Rounding may not cross the two sides.
      rb.x = std::max(rb.x, lb.x);
      rt.x = std::max(rt.x, lt.x);
      auto found = open.find({lb.x, rb.x});
      STRIP s;
      if (found != open.end()) {
        s = std::move(found->second);
        open.erase(found);
      } else {
        s.left.push_back(lb);
        s.right.push_back(rb);
      }
      s.left.push_back(lt);
      s.right.push_back(rt);
      if (auto taken = next.find({lt.x, rt.x}); taken != next.end()) {
        close(taken->second);
        next.erase(taken);
      }
      next[{lt.x, rt.x}] = std::move(s);
      winding = w;
      n = m;
    }
    for (auto& [key, s] : open) close(s);
    open.swap(next);
  }
  for (auto& [key, s] : open) close(s);
}

// The grid of the outlines: a fine one they fit in; 0 when they are too large for any.
double grid_of(const std::vector<OUTLINE>& outlines) {
  double reach = 0;
  for (const OUTLINE& o : outlines)
    for (const PLOT_POINT& p : o) reach = std::max({reach, std::fabs(p.x), std::fabs(p.y)});
  if (!(reach < GRID_REACH)) return 0;
  return std::min(FINEST_GRID, std::floor(GRID_REACH / std::max(reach, 1.0)));
}

std::vector<OUTLINE> outlines_of(const POLYGROUP_LIST& groups, double grid) {
  std::vector<OUTLINE> result;
  for (const lPOLYGROUP* g = groups.first; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next) {
      OUTLINE o;
      for (int32_t i = 0; i < p->used; i += p->is_arc_entry(i) ? ARC_ENTRY_WORDS : 2) {
        const lPOINT v = p->vertex_point(i);
        o.push_back({v.x / grid, v.y / grid});
      }
      if (o.size() >= 3) result.push_back(std::move(o));
    }
  return result;
}

}  // namespace

std::vector<OUTLINE> fill_rule_strips(const std::vector<OUTLINE>& outlines, bool nonzero) {
  const double grid = grid_of(outlines);
  if (outlines.empty() || grid == 0) return outlines;
  POLYGROUP_LIST strips;
  fill_strips(edges_of(outlines, grid), nonzero, strips);
  return outlines_of(strips, grid);
}

std::vector<OUTLINE> settle_fill_rule(const std::vector<OUTLINE>& outlines, bool nonzero) {
  const double grid = grid_of(outlines);
  if (outlines.empty() || grid == 0) return outlines;
  const std::vector<EDGE> edges = edges_of(outlines, grid);
  if (outlines.size() == 1 && !crosses_itself(edges)) return outlines;

  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST strips;
  fill_strips(edges, nonzero, strips);
  merge_polygon_groups(strips, true);
  return outlines_of(strips, grid);
}

}  // namespace hpgl
