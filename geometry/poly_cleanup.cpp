#include "geometry/poly_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/affine.h"
#include "geometry/arc_cleanup.h"
#include "geometry/distance.h"
#include "geometry/line.h"
#include "geometry/polygon_area.h"
#include "geometry/predicates.h"
#include "geometry/simplify.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"

const double spike_cos_limit = std::cos(0.3316125578789226);
CLEAN_SCRATCH clean_scratch;

namespace {
// The scratch pair only carries results from a rule to the pass that asked.
const bool registered = register_reset_state("geometry: clean-up scratch", [] { clean_scratch = {}; });

int32_t rounded_len(int64_t x, int64_t y) {
  return round_i32(std::hypot(static_cast<double>(x), static_cast<double>(y)));
}

std::vector<CLEAN_ENTRY> decode_ring(const lPOLY& p) {
  std::vector<CLEAN_ENTRY> out;
  out.reserve(p.count > 0 ? p.count : 4);
  for (int32_t i = 0; i < p.used;) {
    CLEAN_ENTRY e;
    if (p.points[i] == NO_POINT) {
      e.arc = true;
      e.cx = p.points[i + 1];
      e.cy = p.points[i + 2];
      e.r = p.points[i + 3];
      e.arc_flags = p.points[i + 4];
      e.x = p.points[i + 5];
      e.y = p.points[i + 6];
      i += ARC_ENTRY_WORDS;
    } else {
      e.x = p.points[i];
      e.y = p.points[i + 1];
      i += 2;
    }
    out.push_back(e);
  }
  return out;
}

void encode_ring(lPOLY& p, const std::vector<CLEAN_ENTRY>& ring) {
  std::vector<int32_t> w;
  w.reserve(ring.size() * 3);
  for (const CLEAN_ENTRY& e : ring) {
    if (e.arc) {
      w.push_back(NO_POINT);
      w.push_back(e.cx);
      w.push_back(e.cy);
      w.push_back(e.r);
      w.push_back(e.arc_flags | 1);
    }
    w.push_back(e.x);
    w.push_back(e.y);
  }
  const uint32_t keep = p.flags;
  p.set_points(w.data(), static_cast<int32_t>(w.size()), static_cast<int32_t>(ring.size()));
  p.flags = keep & ~POLY_BORROWED;
  if (p.used > 0) p.recompute_bounds();
}

void make_empty(lPOLY& p) {
  p.used = 0;
  p.count = 0;
}

// The travel direction of an edge at its start or end, as an integer vector.
lPOINT travel_direction(const lSEG& s, bool at_end) {
  if (!s.is_arc()) return {s.x2 - s.x1, s.y2 - s.y1};
  const lPOINT r = at_end ? lPOINT{s.x2, s.y2} : lPOINT{s.x1, s.y1};
  return s.is_ccw() ? lPOINT{-r.y, r.x} : lPOINT{r.y, -r.x};
}
lPOINT chord_direction(const lSEG& s) { return {s.x2 - s.x1, s.y2 - s.y1}; }

// 1 or 0 when the included angle of u and v lies strictly between tol and 180 degrees minus tol
// (by the sign of their cross product), else -1.
int turn_beyond(const lPOINT& u, const lPOINT& v, double tol) {
  const i128 c = cross(u, v);
  const double ang = std::atan2(std::fabs(static_cast<double>(c)), static_cast<double>(dot_wide(u.x, u.y, v.x, v.y)));
  if (ang > tol && ang < M_PI - tol) return c < 0 ? 1 : 0;
  return -1;
}

// Orientation of the corner formed by the edge entering a vertex and the edge leaving it (records
// in travel order, arcs relative to their centres): 1 clockwise, 0 counter-clockwise, -1 undecided.
int edge_pair_orientation(const lSEG& in, const lSEG& out, const lPOLY& poly) {
  const lPOINT t_in = travel_direction(in, true), t_out = travel_direction(out, false);
  if (!in.is_arc() && !out.is_arc()) {
    const int s = sign_of(cross(t_in, t_out));
    return s < 0 ? 1 : s > 0 ? 0 : -1;
  }
  // Tangents first; where they run on (or back) within the tolerance the chords, then each
  // tangent against the other edge's chord, decide.
  int r = turn_beyond(t_in, t_out, 0.0017453292519943296);
  if (r >= 0) return r;
  r = turn_beyond(chord_direction(in), chord_direction(out), 0.015707963267948967);
  if (r >= 0) return r;
  r = turn_beyond(t_in, chord_direction(out), 0.0006981317007977319);
  if (r >= 0) return r;
  r = turn_beyond(chord_direction(in), t_out, 0.017453292519943295);
  if (r >= 0) return r;
  if (in.is_arc() && out.is_arc()) {
    // Radius vectors from the shared vertex to the two centres.
    const int64_t ax = -static_cast<int64_t>(in.x2), ay = -static_cast<int64_t>(in.y2);
    const int64_t bx = -static_cast<int64_t>(out.x1), by = -static_cast<int64_t>(out.y1);
    const i128 c = cross_wide(ax, ay, bx, by);
    const int64_t cc = c > INT64_MAX ? INT64_MAX : c < INT64_MIN ? INT64_MIN : static_cast<int64_t>(c);
    const int s = sign_beyond_325(cc);
    if (s != 0) return s < 0 ? 0 : 1;
  }
  if (poly.count == 2) {
    const lSEG& arc = in.is_arc() ? in : out;
    if (arc.is_arc()) return arc.is_ccw() ? 0 : 1;
  }
  return -1;
}
}  // namespace

void CLEAN_ENTRY::head(int32_t out[ARC_HEAD_WORDS]) const {
  out[0] = NO_POINT;
  out[1] = cx;
  out[2] = cy;
  out[3] = r;
  out[4] = arc_flags | 1;
}

bool is_protected_point(const lPOINT& p) { return protected_points.find_sorted(p.x, p.y) != nullptr; }

int vector_dot_sign(int64_t x1, int64_t y1, int64_t x2, int64_t y2) { return sign_of(dot_wide(x1, y1, x2, y2)); }
int vector_cross_sign(int64_t x1, int64_t y1, int64_t x2, int64_t y2) { return sign_of(cross_wide(x1, y1, x2, y2)); }

bool same_side_of(const lPOINT& a, const lPOINT& b, const lPOINT& c) {
  const i128 ab = cross(a, b), ac = cross(a, c);
  return (ab > 0 && ac >= 0) || (ab <= 0 && ac < 0);
}

double arc_entry_distance(const CLEAN_ENTRY& arc, int32_t x, int32_t y) {
  return std::hypot(static_cast<double>(x) - arc.cx, static_cast<double>(y) - arc.cy);
}
int32_t arc_entry_distance_rounded(const CLEAN_ENTRY& arc, int32_t x, int32_t y) {
  return round_i32(arc_entry_distance(arc, x, y));
}

lPOINT arc_entry_project(const CLEAN_ENTRY& arc, int32_t x, int32_t y) {
  lPOINT v{x - arc.cx, y - arc.cy};
  v.set_length(static_cast<uint32_t>(arc.r), true);
  return {v.x + arc.cx, v.y + arc.cy};
}

lPOINT project_to_circle(double x, double y, double cx, double cy, double radius) {
  const double dx = x - cx, dy = y - cy, len = std::hypot(dx, dy);
  if (len == 0) return lPOINT(x, y);
  return lPOINT(cx + dx * radius / len, cy + dy * radius / len);
}

lPOINT quadrant_axis(int q, int32_t l) {
  switch (q & 3) {
    case 0: return {0, l};
    case 1: return {l, 0};
    case 2: return {0, -l};
    default: return {-l, 0};
  }
}

bool snap_to_axis(const CLEAN_ENTRY& arc, lPOINT& v) {
  if (v.x == 0 || v.y == 0) return false;
  const int q = quadrant_of(v.x, v.y);
  v = arc.ccw() ? quadrant_axis(q, 1) : axis_point(q, 1);
  return true;
}

void copy_entry(lPOLY& poly, int32_t to, int32_t from) {
  const int32_t n = poly.points[from] == NO_POINT ? ARC_ENTRY_WORDS : 2;
  std::copy(poly.points + from, poly.points + from + n, poly.points + to);
}

int sign_beyond_325(int64_t v) { return v < -324 ? -1 : v >= 325 ? 1 : 0; }

lPOINT arc_tangent_at(const CLEAN_ENTRY& arc, const lPOINT& p) {
  const lPOINT r{p.x - arc.cx, p.y - arc.cy};
  return arc.ccw() ? lPOINT{-r.y, r.x} : lPOINT{r.y, -r.x};
}

VERTEX_INDEX_LIST VERTEX_INDEX_LIST::full(const lPOLY& poly) {
  VERTEX_INDEX_LIST l(poly, poly.count);
  for (int32_t i = 0; i < poly.used; i += poly.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2)
    l.indices.push_back(static_cast<uint32_t>(i));
  l.indices.push_back(static_cast<uint32_t>(poly.used));
  return l;
}

void VERTEX_INDEX_LIST::append(uint32_t index) {
  if (!indices.empty() && index < indices.back() && polygon) indices.push_back(static_cast<uint32_t>(polygon->used));
  if (index == 0) return;
  indices.push_back(0);
  indices.push_back(index);
}

// ---------------------------------------------------------------------------------------------
// Straight corners.

CLEAN_OUTCOME cut_spike(CLEAN_CORNER& c, double limit, double width) {
  const lPOINT P1 = c.p1->point();
  const lPOINT a = c.p2->point() - P1, b = c.p0->point() - P1;
  const double la = std::hypot(static_cast<double>(a.x), a.y), lb = std::hypot(static_cast<double>(b.x), b.y);
  const bool b_longer = lb >= la;
  const double s = b_longer ? la : lb, l = b_longer ? lb : la;
  if (s < 1.5 || s + l <= 12) return CLEAN_REMOVE;
  const double dx = static_cast<double>(c.p2->x) - c.p0->x, dy = static_cast<double>(c.p2->y) - c.p0->y;
  const double cosv = (s * s + l * l - (dx * dx + dy * dy)) / (2 * s * l);
  if (cosv < limit) return CLEAN_KEEP;
  const double x = 2 * (1 - cosv);
  if (x > 0) {
    const double d = width / std::sqrt(x);
    if (s > d + 3) {
      lPOINT sa = a, sb = b;
      sa.set_length_d(d);
      sb.set_length_d(d);
      if (sa == sb) {
        c.p1->x += sa.x;
        c.p1->y += sa.y;
        return CLEAN_MOVE;
      }
      clean_scratch.a = P1 + sa;
      clean_scratch.b = P1 + sb;
      return CLEAN_SPLIT;
    }
  }
  lPOINT v = b_longer ? b : a;
  v.set_length_d(s);
  c.p1->x += v.x;
  c.p1->y += v.y;
  return CLEAN_MOVE;
}

// An obtuse corner with two long edges whose vertex stands clearly off the line between its
// neighbours is kept whatever the rounded lengths and the line's normal form say; decided in exact
// integers, as those two cost most of the clean-up of a long outline (which the repair's sweep
// cleans again after every union). Near any limit it answers false and the full rule decides.
// The edges of the corner P0 P1 P2 from its vertex, and their squared lengths, exact.
struct EXACT_CORNER {
  int64_t ax, ay, bx, by, la, lb;
  EXACT_CORNER(const lPOINT& P0, const lPOINT& P1, const lPOINT& P2)
      : ax(int64_t{P2.x} - P1.x),
        ay(int64_t{P2.y} - P1.y),
        bx(int64_t{P0.x} - P1.x),
        by(int64_t{P0.y} - P1.y),
        la(ax * ax + ay * ay),
        lb(bx * bx + by * by) {}
};

// Within 2^25 a corner's line equations and dot products are exact in doubles.
constexpr int32_t EXACT_CORNER_LIMIT = 1 << 25;

bool clearly_kept_corner(const lPOINT& P0, const lPOINT& P1, const lPOINT& P2) {
  if (!all_within(EXACT_CORNER_LIMIT, {P0, P1, P2})) return false;
  const auto [ax, ay, bx, by, la, lb] = EXACT_CORNER(P0, P1, P2);
  // Rounded lengths of at least 2 and 11: neither the shorter edge of 1 nor the pair of 10 applies.
  if (std::min(la, lb) < 3 || std::max(la, lb) < 121) return false;
  const int64_t lx = int64_t{P0.y} - P2.y, ly = int64_t{P2.x} - P0.x;  // normal of the line P0 P2
  const double v = std::fabs(static_cast<double>(lx * (int64_t{P1.x} - P0.x) + ly * (int64_t{P1.y} - P0.y)));
  // The normal form's value carries a rounding error below 1e-15 of its terms' size.
  const double terms = std::fabs(static_cast<double>(lx) * P1.x) + std::fabs(static_cast<double>(ly) * P1.y) +
                       std::fabs(static_cast<double>(P2.x) * P0.y) + std::fabs(static_cast<double>(P2.y) * P0.x);
  const double margin = v - 1e-15 * terms;
  return margin > 0 && margin * margin > 0.8101 * static_cast<double>(lx * lx + ly * ly);
}

// An acute corner with two edges long enough that the spike rule cannot remove it, and clearly wider
// than the spike limit, is kept: the cosine from the exact dot product (the law of cosines, as the
// rule takes it, agrees with it within a margin far below the one allowed here).
bool clearly_wide_corner(const lPOINT& P0, const lPOINT& P1, const lPOINT& P2) {
  if (!all_within(EXACT_CORNER_LIMIT, {P0, P1, P2})) return false;
  const auto [ax, ay, bx, by, la, lb] = EXACT_CORNER(P0, P1, P2);
  // The shorter edge is at least 1.73 long and the longer at least 13: both removals are out.
  if (std::min(la, lb) < 3 || std::max(la, lb) < 169) return false;
  const double dot = static_cast<double>(ax * bx + ay * by) + 1e-9 * static_cast<double>(la + lb);
  return dot * dot < spike_cos_limit * spike_cos_limit * static_cast<double>(la) * static_cast<double>(lb);
}

CLEAN_OUTCOME clean_line_corner(CLEAN_CORNER& c) {
  const lPOINT P0 = c.p0->point(), P1 = c.p1->point(), P2 = c.p2->point();
  const lPOINT a = P2 - P1, b = P0 - P1;
  const bool prot = is_protected_point(P1);
  if (cross(a, b) == 0) return prot ? CLEAN_KEEP : CLEAN_REMOVE;
  if (dot_wide(a.x, a.y, b.x, b.y) >= 0) {
    if (clearly_wide_corner(P0, P1, P2)) return CLEAN_KEEP;
    const CLEAN_OUTCOME o = cut_spike(c, spike_cos_limit, 7.0);
    if (o != CLEAN_REMOVE) return o;
    return prot ? CLEAN_KEEP : CLEAN_REMOVE;
  }
  if (clearly_kept_corner(P0, P1, P2)) return CLEAN_KEEP;
  const int32_t la = rounded_len(a.x, a.y), lb = rounded_len(b.x, b.y);
  const int32_t s = std::min(la, lb), l = std::max(la, lb);
  if (s <= 1 || int64_t{s} + l <= 10 || distance_to_line(P1.x, P1.y, {P0.x, P0.y, P2.x, P2.y}) <= 0.9)
    return prot ? CLEAN_KEEP : CLEAN_REMOVE;
  return CLEAN_KEEP;
}

// ---------------------------------------------------------------------------------------------
// The pass.

bool lPOLY::clean_pass() {
  if (used <= 0 || (flags & POLY_OPEN)) return false;
  std::vector<CLEAN_ENTRY> in = decode_ring(*this);
  const size_t n = in.size();
  if (n < 3) return false;
  std::vector<CLEAN_ENTRY> out;
  out.reserve(n + 8);
  out.push_back(in[0]);
  size_t rd = 1, end = n;
  bool changed = false, arcs_changed = false, done = false;
  for (size_t guard = 0; !done && guard < 16 * n + 64; ++guard) {
    const bool closing = rd >= end;
    // Vertex 0 against itself or a ring of two: nothing more to judge.
    if (closing && out.size() <= 2) break;
    CLEAN_ENTRY& p0 = out.back();
    CLEAN_ENTRY& p1 = closing ? out[0] : in[rd];
    if (!closing && rd + 1 >= end && out.size() == 1) {  // P2 is P0: two vertices left
      out.push_back(p1);
      ++rd;
      continue;
    }
    const CLEAN_ENTRY& p2 = closing ? out[1] : (rd + 1 < end ? in[rd + 1] : out[0]);
    if (p1.point() == p0.point()) {
      changed = true;
      if (closing) {
        // Come round: the last kept vertex repeats vertex 0 and goes.
        out.pop_back();
        break;
      }
      arcs_changed |= p0.arc || p1.arc;
      p0 = p1;
      ++rd;
      continue;
    }
    const bool with_arc = p0.arc || p1.arc;
    CLEAN_CORNER corner{&p0, &p1, &p2};
    const CLEAN_OUTCOME o = with_arc ? clean_arc_corner(corner) : clean_line_corner(corner);
    if (o != CLEAN_KEEP) {
      changed = true;
      arcs_changed |= with_arc;
    }
    bool advance = false;
    switch (o) {
      case CLEAN_KEEP:
      case CLEAN_MOVE: advance = true; break;
      case CLEAN_STRAIGHTEN_OUT:
        p1.arc = false;
        advance = true;
        break;
      case CLEAN_STRAIGHTEN_IN: p0.arc = false; break;  // P1 is examined again
      case CLEAN_REMOVE:
      case CLEAN_REMOVE_EXTEND:
      case CLEAN_REMOVE_STRAIGHTEN:
        if (o == CLEAN_REMOVE_EXTEND && p0.arc) {
          const lPOINT s{p0.x - p0.cx, p0.y - p0.cy}, e{p2.x - p0.cx, p2.y - p0.cy};
          p0.arc_flags = cross(s, e) < 0 ? 1 : 3;
        } else if (o == CLEAN_REMOVE_STRAIGHTEN) {
          p0.arc = false;
        }
        if (closing) out.erase(out.begin());  // the new vertex 0 closes the walk
        else ++rd;
        break;
      case CLEAN_TAKE_OVER:
        p1.x = p0.x;
        p1.y = p0.y;
        out.pop_back();
        if (closing) break;
        if (out.empty()) {
          // P0 was vertex 0: the last vertex of the ring takes its place.
          if (end - 1 == rd) {
            out.push_back(p1);
            rd = end;
            done = true;  // the ring is down to one vertex
            break;
          }
          out.push_back(in[end - 1]);
          --end;
        }
        break;
      case CLEAN_SPLIT: {
        if (clean_scratch.a == clean_scratch.b) throw_system_error("%s", "");
        CLEAN_ENTRY bp;
        bp.x = clean_scratch.b.x;
        bp.y = clean_scratch.b.y;
        p1.x = clean_scratch.a.x;
        p1.y = clean_scratch.a.y;
        if (closing) {
          out.push_back(bp);
          done = true;
        } else {
          const CLEAN_ENTRY moved = p1;
          out.push_back(bp);
          out.push_back(moved);
          ++rd;
        }
        break;
      }
    }
    if (advance) {
      if (closing) break;
      out.push_back(p1);
      ++rd;
    }
  }
  if (!changed) return false;
  if (out.empty()) {
    make_empty(*this);
    return true;
  }
  encode_ring(*this, out);
  remove_redundant_vertices(0);
  if (used > 0) recompute_bounds();
  if (arcs_changed && used > 0) {
    CheckArcRecords(*this);
    remove_redundant_vertices(0);
  }
  return true;
}

bool lPOLY::clean(int mode) {
  struct RELEASE_PROTECTED {
    ~RELEASE_PROTECTED() { protected_points.release(); }
  } release;
  if (used <= 0) return false;
  // The set follows this outline even when an earlier simplification left it marked simplified.
  if (mode) rebuild_protected_points(*this);
  else protected_points.release();
  bool changed = simplify(0x08, 3);
  if (used <= 0 || (changed && is_degenerate())) return true;
  recompute_bounds();
  const uint32_t w = static_cast<uint32_t>(box.xmax) - static_cast<uint32_t>(box.xmin);
  const uint32_t h = static_cast<uint32_t>(box.ymax) - static_cast<uint32_t>(box.ymin);
  if (std::max(w, h) <= 12) {
    make_empty(*this);
    return true;
  }
  if (count == 2) {
    if (points[0] != NO_POINT && points[2] != NO_POINT) {
      make_empty(*this);
      return true;
    }
    return changed;
  }
  for (int pass = 0; pass < 4; ++pass) {
    if (!clean_pass()) break;
    changed = true;
    if (used <= 0) break;
    rebuild_protected_points(*this);
  }
  return changed;
}

bool lPOLYGROUP::clean() {
  if (!polygons) return false;
  bool changed = polygons->clean(1);
  changed |= polygons->used > 0 && polygons->fix_arc_centres();
  if (polygons->is_degenerate()) {
    free_lpoly_chain(polygons);
    polygons = nullptr;
    return changed;
  }
  bool hole_gone = false;
  for (lPOLY* h = polygons->next; h; h = h->next) {
    changed |= h->clean(1);
    hole_gone |= h->is_degenerate();
  }
  if (hole_gone) remove_degenerate();
  return changed;
}

bool POLYGROUP_LIST::clean() {
  bool changed = false;
  for (lPOLYGROUP* g = first; g; g = g->next) changed |= g->clean();
  remove_degenerate();
  return changed;
}

// ---------------------------------------------------------------------------------------------
// Orientation.

// By the sign of the area, never by a corner: a corner test at an extreme vertex reads whatever
// tiny loop or spike sits there, not the contour.
int lPOLY::compute_orientation() const {
  if (used <= 0 || count < 2) return -1;
  const int s = twice_area(*this).sign();
  return s < 0 ? 1 : s > 0 ? 0 : -1;
}

bool lPOLY::orientation_at(int32_t index) const {
  lSEG in, out;
  get_segment(in, prev_index(index));
  get_segment(out, index);
  return edge_pair_orientation(in, out, *this) != 0;
}

// ---------------------------------------------------------------------------------------------
// Blunting corners at given points.

namespace {
// One edge at a corner P, walked away from P: the point at straight-line distance t from P along
// a straight edge, or on the arc's circle (through P) turned away from P by the chord t.
struct EDGE_FROM_CORNER {
  bool arc = false;
  double px = 0, py = 0;
  double ux = 0, uy = 0;         // straight: unit direction away from P
  double cx = 0, cy = 0, r = 0;  // arc: centre and the radius through P
  double turn = 1;               // arc: +1 turning counter-clockwise away from P, -1 clockwise
  double reach = 0;              // distance from P to the edge's far end

  EDGE_FROM_CORNER(const lPOINT& p, const lPOINT& far, const CLEAN_ENTRY* arc_entry, bool forward)
      : arc(arc_entry != nullptr), px(p.x), py(p.y) {
    reach = std::hypot(static_cast<double>(far.x) - p.x, static_cast<double>(far.y) - p.y);
    if (arc) {
      cx = arc_entry->cx;
      cy = arc_entry->cy;
      r = std::hypot(px - cx, py - cy);
      turn = (arc_entry->ccw() == forward) ? 1 : -1;
    } else if (reach > 0) {
      ux = (far.x - px) / reach;
      uy = (far.y - py) / reach;
    }
  }
  void at(double t, double& x, double& y) const {
    if (!arc) {
      x = px + ux * t;
      y = py + uy * t;
      return;
    }
    const double phi = turn * 2 * std::asin(std::min(1.0, t / (2 * r)));
    const double dx = px - cx, dy = py - cy;
    x = cx + dx * std::cos(phi) - dy * std::sin(phi);
    y = cy + dx * std::sin(phi) + dy * std::cos(phi);
  }
};

// The corner at cur with an arc on one side or both: the two points, one on each edge at the same
// distance from the corner, where the corner is `width` wide; false when the corner is no corner
// (the edges run on smoothly), turns against the orientation o, or its edges are too short.
bool arc_corner_cut(const CLEAN_ENTRY& prev, const CLEAN_ENTRY& cur, const CLEAN_ENTRY& next, int o, double width,
                    lPOINT& towards_prev, lPOINT& towards_next) {
  const lPOINT P = cur.point();
  if (P == prev.point() || P == next.point() || (prev.arc && prev.r <= 0) || (cur.arc && cur.r <= 0)) return false;
  const lPOINT in = prev.arc ? arc_tangent_at(prev, P) : P - prev.point();
  const lPOINT out = cur.arc ? arc_tangent_at(cur, P) : next.point() - P;
  if (in == lPOINT{0, 0} || out == lPOINT{0, 0}) return false;
  const double turn =
      std::atan2(static_cast<double>(cross(in, out)), static_cast<double>(dot_wide(in.x, in.y, out.x, out.y)));
  // Tangents running on within a tenth of a degree: a smooth point, nothing to cut.
  constexpr double tol = 0.0017453292519943296;
  if (std::fabs(turn) <= tol) return false;
  const bool cusp = std::fabs(turn) >= M_PI - tol;
  const lPOINT a{out}, b{-in.x, -in.y};
  if (!cusp && (sign_of(cross(a, b)) < 0) == (o == 0)) return false;
  const EDGE_FROM_CORNER back(P, prev.point(), prev.arc ? &prev : nullptr, false);
  const EDGE_FROM_CORNER ahead(P, next.point(), cur.arc ? &cur : nullptr, true);
  auto gap = [&](double t, double& bx, double& by, double& ax, double& ay) {
    back.at(t, bx, by);
    ahead.at(t, ax, ay);
    return std::hypot(ax - bx, ay - by);
  };
  // Both cut points stay more than 3 units short of the far ends, as the straight cut keeps them.
  const double t_max = std::min(back.reach, ahead.reach) - 3;
  double bx, by, ax, ay;
  if (t_max <= 0 || gap(t_max, bx, by, ax, ay) < width) return false;
  double lo = 0, hi = t_max;
  for (int k = 0; k < 60 && hi - lo > 1e-6; ++k) {
    const double mid = (lo + hi) / 2;
    (gap(mid, bx, by, ax, ay) < width ? lo : hi) = mid;
  }
  gap(hi, bx, by, ax, ay);
  if (cusp) {
    // Where the tangents fold back the cut points tell which side the material lies on.
    const double c = (ax - P.x) * (by - P.y) - (ay - P.y) * (bx - P.x);
    if (c == 0 || (c < 0) == (o == 0)) return false;
  }
  towards_prev = lPOINT(bx, by);
  towards_next = lPOINT(ax, ay);
  return towards_prev != towards_next && towards_prev != P && towards_next != P;
}
}  // namespace

bool blunt_corners(const lPOINT_ARRAY& pts, lPOLY& poly) {
  if (pts.count <= 0 || poly.used <= 0 || poly.count < 2 || (poly.count < 3 && !(poly.flags & POLY_HAS_ARCS)))
    return false;
  const int o = poly.get_orientation();
  std::vector<CLEAN_ENTRY> ring = decode_ring(poly);
  bool changed = false;
  for (size_t k = 0; k < ring.size(); ++k) {
    const size_t m = ring.size();
    CLEAN_ENTRY& prev = ring[(k + m - 1) % m];
    CLEAN_ENTRY& cur = ring[k];
    const CLEAN_ENTRY& next = ring[(k + 1) % m];
    if (!pts.find_sorted(cur.x, cur.y)) continue;
    if (prev.arc || cur.arc) {
      // A corner at an arc is cut by a straight edge between a point on each side; the arcs keep
      // their centres and end at the cut.
      CLEAN_ENTRY towards_prev;
      lPOINT q_prev, q_next;
      if (!arc_corner_cut(prev, cur, next, o, 5.0, q_prev, q_next)) continue;
      towards_prev.x = q_prev.x;
      towards_prev.y = q_prev.y;
      cur.x = q_next.x;
      cur.y = q_next.y;
      ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(k), towards_prev);
      ++k;
      changed = true;
      continue;
    }
    const lPOINT a = next.point() - cur.point(), b = prev.point() - cur.point();
    if ((cross(a, b) < 0) == (o == 0)) continue;
    CLEAN_CORNER c{&prev, &cur, &next};
    const lPOINT before = cur.point();
    const CLEAN_OUTCOME r = cut_spike(c, -2.0, 5.0);
    if (r == CLEAN_MOVE) {
      changed |= cur.point() != before;
    } else if (r == CLEAN_SPLIT) {
      CLEAN_ENTRY towards_prev;
      towards_prev.x = clean_scratch.b.x;
      towards_prev.y = clean_scratch.b.y;
      cur.x = clean_scratch.a.x;
      cur.y = clean_scratch.a.y;
      ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(k), towards_prev);
      ++k;
      changed = true;
    } else {
      cur.x = before.x;
      cur.y = before.y;
    }
  }
  if (!changed) return false;
  encode_ring(poly, ring);
  poly.resimplify(3);
  return true;
}
