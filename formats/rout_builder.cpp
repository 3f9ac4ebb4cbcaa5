/*
 * Joins loose lines and arcs into outlines by following one edge after another, and hands the
 * finished chains to a callback. The edges are indexed three ways: a quadtree for lookups by
 * place, a sorted set that picks the next start, and a multiset of half apertures that bounds the
 * gap search. These shrink together as edges are used, while the input vector stays unchanged. A
 * chain is followed forward, tested for closure, then extended from its first point or a junction;
 * these steps share the outline and junction state, which is reset for the next chain.
 */
#include "formats/rout_builder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>

#include "geometry/picker_tree.h"
#include "geometry/predicates.h"
#include "geometry/seg_intersect.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/poly_ops.h"

namespace {
using EDGE_TREE = QUAD_TREE<int>;

int64_t rounded_distance(const lPOINT& p, const lPOINT& q) {
  return std::llround(std::hypot(double(p.x) - q.x, double(p.y) - q.y));
}

// An arc gets the square of its whole circle, however short its sweep, so a box hit is only a
// candidate for the exact tests.
lRECT edge_box(const ROUT_EDGE& e) {
  lRECT box = lRECT::empty();
  box.extend(e.a.x, e.a.y);
  box.extend(e.b.x, e.b.y);
  if (e.arc) box.add(lRECT{e.centre.x - e.radius, e.centre.y - e.radius, e.centre.x + e.radius, e.centre.y + e.radius});
  return box;
}

// The unit of travel direction: at the start (at_end false) or at the end of the edge.
lPOINT travel_direction(const ROUT_EDGE& e, bool at_end) {
  if (!e.arc) return e.b - e.a;
  const lPOINT v = (at_end ? e.b : e.a) - e.centre;
  // The radius vector turned a quarter: at (5, 0) from the centre a counter-clockwise arc heads
  // (0, 5), a clockwise one (0, -5). Its length does not matter, as the caller takes just the
  // angle.
  return e.ccw ? lPOINT{-v.y, v.x} : lPOINT{v.y, -v.x};
}

// The subtraction wraps modulo 2^32, so angles on either side of zero stay close: 10 against 2^32
// - 10 gives 20. The 64-bit step lets the half turn, INT32_MIN, be negated.
uint32_t wrapped_difference(uint32_t a, uint32_t b) {
  const int64_t d = static_cast<int32_t>(a - b);
  return static_cast<uint32_t>(d < 0 ? -d : d);
}

// Both ends in ascending point order (x, then y): the order in which chains start.
struct EDGE_KEY {
  lPOINT low, high;
  bool operator<(const EDGE_KEY& o) const {
    auto t = [](const EDGE_KEY& k) { return std::tuple(k.low.x, k.low.y, k.high.x, k.high.y); };
    return t(*this) < t(o);
  }
};

EDGE_KEY edge_key(const ROUT_EDGE& e) {
  const bool ordered = std::tuple(e.a.x, e.a.y) <= std::tuple(e.b.x, e.b.y);
  return ordered ? EDGE_KEY{e.a, e.b} : EDGE_KEY{e.b, e.a};
}

// Direction and aperture width are not compared: a line drawn back over another, or with another
// width, still coincides.
bool coincides(const ROUT_EDGE& p, const ROUT_EDGE& q) {
  if (p.arc != q.arc) return false;
  const bool same_ends = (p.a == q.a && p.b == q.b) || (p.a == q.b && p.b == q.a);
  if (!same_ends) return false;
  return !p.arc || (p.centre == q.centre && p.radius == q.radius && p.full_circle == q.full_circle);
}

// Where two edges cross away from an end point they share, in the order the intersection gives them:
// one point for two lines, up to two where an arc takes part. Returns the count.
int crossing_points(const ROUT_EDGE& p, const ROUT_EDGE& q, lPOINT out[2]) {
  lPOINT found[2] = {lPOINT::none(), lPOINT::none()};
  if (!p.arc && !q.arc) {
    dPOINT x;
    segment_crossing(x, {p.a.x, p.a.y, p.b.x, p.b.y}, {q.a.x, q.a.y, q.b.x, q.b.y});
    if (!std::isinf(x.x) && !std::isnan(x.x)) found[0].set_rounded(x.x, x.y);
  } else {
    POINT_PAIR pair;
    intersect_segments(pair, p.segment(), q.segment());
    found[0] = pair.p1();
    found[1] = pair.p2();
  }
  int n = 0;
  for (const lPOINT& x : found) {
    if (x.x == NO_POINT) continue;
    // A point that ends just one of the two edges is kept, so an edge stopping on the middle of
    // another counts as a crossing.
    const bool shared = (x == p.a || x == p.b) && (x == q.a || x == q.b);
    if (!shared) out[n++] = x;
  }
  return n;
}

class CHAIN_BUILDER {
 public:
  CHAIN_BUILDER(const std::vector<ROUT_EDGE>& edges, bool allow_open) : edges_(edges), allow_open_(allow_open) {
    lRECT bounds = lRECT::empty();
    // The bounds must cover all edges before the first insert, as the tree is set up from them.
    for (const ROUT_EDGE& e : edges_) bounds.add(edge_box(e));
    tree_.init(bounds, static_cast<int32_t>(std::min<size_t>(edges_.size(), INT32_MAX)));
    for (int i = 0; i < static_cast<int>(edges_.size()); ++i) {
      tree_.insert_entry(BBNODE<int>{i, edge_box(edges_[i])});
      by_key_.insert({edge_key(edges_[i]), i});
      half_sizes_.insert(edges_[i].half_aperture);
    }
  }

  bool run(const ROUT_CHAIN_CALLBACK& callback) {
    // Each pass takes at least its starting edge out of by_key_, so the loop ends. The edges of an
    // open chain that is not reported are used up as well.
    while (!by_key_.empty()) {
      ROUT_CHAIN chain;
      build_chain(chain);
      if ((chain.closed || allow_open_) && !callback(chain)) return false;
    }
    return true;
  }

 private:
  struct STEP {
    ROUT_EDGE edge;
    int source = -1;  // the tree edge it came from; -1 for none
  };

  const std::vector<ROUT_EDGE>& edges_;
  bool allow_open_;
  EDGE_TREE tree_;
  // The index in the pair keeps coinciding edges apart as separate entries.
  std::set<std::pair<EDGE_KEY, int>> by_key_;
  std::multiset<int32_t> half_sizes_;

  // Chain state.
  lPOINT chain_start_, start_edge_end_;
  ROUT_EDGE start_edge_;
  // The last point where a choice between several continuations was made; none while the chain has
  // met no such choice.
  lPOINT junction_ = lPOINT::none();
  std::vector<ROUT_EDGE> outline_;
  std::vector<DBP> elements_;
  std::vector<DBP> duplicates_;

  void remove_from_tree(int index) {
    const ROUT_EDGE& e = edges_[index];
    // An edge that has already left is ignored here, which lets the caller name the same index
    // twice.
    if (!by_key_.erase({edge_key(e), index})) return;
    // Erasing through the iterator drops one entry; erasing by value would drop every edge of that
    // width.
    half_sizes_.erase(half_sizes_.find(e.half_aperture));
    struct PICK_ONE : ELEMENT_PICKER_FRAME<int> {
      int wanted = -1;
      bool pick(int& item) override { return item == wanted; }
    } picker;
    picker.wanted = index;
    picker.frame = edge_box(e);
    tree_.remove_picked_in_frame(tree_.root, picker);
  }

  // The edge and every edge coinciding with it leave the tree: duplicates are cut once.
  void remove_with_duplicates(const STEP& step) {
    // An edge without a source was taken from the outline and left the tree earlier.
    if (step.source < 0) return;
    const ROUT_EDGE original = edges_[step.source];
    // Matches are gathered first and removed after the query, so the tree does not change while it
    // is being walked. They are compared with the uncut original, as the step's own edge may have
    // been shortened.
    std::vector<int> same;
    tree_.query(
        tree_.root,
        [&](EDGE_TREE& t) {
          if (coincides(edges_[t.current->item.item], original)) same.push_back(t.current->item.item);
          return false;
        },
        edge_box(original));
    remove_from_tree(step.source);
    for (int i : same) {
      if (i != step.source && edges_[i].element.record) duplicates_.push_back(edges_[i].element);
      remove_from_tree(i);
    }
  }

  template <class FN>
  void edges_near(const lRECT& box, FN&& fn) {
    tree_.query(
        tree_.root,
        [&](EDGE_TREE& t) {
          fn(t.current->item.item);
          return false;
        },
        box);
  }

  std::vector<int> edges_ending_at(const lPOINT& p) {
    std::vector<int> out;
    edges_near(lRECT{p.x, p.y, p.x, p.y}, [&](int i) {
      if (edges_[i].a == p || edges_[i].b == p) out.push_back(i);
    });
    // Ascending indices make the choice between equal candidates independent of the tree's layout.
    std::sort(out.begin(), out.end());
    return out;
  }

  STEP oriented_from(int index, const lPOINT& p) {
    STEP s{edges_[index], index};
    if (s.edge.a != p) s.edge.reverse();
    return s;
  }

  // The continuation closest to straight on; the longer one on equal turns.
  bool best_continuation(const ROUT_EDGE& last, STEP& next) {
    const std::vector<int> candidates = edges_ending_at(last.b);
    if (candidates.empty()) return false;
    // A lone continuation is taken whatever its angle and does not count as a junction.
    if (candidates.size() == 1) {
      next = oriented_from(candidates[0], last.b);
      return true;
    }
    const lPOINT back = travel_direction(last, true);
    // Angles are measured from the way back, so the largest difference is the straightest:
    // arriving eastward, the way back is west, and an edge going on east differs by the full half
    // turn.
    const uint32_t back_angle = pseudo_angle(-int64_t(back.x), -int64_t(back.y));
    uint32_t best = 0;
    double best_length = -1;
    for (int i : candidates) {
      const STEP s = oriented_from(i, last.b);
      const lPOINT d = travel_direction(s.edge, false);
      const uint32_t diff = wrapped_difference(back_angle, pseudo_angle(d.x, d.y));
      const double len = s.edge.length();
      if (best_length < 0 || diff > best || (diff == best && len > best_length)) {
        best = diff;
        best_length = len;
        next = s;
      }
    }
    junction_ = last.b;
    junction_edge_ = last;
    return true;
  }

  // A crossing near the end of the last edge: the last edge stops there and the crossing edge goes on
  // from there toward its farther end.
  bool take_crossing(ROUT_EDGE& last, STEP& next) {
    const int64_t length = std::llround(last.length());
    // Only the last eighth of the edge qualifies: with length 800 a crossing must lie beyond 700.
    // Each accepted cut raises the threshold, so the crossing nearest the end wins.
    int64_t threshold = length * 7 / 8;
    int winner = -1;
    lPOINT winner_at;
    edges_near(edge_box(last), [&](int i) {
      lPOINT at[2];
      const int n = crossing_points(last, edges_[i], at);
      for (int k = 0; k < n; ++k) {
        const int64_t cut = std::llround(last.length_to(at[k]));
        // A point rounded to just behind an arc's start measures nearly a full turn: it is no cut.
        if (cut > threshold && cut <= length + 1) {
          threshold = cut;
          winner = i;
          winner_at = at[k];
        }
      }
    });
    if (winner < 0) return false;
    last.end_at(winner_at);
    STEP s{edges_[winner], winner};
    // The crossing edge is turned to run toward its farther end; the piece on the near side of the
    // crossing is dropped with it.
    if (rounded_distance(s.edge.b, winner_at) < rounded_distance(s.edge.a, winner_at)) s.edge.reverse();
    s.edge.start_at(winner_at);
    next = s;
    // Still on the chain's first edge: its end has just moved, and close_chain compares against
    // the recorded one.
    if (outline_.empty()) {
      chain_start_ = last.a;
      start_edge_end_ = last.b;
    }
    return true;
  }

  bool bridge_gap(const ROUT_EDGE& last, STEP& next) {
    const int32_t largest = half_sizes_.empty() ? 0 : *half_sizes_.rbegin();
    // The box reaches as far as the widest remaining aperture could: half widths 50 and 80 search
    // 130 each way. The exact reach is then tested per edge.
    lRECT box{last.b.x, last.b.y, last.b.x, last.b.y};
    box.inflate(last.half_aperture);
    box.inflate(largest);
    int64_t best = INT64_MAX;
    int best_index = -1;
    bool best_at_end = false;
    bool exact = false;
    edges_near(box, [&](int i) {
      if (exact) return;
      const ROUT_EDGE& e = edges_[i];
      const int64_t reach = int64_t(last.half_aperture) + e.half_aperture;
      for (const bool at_end : {true, false}) {
        const int64_t d = rounded_distance(last.b, at_end ? e.b : e.a);
        if (d <= reach && d < best) {
          best = d;
          best_index = i;
          best_at_end = at_end;
          exact = d == 0;
          break;
        }
      }
    });
    if (best_index < 0) return false;
    next = {edges_[best_index], best_index};
    const ROUT_EDGE& e = edges_[best_index];
    // The nearer end becomes the start, whichever end was matched above. No joining segment is
    // added, so the outline jumps across the gap here.
    const int64_t da = rounded_distance(last.b, e.a), db = rounded_distance(last.b, e.b);
    if (db < da) next.edge.reverse();
    (void)best_at_end;
    return true;
  }

  // Follows the chain from the current step until nothing continues it; returns the last edge.
  ROUT_EDGE follow(STEP current) {
    for (;;) {
      ROUT_EDGE last = current.edge;
      // The current edge leaves the tree before the search, otherwise it would be found as its own
      // continuation. An exact shared end is tried first, then closure at the chain's start, then
      // a crossing, then a gap.
      remove_with_duplicates(current);
      STEP next;
      if (best_continuation(last, next)) {
      } else if (last.b == chain_start_ && !outline_.empty()) {
        return last;
      } else if (take_crossing(last, next) || bridge_gap(last, next)) {
      } else {
        return last;
      }
      // Appended after the search because take_crossing may have shortened it. The final edge is
      // returned unappended, for the caller to close or add.
      append(last);
      current = next;
    }
  }

  void append(const ROUT_EDGE& e) {
    outline_.push_back(e);
    elements_.push_back(e.element);
  }

  // Closes the chain where the rules allow; true when it closed.
  bool close_chain(ROUT_EDGE last) {
    if (!outline_.empty()) {
      if (last.b == chain_start_) {
        append(last);
        return true;
      }
      // A last edge that directly follows the start edge is not tested for a crossing or a gap.
      if (last.a != start_edge_end_) {
        ROUT_EDGE first = outline_.front();
        lPOINT at[2];
        const int n = crossing_points(last, first, at);
        if (n > 0) {
          // The loop closes where the last edge first reaches the start edge.
          const lPOINT x = n == 2 && last.length_to(at[1]) < last.length_to(at[0]) ? at[1] : at[0];
          last.end_at(x);
          append(last);
          // The start edge moves to the end, cut to begin at the crossing. The outline now starts
          // with the second edge, and the piece before the crossing is dropped.
          outline_.erase(outline_.begin());
          elements_.erase(elements_.begin());
          first.start_at(x);
          append(first);
          return true;
        }
        const int64_t reach = int64_t(start_edge_.half_aperture) + last.half_aperture;
        // The last edge must come in from outside the reach: with half widths of 50 each, an end
        // 80 away closes the chain if the edge began 300 away, but not if it began 90 away.
        if (rounded_distance(last.b, chain_start_) <= reach && rounded_distance(last.a, chain_start_) > reach) {
          append(last);
          // This segment has no entry in elements_, which is then one shorter than outline_.
          outline_.push_back(ROUT_EDGE::line(last.b, chain_start_, 0));
          return true;
        }
      }
    }
    append(last);
    return last.full_circle;
  }

  void build_chain(ROUT_CHAIN& chain) {
    outline_.clear();
    elements_.clear();
    duplicates_.clear();
    junction_ = lPOINT::none();
    // The smallest key starts the chain, so the result does not depend on the order in which edges
    // were given.
    const int start_index = by_key_.begin()->second;
    STEP start = {edges_[start_index], start_index};
    start_edge_ = start.edge;
    chain_start_ = start.edge.a;
    start_edge_end_ = start.edge.b;
    chain.start_element = start.edge.element;
    bool closed = close_chain(follow(start));
    if (!closed) {
      extend_from_other_end();
    } else if (allow_open_ && !junction_.is_none()) {
      extend_from_junction();
    }
    // The extensions above do not alter this: it remains the answer of close_chain.
    chain.closed = closed;
    chain.elements = elements_;
    chain.duplicates = duplicates_;
    for (const ROUT_EDGE& e : outline_) chain.outline.push_back(e.segment());
  }

  // An open chain grows from its first point too: the outline is turned round and followed on.
  void extend_from_other_end() {
    if (outline_.empty()) return;
    // The first edge is taken off, turned and followed again as the newest one: edges 1, 2, 3
    // become 3, 2 reversed, then 1 reversed and whatever follows it.
    STEP first{outline_.front(), -1};
    first.edge.reverse();
    outline_.erase(outline_.begin());
    DBP first_element = elements_.front();
    elements_.erase(elements_.begin());
    std::reverse(outline_.begin(), outline_.end());
    std::reverse(elements_.begin(), elements_.end());
    for (ROUT_EDGE& e : outline_) e.reverse();
    first.edge.element = first_element;
    append(follow(first));
  }

  // A closed chain that made a choice at a junction starts its outline there, so that a branch still
  // unused at the junction can follow on from it.
  void extend_from_junction() {
    auto at = std::find_if(outline_.begin(), outline_.end(), [&](const ROUT_EDGE& e) { return e.a == junction_; });
    if (at == outline_.end()) return;
    const size_t k = static_cast<size_t>(at - outline_.begin());
    std::rotate(outline_.begin(), at, outline_.end());
    // A closing gap segment has no element and is always the outline's last.
    const size_t element_shift = std::min(k, elements_.size());
    // With four elements plus a gap segment and k = 2, the outline becomes 2, 3, gap, 0, 1 and the
    // elements 2, 3, 0, 1. The clamp covers a gap segment that itself starts at the junction.
    std::rotate(elements_.begin(), elements_.begin() + static_cast<std::ptrdiff_t>(element_shift), elements_.end());
    if (edges_ending_at(junction_).empty()) return;
    STEP next;
    if (!best_continuation(junction_edge_, next)) return;
    append(follow(next));
  }

  // The edge that arrived at junction_, kept so that the choice there can be repeated with the
  // same incoming direction.
  ROUT_EDGE junction_edge_;
};
}  // namespace

ROUT_EDGE ROUT_EDGE::line(const lPOINT& from, const lPOINT& to, int32_t half, const DBP& element) {
  ROUT_EDGE e;
  e.a = from;
  e.b = to;
  e.half_aperture = half;
  e.element = element;
  return e;
}

lSEG ROUT_EDGE::segment() const {
  if (!arc) return lSEG::line(a.x, a.y, b.x, b.y);
  lSEG s;
  if (full_circle) {
    s.set_circle(centre, radius);
    s.flags = SEG_ARC | (ccw ? SEG_CCW : 0);
    return s;
  }
  s.fit_arc(centre.x, centre.y, a, b, ccw);
  // Where no arc could be fitted, the chord stands in for it.
  if (s.r == NO_POINT) return lSEG::line(a.x, a.y, b.x, b.y);
  return s;
}

// Swapping the ends together with the sense leaves the same curve, travelled backwards.
void ROUT_EDGE::reverse() {
  std::swap(a, b);
  ccw = !ccw;
}

// A full circle whose ends coincide would measure zero through length_to.
double ROUT_EDGE::length() const { return full_circle ? 2 * M_PI * radius : length_to(b); }

double ROUT_EDGE::length_to(const lPOINT& p) const {
  if (!arc) return std::hypot(double(p.x) - a.x, double(p.y) - a.y);
  const double start = std::atan2(double(a.y) - centre.y, double(a.x) - centre.x);
  const double end = std::atan2(double(p.y) - centre.y, double(p.x) - centre.x);
  // A sweep past the angle's jump comes out negative and is brought round: counter-clockwise from
  // 170 to -170 degrees gives -340, then 20.
  double sweep = ccw ? end - start : start - end;
  while (sweep < 0) sweep += 2 * M_PI;
  return sweep * radius;
}

void ROUT_EDGE::end_at(const lPOINT& p) {
  b = p;
  // A cut circle is an ordinary arc from here on; with the flag left set, segment and length would
  // ignore the new end.
  full_circle = false;
}

void ROUT_EDGE::start_at(const lPOINT& p) {
  a = p;
  full_circle = false;
}

bool build_rout_chains(const std::vector<ROUT_EDGE>& edges, bool allow_open, const ROUT_CHAIN_CALLBACK& callback) {
  if (edges.empty()) return true;
  // The builder keeps a reference to the edges, so they must stay unchanged until run returns,
  // including inside the callback.
  CHAIN_BUILDER builder(edges, allow_open);
  return builder.run(callback);
}

// The bucket and record must not be null; BuildRoutPaths filters those out beforehand.
std::optional<ROUT_EDGE> rout_edge_of(const DBP& ref, int32_t half_aperture) {
  if (ref.bucket->type == EL_TRACE) {
    const auto* t = static_cast<const TRACE_REC*>(ref.record);
    ROUT_EDGE e = ROUT_EDGE::line({t->x1, t->y1}, {t->x2, t->y2}, half_aperture, ref);
    if (std::tuple(e.b.x, e.b.y) < std::tuple(e.a.x, e.a.y)) std::swap(e.a, e.b);
    return e;
  }
  if (ref.bucket->type != EL_ARC) return std::nullopt;
  const lSEG s = arc_segment(static_cast<const ARC_REC*>(ref.record)->arc);
  POINT_PAIR ends;
  s.abs_ends(ends);
  ROUT_EDGE e;
  e.arc = true;
  e.centre = s.centre();
  e.radius = s.r;
  e.full_circle = s.is_full_circle();
  // The stored ends are in clockwise order; a reversed record is travelled the other way.
  e.a = ends.p1();
  e.b = ends.p2();
  e.ccw = s.is_ccw();
  e.half_aperture = half_aperture;
  e.element = ref;
  return e;
}

bool BuildRoutPaths(const std::vector<DBP>& elements, bool allow_open, const ROUT_CHAIN_CALLBACK& callback) {
  std::vector<ROUT_EDGE> edges;
  edges.reserve(elements.size());
  for (const DBP& ref : elements) {
    if (!ref.bucket || !ref.record) continue;
    // Just the width of the aperture counts, and an odd one rounds up: 25 gives 13.
    const EXTENT extent = aperture_at(ref.bucket->aperture).shape.extent(true);
    if (std::optional<ROUT_EDGE> e = rout_edge_of(ref, (extent.w + 1) / 2)) edges.push_back(*e);
  }
  return build_rout_chains(edges, allow_open, callback);
}
