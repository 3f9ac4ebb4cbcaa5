#include "geometry/scanline_fill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "utility/process_state.h"

double view_scale_x = 1.0;
double view_scale_y = 1.0;
int32_t raster_last_column = -1;
int32_t raster_last_row = -1;
void (*raster_span_drawer)(int32_t, int32_t, int32_t) = nullptr;

namespace {
int32_t fill_pitch = 1;
FILL_SPAN_ROUTINE fill_span_routine = nullptr;
bool fill_database_units = false;

const bool registered = register_reset_state("geometry: fill parameters and raster target", [] {
  fill_pitch = 1;
  fill_span_routine = nullptr;
  fill_database_units = false;
  view_scale_x = view_scale_y = 1.0;
  raster_last_column = raster_last_row = -1;
  raster_span_drawer = nullptr;
});

struct FILL_EDGE {
  int32_t xmin = 0, xmax = 0;
  int32_t index = 0;  // the vertex the edge starts at
  int32_t x0 = 0, y0 = 0;
  double slope = 0;  // a line's dx/dy, an arc's x/y scale ratio
  double dy = 0;     // a line's y2 - y1, an arc's radius
  int32_t kind = 0;  // 0 line, 1 arc right of its centre, -1 left of it

  void init(int32_t vertex, const lSEG& s, bool database_units) {
    index = vertex;
    if (!s.is_arc()) {
      kind = 0;
      x0 = s.x1;
      y0 = s.y1;
      dy = double(s.y2) - s.y1;
      slope = (double(s.x2) - s.x1) / dy;
      xmin = s.x1;
      xmax = s.x2;
    } else {
      kind = (s.x1 < 0 || s.x2 < 0) ? -1 : 1;
      x0 = s.cx;
      y0 = s.cy;
      if (database_units) {
        dy = s.r;
        slope = 1.0;
      } else {
        const int32_t radius = round_i32(s.r * view_scale_y);
        dy = radius;
        slope = radius == 0 ? 0 : round_i32(s.r * view_scale_x) / double(radius);
      }
      xmin = static_cast<int32_t>(int64_t(s.x1) + s.cx);
      xmax = static_cast<int32_t>(int64_t(s.x2) + s.cx);
    }
    if (xmin > xmax) std::swap(xmin, xmax);
  }

  int32_t x_at(int32_t y) const {
    const double t = (y + 0.5) - y0;
    double x;
    if (kind == 0) {
      x = x0 + std::nearbyint(t * slope);
    } else {
      const double radius = dy;
      double u = -radius < t && t < radius ? std::sqrt((t + radius) * (radius - t)) : 0;
      if (kind < 0) u = -u;
      x = x0 + std::nearbyint(u * slope);
    }
    return static_cast<int32_t>(std::clamp(x, double(xmin), double(xmax)));
  }
};

struct FILL_EDGE_TABLE {
  const lPOLY* polygon = nullptr;
  struct VERTEX {
    int32_t y, word;
  };
  std::vector<VERTEX> table;
  std::vector<int32_t> order;
  size_t cursor = 0;
  std::vector<FILL_EDGE> active;
  bool database_units = false;

  void init(const lPOLY& p, bool db_units) {
    polygon = &p;
    database_units = db_units;
    if (p.used <= 0) return;
    for (int32_t i = 0;;) {
      table.push_back({p.vertex_point(i).y, i});
      i = p.next_index(i);
      if (i == 0) break;
    }
    order.resize(table.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int32_t>(k);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return table[a].y < table[b].y; });
    active.reserve(table.size());
  }

  void remove_edge(int32_t vertex) {
    for (size_t k = 0; k < active.size(); ++k)
      if (active[k].index == vertex) {
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(k));
        return;
      }
  }
  void add_edge(int32_t vertex) {
    lSEG s;
    polygon->get_segment(s, table[vertex].word);
    FILL_EDGE e;
    e.init(vertex, s, database_units);
    active.push_back(e);
  }
  // The edge from vertex a to vertex b is added or removed as the row passes a.
  void update(int32_t a, int32_t b, int32_t y) {
    if (table[b].y < y) remove_edge(a);
    else if (table[b].y > y) add_edge(a);
  }

  void advance(int32_t y, std::vector<int32_t>& crossings) {
    const int32_t n = static_cast<int32_t>(table.size());
    while (cursor < order.size() && table[order[cursor]].y <= y) {
      const int32_t i = order[cursor];
      const int32_t p = i == 0 ? n - 1 : i - 1, nx = i == n - 1 ? 0 : i + 1;
      update(p, p, y);   // the edge arriving at i, from p
      update(i, nx, y);  // the edge leaving i
      ++cursor;
    }
    for (const FILL_EDGE& e : active) crossings.push_back(e.x_at(y));
  }
};

// Fills the tables' rows; pairs are offered while their first x is at most last_x.
template <class SPAN>
bool fill_rows(std::vector<FILL_EDGE_TABLE>& tables, int32_t first, int32_t last, int32_t step, int32_t last_x,
               int32_t clip_xmin, SPAN&& span) {
  size_t vertices = 0;
  for (const auto& t : tables) vertices += t.table.size();
  std::vector<int32_t> x;
  x.reserve(vertices + 1);
  for (int64_t y = first; y <= last; y += step) {
    x.clear();
    for (auto& t : tables) t.advance(static_cast<int32_t>(y), x);
    std::sort(x.begin(), x.end());
    x.push_back(INT_MAX);
    for (size_t k = 0; k + 1 < x.size() && x[k] <= last_x; k += 2) {
      if (x[k + 1] < clip_xmin) continue;
      if (span(static_cast<int32_t>(y), x[k], x[k + 1])) return true;
    }
  }
  return false;
}

std::vector<FILL_EDGE_TABLE> tables_of(const lPOLYGROUP& group, bool db_units) {
  std::vector<FILL_EDGE_TABLE> tables;
  for (const lPOLY* p = group.polygons; p; p = p->next) {
    tables.emplace_back();
    tables.back().init(*p, db_units);
  }
  return tables;
}

void raster_fill(std::vector<FILL_EDGE_TABLE>& tables, const lRECT& box) {
  const int32_t first = std::max(0, box.ymin);
  const int32_t last = std::min(raster_last_row, box.ymax - 1);
  fill_rows(tables, first, last, 1, raster_last_column, INT_MIN, [](int32_t y, int32_t x1, int32_t x2) {
    draw_raster_span(y, x1, x2);
    return false;
  });
}
}  // namespace

void SetFillParams(int32_t pitch, FILL_SPAN_ROUTINE span_routine) {
  fill_pitch = pitch <= 0 ? 1 : pitch;
  fill_span_routine = span_routine;
}

bool FillPolygonStrokes(const lPOLYGROUP& group, const lRECT& clip) {
  const lPOLY* outline = group.polygons;
  if (!outline || outline->used <= 0 || clip.disjoint(outline->box) || !fill_span_routine) return false;
  fill_database_units = true;
  const int32_t first = std::max(clip.ymin, outline->box.ymin);
  const int32_t last = std::min(clip.ymax, outline->box.ymax - 1);
  std::vector<FILL_EDGE_TABLE> tables = tables_of(group, true);
  const bool stopped = fill_rows(tables, first, last, fill_pitch, clip.xmax, clip.xmin, fill_span_routine);
  fill_database_units = false;
  return stopped;
}

void draw_raster_span(int32_t y, int32_t x1, int32_t x2) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, raster_last_column);
  if (x1 <= x2 && raster_span_drawer) raster_span_drawer(y, x1, x2);
}

void raster_fill_group(const lPOLYGROUP& group) {
  if (!group.polygons || group.polygons->used <= 0) return;
  if (!group.polygons->next) {
    raster_fill_polygon(*group.polygons);
    return;
  }
  std::vector<FILL_EDGE_TABLE> tables = tables_of(group, false);
  raster_fill(tables, group.polygons->box);
}

void raster_fill_polygon(const lPOLY& polygon) {
  if (polygon.used <= 0) return;
  std::vector<FILL_EDGE_TABLE> tables(1);
  tables[0].init(polygon, false);
  raster_fill(tables, polygon.box);
}
