#pragma once
// The exact offset of a straight ring, judged point by point: the oracle of the offset tests on
// outlines of up to 100,000 vertices. A point lies in the ring offset by t when it is inside the
// ring and farther than t from it (shrunk) or inside or nearer than t (grown). Distances and the
// even-odd test run over buckets of the ring's edges, so that a large ring is judged in seconds;
// nothing here uses the geometry library's own queries.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/tests/outline_oracle.h"
#include "geometry/tests/shapes.h"

namespace ring_oracle {

struct SEG {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

inline double distance_to_seg(const SEG& s, double px, double py) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1, l2 = dx * dx + dy * dy;
  const double u = l2 == 0 ? 0 : std::clamp(((px - s.x1) * dx + (py - s.y1) * dy) / l2, 0.0, 1.0);
  return std::hypot(px - s.x1 - u * dx, py - s.y1 - u * dy);
}

// Straight edges in square cells (for distances) and in horizontal rows (for the even-odd test).
class SEGMENT_INDEX {
 public:
  explicit SEGMENT_INDEX(std::vector<SEG> segs) : segs_(std::move(segs)) {
    x0_ = y0_ = INFINITY;
    double x1 = -INFINITY, y1 = -INFINITY;
    for (const SEG& s : segs_) {
      x0_ = std::min({x0_, s.x1, s.x2}), y0_ = std::min({y0_, s.y1, s.y2});
      x1 = std::max({x1, s.x1, s.x2}), y1 = std::max({y1, s.y1, s.y2});
    }
    const double span = std::max({x1 - x0_, y1 - y0_, 1.0});
    side_ = std::max(64, static_cast<int>(std::sqrt(static_cast<double>(segs_.size()))));
    cell_ = span / side_ * 1.0001;
    cells_.resize(static_cast<size_t>(side_) * side_);
    rows_.resize(static_cast<size_t>(side_));
    for (size_t k = 0; k < segs_.size(); ++k) {
      const SEG& s = segs_[k];
      const int a = col(std::min(s.x1, s.x2)), b = col(std::max(s.x1, s.x2));
      const int c = row(std::min(s.y1, s.y2)), d = row(std::max(s.y1, s.y2));
      for (int i = a; i <= b; ++i)
        for (int j = c; j <= d; ++j) cells_[static_cast<size_t>(j) * side_ + i].push_back(k);
      for (int j = c; j <= d; ++j) rows_[static_cast<size_t>(j)].push_back(k);
    }
  }

  // The distance to the nearest edge when it is below limit; otherwise some value of at least limit.
  double distance(double px, double py, double limit) const {
    if (segs_.size() <= 256) {  // cheaper than walking the cells about a point far off
      double best = INFINITY;
      for (const SEG& s : segs_) best = std::min(best, distance_to_seg(s, px, py));
      return best;
    }
    const int ci = std::clamp(col(px), 0, side_ - 1), cj = std::clamp(row(py), 0, side_ - 1);
    // How far the point lies outside the indexed box: every cell is at least that far. Cells of the
    // ring r about the point's cell (its nearest cell when it lies outside) are (r - 1) cells away.
    const double outside = std::hypot(std::max({x0_ - px, px - (x0_ + side_ * cell_), 0.0}),
                                      std::max({y0_ - py, py - (y0_ + side_ * cell_), 0.0}));
    double best = INFINITY;
    for (int ring = 0; ring <= side_; ++ring) {
      const double reach = std::max(outside, (ring - 1) * cell_);  // no edge of the ring lies nearer
      if (reach >= best || reach >= limit) break;
      // The cells on the ring's border only: its top and bottom rows, then its two side columns.
      for (int i = ci - ring; i <= ci + ring; ++i)
        for (int j = cj - ring; j <= cj + ring; j += std::abs(i - ci) == ring || ring == 0 ? 1 : 2 * ring) {
          if (i < 0 || j < 0 || i >= side_ || j >= side_) continue;
          for (const size_t k : cells_[static_cast<size_t>(j) * side_ + i])
            best = std::min(best, distance_to_seg(segs_[k], px, py));
        }
    }
    return best;
  }

  bool even_odd(double px, double py) const {
    const int j = row(py);
    if (j < 0 || j >= side_) return false;
    bool in = false;
    for (const size_t k : rows_[static_cast<size_t>(j)]) {
      const SEG& s = segs_[k];
      if ((s.y1 > py) == (s.y2 > py)) continue;
      if (s.x1 + (py - s.y1) * (s.x2 - s.x1) / (s.y2 - s.y1) > px) in = !in;
    }
    return in;
  }

 private:
  int col(double x) const { return static_cast<int>(std::floor((x - x0_) / cell_)); }
  int row(double y) const { return static_cast<int>(std::floor((y - y0_) / cell_)); }
  std::vector<SEG> segs_;
  double x0_ = 0, y0_ = 0, cell_ = 1;
  int side_ = 1;
  std::vector<std::vector<size_t>> cells_, rows_;
};

inline std::vector<SEG> ring_segments(const std::vector<lPOINT>& ring) {
  std::vector<SEG> out;
  for (size_t i = 0; i < ring.size(); ++i) {
    const lPOINT &a = ring[i], &b = ring[(i + 1) % ring.size()];
    out.push_back({double(a.x), double(a.y), double(b.x), double(b.y)});
  }
  return out;
}

// Every outline of the groups flattened into chords (arcs in steps of 0.01 radians).
inline std::vector<SEG> flattened_segments(const lPOLYGROUP* groups) {
  std::vector<SEG> out;
  for (const lPOLYGROUP* g = groups; g; g = g->next)
    for (const lPOLY* p = g->polygons; p; p = p->next) {
      if (p->used <= 0) continue;
      const shapes::FLAT f = shapes::flatten(*p);
      for (size_t a = 0, n = f.x.size(); a < n; ++a)
        out.push_back({f.x[a], f.y[a], f.x[(a + 1) % n], f.y[(a + 1) % n]});
    }
  return out;
}

struct VERDICT {
  int off_distance = 0;  // sampled points of the answer's outlines not at the distance
  double worst = 0;      // the largest miss of the distance among them
  int wrong = 0;         // grid points on the wrong side of the answer
  int judged = 0;        // grid points judged (outside the band about the exact boundary)
  std::string first;     // where the first fault lies
};

// The exact offset by t of a ring (outward when grows), sampled once: the grid points of the ring's
// box (grown by t) that lie more than band from the offset's boundary, each with its side. The
// rings may also come as segments: a group's outline and holes, arcs flattened.
class EXACT_OFFSET {
 public:
  EXACT_OFFSET(const std::vector<lPOINT>& ring, double t, bool grows, double band, int grid = 200)
      : EXACT_OFFSET(ring_segments(ring), t, grows, band, grid) {}
  EXACT_OFFSET(std::vector<SEG> rings, double t, bool grows, double band, int grid = 200)
      : input_(rings), t_(t), grows_(grows) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const SEG& s : rings) {
      x0 = std::min({x0, s.x1, s.x2}), y0 = std::min({y0, s.y1, s.y2});
      x1 = std::max({x1, s.x1, s.x2}), y1 = std::max({y1, s.y1, s.y2});
    }
    const double m = grows ? t + band : 0;
    for (int i = 0; i < grid; ++i)
      for (int j = 0; j < grid; ++j) {
        // Off the lattice of the ring's coordinates, so that no point lies on an edge.
        const double px = x0 - m + (i + 0.37) * (x1 - x0 + 2 * m) / grid;
        const double py = y0 - m + (j + 0.61) * (y1 - y0 + 2 * m) / grid;
        const double d = input_.distance(px, py, t + band + 1);
        if (std::fabs(d - t) <= band) continue;
        const bool inside = input_.even_odd(px, py);
        points_.push_back({px, py, grows ? inside || d < t : inside && d > t});
      }
  }

  // Judges an answer (groups, chained): every vertex, arc middle and edge middle of its outlines
  // lies within tolerance of the distance t from the ring, and every sampled point lies on the side
  // of the answer (even-odd over all its outlines) that the exact offset puts it. Sharp corners lie
  // farther than t: with sharp, a point may lie farther, and a grown answer may hold more (a shrunk
  // one less) than the exact offset.
  VERDICT judge(const lPOLYGROUP* answer, double tolerance, bool sharp = false) const {
    VERDICT v;
    for (const lPOLYGROUP* g = answer; g; g = g->next)
      for (const outline_oracle::EDGE& e : outline_oracle::edges_of(*g))
        for (const auto& [x, y] : outline_oracle::sample(e, 2)) {
          const double d = input_.distance(x, y, t_ + tolerance + 1), miss = sharp ? t_ - d : std::fabs(d - t_);
          if (miss <= tolerance) continue;
          if (v.off_distance++ == 0) v.first = "outline point " + std::to_string(x) + "," + std::to_string(y);
          v.worst = std::max(v.worst, miss);
        }
    const std::vector<SEG> flat = flattened_segments(answer);
    if (flat.empty()) {
      for (const POINT& p : points_) v.wrong += p.inside && !(sharp && !grows_);
      v.judged = static_cast<int>(points_.size());
      return v;
    }
    const SEGMENT_INDEX result(flat);
    for (const POINT& p : points_) {
      ++v.judged;
      const bool got = result.even_odd(p.x, p.y);
      if (got == p.inside || (sharp && got == grows_)) continue;
      if (v.wrong++ == 0) v.first += " grid point " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
    return v;
  }
  size_t inside_points() const {
    return static_cast<size_t>(std::count_if(points_.begin(), points_.end(), [](const POINT& p) { return p.inside; }));
  }

 private:
  struct POINT {
    double x, y;
    bool inside;
  };
  SEGMENT_INDEX input_;
  double t_;
  bool grows_;
  std::vector<POINT> points_;
};

// A seven-lobed outline about the origin, radius r (1 + 0.15 sin 7a) with every vertex's radius
// jittered by up to the given fraction: a board outline traced from a scan, say.
inline std::vector<lPOINT> lobed_outline(int n, double r, double jitter, uint32_t seed) {
  uint32_t state = seed;
  auto unit = [&] {  // a plain linear congruential generator: the same outline on every platform
    state = state * 1664525u + 1013904223u;
    return state / 4294967296.0;
  };
  std::vector<lPOINT> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * outline_oracle::PI * i / n;
    const double ri = r * (1 + 0.15 * std::sin(7 * a)) * (1 + jitter * (2 * unit() - 1));
    const lPOINT p(ri * std::cos(a), ri * std::sin(a));
    if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
  }
  return ring;
}

// How far the clean-up before a group's offset may move the ring: it cuts every spike sharper than
// 19 degrees where the spike is 7 units wide, which takes its tip back by 7 / (2 tan(angle / 2)).
inline double spike_cut_allowance(const std::vector<lPOINT>& ring) {
  double most = 0;
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const lPOINT &p0 = ring[(i + n - 1) % n], &p1 = ring[i], &p2 = ring[(i + 1) % n];
    const double ax = double(p2.x) - p1.x, ay = double(p2.y) - p1.y, bx = double(p0.x) - p1.x, by = double(p0.y) - p1.y;
    const double angle = std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
    if (angle < 19 * outline_oracle::PI / 180) most = std::max(most, 7 / (2 * std::tan(angle / 2)));
  }
  return most;
}

inline std::vector<lPOINT> rotated(const std::vector<lPOINT>& ring, size_t start) {
  std::vector<lPOINT> r(ring.begin() + static_cast<std::ptrdiff_t>(start), ring.end());
  r.insert(r.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(start));
  return r;
}

}  // namespace ring_oracle
