#include "geometry/boolean_trace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "geometry/boolean_keep.h"
#include "geometry/intersection_tests.h"
#include "geometry/meetings.h"
#include "geometry/planar_graph.h"
#include "geometry/poly_cleanup.h"
#include "geometry/predicates.h"
#include "utility/exceptions.h"

namespace {
OPERAND_WALKER& first_walker() { return operand_walkers[0]; }
OPERAND_WALKER& second_walker() { return operand_walkers[1]; }

INTERSECTION_RECORD* partner_of(int k, const INTERSECTION_RECORD& r) {
  return find_partner_record(operand_walkers[k], r);
}

void set_walkers_at(INTERSECTION_RECORD* x) {
  first_walker().current = x;
  second_walker().current = partner_of(1, *x);
}

void mark_crossed(const INTERSECTION_RECORD& r) {
  r.a.polygon->flags |= POLY_CROSSED;
  r.b.polygon->flags |= POLY_CROSSED;
}

void push_arc_head(const POLY_EDGE_REF& e) {
  const int32_t* w = e.polygon->points + e.index;
  if (w[0] != NO_POINT) return;
  trace_builder.words.insert(trace_builder.words.end(), {NO_POINT, w[1], w[2], 0, (w[4] & SEG_CCW) ? 3 : 1});
  trace_builder.flags |= POLY_HAS_ARCS;
}

uint64_t traced_points = 0;

void add_edge_start_vertex(const POLY_EDGE_REF& e) {
  ++traced_points;
  trace_builder.edge = e;
  push_arc_head(e);
  const lPOINT v = e.polygon->vertex_point(e.index);
  trace_builder.add_point(v.x, v.y);
}

void add_record_point(const INTERSECTION_RECORD& r) {
  ++traced_points;
  trace_builder.edge = r.a;
  mark_crossed(r);
  push_arc_head(r.a);
  const lPOINT p = r.point();
  trace_builder.add_point(p.x, p.y);
}

// The next crossing along the record's boundary (itself when it is the only one).
INTERSECTION_RECORD* next_crossing(RECORD_ARRAY& crossings, const INTERSECTION_RECORD& r) {
  if (INTERSECTION_RECORD* n = next_record_on_edge(crossings, &r)) return n;
  POLY_EDGE_REF e = r.a;
  for (int32_t k = 0; k <= e.polygon->count; ++k) {
    e = following_edge(e);
    if (INTERSECTION_RECORD* n = first_record_on_edge(crossings, e)) return n;
  }
  throw_system_error("%s", "");
}

// Copies the boundary from the record up to (not including) the next crossing.
void copy_piece(RECORD_ARRAY& crossings, const INTERSECTION_RECORD& r) {
  add_record_point(r);
  if (next_record_on_edge(crossings, &r)) return;
  POLY_EDGE_REF e = r.a;
  for (int32_t k = 0; k <= e.polygon->count; ++k) {
    e = following_edge(e);
    add_edge_start_vertex(e);
    if (first_record_on_edge(crossings, e)) return;
  }
}

// Direction of travel leaving the record along its boundary, and arriving at it.
lPOINT leaving_direction(const INTERSECTION_RECORD& r) {
  const POLY_EDGE_REF e = record_at_edge_end(r, 0) ? following_edge(r.a) : r.a;
  const lSEG s = edge_segment(e);
  const lPOINT p = r.point();
  lPOINT d;
  s.direction_at(d, p.x, p.y);
  return d;
}
uint32_t arriving_angle(const INTERSECTION_RECORD& r) {
  const lSEG s = edge_segment(r.a);
  const lPOINT p = r.point();
  lPOINT d;
  s.direction_at(d, p.x, p.y);
  return pseudo_angle(d.x, d.y);
}

// The meetings that cut a walker's boundary into pieces: for the two-operand operations every
// meeting (a piece then lies on one side of the other boundary, or along it, all its length); for
// the one-polygon operations the crossings.
RECORD_ARRAY& piece_records(int k) { return self_mode() ? operand_walkers[k].crossings : operand_walkers[k].events; }

// A stretch of one operand's boundary from one crossing to the next, and whether it is kept.
struct PIECE {
  int walker = 0;
  INTERSECTION_RECORD* from = nullptr;
  INTERSECTION_RECORD* to = nullptr;
  lPOINT start, end;
  lPOINT out_direction;    // leaving the start
  uint32_t out_angle = 0;  // of out_direction
  uint32_t in_angle = 0;   // arriving at the end
  bool kept = false;
  bool on_boundary = false;  // every test point lay on the other boundary: the decision is open
  bool near = false;         // a test point lay within a unit of the other boundary
  bool used = false;
};

// The piece of walker k's boundary that starts at the record r of its array arr, undecided.
PIECE piece_from(int k, RECORD_ARRAY& arr, INTERSECTION_RECORD& r) {
  PIECE p;
  p.walker = k;
  p.from = &r;
  p.to = next_crossing(arr, r);
  p.start = r.point();
  p.end = p.to->point();
  p.out_direction = leaving_direction(r);
  p.out_angle = pseudo_angle(p.out_direction.x, p.out_direction.y);
  p.in_angle = arriving_angle(*p.to);
  return p;
}

// The one-polygon operations: every piece with the decision made at the crossing where it starts
// (bit 0 of the walk choice for walker 0's piece, bit 1 for walker 1's).
std::vector<PIECE> all_self_pieces() {
  std::vector<PIECE> pieces;
  RECORD_ARRAY& c0 = first_walker().crossings;
  auto add = [&](INTERSECTION_RECORD& r, bool kept, bool on_boundary) {
    RECORD_ARRAY& arr = first_walker().crossings;
    // Of several records on one edge at one point only the first starts a piece.
    if (&r != arr.data() && same_edge((&r - 1)->a, r.a) && (&r - 1)->point() == r.point()) return;
    PIECE p = piece_from(0, arr, r);
    p.kept = kept;
    p.on_boundary = on_boundary;
    pieces.push_back(p);
  };
  for (INTERSECTION_RECORD& r : c0) {
    mark_crossed(r);
    set_walkers_at(&r);
    compute_walk_choice();
    add(r, walk_choice & 1, first_walker().piece_flags & 8);
  }
  return pieces;
}

// The two-operand operations: the boundaries cut at every meeting, each piece decided exactly on
// its own (decide_piece_exactly).
std::vector<PIECE> all_pieces() {
  if (self_mode()) return all_self_pieces();
  // Only the polygons that the other boundary crosses are cut into pieces; one that it only touches
  // or runs along lies on one side of it (or along it) all round, and the assembly takes it whole.
  std::unordered_set<const lPOLY*> crossed;
  for (const INTERSECTION_RECORD& r : first_walker().crossings)
    crossed.insert(r.a.polygon), crossed.insert(r.b.polygon);
  std::vector<PIECE> pieces;
  for (int k = 0; k < 2; ++k) {
    RECORD_ARRAY& arr = operand_walkers[k].events;
    for (size_t i = 0; i < arr.size(); ++i) {
      INTERSECTION_RECORD& r = arr[i];
      if (!crossed.count(r.a.polygon)) continue;
      // A crossed polygon is not an untouched one for the assembly, whichever of its pieces are kept.
      r.a.polygon->flags |= POLY_CROSSED;
      // Of several records on one edge at one point only the first starts a piece.
      if (i > 0 && same_edge(arr[i - 1].a, r.a) && arr[i - 1].point() == r.point()) continue;
      PIECE p = piece_from(k, arr, r);
      const int d = decide_piece_exactly(operand_walkers[k], &r, p.to, &p.near);
      p.kept = d == 1;
      p.on_boundary = d < 0;
      pieces.push_back(p);
    }
  }
  // The pieces that leave the crossings come first, walker 0's then its partner's, crossing by
  // crossing: the contours start where they always started (a check that reports the first of two
  // equal places along a contour reports the same one).
  std::unordered_map<const INTERSECTION_RECORD*, size_t> starting;
  for (size_t i = 0; i < pieces.size(); ++i) starting.emplace(pieces[i].from, i);
  std::vector<PIECE> ordered;
  ordered.reserve(pieces.size());
  std::vector<bool> placed(pieces.size(), false);
  auto place = [&](int k, const INTERSECTION_RECORD& r) {
    RECORD_ARRAY& arr = operand_walkers[k].events;
    int at = locate_record(arr, r);
    if (at < 0) return;
    while (at > 0 && same_edge(arr[at - 1].a, arr[at].a) && arr[at - 1].point() == arr[at].point()) --at;
    const auto it = starting.find(&arr[at]);
    if (it == starting.end() || placed[it->second]) return;
    placed[it->second] = true;
    ordered.push_back(pieces[it->second]);
  };
  for (const INTERSECTION_RECORD& r : first_walker().crossings) {
    place(0, r);
    INTERSECTION_RECORD partner = r;
    swap_record_sides(partner);
    place(1, partner);
  }
  for (size_t i = 0; i < pieces.size(); ++i)
    if (!placed[i]) ordered.push_back(pieces[i]);
  return ordered;
}
}  // namespace

namespace {
// Meetings closer than this (in both axes) are one place: the decisions on the tiny stretches
// between them are below what the point tests can tell.
constexpr int32_t CLUSTER_REACH = 2;

struct CLUSTERS {
  std::vector<lPOINT> points;
  std::vector<size_t> parent;
  size_t find(size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  explicit CLUSTERS(std::vector<lPOINT> pts) : points(std::move(pts)) {
    std::sort(points.begin(), points.end(), [](const lPOINT& a, const lPOINT& b) { return compare_points(a, b) < 0; });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    parent.resize(points.size());
    for (size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    for (size_t i = 0; i < points.size(); ++i)
      for (size_t j = i + 1; j < points.size() && static_cast<int64_t>(points[j].x) - points[i].x <= CLUSTER_REACH; ++j)
        if (std::llabs(static_cast<int64_t>(points[j].y) - points[i].y) <= CLUSTER_REACH) parent[find(j)] = find(i);
  }
  size_t of(const lPOINT& p) {
    const auto it = std::lower_bound(points.begin(), points.end(), p,
                                     [](const lPOINT& a, const lPOINT& b) { return compare_points(a, b) < 0; });
    return find(static_cast<size_t>(it - points.begin()));
  }
};

// The box of the boundary stretch a piece covers.
lRECT piece_extent(const PIECE& p) {
  lRECT box = lRECT::empty();
  box.extend(p.start.x, p.start.y);
  box.extend(p.end.x, p.end.y);
  RECORD_ARRAY& crossings = piece_records(p.walker);
  if (next_record_on_edge(crossings, p.from)) return box;
  POLY_EDGE_REF e = p.from->a;
  for (int32_t k = 0; k <= e.polygon->count; ++k) {
    e = following_edge(e);
    const lPOINT v = e.polygon->vertex_point(e.index);
    box.extend(v.x, v.y);
    if (first_record_on_edge(crossings, e)) break;
  }
  return box;
}

// Of two kept pieces between the same meetings, the one to drop. Where they run together (their
// extents agree to within the reach of a meeting) either may go: the later one. Where they part, one
// of them was decided wrong: the shorter, whose test points lie nearest the meetings, where a
// rounded meeting or an arc's uneven radius can put the other boundary on the wrong side of them.
size_t piece_to_drop(const std::vector<PIECE>& pieces, size_t i, size_t j) {
  const lRECT ei = piece_extent(pieces[i]), ej = piece_extent(pieces[j]);
  constexpr int32_t margin = 2 * CLUSTER_REACH;
  const bool together = points_within(margin, ei.xmin, ei.ymin, {ej.xmin, ej.ymin}) &&
                        points_within(margin, ei.xmax, ei.ymax, {ej.xmax, ej.ymax});
  if (together || ei.larger_side() == ej.larger_side()) return std::max(i, j);
  return ei.larger_side() < ej.larger_side() ? i : j;
}
}  // namespace

namespace {
// Which pieces a chain that settles the balance may go through: the open ones; also those that came
// within a unit of the other boundary (two arcs of circles a few units apart, a unit from each other
// along the piece, are each read outside the other); or every piece but the tiny ones.
enum SETTLE_THROUGH { THROUGH_OPEN, THROUGH_NEAR, THROUGH_ALL };

// A meeting still out of balance after the single flips may be joined to one of the opposite
// balance by a chain of open pieces: where two boundaries run along each other past several
// meetings (a line lying on an arc's chord, a few units long), every piece between them is open and
// one path through them must be kept. Each chain found (breadth first, so the shortest) is flipped:
// an unkept piece along it is kept, a kept one walked against its direction is dropped.
void settle_open_paths(std::vector<PIECE>& pieces, const std::vector<size_t>& from_node,
                       const std::vector<size_t>& to_node, const std::vector<bool>& tiny,
                       std::map<size_t, int>& balance, SETTLE_THROUGH through) {
  const size_t n = pieces.size();
  std::vector<size_t> open;
  for (size_t i = 0; i < n; ++i)
    if (!tiny[i] && (through == THROUGH_ALL || pieces[i].on_boundary || (through == THROUGH_NEAR && pieces[i].near)))
      open.push_back(i);
  // Two kept pieces of the two operands from one meeting to the next run together (a shared round
  // end, sides on one line): the region has its boundary there once, so either may go.
  std::map<std::pair<size_t, size_t>, size_t> kept_between;
  for (size_t i = 0; i < n; ++i) {
    if (!pieces[i].kept || tiny[i] || pieces[i].on_boundary) continue;
    const auto [it, first] = kept_between.try_emplace({from_node[i], to_node[i]}, i);
    if (!first && pieces[it->second].walker != pieces[i].walker) open.push_back(piece_to_drop(pieces, it->second, i));
  }
  if (open.empty()) return;
  // Node -> the open pieces that start or end there, in piece order.
  std::map<size_t, std::vector<size_t>> at_node;
  for (const size_t i : open) {
    at_node[from_node[i]].push_back(i);
    if (to_node[i] != from_node[i]) at_node[to_node[i]].push_back(i);
  }
  std::set<size_t> short_of;  // the nodes of negative balance
  for (const auto& [node, b] : balance)
    if (b < 0) short_of.insert(node);
  auto add_balance = [&](size_t node, int d) {
    const int b = balance[node] += d;
    if (b < 0) short_of.insert(node);
    else short_of.erase(node);
  };
  static const std::vector<size_t> no_pieces;
  for (size_t round = 0; round <= n; ++round) {
    if (short_of.empty()) return;
    const size_t source = *short_of.begin();
    // Reached node -> the piece that led there.
    std::map<size_t, size_t> via;
    std::vector<size_t> queue = {source};
    via[source] = SIZE_MAX;
    size_t sink = SIZE_MAX;
    for (size_t q = 0; q < queue.size() && sink == SIZE_MAX; ++q) {
      const size_t at = queue[q];
      const auto found = at_node.find(at);
      for (const size_t i : found == at_node.end() ? no_pieces : found->second) {
        const bool forward = !pieces[i].kept && from_node[i] == at;
        const bool backward = pieces[i].kept && to_node[i] == at;
        if (!forward && !backward) continue;
        const size_t next = forward ? to_node[i] : from_node[i];
        if (via.count(next)) continue;
        via[next] = i;
        const auto b = balance.find(next);
        if (b != balance.end() && b->second > 0) {
          sink = next;
          break;
        }
        queue.push_back(next);
      }
    }
    if (sink == SIZE_MAX) return;
    for (size_t at = sink; at != source;) {
      const size_t i = via[at];
      const int d = pieces[i].kept ? -1 : 1;
      at = pieces[i].kept ? to_node[i] : from_node[i];
      pieces[i].kept = !pieces[i].kept;
      add_balance(from_node[i], d);
      add_balance(to_node[i], -d);
    }
  }
}
}  // namespace

namespace {
bool positional_turns = false;

// The direction a piece leaves in, seen from the point where the contour arrived. A piece leaving
// from another point of the same meeting (meetings a unit or two apart are one) is seen along its
// way at many times that distance: where the boundaries of a strip a unit wide and of its copy moved
// by a unit run side by side, a piece leaving straight back along the other side of the strip is a
// turn to that side, not the sharpest turn of all (taken as such, the contour went back up the
// strip and the union came out as several parts).
uint32_t out_angle_seen_from(const PIECE& piece, const lPOINT& from) {
  if (piece.start == from) return piece.out_angle;
  const double length = std::hypot(static_cast<double>(piece.out_direction.x), piece.out_direction.y);
  if (length == 0) return piece.out_angle;
  const double apart = std::max(std::fabs(static_cast<double>(piece.start.x) - from.x),
                                std::fabs(static_cast<double>(piece.start.y) - from.y));
  const double reach = 16.0 * apart / length;
  const double dx = static_cast<double>(piece.start.x) - from.x + reach * piece.out_direction.x;
  const double dy = static_cast<double>(piece.start.y) - from.y + reach * piece.out_direction.y;
  return pseudo_angle(std::llround(dx * 256), std::llround(dy * 256));
}
}  // namespace

POSITIONAL_TURNS_SCOPE::POSITIONAL_TURNS_SCOPE() : saved(std::exchange(positional_turns, true)) {}
POSITIONAL_TURNS_SCOPE::~POSITIONAL_TURNS_SCOPE() { positional_turns = saved; }

// Every kept piece is used once: from an unused piece the contour goes on, at each meeting, with
// the unused kept piece that turns most to one side (below), until it is back at its first meeting. Meetings within a
// unit or two of each other count as one, and pieces that only join such neighbours are dropped.
//
// At every meeting as many kept pieces must leave as arrive. Where the decisions miss that, the open
// ones settle it: a piece whose every test point lay on the other boundary is kept or dropped as the
// balance at its two ends asks, and of two kept pieces from one meeting to the next, one goes (the
// shorter where they part). A meeting that stays out of balance means the run is inconsistent.
void trace_all_contours() {
  std::vector<PIECE> pieces = all_pieces();
  std::vector<lPOINT> ends;
  for (const PIECE& p : pieces) {
    ends.push_back(p.start);
    ends.push_back(p.end);
  }
  CLUSTERS clusters(std::move(ends));
  const size_t n = pieces.size();
  std::vector<size_t> from_node(n), to_node(n);
  std::vector<bool> tiny(n, false);
  std::map<size_t, int> balance;  // kept pieces leaving minus arriving
  for (size_t i = 0; i < n; ++i) {
    from_node[i] = clusters.of(pieces[i].start);
    to_node[i] = clusters.of(pieces[i].end);
    tiny[i] = from_node[i] == to_node[i] && piece_extent(pieces[i]).larger_side() <= CLUSTER_REACH + 1;
    if (tiny[i]) pieces[i].kept = false;
    if (pieces[i].kept) ++balance[from_node[i]], --balance[to_node[i]];
  }
  auto flip = [&](size_t i) {
    const int d = pieces[i].kept ? -1 : 1;
    pieces[i].kept = !pieces[i].kept;
    balance[from_node[i]] += d;
    balance[to_node[i]] -= d;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < n; ++i) {
      if (tiny[i] || !pieces[i].on_boundary) continue;
      const int bf = balance[from_node[i]], bt = balance[to_node[i]];
      if ((!pieces[i].kept && bf < 0 && bt > 0) || (pieces[i].kept && bf > 0 && bt < 0)) {
        flip(i);
        changed = true;
      }
    }
    for (size_t i = 0; i < n && !changed; ++i) {
      if (!pieces[i].kept || balance[from_node[i]] <= 0 || balance[to_node[i]] >= 0) continue;
      for (size_t j = 0; j < n; ++j) {
        if (j == i || !pieces[j].kept || from_node[j] != from_node[i] || to_node[j] != to_node[i]) continue;
        flip(piece_to_drop(pieces, i, j));
        changed = true;
        break;
      }
    }
  }
  settle_open_paths(pieces, from_node, to_node, tiny, balance, THROUGH_OPEN);
  // Still out of balance in a one-polygon operation: the walk choice at a crossing where several
  // edges come within a unit of each other (next to a small twisted loop) can miss. The shortest
  // chains of pieces that settle it are flipped, decided or not, as the trace would otherwise stop
  // with no way on. A two-operand run decides each piece on its own, and where a piece runs within
  // a unit of the other boundary its test points can read both sides the same way: the chains may
  // go through such pieces (a run left out of balance is run again on snapped operands).
  const auto unbalanced = [&] {
    return std::any_of(balance.begin(), balance.end(), [](const auto& b) { return b.second != 0; });
  };
  if (unbalanced())
    settle_open_paths(pieces, from_node, to_node, tiny, balance, self_mode() ? THROUGH_ALL : THROUGH_NEAR);

  std::map<size_t, std::vector<size_t>> leaving;
  for (size_t i = 0; i < n; ++i)
    if (pieces[i].kept) leaving[from_node[i]].push_back(i);
  const bool right_first = boolean_operation == BOOL_UNION;
  for (size_t first = 0; first < n; ++first) {
    if (!pieces[first].kept || pieces[first].used) continue;
    const size_t origin = from_node[first];
    size_t cur = first;
    for (size_t guard = 0;; ++guard) {
      if (guard > n) throw_system_error("%s", "");
      PIECE& p = pieces[cur];
      p.used = true;
      current_run->start = p.from;
      copy_piece(piece_records(p.walker), *p.from);
      const std::vector<size_t>& options = leaving[to_node[cur]];
      // Back at the first meeting the contour closes, unless kept pieces still leave it there: then
      // it goes on through them and touches itself (split into loops on emission).
      if (to_node[cur] == origin &&
          std::none_of(options.begin(), options.end(), [&](size_t o) { return !pieces[o].used; }))
        break;
      const uint32_t back = p.in_angle + 0x80000000u;
      size_t best = SIZE_MAX;
      uint32_t best_turn = 0;
      for (const size_t o : options) {
        if (pieces[o].used) continue;
        // The union turns most to the right, so that where its boundary touches itself the holes
        // come out as loops of their own (never an island in a hole); the others turn most to the
        // left, so that outlines touching at a point come out apart.
        const uint32_t out = positional_turns ? out_angle_seen_from(pieces[o], p.end) : pieces[o].out_angle;
        const uint32_t turn = right_first ? out - back : back - out;
        if (best == SIZE_MAX || turn < best_turn) best = o, best_turn = turn;
      }
      if (best == SIZE_MAX) throw_system_error("%s", "");
      if (options.size() > 1) trace_builder.untangle = true;
      cur = best;
    }
    emit_traced_contour(true);
  }
}

namespace {
uint64_t blunted_touches = 0;
}  // namespace

uint64_t boolean_blunted_touches() { return blunted_touches; }

namespace {
// Blunting a corner changes the outer outline only: its tree is built again and the holes' index
// is kept (the cut's ends lie on the old edges, so the index's box still holds every hole). A long
// part with thousands of holes built every hole's tree again for each corner blunted.
void rebuild_outer_tree(pkPOLY& op) {
  lPOLY* outline = op.group->polygons;
  drop_empty_edges(*outline);
  if (!op.outer || lPOLY::is_degenerate(outline)) {
    op.release();
    op.build_cache();
    return;
  }
  op.outer->free_tree();
  op.outer->tree = build_edge_box_tree(outline);
}
}  // namespace

bool trace_single_meeting() {
  INTERSECTION_RECORD* r = &first_walker().crossings.front();
  set_walkers_at(r);
  current_run->start = r;
  compute_walk_choice();
  switch (walk_choice) {
    case 1:
    case 2: {
      lPOLY* kept = walk_choice == 1 ? r->a.polygon : r->b.polygon;
      lPOLY* other = walk_choice == 1 ? r->b.polygon : r->a.polygon;
      kept->flags |= POLY_TAKEN_WHOLE;
      other->flags |= POLY_CROSSED;
      return true;
    }
    case 3: {
      const bool outlines = r->a.polygon->get_orientation() == 0 && r->b.polygon->get_orientation() == 0;
      if (outlines && record_end_mask(*r) == 3) {
        lPOINT_LIST at;
        at.points.push_back(r->point());
        lPOINT_ARRAY set;
        set.sorted_from_list(at);
        pkPOLY* ops[2] = {first_walker().own, second_walker().own};
        bool changed = false;
        for (int k = 1; k >= 0; --k) {
          if (blunt_corners(set, *ops[k]->group->polygons)) {
            rebuild_outer_tree(*ops[k]);
            changed = true;
          }
        }
        if (changed) {
          ++blunted_touches;
          return false;
        }
      }
      // Two outlines that meet at one point, each outside the other all round, cover together
      // exactly what they cover apart: the union leaves them as they are. The loop through the
      // point, cleaned as one outline, loses thin pieces at it (two flat caps touching at an arc's
      // top cleaned to nothing, and the union gave up).
      if (outlines) return false;
      // The loop through the one meeting: the second boundary, then the first.
      copy_piece(second_walker().crossings, *second_walker().current);
      copy_piece(first_walker().crossings, *first_walker().current);
      emit_traced_contour(true);
      return true;
    }
    default:
      // Neither kept by the walk choice: two rings that meet at one point lie each on one side of
      // the other (or along it) all round, and are decided as untouched rings are, by exact points
      // on them. The choice at a point where the two only touch can drop both: a hole both
      // operands hold, one unit apart at one vertex, was lost from the union.
      return true;
  }
}

void emit_traced_contour(bool closed) {
  std::unique_ptr<lPOLY> p(trace_builder.words.empty() ? nullptr : trace_builder.make_polygon(closed ? 0x32 : 0x30, 3));
  const bool untangle = trace_builder.untangle;
  trace_builder.restart();
  if (!p || p->box.larger_side() <= 3) return;
  straighten_flat_arcs(*p);
  // Contours of the two-operand operations that touch themselves are split into simple loops here
  // (the pairing at a meeting where several kept pieces meet can join them).
  // They are split before any clean-up, which would cut the touching points as spikes.
  lPOLY* pieces = nullptr;
  if (untangle && !self_mode()) {
    if (!p->is_degenerate() && separate_loops(*p, &pieces, false, boolean_operation == BOOL_UNION)) p.reset();
  } else if (!closed) {
    p->clean(0);
  }
  lPOLY* chain = p ? p.release() : pieces;
  while (chain) {
    lPOLY* next = chain->next;
    chain->next = nullptr;
    if (chain->is_degenerate()) {
      delete chain;
    } else {
      chain->flags |= POLY_TRACED;
      current_run->result->add_hole(chain);
    }
    chain = next;
  }
}

uint64_t boolean_traced_points() { return traced_points; }

void TRACE_BUILDER::restart() {
  words.clear();
  flags = 0;
  current = lPOINT::none();
  untangle = false;
}
