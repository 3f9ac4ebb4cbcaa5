#include "geometry/arc_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_set>
#include <vector>

#include "geometry/edge_pairs.h"
#include "geometry/intersection_tests.h"
#include "geometry/poly_builder.h"
#include "geometry/polygon_area.h"
#include "geometry/predicates.h"
#include "utility/containers.h"

namespace {

constexpr double DEG = 57.29577951308232;

int32_t rounded_distance(double dx, double dy) { return round_i32(std::hypot(dx, dy)); }
int32_t rounded_distance(const lPOINT& a, const lPOINT& b) {
  return rounded_distance(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}
uint32_t abs_diff(int64_t a, int64_t b) {
  return static_cast<uint32_t>(std::min<int64_t>(std::llabs(a - b), UINT32_MAX));
}

// Travel ends of a record from a segment list (arcs there are normalised: a counter-clockwise arc
// keeps its ends in clockwise order, so its travel starts at the second).
bool swapped(const lSEG& s) { return s.is_arc() && (s.flags & SEG_NORMALIZED) && s.is_ccw(); }
lPOINT travel_start(const lSEG& s) {
  const lPOINT p = swapped(s) ? s.end() : s.start();
  return s.is_arc() ? p + s.centre() : p;
}
lPOINT travel_end(const lSEG& s) {
  const lPOINT p = swapped(s) ? s.start() : s.end();
  return s.is_arc() ? p + s.centre() : p;
}

double point_distance(const lPOINT& a, double x, double y) { return std::hypot(x - a.x, y - a.y); }

// The angle from u to v about the origin, turning counter-clockwise (or clockwise), in [0, 2 pi).
double turn_from(double ux, double uy, double vx, double vy, bool ccw) {
  double a = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (!ccw) a = -a;
  return a < 0 ? a + 2 * 3.14159265358979323846 : a;
}

// How far a point lies from a record of a segment list: from its circle where the point lies within
// the arc's sweep, else from its nearer end.
double distance_to_record(const lSEG& s, const lPOINT& p) {
  const lPOINT a = travel_start(s), b = travel_end(s);
  const double px = p.x, py = p.y;
  if (!s.is_arc()) {
    const double vx = static_cast<double>(b.x) - a.x, vy = static_cast<double>(b.y) - a.y, l2 = vx * vx + vy * vy;
    const double u = l2 == 0 ? 0 : std::clamp(((px - a.x) * vx + (py - a.y) * vy) / l2, 0.0, 1.0);
    return std::hypot(px - a.x - u * vx, py - a.y - u * vy);
  }
  const double ax = static_cast<double>(a.x) - s.cx, ay = static_cast<double>(a.y) - s.cy;
  const double qx = px - s.cx, qy = py - s.cy;
  const double radial = std::fabs(std::hypot(qx, qy) - s.r);
  if (s.is_full_circle()) return radial;
  const double sweep = turn_from(ax, ay, static_cast<double>(b.x) - s.cx, static_cast<double>(b.y) - s.cy, s.is_ccw());
  if (turn_from(ax, ay, qx, qy, s.is_ccw()) <= sweep) return radial;
  return std::min(point_distance(a, px, py), point_distance(b, px, py));
}

uint64_t vertex_key(const lPOINT& p) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
}

using POINTS = std::vector<lPOINT>;

// Every point within t of the records.
bool all_near(const POINTS& points, uint32_t t, std::initializer_list<const lSEG*> records) {
  for (const lPOINT& p : points) {
    double best = INFINITY;
    for (const lSEG* s : records) best = std::min(best, distance_to_record(*s, p));
    if (std::nearbyint(best) > t) return false;
  }
  return true;
}

POINTS joined(std::initializer_list<const POINTS*> lists, std::initializer_list<lPOINT> points = {}) {
  POINTS out(points);
  for (const POINTS* l : lists) out.insert(out.end(), l->begin(), l->end());
  return out;
}

// Moves one travel end of the arc (0 start, 1 end) onto the straight segment's far point when the
// segment runs along the arc's circle.
bool absorb_segment_into_arc(lSEG& arc, int which, const lSEG& seg, uint32_t t) {
  const lPOINT c = arc.centre();
  const lPOINT a = seg.start() - c, b = seg.end() - c;
  const i128 turn = cross(a, b);
  if (arc.is_ccw() ? turn < 0 : turn >= 0) return false;
  const lPOINT q = which ? seg.end() : seg.start();
  if (rounded_distance(q, c) != arc.r) return false;
  const double mx = (static_cast<double>(seg.x1) + seg.x2) / 2 - c.x,
               my = (static_cast<double>(seg.y1) + seg.y2) / 2 - c.y;
  if (abs_diff(rounded_distance(mx, my), arc.r) > t) return false;
  arc.set_end(which, q.x, q.y);
  if (arc.ends_equal()) arc.quadrants = QUAD_FULL_CIRCLE | (arc.is_ccw() ? QUAD_REVERSED : 0);
  return true;
}

// The outline's edges with the pieces of one arc joined. Pieces whose centres lie a unit apart are
// joined about their mean centre, and the joined arc, its ends then at different distances from it,
// is centred again on its ends at the larger: two quarter arcs about centres a unit apart became a
// half circle 250 units off the vertex between them. Pieces whose joined arc passes farther than t
// from a vertex or the middle of a piece it would replace stay apart. The vertices between the
// pieces joined go under the joined arc, so that later steps keep within t of them too (moved a
// few units by the joining, they were otherwise lost to the arc search, which then went t farther).
SEG_LIST joined_edges(const lPOLY& polygon, uint32_t t, REMOVED_VERTICES& under) {
  SEG_LIST list;
  list.open = (polygon.flags & POLY_OPEN) != 0;
  if (polygon.is_degenerate()) return list;
  int32_t i = 0;
  do {
    const int32_t from = i;
    lSEG joined;
    polygon.next_joined_segment(joined, i);
    std::vector<lSEG> pieces;
    for (int32_t k = from;;) {
      lSEG piece;
      polygon.next_segment(piece, k);
      piece.normalize_direction();
      pieces.push_back(piece);
      if (k == i) break;
    }
    bool holds = true;
    for (size_t k = 0; k < pieces.size() && pieces.size() > 1 && holds; ++k) {
      lPOINT middle;
      pieces[k].midpoint_abs(middle);
      for (const lPOINT& q : {travel_start(pieces[k]), middle})
        holds = holds && std::nearbyint(distance_to_record(joined, q)) <= t;
    }
    if (!holds) {
      list.segs.insert(list.segs.end(), pieces.begin(), pieces.end());
      continue;
    }
    list.segs.push_back(joined);
    if (pieces.size() < 2) continue;
    POINTS below;
    for (size_t k = 1; k < pieces.size(); ++k) {
      below.push_back(travel_start(pieces[k]));
      const auto found = under.find(vertex_key(travel_start(pieces[k])));
      if (found != under.end()) below.insert(below.end(), found->second.begin(), found->second.end());
    }
    POINTS& at = under[vertex_key(travel_start(joined))];
    at.insert(at.end(), below.begin(), below.end());
  } while (i != 0);
  if (list.open && !list.segs.empty()) list.segs.pop_back();
  return list;
}

}  // namespace

int32_t merge_short_edges(lPOLY& polygon, uint32_t length_t, bool both_short, uint32_t deviation_t,
                          REMOVED_VERTICES* removed) {
  if (polygon.is_degenerate()) return 0;
  // The vertices of the outline as given under each record, by the record's travel start.
  REMOVED_VERTICES none;
  REMOVED_VERTICES& under = removed ? *removed : none;
  const REMOVED_VERTICES as_given = under;
  SEG_LIST list = joined_edges(polygon, deviation_t, under);
  if (!list.open && list.count() <= 3) {
    under = as_given;
    return 0;
  }
  auto& segs = list.segs;
  const POINTS no_points;
  auto under_of = [&](const lPOINT& start) -> const POINTS& {
    const auto found = under.find(vertex_key(start));
    return found == under.end() ? no_points : found->second;
  };
  int32_t merges = 0;
  bool changed = false;
  for (auto it = segs.begin(); it != segs.end() && segs.size() >= 3;) {
    auto nx = std::next(it);
    if (nx == segs.end()) {
      if (list.open) break;
      nx = segs.begin();
    }
    if (nx == it) break;
    lSEG& a = *it;
    lSEG& b = *nx;
    const lPOINT a_start = travel_start(a), b_start = travel_start(b);
    // What a merge of A and B takes away, which must stay within the tolerance of what replaces it.
    POINTS gone;
    auto holds = [&](const lSEG& merged) {
      gone = joined({&under_of(a_start), &under_of(b_start)}, {b_start});
      return all_near(gone, deviation_t, {&merged});
    };
    bool removed_b = false;
    if (a.is_arc() && !b.is_arc()) {
      lSEG arc = a;
      if (absorb_segment_into_arc(arc, 1, b, deviation_t) && holds(arc)) {
        a = arc;
        removed_b = true;
      }
    } else if (!a.is_arc() && !b.is_arc()) {
      const uint32_t la = static_cast<uint32_t>(a.rounded_length()), lb = static_cast<uint32_t>(b.rounded_length());
      const bool merge = both_short ? (la <= length_t && lb <= length_t) : (la <= length_t || lb <= length_t);
      lSEG both = a;
      both.x2 = b.x2;
      both.y2 = b.y2;
      // B's start lies within the shorter of the two of the merged edge; the vertices earlier merges
      // took away may not, and a chain of merges would carry them ever farther off.
      if (merge && holds(both)) {
        a = both;
        removed_b = true;
      }
    } else if (!a.is_arc() && b.is_arc()) {
      lSEG arc = b;
      if (absorb_segment_into_arc(arc, 0, a, deviation_t) && holds(arc)) {
        a = arc;
        removed_b = true;
      } else if (b.foot_inside(a.start())) {
        // A's start beside the arc means A runs back along it: the outline has a spike there, the
        // arc's start its tip. Starting the arc at F cuts the spike off at A's start; the tip lies
        // as far from the outline left as from F, and may go only when that is within the tolerance.
        lPOINT f;
        b.perpendicular_foot(f, a.x1, a.y1);
        lSEG cut = b, shortened = a;
        cut.set_end(0, f.x, f.y);
        shortened.x2 = f.x;
        shortened.y2 = f.y;
        if (static_cast<uint32_t>(rounded_distance(f, a.start())) <= deviation_t &&
            static_cast<uint32_t>(rounded_distance(f, b_start)) <= deviation_t &&
            all_near(joined({&under_of(a_start), &under_of(b_start)}), deviation_t, {&shortened, &cut})) {
          if (f == a.start()) {
            gone = joined({&under_of(a_start), &under_of(b_start)}, {b_start});
            a = cut;
            removed_b = true;
          } else if (f != b_start) {
            if (removed) {
              POINTS behind = joined({&under_of(a_start)}, {b_start}), beside = under_of(b_start);
              under.erase(vertex_key(b_start));
              under[vertex_key(a_start)] = std::move(behind);
              if (!beside.empty()) under[vertex_key(f)] = std::move(beside);
            }
            b = cut;
            a = shortened;
            changed = true;
          }
        }
      }
    }
    if (removed_b) {
      if (removed) {
        under.erase(vertex_key(b_start));
        if (!gone.empty()) under[vertex_key(a_start)] = std::move(gone);
      }
      segs.erase(nx);
      ++merges;
      changed = true;
      continue;
    }
    ++it;
  }
  if (changed) polygon.assign_segments(list);
  else under = as_given;  // the outline keeps its pieces
  return merges;
}

namespace {

// The state of one arc search over one outline.
class ARC_FIT_CONTEXT {
 public:
  ARC_FIT_CONTEXT(lPOLY& poly, uint32_t tolerance, int32_t fewest_edges, REMOVED_VERTICES* gone)
      : t(tolerance), min_edges(fewest_edges), polygon(&poly), open((poly.flags & POLY_OPEN) != 0), removed(gone) {
    for (int32_t i = 0;;) {
      index.push_back(i);
      i = poly.next_index(i);
      if (i == 0) break;
    }
    n = static_cast<int32_t>(index.size());
    arcs.resize(static_cast<size_t>(n));
    covered = BIT_ARRAY(n);
    under.resize(static_cast<size_t>(n));
    if (removed && !removed->empty())
      for (int32_t i = 0; i < n; ++i) {
        const auto found = removed->find(vertex_key(pt(i)));
        if (found != removed->end()) under[static_cast<size_t>(i)] = &found->second;
      }
  }

  int32_t run(bool axis_y) {
    seed(axis_y);
    join_fitted_arcs();
    end_arcs_on_their_circles();
    bool any = false;
    for (const auto& a : arcs) any = any || a;
    if (!any) return 0;
    REMOVED_VERTICES fresh_removed;
    lPOLY* fresh = emit(fresh_removed);
    if (!fresh) return 0;
    int32_t dropped = 0;
    if (fresh->count < polygon->count) {
      dropped = polygon->count - fresh->count;
      polygon->take(*fresh);
      if (removed) removed->swap(fresh_removed);
    }
    delete fresh;
    return dropped;
  }

 private:
  uint32_t t;
  int32_t min_edges;
  lPOLY* polygon;
  bool open;
  std::vector<int32_t> index;
  int32_t n = 0;
  std::vector<std::unique_ptr<ARC_CANDIDATE>> arcs;
  BIT_ARRAY covered;
  REMOVED_VERTICES* removed;
  // The vertices earlier passes removed from under the edge leaving each vertex (null: none).
  std::vector<const POINTS*> under;

  struct ALTERNATIVE {
    bool found = false;
    int32_t cx = 0, cy = 0, r = 0;
  };

  int32_t wrap(int64_t i) const {
    int64_t w = i % n;
    return static_cast<int32_t>(w < 0 ? w + n : w);
  }
  lPOINT pt(int64_t i) const { return polygon->vertex_point(index[static_cast<size_t>(wrap(i))]); }
  const int32_t* entry(int32_t i) const { return polygon->points + index[static_cast<size_t>(wrap(i))]; }
  bool arc_entry(int32_t i) const { return entry(i)[0] == NO_POINT; }
  // Edges from a to b (a full turn when they are equal).
  int32_t edges(int32_t a, int32_t b) const {
    const int32_t m = b - a;
    return m <= 0 ? m + n : m;
  }
  bool is_covered(int32_t i) const { return covered.test(wrap(i)); }

  void seed(bool axis_y) {
    if (open) {
      fit_arc_range(0, n - 1);
      return;
    }
    int32_t lo = 0, hi = 0;
    for (int32_t i = 1; i < n; ++i) {
      const lPOINT p = pt(i), l = pt(lo), h = pt(hi);
      const int32_t v = axis_y ? p.y : p.x;
      if (v < (axis_y ? l.y : l.x)) lo = i;
      if (v > (axis_y ? h.y : h.x)) hi = i;
    }
    if (lo == hi) return;
    fit_arc_range(lo, hi);
    fit_arc_range(hi, lo);
  }

  void fit_arc_range(int32_t a, int32_t b) {
    if (a == b) return;
    const int32_t m = edges(a, b);
    if (m < 2 || try_arc(a, b)) return;
    const int32_t c = wrap(a + m / 2);
    fit_arc_range(a, c);
    fit_arc_range(c, b);
    if (is_covered(c)) return;
    if (m == 3) {
      if (is_covered(a + 2)) return;
      if (is_covered(a)) fit_arc_range(wrap(a + 1), b);
      else fit_arc_range(a, wrap(b - 1));
      return;
    }
    int32_t a2 = c, b2 = c;
    for (int k = 0; k < 2; ++k) {
      const int32_t p = wrap(a2 - 1);
      if (p == a || is_covered(p)) break;
      a2 = p;
    }
    for (int k = 0; k < 2; ++k) {
      const int32_t q = wrap(b2 + 1);
      if (q == b || is_covered(b2)) break;
      b2 = q;
    }
    if (a2 != a || b2 != b) fit_arc_range(a2, b2);
  }

  // One radius sample from the edge q -> p against the chord; false when the edge spoils the fit.
  bool collect_radius_sample(const lPOINT& q, const lPOINT& p, const lPOINT& p0, const lPOINT& pk, int& turn,
                             std::vector<int32_t>& samples) const {
    const lPOINT chord{pk.x - p0.x, pk.y - p0.y};
    const lPOINT e{p.x - q.x, p.y - q.y};
    const bool short_edge = static_cast<uint32_t>(rounded_distance(p, q)) <= t;
    // The side of the chord the edge turns to, judged at its far vertex: every vertex of one arc
    // lies on the same side (the edge's own direction turns past the chord's halfway along).
    const int s = sign_of(cross(chord, p - p0));
    if (s == 0) return short_edge;
    if (turn == 0) turn = s;
    else if (s != turn) return short_edge;
    if (short_edge) return true;
    const double cxd = chord.x, cyd = chord.y, exd = e.x, eyd = e.y;
    const double angle = std::atan2(std::fabs(cxd * eyd - cyd * exd), std::fabs(cxd * exd + cyd * eyd)) * DEG;
    if (angle < 1.6) return true;
    // The two perpendicular bisectors: m + u (-cy, cx) and h + v (-ey, ex).
    const double mx = (static_cast<double>(p0.x) + pk.x) / 2, my = (static_cast<double>(p0.y) + pk.y) / 2;
    const double hx = (static_cast<double>(q.x) + p.x) / 2, hy = (static_cast<double>(q.y) + p.y) / 2;
    const double det = (-cyd) * exd - cxd * (-eyd);
    if (det == 0) return true;
    const double u = ((hx - mx) * exd - (hy - my) * (-eyd)) / det;
    const double x = mx - u * cyd, y = my + u * cxd;
    const double side_x = exd * (y - q.y) - eyd * (x - q.x);
    const double side_m = exd * (my - q.y) - eyd * (mx - q.x);
    if ((side_x > 0 && side_m < 0) || (side_x < 0 && side_m > 0)) return false;
    samples.push_back(rounded_distance(static_cast<double>(p.x) - x, static_cast<double>(p.y) - y));
    return true;
  }

  bool fit_circle(int32_t a, int32_t b, ARC_CANDIDATE& out) const {
    const int32_t k = edges(a, b);
    const lPOINT p0 = pt(a), pk = pt(b);
    lRECT box = lRECT::empty();
    box.extend(p0.x, p0.y);
    std::vector<int32_t> samples;
    int turn = 0;
    for (int32_t j = 1; j < k; ++j) {
      const lPOINT q = pt(a + j - 1), p = pt(a + j);
      box.extend(p.x, p.y);
      if (!collect_radius_sample(q, p, p0, pk, turn, samples)) return false;
    }
    box.extend(pk.x, pk.y);
    if (samples.empty()) return false;
    std::sort(samples.begin(), samples.end());
    double r;
    const size_t c = samples.size();
    if (c > 3) r = (static_cast<double>(samples[c / 2 - 1]) + samples[c / 2] + samples[c / 2 + 1]) / 3;
    else {
      double sum = 0;
      for (const int32_t s : samples) sum += s;
      r = sum / static_cast<double>(c);
    }
    const bool ccw = turn < 0;
    // The centre on the arc's inner side of the chord, at r from both ends.
    const double dx = static_cast<double>(pk.x) - p0.x, dy = static_cast<double>(pk.y) - p0.y;
    const double len = std::hypot(dx, dy);
    if (len == 0) return false;
    const double h = std::sqrt(std::max(0.0, r * r - len * len / 4));
    const double nx = (ccw ? -dy : dy) / len, ny = (ccw ? dx : -dx) / len;
    const lPOINT centre((static_cast<double>(p0.x) + pk.x) / 2 + nx * h,
                        (static_cast<double>(p0.y) + pk.y) / 2 + ny * h);
    out.cx = centre.x;
    out.cy = centre.y;
    out.r = std::max(rounded_distance(p0, centre), rounded_distance(pk, centre));
    out.ccw = ccw ? 1 : 0;
    out.start = a;
    out.end = b;
    out.x1 = box.xmin, out.y1 = box.ymin, out.x2 = box.xmax, out.y2 = box.ymax;
    return out.r > 0;
  }

  // Sweep of the vector u to v about the centre in the arc's direction, in degrees.
  static double sweep_deg(const lPOINT& u, const lPOINT& v, bool ccw) {
    double a = std::atan2(static_cast<double>(cross(u, v)), static_cast<double>(dot_wide(u.x, u.y, v.x, v.y))) * DEG;
    if (!ccw) a = -a;
    if (a < 0) a += 360;
    return a;
  }

  // How far a point lies from the candidate's arc of the given sweep: off its circle where the point
  // lies within the sweep, else from the nearer end. A run's radius alone would let the arc drop a
  // tip that lies beside its circle but beyond its end (a spike running back along the arc).
  uint32_t off_arc(const ARC_CANDIDATE& c, double total, double x, double y) const {
    const double dx = x - c.cx, dy = y - c.cy;
    const uint32_t radial = abs_diff(rounded_distance(dx, dy), c.r);
    if (c.start == c.end) return radial;
    const lPOINT u = pt(c.start) - lPOINT{c.cx, c.cy};
    double a = std::atan2(u.x * dy - u.y * dx, u.x * dx + u.y * dy) * DEG;
    if (!c.ccw) a = -a;
    if (a < 0) a += 360;
    if (a <= total) return radial;
    const lPOINT a0 = pt(c.start), a1 = pt(c.end);
    return static_cast<uint32_t>(std::min(rounded_distance(x - a0.x, y - a0.y), rounded_distance(x - a1.x, y - a1.y)));
  }

  // The total sweep of the candidate in degrees (360 for a full circle).
  double sweep_of(const ARC_CANDIDATE& c) const {
    const lPOINT centre{c.cx, c.cy};
    return c.start == c.end ? 360 : sweep_deg(pt(c.start) - centre, pt(c.end) - centre, c.ccw != 0);
  }

  // The edge leaving vertex i against the candidate: e1 for its first end and e2 for its middle;
  // false when either, or a vertex removed from under it, lies farther than t from the arc.
  bool edge_near(const ARC_CANDIDATE& c, double total, int32_t i, uint32_t& e1, uint32_t& e2) const {
    const lPOINT q = pt(i), p = pt(i + 1);
    e1 = off_arc(c, total, q.x, q.y);
    if (e1 > t) return false;
    double mx, my;
    if (arc_entry(i)) {
      lSEG arc;
      polygon->get_segment(arc, index[static_cast<size_t>(wrap(i))]);
      lPOINT m;
      arc.midpoint_abs(m);
      mx = m.x, my = m.y;
    } else {
      mx = (static_cast<double>(q.x) + p.x) / 2, my = (static_cast<double>(q.y) + p.y) / 2;
    }
    e2 = off_arc(c, total, mx, my);
    if (e2 > t) return false;
    if (!arc_entry(i)) {
      // A straight edge comes nearest the centre at the foot of the centre on it, not at its middle
      // where its ends lie at different distances from the circle: a chord 17,000 long from a vertex
      // 212 inside the circle to one on it ran 240 inside it a third of the way along.
      const double vx = static_cast<double>(p.x) - q.x, vy = static_cast<double>(p.y) - q.y, l2 = vx * vx + vy * vy;
      const double u =
          l2 == 0 ? 0 : ((static_cast<double>(c.cx) - q.x) * vx + (static_cast<double>(c.cy) - q.y) * vy) / l2;
      if (u > 0 && u < 1 && off_arc(c, total, q.x + u * vx, q.y + u * vy) > t) return false;
    }
    if (const POINTS* gone = under[static_cast<size_t>(wrap(i))])
      for (const lPOINT& g : *gone)
        if (off_arc(c, total, g.x, g.y) > t) return false;
    return true;
  }

  // Every vertex and edge middle under the candidate, and every vertex removed from under it,
  // within t of the arc.
  bool stays_near(const ARC_CANDIDATE& c) const {
    const double total = sweep_of(c);
    uint32_t e1, e2;
    for (int32_t j = 0, k = edges(c.start, c.end); j < k; ++j)
      if (!edge_near(c, total, wrap(c.start + j), e1, e2)) return false;
    return true;
  }

  bool check(const ARC_CANDIDATE& c, ALTERNATIVE* alt) const {
    const lPOINT centre{c.cx, c.cy};
    const double total = sweep_of(c);
    const int32_t k = edges(c.start, c.end);
    const double r = c.r;
    for (int32_t j = 0; j < k; ++j) {
      const int32_t i = wrap(c.start + j);
      const lPOINT q = pt(i), p = pt(i + 1);
      const lPOINT u = q - centre, v = p - centre;
      const double s =
          std::atan2(std::fabs(static_cast<double>(cross(u, v))), static_cast<double>(dot_wide(u.x, u.y, v.x, v.y))) *
          DEG;
      double f;
      if (r < 20.0 * t || s > total) f = 5.0;
      else if (2 * s <= total) f = 0.7 + 4.3 * (1 - 2 * s / total);
      else f = 0.25;
      uint32_t e1, e2;
      if (!edge_near(c, total, i, e1, e2) || 100.0 * e1 > r * f || 100.0 * e2 > r * f) return false;
      const int32_t* en = entry(i);
      if (alt && en[0] == NO_POINT && 100 * static_cast<int64_t>(abs_diff(c.r, en[3])) <= c.r) {
        alt->found = true;
        alt->cx = en[1], alt->cy = en[2], alt->r = en[3];
      }
    }
    return true;
  }

  lSEG record_of(const ARC_CANDIDATE& c) const {
    lSEG s;
    s.flags = SEG_ARC | SEG_NORMALIZED | (c.ccw ? SEG_CCW : 0);
    s.cx = c.cx;
    s.cy = c.cy;
    s.r = c.r;
    const lPOINT a = pt(c.start), b = pt(c.end);
    s.set_pair({a.x - c.cx, a.y - c.cy, b.x - c.cx, b.y - c.cy});
    if (c.ccw) s.swap_ends();
    if (c.start == c.end) s.quadrants = QUAD_FULL_CIRCLE;
    else s.compute_quadrant_mask();
    if (c.ccw) s.quadrants |= QUAD_REVERSED;
    return s;
  }

  bool box_ok(const ARC_CANDIDATE& c) const {
    const lSEG s = record_of(c);
    if ((s.quadrants & 31) == 0) return true;
    lRECT box;
    s.arc_bbox(box);
    const int64_t g = (2 * static_cast<int64_t>(t) + 1) / 2;
    return box.xmin >= c.x1 - g && box.ymin >= c.y1 - g && box.xmax <= c.x2 + g && box.ymax <= c.y2 + g;
  }

  void store(const ARC_CANDIDATE& c) {
    const int32_t k = edges(c.start, c.end);
    for (int32_t j = 0; j < k; ++j) covered.set(wrap(c.start + j));
    arcs[static_cast<size_t>(c.start)] = std::make_unique<ARC_CANDIDATE>(c);
  }

  bool try_arc(int32_t a, int32_t b) {
    if (a == b || (open && a > b) || edges(a, b) < min_edges) return false;
    ARC_CANDIDATE c;
    if (!fit_circle(a, b, c)) return false;
    ALTERNATIVE alt;
    if (!check(c, &alt)) return false;
    if (alt.found && alt.r != c.r) {
      bool all_arcs = true;
      for (int32_t j = 0, k = edges(a, b); j < k && all_arcs; ++j) all_arcs = arc_entry(wrap(a + j));
      if (all_arcs) return false;
      ARC_CANDIDATE d = c;
      d.cx = alt.cx, d.cy = alt.cy, d.r = alt.r;
      if (check(d, nullptr)) c = d;
    }
    if (!box_ok(c)) return false;
    store(c);
    return true;
  }

  // Whether the arc, run from start to end, still stays within t of the edge leaving vertex i. A short
  // edge is taken without a fit, but the arc keeps its circle: a spike of a few short edges beside
  // its end would leave the spike's tip farther off. (The edges the arc covered already only come
  // nearer as its sweep grows.)
  bool takes_edge(const ARC_CANDIDATE& c, int32_t i, int32_t start, int32_t end) const {
    ARC_CANDIDATE grown = c;
    grown.start = start;
    grown.end = end;
    uint32_t e1, e2;
    return edge_near(grown, sweep_of(grown), i, e1, e2);
  }

  // Joins the edge leaving vertex i into the arc without a fit (the edge is short).
  void take_short_edge(ARC_CANDIDATE& c, int32_t i) {
    const lPOINT p = pt(i), q = pt(i + 1);
    c.x1 = std::min({c.x1, p.x, q.x}), c.y1 = std::min({c.y1, p.y, q.y});
    c.x2 = std::max({c.x2, p.x, q.x}), c.y2 = std::max({c.y2, p.y, q.y});
    covered.set(wrap(i));
  }

  void extend_arc_forward(int32_t s) {
    for (;;) {
      ARC_CANDIDATE& c = *arcs[static_cast<size_t>(s)];
      const int32_t e = c.end;
      if (c.start == c.end || (open && e >= n - 1)) return;
      const int32_t ne = wrap(e + 1);
      if (ne == s || is_covered(e)) return;
      if (try_arc(s, ne)) continue;
      if (static_cast<uint32_t>(rounded_distance(pt(e), pt(ne))) > t || !takes_edge(c, e, c.start, ne)) return;
      take_short_edge(c, e);
      c.end = ne;
    }
  }

  int32_t extend_arc_backward(int32_t s) {
    for (;;) {
      ARC_CANDIDATE& c = *arcs[static_cast<size_t>(s)];
      if (c.start == c.end || (open && s == 0)) return s;
      const int32_t ps = wrap(s - 1);
      if (ps == c.end || is_covered(ps)) return s;
      if (try_arc(ps, c.end)) {
        arcs[static_cast<size_t>(s)].reset();
        s = ps;
        continue;
      }
      if (static_cast<uint32_t>(rounded_distance(pt(ps), pt(s))) > t || !takes_edge(c, ps, ps, c.end)) return s;
      take_short_edge(c, ps);
      c.start = ps;
      arcs[static_cast<size_t>(ps)] = std::move(arcs[static_cast<size_t>(s)]);
      s = ps;
    }
  }

  int32_t grow(int32_t s) {
    extend_arc_forward(s);
    return extend_arc_backward(s);
  }

  // Two arcs that together go all around: one full circle when they agree.
  bool merge_ring_arcs(int32_t a, int32_t b) {
    const ARC_CANDIDATE& A = *arcs[static_cast<size_t>(a)];
    const ARC_CANDIDATE& B = *arcs[static_cast<size_t>(b)];
    if (A.ccw != B.ccw || 2 * static_cast<uint64_t>(abs_diff(A.r, B.r)) > t) return false;
    ARC_CANDIDATE c = A;
    const lPOINT centre((static_cast<double>(A.cx) + B.cx) / 2, (static_cast<double>(A.cy) + B.cy) / 2);
    c.cx = centre.x;
    c.cy = centre.y;
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      const lPOINT p = pt(i);
      sum += std::hypot(static_cast<double>(p.x) - centre.x, static_cast<double>(p.y) - centre.y);
    }
    c.r = round_i32(sum / n);
    c.end = c.start;
    c.x1 = std::min(A.x1, B.x1), c.y1 = std::min(A.y1, B.y1), c.x2 = std::max(A.x2, B.x2), c.y2 = std::max(A.y2, B.y2);
    if (c.r <= 0 || !check(c, nullptr)) return false;
    arcs[static_cast<size_t>(b)].reset();
    store(c);
    return true;
  }

  int32_t next_arc_from(int32_t v) const {
    for (int32_t j = 0; j < n; ++j) {
      if (open && v + j >= n) return -1;
      const int32_t i = wrap(v + j);
      if (arcs[static_cast<size_t>(i)]) return i;
    }
    return -1;
  }

  void join_fitted_arcs() {
    int32_t first = next_arc_from(0);
    if (first < 0) return;
    int32_t a = first;
    for (int32_t guard = 8 * n + 16; guard > 0; --guard) {
      const ARC_CANDIDATE A = *arcs[static_cast<size_t>(a)];
      if (A.start == A.end) return;
      const int32_t b = next_arc_from(A.end);
      if (b < 0 || b == a) {
        // A lone arc is grown as well: the recursive search may have stopped it a vertex short.
        grow(a);
        return;
      }
      const ARC_CANDIDATE B = *arcs[static_cast<size_t>(b)];
      if (B.end == A.start && B.start == A.end) {
        merge_ring_arcs(a, b);
        return;
      }
      if (try_arc(A.start, B.end)) {
        arcs[static_cast<size_t>(b)].reset();
        if (b == first) return;
        continue;
      }
      const bool a_reaches = A.end == B.start || try_arc(A.start, B.start);
      if (!a_reaches && try_arc(A.end, B.end)) {
        if (b != A.end) arcs[static_cast<size_t>(b)].reset();
        const int32_t nb = grow(A.end);
        if (b == first) return;
        a = nb;
        continue;
      }
      const int32_t na = grow(a);
      if (a == first) first = na;
      if (b == first) return;
      a = b;
      if (!arcs[static_cast<size_t>(a)]) return;
    }
  }

  bool ends_on_circle(const ARC_CANDIDATE& c) const {
    const lPOINT centre{c.cx, c.cy};
    return abs_diff(rounded_distance(pt(c.start), centre), c.r) <= 1 &&
           abs_diff(rounded_distance(pt(c.end), centre), c.r) <= 1;
  }

  // Growing an arc over a short edge ends it on the next vertex, up to the tolerance off its
  // circle, and every later user of the outline would see an arc whose ends lie at different
  // distances from its centre. Such an arc gets the centre that puts both ends on its circle where
  // it still passes the check, and so does one that the growing, the joining or a vertex removed by
  // the merging before left farther than the tolerance from a vertex under it. Failing that, the
  // arc gives up vertices at its end, then at its start, until it holds; else its vertices stay.
  void end_arcs_on_their_circles() {
    for (int32_t i = 0; i < n; ++i) {
      auto& a = arcs[static_cast<size_t>(i)];
      if (!a || a->start == a->end || settled(*a)) continue;
      std::unique_ptr<ARC_CANDIDATE> c = std::move(a);
      for (ARC_CANDIDATE x = *c; edges(x.start, x.end) > min_edges;) {
        x.end = wrap(x.end - 1);
        if (settled(x)) {
          a = std::make_unique<ARC_CANDIDATE>(x);
          break;
        }
      }
      if (a) continue;
      for (ARC_CANDIDATE x = *c; edges(x.start, x.end) > min_edges;) {
        x.start = wrap(x.start + 1);
        if (settled(x)) {
          arcs[static_cast<size_t>(x.start)] = std::make_unique<ARC_CANDIDATE>(x);
          break;
        }
      }
    }
  }

  // The arc ends on its circle and stays within t of every vertex under it, as it is or with the
  // centre that puts both ends on its circle (which then takes its place).
  bool settled(ARC_CANDIDATE& c) const {
    if (ends_on_circle(c) && stays_near(c)) return true;
    const ARC_CANDIDATE even = on_its_ends(c);
    if (!ends_on_circle(even) || !stays_near(even)) return false;
    c = even;
    return true;
  }

  // The arc with its centre moved so that both ends lie on its circle, where it still passes the
  // check; else as it is.
  ARC_CANDIDATE on_its_ends(const ARC_CANDIDATE& c) const {
    const lPOINT p0 = pt(c.start), pk = pt(c.end);
    const double dx = static_cast<double>(pk.x) - p0.x, dy = static_cast<double>(pk.y) - p0.y;
    const double len = std::hypot(dx, dy), r = c.r;
    if (len == 0 || 2 * r < len) return c;
    const double h = std::sqrt(r * r - len * len / 4);
    const double nx = (c.ccw ? -dy : dy) / len, ny = (c.ccw ? dx : -dx) / len;
    ARC_CANDIDATE even = c;
    const lPOINT moved((static_cast<double>(p0.x) + pk.x) / 2 + nx * h,
                       (static_cast<double>(p0.y) + pk.y) / 2 + ny * h);
    even.cx = moved.x;
    even.cy = moved.y;
    even.r = std::max(rounded_distance(p0, moved), rounded_distance(pk, moved));
    return check(even, nullptr) && box_ok(even) ? even : c;
  }

  // The outline rebuilt with the stored arcs, and the vertices each of its edges now runs over;
  // null when it would not change.
  lPOLY* emit(REMOVED_VERTICES& gone) const {
    POLY_BUILDER builder;
    bool change = false;
    auto keep_under = [&](POINTS& to, int32_t i) {
      if (const POINTS* g = under[static_cast<size_t>(wrap(i))]) to.insert(to.end(), g->begin(), g->end());
    };
    auto add_arc = [&](const ARC_CANDIDATE& c) {
      POINTS covered_vertices;
      for (int32_t j = 0, k = edges(c.start, c.end); j < k; ++j) {
        const int32_t* en = entry(wrap(c.start + j));
        if (en[0] != NO_POINT || 100 * static_cast<int64_t>(abs_diff(en[3], c.r)) > c.r) change = true;
        if (!removed) continue;
        if (j > 0) covered_vertices.push_back(pt(c.start + j));
        keep_under(covered_vertices, c.start + j);
      }
      if (!covered_vertices.empty()) gone[vertex_key(pt(c.start))] = std::move(covered_vertices);
      builder.add_arc_split(record_of(c));
    };
    auto copy_vertex = [&](int32_t i) {
      builder.add_entry({polygon, index[static_cast<size_t>(i)]});
      if (removed && under[static_cast<size_t>(i)]) keep_under(gone[vertex_key(pt(i))], i);
      change = true;
    };
    if (open) {
      int32_t i = 0;
      while (i < n - 1) {
        if (const auto& c = arcs[static_cast<size_t>(i)]) {
          add_arc(*c);
          i = c->end;
        } else {
          copy_vertex(i++);
        }
      }
      const lPOINT last = pt(n - 1);
      builder.add_point(last.x, last.y);
    } else {
      const int32_t start = next_arc_from(0);
      int32_t i = start;
      do {
        if (const auto& c = arcs[static_cast<size_t>(i)]) {
          if (c->start == c->end) {
            builder.clear_words();
            gone.clear();
            change = false;
            add_arc(*c);
            break;
          }
          add_arc(*c);
          i = c->end;
        } else {
          copy_vertex(i);
          i = wrap(i + 1);
        }
      } while (i != start);
    }
    if (!change) return nullptr;
    lPOLY* p = builder.make_polygon(0, 0);
    if (p && open) p->flags |= POLY_OPEN;
    return p;
  }
};

}  // namespace

int32_t fit_arcs_to_runs(lPOLY& polygon, uint32_t t, bool axis_y, int32_t min_edges, REMOVED_VERTICES* removed) {
  if (polygon.is_degenerate() || polygon.count < 3) return 0;
  ARC_FIT_CONTEXT context(polygon, t, min_edges, removed);
  return context.run(axis_y);
}

namespace {
// The fit of one ring, holding also to the vertices in gone (by the vertex where the edge that runs
// over them starts).
int32_t fit_ring(lPOLY& p, uint32_t t, int32_t min_edges, REMOVED_VERTICES gone) {
  if (p.count <= 2 || p.used <= 0) return 0;
  const int64_t w = static_cast<int64_t>(p.box.xmax) - p.box.xmin, h = static_cast<int64_t>(p.box.ymax) - p.box.ymin;
  const int64_t smaller = h >= w ? w : h;
  if (smaller <= 2 * static_cast<int64_t>(t)) return 0;
  const bool closed = !(p.flags & POLY_OPEN);
  lPOLY before(p);
  const int sign = closed ? twice_area(p).sign() : 0;
  int32_t removed = merge_short_edges(p, t, true, t, &gone);
  removed += fit_arcs_to_runs(p, t, h >= w, min_edges, &gone);
  removed += merge_short_edges(p, t, false, t, &gone);
  // Each step keeps the outline within t of where it ran; an outline narrower than that can then
  // come to run round the other way (a sliver between an edge and an arc, its edges merged into the
  // arc's chord, became the lens on the arc's other side) and would enclose what it excluded. Such
  // an outline stays as it was.
  if (closed && removed > 0 && twice_area(p).sign() != sign) {
    p.take(before);
    return 0;
  }
  return removed;
}

// Every vertex of the group's rings.
std::vector<lPOINT> vertices_of(const lPOLYGROUP& group) {
  std::vector<lPOINT> out;
  for (const lPOLY* p = group.polygons; p; p = p->next) {
    if (p->used <= 0) continue;
    int32_t i = 0;
    do {
      out.push_back(p->vertex_point(i));
      i = p->next_index(i);
    } while (i != 0);
  }
  return out;
}

// The group's ring vertices are the given ones, in order.
bool same_vertices(const lPOLYGROUP& group, const std::vector<lPOINT>& given) {
  size_t k = 0;
  for (const lPOLY* p = group.polygons; p; p = p->next) {
    if (p->used <= 0) continue;
    int32_t i = 0;
    do {
      if (k == given.size() || !(p->vertex_point(i) == given[k++])) return false;
      i = p->next_index(i);
    } while (i != 0);
  }
  return k == given.size();
}

// The vertices of a group as given that the clean-up before the fit took away from the cleaned
// group's rings (arcs of one circle joined again, their centres and ends moved a few units), each
// under the edge nearest to it within reach, by ring: the fit holds to them as to those its own
// passes remove. Else the arc search, knowing only the cleaned ring, went up to the tolerance farther.
using AWAY = std::unordered_map<const lPOLY*, REMOVED_VERTICES>;
uint64_t away_searches = 0;
AWAY cleaned_away(const std::vector<lPOINT>& given, lPOLYGROUP& cleaned, uint32_t t) {
  AWAY away;
  // A group the repair left as it was (the common case) has nothing away.
  if (same_vertices(cleaned, given)) return away;
  std::unordered_set<uint64_t> kept;
  for (const lPOLY* p = cleaned.polygons; p; p = p->next) {
    if (p->used <= 0) continue;
    int32_t i = 0;
    do {
      kept.insert(vertex_key(p->vertex_point(i)));
      i = p->next_index(i);
    } while (i != 0);
  }
  std::unique_ptr<EDGE_BOX_TREE> tree;
  const int64_t reach = 2 * static_cast<int64_t>(t) + 16;
  for (const lPOINT& q : given) {
    if (kept.count(vertex_key(q))) continue;
    if (!tree) {
      tree = std::make_unique<EDGE_BOX_TREE>(&cleaned);
      ++away_searches;
    }
    const lRECT box{static_cast<int32_t>(std::max<int64_t>(INT32_MIN, q.x - reach)),
                    static_cast<int32_t>(std::max<int64_t>(INT32_MIN, q.y - reach)),
                    static_cast<int32_t>(std::min<int64_t>(INT32_MAX, q.x + reach)),
                    static_cast<int32_t>(std::min<int64_t>(INT32_MAX, q.y + reach))};
    double best = static_cast<double>(reach);
    const lPOLY* ring = nullptr;
    int32_t nearest = -1;
    edge_tree_walk_box(box, tree->root, [&](lPOLY* poly, int32_t index) {
      lSEG s;
      poly->get_segment(s, index);
      s.normalize_direction();
      const double d = distance_to_record(s, q);
      if (d <= best) best = d, ring = poly, nearest = index;
      return false;
    });
    if (ring) away[ring][vertex_key(ring->vertex_point(nearest))].push_back(q);
  }
  return away;
}

REMOVED_VERTICES away_from(AWAY& away, const lPOLY* ring) {
  const auto found = away.find(ring);
  return found == away.end() ? REMOVED_VERTICES() : std::move(found->second);
}

}  // namespace

uint64_t arc_fit_away_searches() { return away_searches; }

int32_t fit_arcs_to_outline(lPOLY& p, uint32_t t, int32_t min_edges) { return fit_ring(p, t, min_edges, {}); }

int32_t lPOLY::fit_arcs(uint32_t t) { return fit_arcs_to_outline(*this, t, 2); }

int32_t lPOLYGROUP::fit_arcs(uint32_t t, POLYGROUP_LIST& others) { return fit_arcs_to_group(*this, t, others, 2); }

int32_t fit_arcs_to_group(lPOLYGROUP& group, uint32_t t, POLYGROUP_LIST& others, int32_t min_edges) {
  POLYGROUP_LIST copy;
  copy.init_from_group_copy(group);
  const std::vector<lPOINT> given = vertices_of(group);
  copy.make_well_formed(true, false, false);
  if (!copy.first) return 0;
  int32_t sum = 0;
  for (lPOLYGROUP* g = copy.first; g; g = g->next) {
    if (!g->polygons) continue;
    lPOLYGROUP unfitted(*g);
    AWAY away = cleaned_away(given, *g, t);
    int32_t removed = fit_ring(*g->polygons, t, min_edges, away_from(away, g->polygons));
    for (lPOLY* hole = g->polygons->next; hole; hole = hole->next) {
      hole->set_orientation(false);
      removed += fit_ring(*hole, t, min_edges, away_from(away, hole));
      hole->set_orientation(true);
    }
    // Arcs and merged edges stay within t of the vertices they replace, and so may reach an edge
    // that runs closer than t beside them (a jagged outline's spikes), or merge a thin hole down to
    // two vertices: a part whose fitted outlines then cross or touch stays as it was. That holds also
    // for a part that touched itself before (a repaired outline pinched at a vertex): fitted, the
    // touch can become a crossing, which the offset's diagram cannot take.
    if (removed > 0 && is_self_intersecting(*g, false)) {
      std::swap(g->polygons, unfitted.polygons);
      removed = 0;
    }
    sum += removed;
  }
  if (sum == 0) return 0;
  // The largest part takes this group's place; the others (a repair may have split the group) go
  // to the caller with the same net.
  lPOLYGROUP* best = copy.first;
  double best_area = best->area();
  for (lPOLYGROUP* g = copy.first->next; g; g = g->next) {
    const double a = g->area();
    if (a > best_area) best_area = a, best = g;
  }
  free_lpoly_chain(group.polygons);
  group.polygons = best->polygons;
  best->polygons = nullptr;
  while (lPOLYGROUP* g = copy.pop_front()) {
    if (g == best || !g->polygons) {
      delete g;
      continue;
    }
    g->net = group.net;
    others.push_front(g);
  }
  return sum;
}
