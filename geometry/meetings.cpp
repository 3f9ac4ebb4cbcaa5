/*
 * Finds where the edges of two polygons, or of one polygon with itself, meet, and readies these
 * meetings for a walk along the boundaries. Pairs of box trees are descended to their leaf edges,
 * and each meeting is stored with walker 0, either as a crossing or as an event where the
 * boundaries start to run together. Once the pairs are done, prepare_meeting_arrays sorts, merges
 * and mirrors the records, so that walker 1 sees the same meetings from the other side. The
 * lookups by edge or by partner use bisection and therefore need that sorted order. Geometric
 * tests with small tolerances decide whether two edges cross or share a stretch.
 */
#include "geometry/meetings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geometry/distance.h"
#include "geometry/intersection_tests.h"
#include "geometry/line.h"
#include "geometry/predicates.h"
#include "geometry/scan_crossings.h"
#include "geometry/seg_intersect.h"
#include "utility/exceptions.h"

namespace {
// The larger of the two axis distances, taken in 64 bits because a difference of two 32-bit
// coordinates can overflow, then capped at INT32_MAX.
int32_t chebyshev(const lPOINT& p, const lPOINT& q) {
  const int64_t dx = std::llabs(static_cast<int64_t>(p.x) - q.x), dy = std::llabs(static_cast<int64_t>(p.y) - q.y);
  return static_cast<int32_t>(std::min<int64_t>(std::max(dx, dy), INT32_MAX));
}
int32_t pair_chebyshev(const POINT_PAIR& s) { return chebyshev(s.p1(), s.p2()); }

lPOINT edge_start(const POLY_EDGE_REF& e) { return e.polygon->vertex_point(e.index); }
lPOINT edge_end(const POLY_EDGE_REF& e) { return e.polygon->vertex_point(e.polygon->next_index(e.index)); }
// k = 0 selects side a, any other value side b.
const POLY_EDGE_REF& side(const INTERSECTION_RECORD& r, int k) { return k ? r.b : r.a; }

// Two segments cross properly: each one's ends strictly on opposite sides of the other.
bool properly_cross(const POINT_PAIR& s, const POINT_PAIR& t) {
  // Ends that merely touch the other segment give an orientation of 0, so the product is not
  // negative and the pair does not count as crossing.
  const int o1 = orientation(t.p1(), s.p1(), s.p2()), o2 = orientation(t.p2(), s.p1(), s.p2());
  const int o3 = orientation(s.p1(), t.p1(), t.p2()), o4 = orientation(s.p2(), t.p1(), t.p2());
  return o1 * o2 < 0 && o3 * o4 < 0;
}

// Only the sign matters to the callers: negative when the segments point against each other,
// positive when they point the same way, 0 at a right angle.
int64_t dir_dot(const POINT_PAIR& s, const POINT_PAIR& t) {
  return static_cast<int64_t>(static_cast<int64_t>(s.x2) - s.x1) * (static_cast<int64_t>(t.x2) - t.x1) +
         static_cast<int64_t>(static_cast<int64_t>(s.y2) - s.y1) * (static_cast<int64_t>(t.y2) - t.y1);
}

double point_distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// The position of p relative to q along edge e: the rule of lSEG::compare_along on the edge as
// stored, read straight from the vertex array.
int along_edge(const POLY_EDGE_REF& e, const lPOINT& p, const lPOINT& q) {
  if (p == q) return 0;
  const int32_t* w = e.polygon->points + e.index;
  // A straight edge stores its start point here, and the squared distances from it give the order.
  // The 128-bit sums hold squares of 33-bit differences.
  if (w[0] != NO_POINT) {
    const int64_t ax = static_cast<int64_t>(p.x) - w[0], ay = static_cast<int64_t>(p.y) - w[1];
    const int64_t bx = static_cast<int64_t>(q.x) - w[0], by = static_cast<int64_t>(q.y) - w[1];
    const i128 da = dot_wide(ax, ay, ax, ay), db = dot_wide(bx, by, bx, by);
    return da < db ? -1 : (da > db ? 1 : 0);
  }
  // An arc has the marker in w[0] and its centre in w[1], w[2]. The turn from p to q about the
  // centre gives the order: with centre (0, 0), p = (10, 0) and q = (0, 10) the cross product is
  // 100, so p comes first on a counter-clockwise arc and last on a clockwise one.
  const int64_t pax = static_cast<int64_t>(p.x) - w[1], pay = static_cast<int64_t>(p.y) - w[2];
  const int64_t pbx = static_cast<int64_t>(q.x) - w[1], pby = static_cast<int64_t>(q.y) - w[2];
  const bool ccw = w[4] & SEG_CCW;
  const i128 c = cross_wide(pax, pay, pbx, pby);
  if (c < 0) return ccw ? 1 : -1;
  if (c > 0) return ccw ? -1 : 1;
  // Both points lie in line with the centre, so the turn says nothing; x and then y break the tie
  // to keep the sort order definite.
  if (pax != pbx) return pax < pbx ? -1 : 1;
  return pay < pby ? -1 : (pay > pby ? 1 : 0);
}

// Edges are ordered by polygon serial and then by index, which keeps the records of one edge
// together in a sorted array.
int compare_serial_index(const POLY_EDGE_REF& e, const POLY_EDGE_REF& f) {
  if (e.polygon->serial != f.polygon->serial) return e.polygon->serial < f.polygon->serial ? -1 : 1;
  if (e.index != f.index) return e.index < f.index ? -1 : 1;
  return 0;
}

void sort_records(RECORD_ARRAY& a) {
  // Stable, so records that compare equal keep the order in which they were found.
  std::stable_sort(a.begin(), a.end(), [](const INTERSECTION_RECORD& r, const INTERSECTION_RECORD& s) {
    return compare_records(r, s) < 0;
  });
}

// Index of a record comparing equal to the key, or -1 (bisection).
int search_record(const RECORD_ARRAY& a, const INTERSECTION_RECORD& key) {
  int lo = 0, hi = static_cast<int>(a.size());
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = compare_records(a[mid], key);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return -1;
}

// The partner is the same meeting seen from the other walker, with a and b exchanged. The arrays
// are kept in step, so a missing partner is an error and throws.
int find_partner_index(const RECORD_ARRAY& a, const INTERSECTION_RECORD& r) {
  INTERSECTION_RECORD key = r;
  swap_record_sides(key);
  const int i = search_record(a, key);
  if (i < 0) throw_system_error("%s", "");
  return i;
}

// Swapping changes the main sort key, so the copy must be sorted again before it is searched,
// unless it holds a single record.
RECORD_ARRAY swapped_copy(const RECORD_ARRAY& a) {
  RECORD_ARRAY out = a;
  for (INTERSECTION_RECORD& r : out) swap_record_sides(r);
  return out;
}

// ----- Finding meetings ---------------------------------------------------------------------------

void meeting_record_init(INTERSECTION_RECORD& r, double x, double y, const POLY_EDGE_REF& a, const POLY_EDGE_REF& b) {
  r = INTERSECTION_RECORD{};
  r.x = x;
  r.y = y;
  r.a = a;
  r.b = b;
  // A meeting at a vertex is booked at the end of the edge arriving there, never at the start of
  // the edge leaving it. One vertex then has one form, and later tests need only look at edge
  // ends; the flag remembers that the record was moved.
  const lPOINT p = r.point();
  if (p == edge_start(r.a)) {
    r.flags |= REC_AT_START_VERTEX;
    r.a = preceding_edge(r.a);
  }
  if (p == edge_start(r.b)) {
    r.flags |= REC_AT_START_VERTEX;
    r.b = preceding_edge(r.b);
  }
}

// Whether a new record is a crossing (true) or where the boundaries start to run together.
bool classify_crossing(const INTERSECTION_RECORD& r) {
  // The mask tells which edges end at the point. For such an edge it is the following one that
  // shows how the boundary goes on, so that is the one compared.
  switch (record_end_mask(r)) {
    case 1: return !runs_together_forward(following_edge(r.a), r.b);
    case 2: return !runs_together_forward(r.a, following_edge(r.b));
    case 3:
      // With both boundaries at a vertex, they run together when the leaving edges go the same
      // way, or when each arriving edge is retraced by the other's leaving edge. The backward case
      // needs both halves; one alone still counts as a crossing.
      return !(runs_together_forward(following_edge(r.a), following_edge(r.b)) ||
               (runs_together_backward(r.a, following_edge(r.b), true) &&
                runs_together_backward(r.b, following_edge(r.a), true)));
    default: return true;
  }
}

// New records go to walker 0 only; prepare_meeting_arrays derives walker 1's arrays from them.
void append_record(const INTERSECTION_RECORD& r, bool crossing) {
  (crossing ? operand_walkers[0].crossings : operand_walkers[0].events).push_back(r);
}

void add_meeting_record(double x, double y, const POLY_EDGE_REF& a, const POLY_EDGE_REF& b, uint8_t snap) {
  INTERSECTION_RECORD r;
  meeting_record_init(r, x, y, a, b);
  if (snap & SNAP_TO_END) r.flags |= REC_SNAPPED;
  if (snap & SNAP_UNEVEN_ARC) r.flags |= REC_UNEVEN_ARC;
  append_record(r, classify_crossing(r));
}

void add_self_meeting_record(double x, double y, const POLY_EDGE_REF& a, const POLY_EDGE_REF& b, uint8_t snap) {
  INTERSECTION_RECORD r;
  meeting_record_init(r, x, y, a, b);
  // Neighbouring edges of one polygon touch at their common vertex, which is no meeting. Moving
  // the record back to the arriving edge can make both sides the same edge; the two tests below
  // catch the same vertex seen as the end of one edge and the edge after it.
  if (same_edge(r.a, r.b)) return;
  const int mask = record_end_mask(r);
  if (mask == 1 && same_edge(following_edge(r.a), r.b)) return;
  if (mask == 2 && same_edge(following_edge(r.b), r.a)) return;
  if (snap & SNAP_TO_END) r.flags |= REC_SNAPPED;
  if (snap & SNAP_UNEVEN_ARC) r.flags |= REC_UNEVEN_ARC;
  append_record(r, classify_crossing(r));
}

void record_edge_meetings(const POLY_EDGE_REF& a, const POLY_EDGE_REF& b) {
  const dSEG m = intersect_edges(a, b);
  // Copied at once because the flag lives outside this function and belongs to the intersection
  // just computed. Both meetings of the pair get the same value.
  const uint8_t snap = intersection_snap_flag;
  // INFINITY in x1 means no meeting, and in x2 that there is just one.
  if (m.x1 == INFINITY) return;
  add_meeting_record(m.x1, m.y1, a, b, snap);
  if (m.x2 != INFINITY) add_meeting_record(m.x2, m.y2, a, b, snap);
}

void record_self_edge_meetings(const POLY_EDGE_REF& a, const POLY_EDGE_REF& b) {
  const dSEG m = intersect_edges(a, b);
  const uint8_t snap = intersection_snap_flag;
  if (m.x1 == INFINITY) return;
  if (m.x2 != INFINITY) {
    // Here the points pass through lPOINT before they are recorded, and the second meeting is
    // added before the first.
    const lPOINT q(m.x2, m.y2);
    add_self_meeting_record(q.x, q.y, a, b, snap);
  }
  const lPOINT p(m.x1, m.y1);
  add_self_meeting_record(p.x, p.y, a, b, snap);
}

// Descends the first tree to a leaf, then the second, recursing into left children and looping
// over right ones. Disjoint boxes cut off a whole branch pair, so intersect_edges runs only for
// leaf edges whose boxes touch.
void meet_edge_trees(const EDGE_BOX_NODE* n1, const EDGE_BOX_NODE* n2) {
  while (n1 && n2 && !n1->box.disjoint(n2->box)) {
    if (!n1->is_leaf()) {
      meet_edge_trees(n1->left, n2);
      n1 = n1->right;
    } else if (!n2->is_leaf()) {
      meet_edge_trees(n1, n2->left);
      n2 = n2->right;
    } else {
      if (!is_empty_edge(*n1->polygon, n1->index) && !is_empty_edge(*n2->polygon, n2->index))
        record_edge_meetings(n1->edge(), n2->edge());
      return;
    }
  }
}

void meet_edge_tree_self(const EDGE_BOX_NODE* n1, const EDGE_BOX_NODE* n2) {
  while (n1 && n2 && !n1->box.disjoint(n2->box)) {
    if (!n1->is_leaf()) {
      meet_edge_tree_self(n1->left, n2);
      n1 = n1->right;
    } else if (!n2->is_leaf()) {
      meet_edge_tree_self(n1, n2->left);
      n2 = n2->right;
    } else {
      // The tree is walked against itself, so a pair turns up in both orders and an edge also
      // meets itself. Requiring the larger index first keeps each pair once and drops the edge
      // with itself.
      if (n1->polygon == n2->polygon && n1->index > n2->index && !is_empty_edge(*n1->polygon, n1->index) &&
          !is_empty_edge(*n2->polygon, n2->index))
        record_self_edge_meetings(n1->edge(), n2->edge());
      return;
    }
  }
}

// ----- Cleaning the arrays ------------------------------------------------------------------------

void merge_duplicate_records(RECORD_ARRAY& a) {
  if (a.size() < 2) return;
  RECORD_ARRAY out;
  out.reserve(a.size());
  out.push_back(a[0]);
  for (size_t i = 1; i < a.size(); ++i) {
    const INTERSECTION_RECORD& r = a[i];
    INTERSECTION_RECORD& w = out.back();
    enum { KEEP, DROP, REPLACE } action = KEEP;
    const bool a_same = same_edge(r.a, w.a), b_same = same_edge(r.b, w.b);
    if (a_same && b_same) {
      const lPOINT rp = r.point(), wp = w.point();
      const bool both_uneven = (r.flags & REC_UNEVEN_ARC) && (w.flags & REC_UNEVEN_ARC);
      const int32_t d = chebyshev(rp, wp);
      // Points of the same edge pair may differ by 1, or by 2 when both records come from uneven
      // arcs. Identical points and uneven pairs are duplicates outright; a distance of 1 otherwise
      // counts only if an arc is involved and one of the points is exactly an edge's end.
      if (d <= (both_uneven ? 2 : 1)) {
        bool dup = false;
        bool replace_default = false;
        if (d == 0 || both_uneven) {
          dup = true;
        } else if (edge_is_arc(r.a) || edge_is_arc(r.b)) {
          for (int k = 1; k >= 0 && !dup; --k) {
            const lPOINT end = edge_end(side(r, k));
            if (rp == end) {
              dup = true;
              // The point on the edge's end is the better one. If (10, 0) was kept and (10, 1) is
              // the arc's end, the new record takes the old one's place.
              replace_default = true;
            } else if (wp == end) {
              dup = true;
            }
          }
        }
        if (dup) {
          // A record that was not moved back from a start vertex is preferred; this goes before
          // the choice made by the end test above.
          if (w.flags & REC_AT_START_VERTEX) action = REPLACE;
          else if (r.flags & REC_AT_START_VERTEX) action = DROP;
          else action = replace_default ? REPLACE : DROP;
        }
      }
    }
    if (action == DROP) continue;
    if (action == REPLACE) {
      w = r;
      continue;
    }
    // Of a run of kept records naming the same two edges, the first and the latest stay.
    if (out.size() >= 2 && same_edge(r.a, w.a) && same_edge(r.b, w.b) && same_edge(out[out.size() - 2].a, w.a) &&
        same_edge(out[out.size() - 2].b, w.b)) {
      w = r;
      continue;
    }
    out.push_back(r);
  }
  a.swap(out);
}

void remove_with_partner(OPERAND_WALKER& w, int index) {
  // Copied, because the erase below would leave a reference pointing at another record. Both
  // arrays lose the meeting together, which keeps the partner search valid.
  const INTERSECTION_RECORD r = w.crossings[index];
  w.crossings.erase(w.crossings.begin() + index);
  RECORD_ARRAY& other = w.other_walker->crossings;
  other.erase(other.begin() + find_partner_index(other, r));
}

// R and S share both edges at one point: every meeting along the shared edge from S's to R's
// partner leaves the crossings and goes to walker 0's events.
void move_coincident_run(OPERAND_WALKER& w, const INTERSECTION_RECORD& R, const INTERSECTION_RECORD& S) {
  OPERAND_WALKER& o = *w.other_walker;
  const bool other_is_first = &o == &operand_walkers[0];
  const POLY_EDGE_REF shared = R.b;
  INTERSECTION_RECORD r_partner = R;
  swap_record_sides(r_partner);
  int p = find_partner_index(o.crossings, S);
  for (size_t guard = 0; guard <= o.crossings.size() + 1; ++guard) {
    const INTERSECTION_RECORD P = o.crossings[p];
    INTERSECTION_RECORD first = P;
    // Walker 0's events carry walker 0's polygon on side a, so a record taken from walker 1 is
    // turned round first.
    if (!other_is_first) swap_record_sides(first);
    operand_walkers[0].events.push_back(first);
    o.crossings.erase(o.crossings.begin() + p);
    w.crossings.erase(w.crossings.begin() + find_partner_index(w.crossings, P));
    if (records_equal(P, r_partner)) return;
    // After the erase, p already points at the next record. When the shared edge has no more, the
    // walk wraps round: it finds R's partner and steps back to the first record on that edge.
    if (p < static_cast<int>(o.crossings.size()) && same_edge(o.crossings[p].a, shared)) continue;
    p = search_record(o.crossings, r_partner);
    if (p < 0) throw_system_error("%s", "");
    while (p > 0 && same_edge(o.crossings[p - 1].a, shared)) --p;
  }
  throw_system_error("%s", "");
}

// Largest distance per axis between a meeting and the shared vertex for two records to be one
// meeting: with the vertex at (5, 5), (6, 4) is near enough and (7, 5) is not.
constexpr int32_t DOUBLE_MEETING_REACH = 1;

// Looks for neighbouring records on one edge a, at one point, whose b edges adjoin or coincide. It
// is run for both walkers, because each array brings together only the pairs that share its own
// side a.
void resolve_double_meetings(OPERAND_WALKER& w) {
  RECORD_ARRAY& a = w.crossings;
  size_t i = 0;
  while (i + 1 < a.size()) {
    // Copies, as the removals below shift or erase the array elements.
    const INTERSECTION_RECORD R = a[i], S = a[i + 1];
    if (!(R.point() == S.point() && same_edge(R.a, S.a) && !record_at_edge_end(R, 0) && !record_at_edge_end(R, 1))) {
      ++i;
      continue;
    }
    int rel = edge_adjacency(R.b, S.b);
    // Two neighbouring edges met at one rounded point are one meeting at their shared vertex only
    // when that vertex is near: far from it (the two sides of a thin spike) they are two crossings.
    if ((rel == 2 && chebyshev(R.point(), edge_start(R.b)) > DOUBLE_MEETING_REACH) ||
        (rel == 3 && chebyshev(R.point(), edge_start(S.b)) > DOUBLE_MEETING_REACH))
      rel = 0;
    if (rel == 0) {
      ++i;
      continue;
    }
    const bool pair_was_last = i + 2 >= a.size();
    // Removals can take out several records before or after i, so the place to go on is found
    // again by value. If that record has gone too, the scan restarts at 0.
    const INTERSECTION_RECORD after = pair_was_last ? R : a[i + 2];
    // The record kept is the one whose edge b starts at the shared vertex: R for 2, S for 3.
    if (rel == 2) remove_with_partner(w, static_cast<int>(i + 1));
    else if (rel == 3) remove_with_partner(w, static_cast<int>(i));
    else move_coincident_run(w, R, S);
    if (pair_was_last) break;
    const int at = search_record(a, after);
    i = at < 0 ? 0 : static_cast<size_t>(at);
  }
}

void mark_close_crossings(OPERAND_WALKER& w) {
  RECORD_ARRAY& a = w.crossings;
  const size_t n = a.size();
  if (n < 2) return;
  for (size_t i = 0; i < n; ++i) {
    INTERSECTION_RECORD& R = a[i];
    // The array is treated as a ring, so the last record is compared with the first.
    const INTERSECTION_RECORD& S = a[(i + 1) % n];
    const lPOINT rp = R.point(), sp = S.point();
    // Close means at most 40 on each axis but not the same point: (0, 0) and (40, 40) qualify, (0,
    // 0) and (41, 0) do not.
    if (rp == sp || std::llabs(static_cast<int64_t>(rp.x) - sp.x) > 40 ||
        std::llabs(static_cast<int64_t>(rp.y) - sp.y) > 40)
      continue;
    // The next record must really lie ahead, later on the same edge or on the edge after it. The
    // comparison rejects the wrap from the last record back to an earlier one on the same edge.
    if ((same_edge(S.a, R.a) && compare_records(R, S) < 0) || same_edge(S.a, following_edge(R.a)))
      R.flags |= REC_CLOSE_NEXT;
  }
}
}  // namespace

// ----- Record predicates ------------------------------------------------------------------------

bool record_at_edge_end(const INTERSECTION_RECORD& r, int k) { return r.point() == edge_end(side(r, k)); }
bool record_at_edge_start(const INTERSECTION_RECORD& r, int k) { return r.point() == edge_start(side(r, k)); }
// Bit 0 stands for an end on side a and bit 1 for one on side b, so 3 means a vertex on both
// boundaries.
int record_end_mask(const INTERSECTION_RECORD& r) {
  return (record_at_edge_end(r, 0) ? 1 : 0) | (record_at_edge_end(r, 1) ? 2 : 0);
}
int record_arc_mask(const INTERSECTION_RECORD& r) { return (edge_is_arc(r.a) ? 1 : 0) | (edge_is_arc(r.b) ? 2 : 0); }

POLY_EDGE_REF leaving_edge(const INTERSECTION_RECORD& r, int k) {
  const POLY_EDGE_REF& e = side(r, k);
  const lPOINT p = r.point(), end = edge_end(e);
  // A point within 1 of the edge's end counts as having reached it, so the boundary leaves along
  // the following edge.
  return points_within(1, p.x, p.y, end) ? following_edge(e) : e;
}

bool same_edge_pair(const INTERSECTION_RECORD& r, const INTERSECTION_RECORD& s) {
  return (same_edge(r.a, s.a) && same_edge(r.b, s.b)) || (same_edge(r.a, s.b) && same_edge(r.b, s.a));
}
// Coordinates are compared exactly, which works because partners are copies of one record. The
// edges may be in either order, so a record equals its own partner.
bool records_equal(const INTERSECTION_RECORD& r, const INTERSECTION_RECORD& s) {
  return r.x == s.x && r.y == s.y && same_edge_pair(r, s);
}
void swap_record_sides(INTERSECTION_RECORD& r) { std::swap(r.a, r.b); }

// Sorts by edge a, then by place along it, then by edge b. The searches by edge rely on the first
// key, and the walks along an edge on the second.
int compare_records(const INTERSECTION_RECORD& r, const INTERSECTION_RECORD& s) {
  if (const int c = compare_serial_index(r.a, s.a)) return c;
  if (const int c = along_edge(r.a, r.point(), s.point())) return c;
  return compare_serial_index(r.b, s.b);
}

lSEG edge_segment(const POLY_EDGE_REF& e) {
  lSEG s;
  e.polygon->get_segment(s, e.index);
  return s;
}
// An arc is stored with the NO_POINT marker where a straight edge has its x coordinate.
bool edge_is_arc(const POLY_EDGE_REF& e) { return e.polygon->points[e.index] == NO_POINT; }

// ----- Finding and preparing --------------------------------------------------------------------

int meet_items(pkPOLY_PG* a, pkPOLY_PG* b) {
  if (a->polygon != b->polygon) meet_edge_trees(a->tree, b->tree);
  else meet_edge_tree_self(a->tree, a->tree);
  return PAIR_GO_ON;
}

// Returns false when no crossing is left, in which case the event arrays have not been completed.
// Call it once the meetings of every pair have been collected.
bool prepare_meeting_arrays(bool self) {
  OPERAND_WALKER& w0 = operand_walkers[0];
  OPERAND_WALKER& w1 = operand_walkers[1];
  if (w0.crossings.empty()) return false;
  // A lone crossing between two polygons has nothing to be sorted, merged or compared with, so
  // only its mirrored copy is needed.
  if (!(w0.crossings.size() == 1 && !self)) {
    sort_records(w0.crossings);
    merge_duplicate_records(w0.crossings);
    if (w0.crossings.empty()) return false;
    w1.crossings = swapped_copy(w0.crossings);
    // Each self meeting was found once, but the walk may reach it along either edge. Adding the
    // mirrored records gives both views, and both walkers then hold the same array.
    if (self) {
      w0.crossings.insert(w0.crossings.end(), w1.crossings.begin(), w1.crossings.end());
      sort_records(w0.crossings);
      merge_duplicate_records(w0.crossings);
      w1.crossings = w0.crossings;
    } else {
      sort_records(w1.crossings);
    }
    resolve_double_meetings(w0);
    resolve_double_meetings(w1);
    if (w0.crossings.empty()) return false;
    mark_close_crossings(w0);
    mark_close_crossings(w1);
    // At least one crossing of walker 0 stays unmarked, even when the ring of crossings is so
    // tight that each has a close successor.
    if (std::all_of(w0.crossings.begin(), w0.crossings.end(),
                    [](const INTERSECTION_RECORD& r) { return r.flags & REC_CLOSE_NEXT; }))
      w0.crossings.front().flags &= ~REC_CLOSE_NEXT;
    if (self) {
      const RECORD_ARRAY mirrored = swapped_copy(w0.events);
      w0.events.insert(w0.events.end(), mirrored.begin(), mirrored.end());
    }
  } else {
    w1.crossings = swapped_copy(w0.crossings);
  }
  // The events become the full list of meetings, crossings included. This comes after the marking
  // so that the copies carry the flags.
  w0.events.insert(w0.events.end(), w0.crossings.begin(), w0.crossings.end());
  if (w0.events.size() > 1) sort_records(w0.events);
  w1.events = w0.events;
  // In the self case the events already hold both views, so walker 1 needs no swapping or new
  // sort.
  if (self) return true;
  for (INTERSECTION_RECORD& r : w1.events) swap_record_sides(r);
  sort_records(w1.events);
  return true;
}

// The pointer goes into the vector and is valid only until that array is changed. Throws when
// there is no partner.
INTERSECTION_RECORD* find_partner_record(OPERAND_WALKER& walker, const INTERSECTION_RECORD& r) {
  return &walker.crossings[find_partner_index(walker.crossings, r)];
}

int locate_record(const RECORD_ARRAY& a, const INTERSECTION_RECORD& r) {
  const int i = search_record(a, r);
  if (i < 0) return -1;
  // Equal under the sort order: scan the run for the very record.
  int lo = i, hi = i;
  while (lo > 0 && compare_records(a[lo - 1], r) == 0) --lo;
  while (hi + 1 < static_cast<int>(a.size()) && compare_records(a[hi + 1], r) == 0) ++hi;
  for (int k = lo; k <= hi; ++k)
    if (records_equal(a[k], r)) return k;
  // No record in the run has the same coordinates, so one that is equal in sort order is returned
  // instead.
  return i;
}

INTERSECTION_RECORD* first_record_on_edge(RECORD_ARRAY& a, const POLY_EDGE_REF& e) {
  // The walks along a boundary ask about one edge after the other, most of them without a record:
  // the place found last is tried first (it is the place when the record before it lies before the
  // edge and it does not).
  static size_t hint = 0;
  const auto before = [&](size_t i) { return compare_serial_index(a[i].a, e) < 0; };
  size_t at = hint;
  // The hint outlives the call and may stem from another array or a longer one, so its bounds and
  // both neighbours are checked first. With records on edges 2, 5, 5, 9 of one polygon, edge 7
  // gives place 3 and no record; edge 8 then reuses place 3 without a search.
  if (at > a.size() || (at < a.size() && before(at)) || (at > 0 && !before(at - 1))) {
    at = static_cast<size_t>(std::lower_bound(a.begin(), a.end(), e,
                                              [](const INTERSECTION_RECORD& r, const POLY_EDGE_REF& key) {
                                                return compare_serial_index(r.a, key) < 0;
                                              }) -
                             a.begin());
    hint = at;
  }
  if (at == a.size() || !same_edge(a[at].a, e)) return nullptr;
  return &a[at];
}

// The next record on the same edge a at a different point; others at r's own point are passed
// over. r must point into a, otherwise the result is null, as it is when the edge has no more.
INTERSECTION_RECORD* next_record_on_edge(RECORD_ARRAY& a, const INTERSECTION_RECORD* r) {
  if (!r || a.empty() || r < a.data() || r >= a.data() + a.size()) return nullptr;
  const lPOINT p = r->point();
  for (INTERSECTION_RECORD* s = const_cast<INTERSECTION_RECORD*>(r) + 1; s < a.data() + a.size(); ++s) {
    if (!same_edge(s->a, r->a)) return nullptr;
    if (s->point() != p) return s;
  }
  return nullptr;
}

// At the end of an edge the search moves to the following edge, and to that one only: null means
// no record there, not that the boundary has none further on.
INTERSECTION_RECORD* next_meeting_along(RECORD_ARRAY& a, const INTERSECTION_RECORD* r) {
  if (record_at_edge_end(*r, 0)) return first_record_on_edge(a, following_edge(r->a));
  return next_record_on_edge(a, r);
}

// ----- Running together --------------------------------------------------------------------------

bool lines_run_together(const POINT_PAIR& s1, const POINT_PAIR& s2, double limit, bool reject_crossing) {
  if (reject_crossing && properly_cross(s1, s2)) return false;
  lPOINT found = lPOINT::none();
  for (int pass = 0; pass < 2; ++pass) {
    const POINT_PAIR& ref = pass == 0 ? s2 : s1;
    const POINT_PAIR& own = pass == 0 ? s1 : s2;
    const LINE_EQ line = LINE_EQ::from_points(ref);
    const LINE_EQ perp1 = line.perpendicular_at(ref.x1, ref.y1), perp2 = line.perpendicular_at(ref.x2, ref.y2);
    for (const lPOINT& q : {own.p2(), own.p1()}) {
      if (!found.is_none() && q == found) continue;
      if (!LINE_EQ::signs_differ_at(q.x, q.y, perp1, perp2)) continue;
      if (distance_to_line(q.x, q.y, ref) > limit) return false;
      if (found.is_none()) {
        found = q;
        continue;
      }
      // Two segments longer than 6 that share a stretch of at most 8 can look parallel by
      // tolerance alone: 0.6 over a length of 5 is still a slope of 0.12. Such a short overlap
      // must be exactly collinear.
      if (pair_chebyshev(s1) > 6 && pair_chebyshev(s2) > 6 && chebyshev(q, found) <= 8)
        return segments_collinear(own, ref);
      return true;
    }
  }
  return false;
}

bool line_runs_along_arc(bool forward, const lSEG& arc_in, const POINT_PAIR& line) {
  const lPOINT c = arc_in.centre();
  // Arc ends are stored relative to the centre, so the line is moved there as well.
  POINT_PAIR l{line.x1 - c.x, line.y1 - c.y, line.x2 - c.x, line.y2 - c.y};
  // The boxes of the line and of the arc's chord must overlap strictly.
  const int32_t lx0 = std::min(l.x1, l.x2), lx1 = std::max(l.x1, l.x2), ly0 = std::min(l.y1, l.y2),
                ly1 = std::max(l.y1, l.y2);
  const int32_t ax0 = std::min(arc_in.x1, arc_in.x2), ax1 = std::max(arc_in.x1, arc_in.x2),
                ay0 = std::min(arc_in.y1, arc_in.y2), ay1 = std::max(arc_in.y1, arc_in.y2);
  // An axis in which the line or the chord has no extent cannot overlap strictly and is left out;
  // if both axes drop out, the answer is no.
  const bool test_x = lx0 != lx1 && ax0 != ax1, test_y = ly0 != ly1 && ay0 != ay1;
  if (!test_x && !test_y) return false;
  if (test_x && std::max(lx0, ax0) >= std::min(lx1, ax1)) return false;
  if (test_y && std::max(ly0, ay0) >= std::min(ly1, ay1)) return false;
  lSEG rel = lSEG::line(l.x1, l.y1, l.x2, l.y2);
  const bool line_cw = rel.end_clockwise_of_start();
  const bool arc_cw = !arc_in.is_ccw();
  // The line's turning sense about the centre is compared with the arc's: forward wants them
  // equal, backward wants them opposite.
  if (forward != (line_cw == arc_cw)) return false;
  lSEG arc = arc_in;
  arc.normalize_direction();
  // Puts the line's ends in the same turning order as the normalised arc's, so that ends[k]
  // belongs to arc_ends[k] below.
  if (!line_cw) std::swap(l.x1, l.x2), std::swap(l.y1, l.y2);
  lPOINT ends[2] = {l.p1(), l.p2()};
  const lPOINT arc_ends[2] = {arc.start(), arc.end()};
  for (int k = 0; k < 2; ++k) {
    if (arc.direction_in_sweep(ends[k].x, ends[k].y)) continue;
    lPOINT p;
    // An end outside the sweep is pulled back to where the line meets the ray through the arc's
    // end, leaving only the part alongside the arc. No intersection means no common stretch.
    intersect_carrier_lines(p, {l.x1, l.y1, l.x2, l.y2}, {0, 0, arc_ends[k].x, arc_ends[k].y});
    if (p.is_none()) return false;
    ends[k] = p;
  }
  const POINT_PAIR clipped{ends[0].x, ends[0].y, ends[1].x, ends[1].y};
  // A stretch of 9 or less is too short to count as running along the arc.
  if (pair_chebyshev(clipped) <= 9) return false;
  const double r =
      (std::hypot(static_cast<double>(arc.x1), arc.y1) + std::hypot(static_cast<double>(arc.x2), arc.y2)) / 2;
  const double mx = (static_cast<double>(clipped.x1) + clipped.x2) / 2,
               my = (static_cast<double>(clipped.y1) + clipped.y2) / 2;
  // A chord sags from its circle most at the middle. At radius 1000 a stretch of 20 sags 0.05 and
  // passes, while one of 60 sags 0.45 and fails even with both ends on the circle.
  if (std::fabs(std::hypot(mx, my) - r) > 0.3) return false;
  for (const lPOINT& e : ends)
    if (std::fabs(std::hypot(static_cast<double>(e.x), e.y) - r) > 0.3) return false;
  const lPOINT probe = segment_foot_inside(clipped, arc.end()) ? arc.end() : arc.start();
  return distance_to_line(probe.x, probe.y, clipped) <= 0.3;
}

// Grades two arcs by the rounded radii at their ends: 3 when all four are equal, 2 when both are
// uneven in the same way, 1 when only the smaller or the larger radius agrees, 0 otherwise. So
// 100/101 with 100/101 gives 2, 100/100 with 100/101 gives 1, and 100/100 with 101/101 gives 0.
int arc_radius_agreement(const lSEG& s1, const lSEG& s2) {
  const int32_t r11 = round_i32(std::hypot(static_cast<double>(s1.x1), s1.y1));
  const int32_t r12 = round_i32(std::hypot(static_cast<double>(s1.x2), s1.y2));
  const int32_t r21 = round_i32(std::hypot(static_cast<double>(s2.x1), s2.y1));
  const int32_t r22 = round_i32(std::hypot(static_cast<double>(s2.x2), s2.y2));
  const int32_t a1 = std::min(r11, r12), b1 = std::max(r11, r12), a2 = std::min(r21, r22), b2 = std::max(r21, r22);
  if (a1 == b1 && a2 == b2 && a1 == a2) return 3;
  const bool shared = a1 == a2 || b1 == b2;
  if (a1 == b1 && a2 != b2) return shared ? 1 : 0;
  if (!shared) return 0;
  return b1 - a1 == b2 - a2 ? 2 : 1;
}

bool arcs_share_circle(const lSEG& s1, const lSEG& s2, int level) {
  return s1.cx == s2.cx && s1.cy == s2.cy && arc_radius_agreement(s1, s2) >= level;
}

// Whether two edges share a stretch in the same direction. Two arcs are judged by turning sense,
// centre and radii alone; their sweeps are not compared, so the callers pass edges that meet.
bool runs_together_forward(const POLY_EDGE_REF& e1, const POLY_EDGE_REF& e2) {
  const lSEG s1 = edge_segment(e1), s2 = edge_segment(e2);
  if (!s1.is_arc() && !s2.is_arc()) {
    if (dir_dot(s1.pair(), s2.pair()) < 0 || properly_cross(s1.pair(), s2.pair())) return false;
    return lines_run_together(s1.pair(), s2.pair(), 0.3, false);
  }
  if (s1.is_arc() != s2.is_arc()) {
    const lSEG& arc = s1.is_arc() ? s1 : s2;
    const lSEG& line = s1.is_arc() ? s2 : s1;
    return line_runs_along_arc(true, arc, line.pair());
  }
  if (s1.is_ccw() != s2.is_ccw()) return false;
  return arcs_share_circle(s1, s2, 2);
}

// The counterpart for opposite directions. Strict lowers the line distance from 0.6 to 0.3,
// rejects proper crossings and wants one common radius for arcs; otherwise matching uneven radii
// will do.
bool runs_together_backward(const POLY_EDGE_REF& e1, const POLY_EDGE_REF& e2, bool strict) {
  const lSEG s1 = edge_segment(e1), s2 = edge_segment(e2);
  if (!s1.is_arc() && !s2.is_arc()) {
    if (dir_dot(s1.pair(), s2.pair()) > 0) return false;
    return strict ? lines_run_together(s1.pair(), s2.pair(), 0.3, true)
                  : lines_run_together(s1.pair(), s2.pair(), 0.6, false);
  }
  if (s1.is_arc() != s2.is_arc()) {
    const lSEG& arc = s1.is_arc() ? s1 : s2;
    const lSEG& line = s1.is_arc() ? s2 : s1;
    return line_runs_along_arc(false, arc, line.pair());
  }
  if (s1.is_ccw() == s2.is_ccw()) return false;
  return arcs_share_circle(s1, s2, strict ? 3 : 2);
}

// Bit 0 of mode admits a line paired with an arc, and bit 1 asks for the strict limits. Unlike the
// two tests above, it does not look at the direction of travel of two lines or two arcs.
bool edges_continue_together(const POLY_EDGE_REF& e1, const POLY_EDGE_REF& e2, double x, double y, int mode) {
  const lSEG s1 = edge_segment(e1), s2 = edge_segment(e2);
  const bool strict = mode & 2;
  if (!s1.is_arc() && !s2.is_arc()) return lines_run_together(s1.pair(), s2.pair(), strict ? 0.3 : 0.6, strict);
  if (s1.is_arc() != s2.is_arc()) {
    if (!(mode & 1)) return false;
    const lPOINT p(x, y);
    lPOINT d1, d2;
    s1.direction_at(d1, p.x, p.y);
    s2.direction_at(d2, p.x, p.y);
    // The cast to 32 signed bits wraps the difference, so directions on either side of the zero
    // angle come out close together. The one magnitude that has no positive 32-bit form is set to
    // 0 and so passes.
    int64_t diff = static_cast<int32_t>(pseudo_angle(d1.x, d1.y) - pseudo_angle(d2.x, d2.y));
    diff = std::llabs(diff);
    if (diff == 0x80000000LL) diff = 0;
    if (diff <= 0x2ECFB9) return true;
    const lSEG& arc = s1.is_arc() ? s1 : s2;
    const lSEG& line = s1.is_arc() ? s2 : s1;
    // When the directions at the point differ too much, a short line may still hug the arc: both
    // its ends must lie in the sweep and within 0.708 of the mean radius.
    if (pair_chebyshev(line.pair()) > 50) return false;
    lSEG n = arc;
    n.normalize_direction();
    const double mean =
        (std::hypot(static_cast<double>(arc.x1), arc.y1) + std::hypot(static_cast<double>(arc.x2), arc.y2)) / 2;
    for (const lPOINT& q : {line.start(), line.end()}) {
      if (!n.point_in_sweep(q.x, q.y)) return false;
      if (std::fabs(point_distance(q.x, q.y, arc.cx, arc.cy) - mean) > 0.708) return false;
    }
    return true;
  }
  const int64_t dc =
      std::max(std::llabs(static_cast<int64_t>(s1.cx) - s2.cx), std::llabs(static_cast<int64_t>(s1.cy) - s2.cy));
  if (dc > 3) return false;
  const int64_t dr = std::llabs(static_cast<int64_t>(s1.r) - s2.r);
  const bool uneven = s1.end_radii_differ() || s2.end_radii_differ();
  if (dr > (uneven ? 2 : 0)) return false;
  // Strict accepts identical circles, or a radius and a centre that both differ slightly. A centre
  // moved by 2 with equal radii is refused.
  if (strict && ((dr == 0) != (dc == 0))) return false;
  lSEG a1 = s1, a2 = s2;
  a1.normalize_direction();
  a2.normalize_direction();
  // Orders the arcs by start direction; the later one must start before the earlier one ends, or
  // their sweeps have nothing in common.
  const bool first_earlier = cross(a2.start(), a1.start()) > 0;
  const lSEG& earlier = first_earlier ? a1 : a2;
  const lSEG& later = first_earlier ? a2 : a1;
  if (!vector_turns_ccw(earlier.end(), later.start())) return false;
  // The centres may differ by up to 3, so the ends are taken back to absolute coordinates before
  // the boxes are compared. The common box must be more than 20 on its larger side.
  auto abs_box = [](const lSEG& s) {
    lRECT b = lRECT::empty();
    b.extend(s.x1 + s.cx, s.y1 + s.cy);
    b.extend(s.x2 + s.cx, s.y2 + s.cy);
    return b;
  };
  lRECT meet;
  abs_box(a1).intersection(meet, abs_box(a2));
  return meet.larger_side() > 20;
}

// Needs a current record. If the meeting is at the end of the other edge, the boundary goes on
// along the following one, so that is tried too, except for a difference.
bool other_edge_continues(OPERAND_WALKER& w, const POLY_EDGE_REF& e, int mode) {
  const INTERSECTION_RECORD& R = *w.current;
  const lPOINT p = R.point();
  if (edges_continue_together(e, R.b, p.x, p.y, mode)) return true;
  if (boolean_operation == BOOL_DIFFERENCE) return false;
  if (record_at_edge_end(R, 1)) return edges_continue_together(e, following_edge(R.b), p.x, p.y, mode);
  return false;
}

bool mark_turn_back(OPERAND_WALKER& w, INTERSECTION_RECORD* r, bool strict) {
  if (!runs_together_backward(w.edge, r->b, strict)) return false;
  // The walkers hold separate copies of the meeting, so both current records are marked. The mark
  // goes to w.current even if r is another record; the other walker may have no current one.
  w.current->flags |= REC_TURN_BACK;
  if (w.other_walker->current) w.other_walker->current->flags |= REC_TURN_BACK;
  return true;
}
