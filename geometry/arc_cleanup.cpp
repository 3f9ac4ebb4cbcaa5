/*
 * Decides, for a corner P0-P1-P2 with an arc on at least one side, whether P1 is kept, moved,
 * removed or split in two. clean_arc_corner copies the three points and passes them to the rules
 * for an arc entering P1, which also handle arcs on both sides, or else to those for an arc
 * leaving it. The rules run in order and record their verdict in one DECISION. P1's new position
 * is written back only at the end, whereas a changed centre or radius goes into the arc entry at
 * once and the points of a split into the shared clean_scratch.
 */
#include "geometry/arc_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/distance.h"
#include "geometry/line.h"
#include "geometry/predicates.h"

namespace {
// Distinct from CLEAN_KEEP, which is a verdict and stops the search; this value lets the next rule
// try.
constexpr int NO_OUTCOME = -1;

int32_t rounded_len(const lPOINT& v) { return round_i32(std::hypot(static_cast<double>(v.x), v.y)); }
int32_t max_component(const lPOINT& v) { return std::max(std::abs(v.x), std::abs(v.y)); }

// Within k of the circle: |radius - rounded distance from the centre| <= k.
bool near_circle(const CLEAN_ENTRY& arc, const lPOINT& p, int32_t k) {
  return std::llabs(static_cast<int64_t>(arc.r) - arc_entry_distance_rounded(arc, p.x, p.y)) <= k;
}

// Summed in 64 bits so that large coordinates cannot overflow; the division truncates towards
// zero, so -3 and 0 give -1.
lPOINT half_sum(const lPOINT& a, const lPOINT& b) {
  return {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) / 2),
          static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

bool adjacent(const lPOINT& a, const lPOINT& b) { return vectors_in_adjacent_quadrants(a.x, a.y, b.x, b.y); }

// The point lies in the sweep of the arc entry running from start to end.
bool in_sweep(const CLEAN_ENTRY& arc, const lPOINT& start, const lPOINT& end, const lPOINT& p) {
  int32_t head[ARC_HEAD_WORDS];
  arc.head(head);
  lSEG s;
  s.from_arc_entry(head, {start.x, start.y, end.x, end.y});
  return s.point_in_span(p.x, p.y);
}

// The angle at the origin between two vectors, 0 to pi.
double vector_angle(const lPOINT& u, const lPOINT& v) {
  // atan2 of |cross| and dot stays accurate near 0 and 180 degrees, where the cusp thresholds lie
  // and an arccosine would lose precision.
  const double c = static_cast<double>(cross(u, v)), d = static_cast<double>(dot_wide(u.x, u.y, v.x, v.y));
  return std::atan2(std::fabs(c), d);
}

// The verdict so far. Only move_to supplies a point for P1; after set the vertex keeps its
// coordinates.
struct DECISION {
  int outcome = NO_OUTCOME;
  lPOINT p1;
  bool moved = false;
  void set(CLEAN_OUTCOME o) { outcome = o; }
  void move_to(CLEAN_OUTCOME o, const lPOINT& p) {
    outcome = o;
    p1 = p;
    moved = true;
  }
};

// Maps a spike cut to an outcome; arc_first tells the order of the split's points along the ring.
void spike_outcome(DECISION& d, int r, const lPOINT& q, const lPOINT& k, bool arc_first, CLEAN_OUTCOME straighten,
                   CLEAN_OUTCOME remove) {
  switch (r) {
    case 1:
      // b takes the cut point on the edge entering P1 and a the one on the edge leaving it, the
      // same order as in arc_cusp_cut.
      clean_scratch.b = arc_first ? k : q;
      clean_scratch.a = arc_first ? q : k;
      d.set(CLEAN_SPLIT);
      break;
    case 2: d.move_to(CLEAN_MOVE, k); break;
    case 3: d.move_to(straighten, k); break;
    case 4: d.set(remove); break;
    default: break;
  }
}

// P2 near A's circle within A's sweep, else P0 near B's circle within B's sweep.
void arc_end_near_circle(DECISION& d, const CLEAN_ENTRY& A, const CLEAN_ENTRY& B, const lPOINT& P0, const lPOINT& P1,
                         const lPOINT& P2) {
  if (in_sweep(A, P0, P1, P2) && near_circle(A, P2, 6))
    d.move_to(CLEAN_STRAIGHTEN_OUT, arc_entry_project(A, P2.x, P2.y));
  else if (in_sweep(B, P1, P2, P0) && near_circle(B, P0, 6))
    d.move_to(CLEAN_STRAIGHTEN_IN, arc_entry_project(B, P0.x, P0.y));
}

void arc_cusp_cut(DECISION& d, const CLEAN_ENTRY& A, const CLEAN_ENTRY& B, const lPOINT& P0, const lPOINT& P1,
                  const lPOINT& P2) {
  const double D = std::hypot(static_cast<double>(A.cx) - B.cx, static_cast<double>(A.cy) - B.cy);
  lPOINT Pa, Pb;
  // Arcs turning the same way: both radii, measured from P1, grow by f, so the enlarged circles
  // cross in the gap between the arcs. With D = 60 and radii of 30, f = 60/54 and each grows to
  // 33.3, which puts X about 3.3 outside either circle, a gap of 6.7. At D <= 6 the factor would
  // be infinite or negative.
  if (A.ccw() == B.ccw()) {
    if (D <= 6) return;
    const double f = D / (D - 6);
    const double R1 = std::hypot(static_cast<double>(P1.x) - A.cx, static_cast<double>(P1.y) - A.cy);
    const double R2 = std::hypot(static_cast<double>(P1.x) - B.cx, static_cast<double>(P1.y) - B.cy);
    dSEG cut;
    circle_circle_intersection({A.cx, A.cy, R1 * f}, cut, {B.cx, B.cy, R2 * f});
    if (cut.x1 == INFINITY) return;
    dPOINT X{cut.x1, cut.y1};
    if (cut.x2 != INFINITY) {
      // The enlarged circles cross on both sides of the line of centres; the cut belongs on the
      // side where the outline runs on to P2.
      const lSEG centres = lSEG::line(A.cx, A.cy, B.cx, B.cy);
      if (centres.same_side(lPOINT(cut.x2, cut.y2), P2)) X = {cut.x2, cut.y2};
    }
    Pa = project_to_circle(X.x, X.y, A.cx, A.cy, A.r);
    Pb = project_to_circle(X.x, X.y, B.cx, B.cy, B.r);
  } else {
    arc_end_near_circle(d, A, B, P0, P1, P2);
    if (d.outcome != NO_OUTCOME) return;
    const lPOINT tB = arc_tangent_at(B, P1);
    const i128 side = dot_wide(static_cast<int64_t>(A.cx) - P1.x, static_cast<int64_t>(A.cy) - P1.y, tB.x, tB.y);
    // A guess at which circle lies inside at the cusp, with the radii deciding a tie. The loop
    // swaps the roles once, but only when the circles do not meet; a crossing outside the other
    // arc's sweep ends the search.
    bool inner_is_a = side > 0 ? true : side < 0 ? false : A.r > B.r;
    bool found = false;
    for (int attempt = 0; attempt < 2 && !found; ++attempt, inner_is_a = !inner_is_a) {
      const CLEAN_ENTRY& inner = inner_is_a ? A : B;
      const CLEAN_ENTRY& other = inner_is_a ? B : A;
      if (inner.r <= 6) return;
      dSEG cut;
      // Shrinking the inner circle by 6 finds the point of the other arc that is 6 inside it.
      // Projected back out, that point gives the second cut, so the two cuts lie about 6 apart. A
      // radius of 6 or less would leave no circle to intersect.
      circle_circle_intersection({inner.cx, inner.cy, static_cast<double>(inner.r) - 6}, cut,
                                 {other.cx, other.cy, static_cast<double>(other.r)});
      if (cut.x1 == INFINITY) continue;
      const lPOINT o_start = inner_is_a ? P1 : P0, o_end = inner_is_a ? P2 : P1;
      lPOINT X;
      if (const lPOINT c1(cut.x1, cut.y1); in_sweep(other, o_start, o_end, c1)) X = c1;
      else if (const lPOINT c2(cut.x2, cut.y2); cut.x2 != INFINITY && in_sweep(other, o_start, o_end, c2)) X = c2;
      else return;
      const lPOINT inner_cut = project_to_circle(X.x, X.y, inner.cx, inner.cy, inner.r);
      Pa = inner_is_a ? inner_cut : X;
      Pb = inner_is_a ? X : inner_cut;
      found = true;
    }
    if (!found) return;
  }
  // A cut point counts only if it lies on its own arc. With both, the cusp is split; with one, P1
  // moves there and the other arc, too short to reach its cut, becomes straight.
  const bool a_in = in_sweep(A, P0, P1, Pa), b_in = in_sweep(B, P1, P2, Pb);
  if (a_in && b_in) {
    clean_scratch.b = Pa;
    clean_scratch.a = Pb;
    d.set(CLEAN_SPLIT);
  } else if (a_in) {
    d.move_to(CLEAN_STRAIGHTEN_OUT, Pa);
  } else if (b_in) {
    d.move_to(CLEAN_STRAIGHTEN_IN, Pb);
  } else {
    arc_end_near_circle(d, A, B, P0, P1, P2);
  }
}

// B leaves P1, the edge entering P1 is straight.
void outgoing_arc_rules(DECISION& d, CLEAN_ENTRY& B, const lPOINT& P0, const lPOINT& P1, const lPOINT& P2) {
  const lPOINT C2 = B.centre();
  if (arc_chord_is_flat(B, P1 - C2, P2 - C2)) return d.set(CLEAN_STRAIGHTEN_OUT);
  // P0 already lies on B's circle in B's direction of travel, so the straight edge can join the
  // arc. arc_recentre must stay last in the condition because it changes B when it succeeds.
  if (arc_entry_distance_rounded(B, P0.x, P0.y) == B.r && near_circle(B, C2 + half_sum(P0 - C2, P1 - C2), 7) &&
      adjacent(P2 - C2, P0 - C2) && (cross(P2 - C2, P0 - C2) < 0) == B.ccw() && arc_recentre(B, P0, P2, P1))
    return d.set(CLEAN_TAKE_OVER);
  const lPOINT step = P0 - P1;
  // An edge this short is settled here, by shifting the arc with its end or by keeping the corner,
  // and never reaches the spike cut.
  if (max_component(step) <= 1) {
    const lPOINT moved = C2 + step;
    if (adjacent(P0 - C2, P2 - moved) && rounded_len(P0 - C2) == rounded_len(P2 - moved) && !is_protected_point(P1) &&
        !is_protected_point(P0)) {
      B.r = rounded_len(P0 - C2);
      B.cx = moved.x;
      B.cy = moved.y;
      return d.set(CLEAN_TAKE_OVER);
    }
    return d.set(CLEAN_KEEP);
  }
  const lPOINT tB = arc_tangent_at(B, P1);
  // A spike needs the edge, seen from P1 towards P0, to run the same way as the arc's tangent
  // without dipping into the circle.
  if (edge_enters_circle_test(P1 - C2, P0 - C2) && dot_wide(tB.x, tB.y, step.x, step.y) > 0 &&
      !is_protected_point(P1)) {
    lPOINT q, k;
    const int r = arc_spike_cut(B, P1, P0, P2, q, k);
    if (r) return spike_outcome(d, r, q, k, false, CLEAN_STRAIGHTEN_OUT, CLEAN_REMOVE);
  }
  d.set(CLEAN_KEEP);
}

// A enters P1; B (when present) leaves it.
void incoming_arc_rules(DECISION& d, CLEAN_ENTRY& A, CLEAN_ENTRY* B, const lPOINT& P0, const lPOINT& P1,
                        const lPOINT& P2) {
  const lPOINT C1 = A.centre();
  const int64_t dist = std::llabs(static_cast<int64_t>(arc_entry_distance_rounded(A, P2.x, P2.y)) - A.r);
  int32_t e = 0;
  bool absorbable;
  if (!B) {
    // The edge leaving P1 may merge into A if it follows A's circle: a straight one by its end and
    // its middle, an arc by its centre, within 1 unit per axis, or 3 when P2 is exactly at A's
    // radius.
    absorbable = dist < 2 && near_circle(A, C1 + half_sum(P1 - C1, P2 - C1), 7);
  } else {
    e = std::max(std::abs(A.cx - B->cx), std::abs(A.cy - B->cy));
    absorbable = e <= 1 || (e <= 3 && dist == 0);
  }
  const lPOINT tA = arc_tangent_at(A, P1);

  // 1. A cusp between two arcs.
  if (B) {
    const lPOINT tB = arc_tangent_at(*B, P1);
    const POINT_PAIR tips{P1.x + tA.x, P1.y + tA.y, P1.x + tB.x, P1.y + tB.y};
    // The two tangents must point to opposite sides of both chords; otherwise the arcs do not form
    // a cusp, whatever the angle between them.
    if (LINE_EQ::from_two_points(P1, P2).separates(tips) && LINE_EQ::from_two_points(P0, P1).separates(tips)) {
      const double angle = vector_angle(tA, tB) * 180.0 / M_PI;
      if (A.ccw() == B->ccw() ? angle >= 160.0 : angle >= 178.5) {
        arc_cusp_cut(d, A, *B, P0, P1, P2);
        if (d.outcome != NO_OUTCOME) return;
      }
    }
  }

  const bool prot = is_protected_point(P1);
  auto absorb = [&] {
    const lPOINT span = P2 - P0;
    // The extended arc would run from P0 to P2. If these are at most 3 apart in both axes, as with
    // a span of (3, -2), a straight edge replaces it.
    d.set(max_component(span) > 3 ? CLEAN_REMOVE_EXTEND : CLEAN_REMOVE_STRAIGHTEN);
  };
  const lPOINT to_next = P2 - P1, to_prev = P0 - P1;
  if (adjacent(P2 - C1, P0 - C1)) {
    if (absorbable) {
      absorb();
    } else if (B) {
      if (e > 60) {
        d.set(CLEAN_KEEP);
      } else if (dist <= 1 && e <= 10 && vector_angle(P0 - C1, P1 - C1) >= vector_angle(P1 - C1, P2 - C1)) {
        d.set(CLEAN_REMOVE_EXTEND);
      } else if (A.ccw() != B->ccw() && !prot) {
        // A hairpin between two arcs: P1 goes onto the circle that the far end nearly lies on.
        // Only then: two arcs that simply meet at a corner keep it.
        if (in_sweep(A, P0, P1, P2)) {
          if (near_circle(A, P2, 6)) d.move_to(CLEAN_STRAIGHTEN_OUT, arc_entry_project(A, P2.x, P2.y));
        } else if (near_circle(*B, P0, 6)) {
          d.move_to(CLEAN_STRAIGHTEN_IN, arc_entry_project(*B, P0.x, P0.y));
        }
      }
    } else if (dot_wide(to_next.x, to_next.y, tA.x, tA.y) < 0 &&
               sign_of(cross(to_next, to_prev)) != sign_of(cross(tA, to_prev)) &&
               arc_entry_distance_rounded(A, P2.x, P2.y) > A.r) {
      lPOINT q, k;
      spike_outcome(d, arc_spike_cut(A, P1, P2, P0, q, k), q, k, true, CLEAN_STRAIGHTEN_IN, CLEAN_REMOVE_STRAIGHTEN);
    }
  } else {
    // Seen from A's centre, P0 and P2 are not in adjacent quadrants, so A can reach P2 only if a
    // small shift of its centre makes them so.
    if (absorbable && arc_recentre(A, P2, P0, P1)) {
      absorb();
    } else if (B) {
      d.set(CLEAN_KEEP);
    } else if (dot_wide(to_next.x, to_next.y, tA.x, tA.y) >= 0) {
      lPOINT v = P1 - C1;
      if (snap_to_axis(A, v)) {
        const lPOINT axis{C1.x + v.x * A.r, C1.y + v.y * A.r};
        // Only an arc that ends a little short of its axis point is carried on to it: the arc
        // between P1 and the axis point may stand off the chord it replaces by 2 units at most (a
        // long edge that ends near the axis point is a chord across the circle, not the arc's end).
        const double chord = std::hypot(static_cast<double>(axis.x) - P1.x, static_cast<double>(axis.y) - P1.y);
        const double r = A.r, half = chord / 2;
        // With r = 1000, a chord of 120 gives a sag of 1.8 and passes, while 130 gives 2.1 and
        // fails. The test of half against r keeps the square root's argument positive.
        const double sag = half < r ? r - std::sqrt(r * r - half * half) : r;
        if (sag <= 2.0 && distance_to_line(axis.x, axis.y, {P1.x, P1.y, P2.x, P2.y}) <= 1.0)
          d.move_to(CLEAN_MOVE, axis);
      }
    } else if (edge_enters_circle_test(P1 - C1, P2 - C1)) {
      lPOINT q, k;
      spike_outcome(d, arc_spike_cut(A, P1, P2, P0, q, k), q, k, true, CLEAN_STRAIGHTEN_IN, CLEAN_REMOVE_STRAIGHTEN);
    }
  }
  if (d.outcome != NO_OUTCOME) {
    // The fresh DECISION also drops any recorded move, so a protected P1 stays where it is.
    if (prot) d = DECISION{CLEAN_KEEP};
    return;
  }
  // Last resort when no rule decided: the entering arc is replaced by its chord if the chord's
  // midpoint is within 5 of the circle.
  if (near_circle(A, C1 + half_sum(P1 - C1, P0 - C1), 5) && !prot) d.set(CLEAN_STRAIGHTEN_IN);
  else d.set(CLEAN_KEEP);
}
}  // namespace

bool arc_chord_is_flat(const CLEAN_ENTRY& arc, const lPOINT& a, const lPOINT& b) {
  // The midpoint's distance from the circle is the arc's height over its chord. For r = 1000 and
  // ends (995, 100) and (995, -100) it is 5, which still counts as flat.
  const lPOINT m = half_sum(a, b);
  return std::llabs(static_cast<int64_t>(arc.r) - rounded_len(m)) <= 5;
}

bool edge_enters_circle_test(const lPOINT& first, const lPOINT& second) {
  if (max_component(second - first) <= 1) return false;
  const double len = std::hypot(static_cast<double>(first.x), first.y);
  if (len == 0) return false;
  const lPOINT back = first - second;
  // The depth of the second end below the tangent at the first. From (100, 0), an end at (99, 50)
  // is 1 deep and passes, one at (98, 50) is 2 deep and fails; so true means that the edge stays
  // outside or barely dips in.
  const double inside = static_cast<double>(dot_wide(back.x, back.y, first.x, first.y)) / len;
  return inside <= 1.4;
}

int arc_spike_cut(const CLEAN_ENTRY& arc, const lPOINT& Xa, const lPOINT& Ea, const lPOINT& Za, lPOINT& q, lPOINT& k) {
  const lPOINT C = arc.centre();
  const lPOINT X = Xa - C, E = Ea - C, Z = Za - C;
  const double R = arc.r;
  const double L = std::hypot(static_cast<double>(E.x) - X.x, static_cast<double>(E.y) - X.y);
  if (R <= 0 || L <= 0) return 0;
  const double e2 = static_cast<double>(E.x) * E.x + static_cast<double>(E.y) * E.y;
  // Law of cosines for the angle at X between the centre and E. Below -0.174, about 100 degrees,
  // the edge leaves the circle too steeply to form a spike.
  const double cosv = (R * R + L * L - e2) / (2 * R * L);
  if (cosv < -0.174) return 0;
  const double sinv = std::sqrt(std::max(0.0, 1 - cosv * cosv));
  const double t = R * sinv / (R + 6);
  // The distance from X along the edge to where it is 6 outside the circle. For a tangent edge and
  // R = 100 this is sqrt(106^2 - 100^2), about 35.2.
  const double w = R * cosv + (R + 6) * std::sqrt(std::max(0.0, 1 - t * t));
  // The whole edge stays within 6 of the circle, so E is projected onto it. If X and Z lie on the
  // same side of that ray, the projection is beyond the arc's end and the corner goes.
  if (L <= w) {
    lPOINT K = E;
    K.set_length(static_cast<uint32_t>(arc.r), true);
    k = K + C;
    return same_side_of(K, X, Z) ? 4 : 2;
  }
  lPOINT Q(X.x + (static_cast<double>(E.x) - X.x) * w / L, X.y + (static_cast<double>(E.y) - X.y) * w / L);
  if (E.x == X.x) Q.x = X.x;
  else if (E.y == X.y) Q.y = X.y;
  lPOINT K = Q;
  K.set_length(static_cast<uint32_t>(arc.r), true);
  // The cut separates X from Z, so it falls on the arc and both points are usable; q is set only
  // for this result.
  if (!same_side_of(K, X, Z)) {
    q = Q + C;
    k = K + C;
    return 1;
  }
  // The arc ends before the gap reaches 6, so Z is dropped onto the edge instead. This uses
  // absolute points, unlike the centre-relative ones above.
  LINE_EQ line = LINE_EQ::from_two_points(Xa, Ea);
  lPOINT foot;
  line.foot(foot, Za.x, Za.y);
  k = foot;
  lRECT box{std::min(Xa.x, Ea.x), std::min(Xa.y, Ea.y), std::max(Xa.x, Ea.x), std::max(Xa.y, Ea.y)};
  return box.contains(foot) ? 3 : 4;
}

bool arc_recentre(CLEAN_ENTRY& arc, const lPOINT& new_end, const lPOINT& far_end, const lPOINT& removed) {
  const lPOINT e = new_end - arc.centre();
  const bool small_x = std::abs(e.x) <= std::abs(e.y);
  const int32_t small = small_x ? e.x : e.y;
  if (std::abs(small) >= 4) return false;
  if (is_protected_point(new_end) || is_protected_point(removed)) return false;
  // For a centre at (0, 0) and new_end (2, 500), the centres tried are (2, 0) and then (2, 1);
  // both put new_end straight above. The arc is written only once a try fits, so failure leaves it
  // untouched.
  for (int32_t other = 0; other <= 1; ++other) {
    const lPOINT off = small_x ? lPOINT{small, other} : lPOINT{other, small};
    const lPOINT c = arc.centre() + off;
    const lPOINT v1 = far_end - c, v2 = new_end - c;
    const int32_t l1 = rounded_len(v1), l2 = rounded_len(v2);
    if (!adjacent(v1, v2) || std::abs(l1 - l2) >= 2) continue;
    arc.cx = c.x;
    arc.cy = c.y;
    arc.r = std::max(l1, l2);
    return true;
  }
  return false;
}

CLEAN_OUTCOME clean_arc_corner(CLEAN_CORNER& c) {
  const lPOINT P0 = c.p0->point(), P1 = c.p1->point(), P2 = c.p2->point();
  DECISION d;
  // When P0's entry is straight, P1's must be an arc, since the outgoing rules read it as one
  // without checking.
  if (c.p0->arc) incoming_arc_rules(d, *c.p0, c.p1->arc ? c.p1 : nullptr, P0, P1, P2);
  else outgoing_arc_rules(d, *c.p1, P0, P1, P2);
  if (d.outcome == NO_OUTCOME) return CLEAN_KEEP;
  if (d.moved) {
    c.p1->x = d.p1.x;
    c.p1->y = d.p1.y;
  }
  return static_cast<CLEAN_OUTCOME>(d.outcome);
}
