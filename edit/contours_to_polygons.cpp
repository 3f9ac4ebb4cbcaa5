#include "edit/contours_to_polygons.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "edit/edit_engine.h"
#include "geometry/outline_distance.h"
#include "geometry/poly_builder.h"
#include "geometry/seg_intersect.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/messages.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

F_TO_POLYGONS_OPTIONS f_to_polygons_options;
lPOINT open_gap_location = lPOINT::none();

namespace {

// One stroke of a level: a trace, or an arc stored clockwise from a to b about its centre.
struct STROKE {
  DBP ref;
  lPOINT a, b;
  lSEG arc;  // arcs: the stored words, ends relative to the centre
  bool is_arc = false;
  bool piece = false;  // a piece of a trace cut at its crossings
  double length = 0;
};

// One step of a contour: the stroke and whether it is travelled from a to b.
struct STEP {
  int32_t stroke;
  bool forward;
};

enum class STROKE_STATE : uint8_t { FREE, IN_PATH, SET_ASIDE, TRIED, DONE };

bool is_f_aperture(uint32_t index, int kind) {
  if (index >= APERTURE_COUNT) return false;
  const APERTURE_SHAPE& s = apertures[index].shape;
  return s.type == SHAPE_POLYGON && s.second_size == kind;
}

bool is_zero_size_aperture(uint32_t index) {
  if (index >= APERTURE_COUNT) return false;
  const APERTURE_SHAPE& s = apertures[index].shape;
  return s.first_size == 0 && s.second_size == 0;
}

double point_distance(const lPOINT& p, const lPOINT& q) {
  return std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y);
}

// The arc half of a stroke: clockwise from its start, as the strokes of arcs run.
void set_arc_stroke(STROKE& s, const ARC_WORDS& w) {
  s.is_arc = true;
  s.arc = arc_segment(w);
  s.arc.flags &= ~SEG_CCW;
  s.arc.quadrants &= static_cast<uint8_t>(~QUAD_REVERSED);
  s.a = {w.x1 + w.cx, w.y1 + w.cy};
  s.b = {w.x2 + w.cx, w.y2 + w.cy};
  s.length = std::fabs(s.arc.travel_angle()) * w.radius;
}

STROKE stroke_of(EL_BUCKET* bucket, EL_REC* rec) {
  STROKE s;
  s.ref = {bucket, rec};
  if (bucket->type == EL_TRACE) {
    const auto* t = static_cast<const TRACE_REC*>(rec);
    s.a = {t->x1, t->y1};
    s.b = {t->x2, t->y2};
    s.length = point_distance(s.a, s.b);
    return s;
  }
  set_arc_stroke(s, static_cast<const ARC_REC*>(rec)->arc);
  return s;
}

void collect_strokes(const BUCKET_HEAD* list, bool (*accepts)(uint32_t, int), int kind, std::vector<STROKE>& out) {
  const auto taken = [&](const EL_BUCKET* b) {
    return (b->type == EL_TRACE || b->type == EL_ARC) && accepts(b->aperture, kind);
  };
  // Counted first: the strokes of a large level are copied once, not at every doubling.
  size_t count = out.size();
  for (const EL_BUCKET* b = list->first; b; b = b->next)
    if (taken(b))
      for (const EL_REC* r = b->first; r; r = r->next) ++count;
  out.reserve(count);
  for (EL_BUCKET* b = list->first; b; b = b->next)
    if (taken(b))
      for (EL_REC* r = b->first; r; r = r->next) out.push_back(stroke_of(b, r));
}

// The direction of travel at a point of the stroke (doubles, not normalised).
void direction_at(const STROKE& s, bool forward, const lPOINT& p, double& dx, double& dy) {
  if (!s.is_arc) {
    dx = static_cast<double>(s.b.x) - s.a.x;
    dy = static_cast<double>(s.b.y) - s.a.y;
    if (!forward) dx = -dx, dy = -dy;
    return;
  }
  const double rx = static_cast<double>(p.x) - s.arc.cx;
  const double ry = static_cast<double>(p.y) - s.arc.cy;
  // Clockwise travel (forward) turns the radius a quarter to the right.
  dx = forward ? ry : -ry;
  dy = forward ? -rx : rx;
}

// The contour tracer of one pass: an ordered map of stroke ends finds the continuations at a point
// and the nearest free end within the gap limit.
class CONTOUR_TRACER {
 public:
  CONTOUR_TRACER(std::vector<STROKE>& strokes, int32_t limit) : strokes_(strokes), limit_(limit) {
    state_.assign(strokes.size(), STROKE_STATE::FREE);
    ends_.reserve(2 * strokes.size());
    for (int32_t i = 0; i < static_cast<int32_t>(strokes.size()); ++i) {
      ends_.emplace_back(key(strokes[i].a), i);
      ends_.emplace_back(key(strokes[i].b), i);
    }
    std::sort(ends_.begin(), ends_.end());
  }

  // Traces contours until every stroke was tried; closed ones go to out, their strokes are marked
  // in used.
  void run(POLYGROUP_LIST& out, std::vector<bool>& used, int32_t& contour_count) {
    used.assign(strokes_.size(), false);
    for (int32_t first = 0; first < static_cast<int32_t>(strokes_.size()); ++first) {
      if (state_[first] != STROKE_STATE::FREE) continue;
      if ((++contour_count & 7) == 0 && progress_interval_elapsed()) check_user_cancel();
      trace_from(first, out, used);
    }
  }

 private:
  using KEY = std::pair<int32_t, int32_t>;
  using END_ITER = std::vector<std::pair<KEY, int32_t>>::const_iterator;
  static KEY key(const lPOINT& p) { return {p.x, p.y}; }

  static bool key_before(const std::pair<KEY, int32_t>& e, const KEY& k) { return e.first < k; }
  static bool key_after(const KEY& k, const std::pair<KEY, int32_t>& e) { return k < e.first; }
  END_ITER first_end_from(const KEY& k) const { return std::lower_bound(ends_.begin(), ends_.end(), k, key_before); }
  std::pair<END_ITER, END_ITER> ends_at(const lPOINT& p) const {
    const END_ITER from = first_end_from(key(p));
    return {from, std::upper_bound(from, ends_.end(), key(p), key_after)};
  }

  lPOINT far_end(const STEP& s) const { return s.forward ? strokes_[s.stroke].b : strokes_[s.stroke].a; }
  lPOINT near_end(const STEP& s) const { return s.forward ? strokes_[s.stroke].a : strokes_[s.stroke].b; }

  // A trace lying back along the current trace (collinear, overlapping) would fold the contour.
  bool lies_on(const STEP& current, int32_t candidate, const lPOINT& at) const {
    const STROKE& c = strokes_[current.stroke];
    const STROKE& k = strokes_[candidate];
    if (c.is_arc || k.is_arc) return false;
    double ix, iy, ox, oy;
    direction_at(c, current.forward, at, ix, iy);
    direction_at(k, k.a == at, at, ox, oy);
    return ix * oy - iy * ox == 0 && ix * ox + iy * oy < 0;
  }

  bool pick_continuation(const STEP& current, const lPOINT& at, STEP& next) {
    double ix, iy;
    direction_at(strokes_[current.stroke], current.forward, at, ix, iy);
    bool found = false;
    double best_turn = 0, best_length = 0;
    const auto range = ends_at(at);
    for (auto it = range.first; it != range.second; ++it) {
      const int32_t k = it->second;
      if (state_[k] != STROKE_STATE::FREE) continue;
      if (lies_on(current, k, at)) {
        state_[k] = STROKE_STATE::SET_ASIDE;
        set_aside_.push_back(k);
        continue;
      }
      const bool forward = strokes_[k].a == at;
      double ox, oy;
      direction_at(strokes_[k], forward, at, ox, oy);
      // Turns are measured one way round at every vertex (the leftmost first), so a contour that
      // meets itself at a vertex never crosses there.
      const double turn = -std::atan2(ix * oy - iy * ox, ix * ox + iy * oy);
      if (!found || turn < best_turn || (turn == best_turn && strokes_[k].length < best_length)) {
        found = true;
        best_turn = turn;
        best_length = strokes_[k].length;
        next = {k, forward};
      }
    }
    return found;
  }

  // The free stroke end nearest to the point within the reach, if any. Each x of the window is
  // entered at its lowest y in reach, so a column of ends far above or below costs nothing.
  bool nearest_free_end(const lPOINT& at, int64_t reach, STEP& next, double& distance) const {
    bool found = false;
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int32_t x_hi = clamp(int64_t{at.x} + reach);
    const int32_t y_lo = clamp(int64_t{at.y} - reach), y_hi = clamp(int64_t{at.y} + reach);
    auto it = first_end_from({clamp(int64_t{at.x} - reach), y_lo});
    while (it != ends_.end() && it->first.first <= x_hi) {
      const int32_t x = it->first.first;
      if (it->first.second > y_hi) {
        // Past the window in this column: on to the next x, at its lowest y in reach.
        if (x == INT32_MAX) break;
        it = first_end_from({x + 1, y_lo});
        continue;
      }
      if (it->first.second < y_lo) {
        it = first_end_from({x, y_lo});
        continue;
      }
      const int32_t k = it->second;
      const lPOINT p{x, it->first.second};
      ++it;
      // A jump back onto the path's own vertex would run the contour through that vertex twice.
      if (state_[k] != STROKE_STATE::FREE || vertex_at_.count(key(p))) continue;
      const double d = point_distance(p, at);
      if (d > static_cast<double>(reach) || (found && d >= distance)) continue;
      found = true;
      distance = d;
      next = {k, strokes_[k].a == p};
    }
    return found;
  }

  void take(const STEP& s) {
    vertex_at_.emplace(key(near_end(s)), path_.size());
    path_.push_back(s);
    state_[s.stroke] = STROKE_STATE::IN_PATH;
  }

  // Takes the last step back: its stroke is not tried again from this start.
  void take_back() {
    const STEP s = path_.back();
    path_.pop_back();
    const auto it = vertex_at_.find(key(near_end(s)));
    if (it != vertex_at_.end() && it->second == path_.size()) vertex_at_.erase(it);
    state_[s.stroke] = STROKE_STATE::TRIED;
    tried_.push_back(s.stroke);
  }

  // The steps from the index to the end form a closed contour: the polygon built of them (null when
  // it is degenerate) goes out and they leave the path.
  void close_loop(size_t from, std::unique_ptr<lPOLY> poly, POLYGROUP_LIST& out, std::vector<bool>& used) {
    for (size_t i = from; i < path_.size(); ++i) {
      state_[path_[i].stroke] = STROKE_STATE::DONE;
      if (poly) used[path_[i].stroke] = true;
      const auto it = vertex_at_.find(key(near_end(path_[i])));
      if (it != vertex_at_.end() && it->second == i) vertex_at_.erase(it);
    }
    path_.resize(from);
    if (poly) out.push_front(make_polygroup(poly.release()));
  }

  // Depth first from the start stroke: at each end the smallest turn is taken, then a jump across a
  // gap within the limit. A path that comes back to one of its own vertices closes that loop as a
  // contour; a dead end takes the path back one stroke and tries the next continuation there.
  // When the path runs empty the start yields no contour, and the strokes it tried stay strokes.
  void trace_from(int32_t first, POLYGROUP_LIST& out, std::vector<bool>& used) {
    path_.clear();
    vertex_at_.clear();
    set_aside_.clear();
    tried_.clear();
    // A stroke with one dangling end starts at its other end, so that it fails alone.
    const STROKE& f = strokes_[first];
    const bool forward = has_other_end(f.a, first) || !has_other_end(f.b, first);
    take({first, forward});
    const lPOINT start = near_end(path_.front());
    bool closed_any = false;
    while (!path_.empty()) {
      const lPOINT at = far_end(path_.back());
      const auto earlier = vertex_at_.find(key(at));
      if (earlier != vertex_at_.end()) {
        const size_t from = earlier->second;
        close_loop(from, std::unique_ptr<lPOLY>(build_polygon(from)), out, used);
        closed_any = true;
        continue;
      }
      STEP next{};
      if (pick_continuation(path_.back(), at, next)) {
        take(next);
        continue;
      }
      double gap = 0;
      const double to_start = point_distance(at, start);
      const bool jump = nearest_free_end(at, limit_, next, gap);
      if (to_start <= limit_ && (!jump || to_start <= gap)) {
        // A path that would close into nothing (a stroke back to its own start) stays open.
        if (std::unique_ptr<lPOLY> poly{build_polygon(0)}) {
          close_loop(0, std::move(poly), out, used);
          closed_any = true;
          break;
        }
      }
      if (jump) {
        take(next);
        continue;
      }
      take_back();
    }
    for (int32_t k : set_aside_)
      if (state_[k] == STROKE_STATE::SET_ASIDE) state_[k] = STROKE_STATE::FREE;
    // What a closed contour left over may still start or join another one; after a start that
    // closed nothing, the strokes it tried are not tried again in this run.
    for (int32_t k : tried_)
      if (state_[k] == STROKE_STATE::TRIED) state_[k] = closed_any ? STROKE_STATE::FREE : STROKE_STATE::DONE;
  }

  // Another stroke, free or not, ends at the point.
  bool has_other_end(const lPOINT& p, int32_t stroke) const {
    const auto range = ends_at(p);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second != stroke) return true;
    return false;
  }

  // The polygon of the steps from the index to the end: every stroke whole, and each gap bridged
  // (after a jump, or back to the first step) a straight edge from the stroke's far end.
  lPOLY* build_polygon(size_t from) const {
    POLY_BUILDER builder;
    for (size_t i = from; i < path_.size(); ++i) {
      const STEP& s = path_[i];
      const STROKE& k = strokes_[s.stroke];
      if (!k.is_arc) {
        const lPOINT p = near_end(s);
        builder.add_point(p.x, p.y);
      } else {
        builder.add_arc(k.arc, s.forward ? 0 : 1, false);
      }
      const lPOINT far = far_end(s);
      if (far != near_end(path_[i + 1 < path_.size() ? i + 1 : from])) builder.add_point(far.x, far.y);
    }
    return builder.make_polygon(0x14, 3);
  }

  std::vector<STROKE>& strokes_;
  int32_t limit_;
  std::vector<STROKE_STATE> state_;
  // Both ends of every stroke, sorted by point: one block of memory, searched by halving. Used
  // strokes stay in it and are passed over by their state.
  std::vector<std::pair<KEY, int32_t>> ends_;
  std::vector<STEP> path_;
  std::map<KEY, size_t> vertex_at_;  // the path's vertices: the near end of each step, by step
  std::vector<int32_t> set_aside_;
  std::vector<int32_t> tried_;
};

// The stroke of a piece: an arc piece clockwise from its start, as the strokes of arcs run.
STROKE stroke_of_piece(const SPLIT_PIECE& p) {
  STROKE k;
  k.ref = p.source;
  k.piece = true;
  if (!p.is_arc()) {
    k.a = p.ends.p1();
    k.b = p.ends.p2();
    k.length = point_distance(k.a, k.b);
    return k;
  }
  const ARC_WORDS w = p.ccw ? arc_words_from(p.ends.p2(), p.ends.p1(), p.centre, false)
                            : arc_words_from(p.ends.p1(), p.ends.p2(), p.centre, false);
  set_arc_stroke(k, w);
  return k;
}

// An element's piece before any cut: arcs clockwise from their stored start, as stored.
SPLIT_PIECE whole_piece(const STROKE& k) {
  if (!k.is_arc) return {k.ref, {k.a.x, k.a.y, k.b.x, k.b.y}};
  return {k.ref, {k.a.x, k.a.y, k.b.x, k.b.y}, {k.arc.cx, k.arc.cy}, false};
}

// The traces and arcs among the strokes are cut at their crossings: a cut element's stroke is
// replaced by its pieces (which keep its reference) and the element is listed in cut.
void split_strokes(std::vector<STROKE>& strokes, std::vector<DBP>& cut) {
  std::vector<SPLIT_PIECE> elements;
  for (const STROKE& k : strokes) elements.push_back(whole_piece(k));
  std::vector<SPLIT_PIECE> pieces;
  split_traces_at_crossings(elements, pieces, cut);
  if (cut.empty()) return;
  DBP_SET gone;
  for (const DBP& d : cut) gone.add(d);
  gone.sort();  // only the sorted set answers contains
  std::erase_if(strokes, [&](const STROKE& k) { return gone.contains(k.ref); });
  for (const SPLIT_PIECE& p : pieces) strokes.push_back(stroke_of_piece(p));
}

int32_t grouping_mode(int32_t holes_mode) { return holes_mode == 1 ? 2 : holes_mode == 2 ? 4 : 1; }

// The smallest gap left open: between two free ends of the strokes no contour took, an end being free
// where no other such stroke ends. A gap within the tolerance was one the tracer could bridge, so the
// smallest one wider than it is the gap that kept a contour open; only when there is none (strokes
// that close into nothing) the smallest of all. Whole units up, so that the gap taken as the next
// tolerance bridges it; noted at the lower end of the pair (by x, then y).
void note_open_gap(const std::vector<STROKE>& strokes, const std::vector<bool>& used, int32_t tolerance,
                   OPEN_GAP& open) {
  std::vector<lPOINT> ends;
  for (size_t i = 0; i < strokes.size(); ++i)
    if (!used[i]) ends.push_back(strokes[i].a), ends.push_back(strokes[i].b);
  const auto before = [](const lPOINT& p, const lPOINT& q) { return p.x != q.x ? p.x < q.x : p.y < q.y; };
  std::sort(ends.begin(), ends.end(), before);
  std::vector<lPOINT> free_ends;
  for (size_t i = 0; i < ends.size();) {
    size_t j = i + 1;
    while (j < ends.size() && ends[j] == ends[i]) ++j;
    if (j == i + 1) free_ends.push_back(ends[i]);
    i = j;
  }
  // Closest pair farther apart than `above` (-1: any): a sweep in x order over the ends within the
  // best distance so far, kept by y.
  const auto closest_pair = [&](double above, lPOINT& at) {
    double best = -1;
    std::set<std::pair<int32_t, int32_t>> window;  // (y, x)
    size_t behind = 0;
    for (const lPOINT& p : free_ends) {
      const int64_t reach = best < 0 ? INT64_MAX / 4 : static_cast<int64_t>(std::ceil(best));
      for (; int64_t{p.x} - free_ends[behind].x > reach; ++behind)
        window.erase({free_ends[behind].y, free_ends[behind].x});
      const int32_t y_lo = static_cast<int32_t>(std::max<int64_t>(int64_t{p.y} - reach, INT32_MIN));
      for (auto it = window.lower_bound({y_lo, INT32_MIN}); it != window.end() && int64_t{it->first} - p.y <= reach;
           ++it) {
        const lPOINT q{it->second, it->first};
        const double d = point_distance(p, q);
        if (d <= above) continue;
        if (best < 0 || d < best || (d == best && before(q, at))) best = d, at = q;
      }
      window.insert({p.y, p.x});
    }
    return best;
  };
  lPOINT at = lPOINT::none();
  double best = closest_pair(tolerance, at);
  const bool beyond = best >= 0;
  if (!beyond) best = closest_pair(-1, at);
  if (best >= 0) open.note(static_cast<int32_t>(std::min(std::ceil(best), double{INT32_MAX})), at, beyond);
}

}  // namespace

void contours_in_sublayer(const SUBLAYER* sublayer, POLYGROUP_LIST& out, int32_t tolerance, bool nest,
                          int32_t holes_mode, OPEN_GAP& open, bool zero_size_only, std::vector<DBP>* used,
                          std::vector<SPLIT_PIECE>* leftover, int32_t* converted) {
  POLYGROUP_LIST made;
  int32_t contour_count = 0;
  const int passes = zero_size_only ? 1 : 3;
  for (int kind = 0; kind < passes; ++kind) {
    std::vector<STROKE> strokes;
    if (zero_size_only)
      collect_strokes(
          sublayer, [](uint32_t ap, int) { return is_zero_size_aperture(ap); }, 0, strokes);
    else collect_strokes(sublayer, is_f_aperture, kind, strokes);
    if (strokes.empty()) continue;
    std::vector<DBP> cut;
    if (leftover) split_strokes(strokes, cut);
    CONTOUR_TRACER tracer(strokes, std::max<int32_t>(tolerance, 0));
    std::vector<bool> stroke_used;
    tracer.run(made, stroke_used, contour_count);
    note_open_gap(strokes, stroke_used, std::max<int32_t>(tolerance, 0), open);
    // A cut trace goes whole; its pieces that no contour took come back as traces of their own.
    std::set<const void*> pieces_taken;
    for (size_t i = 0; i < strokes.size(); ++i) {
      const STROKE& k = strokes[i];
      if (stroke_used[i] && converted) {
        if (!k.piece) ++*converted;
        else if (pieces_taken.insert(k.ref.record).second) ++*converted;
      }
      if (stroke_used[i] && !k.piece && used) used->push_back(k.ref);
      if (stroke_used[i] || !k.piece) continue;
      // An arc piece keeps its circle: clockwise from a to b, as the strokes of arcs run.
      SPLIT_PIECE rest{k.ref, {k.a.x, k.a.y, k.b.x, k.b.y}};
      if (k.is_arc) rest.centre = {k.arc.cx, k.arc.cy};
      leftover->push_back(rest);
    }
    if (used) used->insert(used->end(), cut.begin(), cut.end());
  }
  if (!made.first) return;
  show_progress("Storing polygons");
  if (nest) {
    made.make_well_formed(true, false, false);
    made.group_polygons(grouping_mode(holes_mode), true);
  }
  lPOLYGROUP* chain = std::exchange(made.first, nullptr);
  out.prepend_list(chain);
}

lPOLYGROUP* store_layer_contours(int database, int layer, int32_t tolerance, lPOINT* open_point) {
  if (open_point) *open_point = lPOINT::none();
  if (database < 0 || database > 3 || layer < 1 || layer > MAX_LAYER) return nullptr;
  POLYGROUP_LIST all;
  OPEN_GAP open;
  for (const SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
    contours_in_sublayer(s, all, tolerance, true, 0, open, false, nullptr, nullptr);
  if (open_point) *open_point = open.at;
  return std::exchange(all.first, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Splitting at crossings

namespace {

// An arc whose ends meet: a whole circle, which has no ends to meet others at.
bool is_full_circle(const SPLIT_PIECE& p) { return p.is_arc() && p.ends.p1() == p.ends.p2(); }

bool is_end_of(const lPOINT& p, const SPLIT_PIECE& piece) {
  return !is_full_circle(piece) && (p == piece.ends.p1() || p == piece.ends.p2());
}

// The record of a piece for the intersection math: an arc as the stored elements hold it.
lSEG piece_record(const SPLIT_PIECE& p) {
  const POINT_PAIR& e = p.ends;
  if (!p.is_arc()) return lSEG::line(e.x1, e.y1, e.x2, e.y2);
  return arc_segment(arc_words_from(e.p1(), e.p2(), p.centre, p.ccw));
}

// The interior points where a and b cross (rounded), appended to each one's cut list.
void note_crossing(const SPLIT_PIECE& a, const SPLIT_PIECE& b, std::vector<lPOINT>& cuts_a,
                   std::vector<lPOINT>& cuts_b) {
  POINT_PAIR hits = no_points();
  intersect_segments(hits, piece_record(a), piece_record(b));
  const lPOINT points[2] = {hits.p1(), hits.p2()};
  for (const lPOINT& p : points) {
    if (p.is_none()) continue;
    if (!is_end_of(p, a)) cuts_a.push_back(p);
    if (!is_end_of(p, b)) cuts_b.push_back(p);
  }
}

lRECT pair_box(const POINT_PAIR& e) {
  return {std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2), std::max(e.y1, e.y2)};
}

// A straight piece's box, or the box of an arc's whole circle.
lRECT piece_box(const SPLIT_PIECE& p) {
  if (!p.is_arc()) return pair_box(p.ends);
  const double r = std::max(point_distance(p.centre, p.ends.p1()), point_distance(p.centre, p.ends.p2()));
  const int32_t ri = static_cast<int32_t>(std::min(std::ceil(r) + 1, 2147483647.0));
  const auto at = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {at(int64_t(p.centre.x) - ri), at(int64_t(p.centre.y) - ri), at(int64_t(p.centre.x) + ri),
          at(int64_t(p.centre.y) + ri)};
}

// How far along the piece a point on it lies: the projection on a straight piece, the angle turned
// from the start in the travel direction on an arc.
double along(const SPLIT_PIECE& piece, const lPOINT& p) {
  const POINT_PAIR& e = piece.ends;
  if (!piece.is_arc())
    return (static_cast<double>(p.x) - e.x1) * (double(e.x2) - e.x1) +
           (static_cast<double>(p.y) - e.y1) * (double(e.y2) - e.y1);
  const double a0 = std::atan2(double(e.y1) - piece.centre.y, double(e.x1) - piece.centre.x);
  const double a = std::atan2(double(p.y) - piece.centre.y, double(p.x) - piece.centre.x);
  double t = piece.ccw ? a - a0 : a0 - a;
  while (t < 0) t += 2 * M_PI;
  while (t >= 2 * M_PI) t -= 2 * M_PI;
  return t;
}

// One pass: every piece cut at its crossings with the others; false when nothing was cut.
bool split_pass(std::vector<SPLIT_PIECE>& pieces) {
  const size_t n = pieces.size();
  std::vector<lRECT> boxes(n);
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) boxes[i] = piece_box(pieces[i]), order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].xmin < boxes[b].xmin; });
  std::vector<std::vector<lPOINT>> cuts(n);
  for (size_t i = 0; i < n; ++i) {
    const lRECT& bi = boxes[order[i]];
    for (size_t j = i + 1; j < n && boxes[order[j]].xmin <= bi.xmax; ++j) {
      const lRECT& bj = boxes[order[j]];
      if (bj.ymin > bi.ymax || bj.ymax < bi.ymin) continue;
      note_crossing(pieces[order[i]], pieces[order[j]], cuts[order[i]], cuts[order[j]]);
    }
  }
  bool any = false;
  std::vector<SPLIT_PIECE> next;
  next.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const POINT_PAIR& e = pieces[i].ends;
    std::vector<lPOINT>& c = cuts[i];
    if (c.empty()) {
      next.push_back(pieces[i]);
      continue;
    }
    const SPLIT_PIECE& piece = pieces[i];
    std::sort(c.begin(), c.end(), [&](const lPOINT& p, const lPOINT& q) { return along(piece, p) < along(piece, q); });
    c.erase(std::unique(c.begin(), c.end()), c.end());
    if (is_full_circle(piece)) {
      // A circle is cut into as many arcs as it has cut points, the last closing back to the first;
      // one point alone leaves it whole.
      if (c.size() < 2) {
        next.push_back(piece);
        continue;
      }
      for (size_t k = 0; k < c.size(); ++k) {
        const lPOINT& from = c[k];
        const lPOINT& to = c[(k + 1) % c.size()];
        next.push_back({piece.source, {from.x, from.y, to.x, to.y}, piece.centre, piece.ccw});
      }
      any = true;
      continue;
    }
    lPOINT from = e.p1();
    for (const lPOINT& p : c) {
      if (p == from) continue;
      next.push_back({piece.source, {from.x, from.y, p.x, p.y}, piece.centre, piece.ccw});
      from = p;
      any = true;
    }
    if (from != e.p2()) next.push_back({piece.source, {from.x, from.y, e.x2, e.y2}, piece.centre, piece.ccw});
  }
  pieces.swap(next);
  return any;
}

}  // namespace

void split_traces_at_crossings(const std::vector<SPLIT_PIECE>& traces, std::vector<SPLIT_PIECE>& result,
                               std::vector<DBP>& cut) {
  std::vector<SPLIT_PIECE> pieces;
  pieces.reserve(traces.size());
  for (const SPLIT_PIECE& t : traces)
    if (t.ends.p1() != t.ends.p2() || (is_full_circle(t) && t.centre != t.ends.p1())) pieces.push_back(t);
  // Rounded crossing points can make new crossings near old ones: repeat until a pass cuts nothing.
  for (int pass = 0; pass < 16 && split_pass(pieces); ++pass) {}
  // Pieces of uncut traces are the traces themselves: only the cut ones are reported.
  std::map<void*, int32_t> pieces_per_source;
  for (const SPLIT_PIECE& p : pieces) ++pieces_per_source[p.source.record];
  result.clear();
  cut.clear();
  for (const SPLIT_PIECE& p : pieces)
    if (pieces_per_source[p.source.record] > 1) result.push_back(p);
  for (const SPLIT_PIECE& t : traces)
    if (pieces_per_source[t.source.record] > 1) cut.push_back(t.source);
}

// ---------------------------------------------------------------------------------------------
// F To Polygons over the selection

namespace {

// The leftover pieces of cut traces are staged as new selected traces like their sources (level,
// aperture, net), before the sources go; the commit records them, so one Undo takes them away.
void stage_pieces(const std::vector<SPLIT_PIECE>& pieces) {
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = 3;
  for (const SPLIT_PIECE& p : pieces) {
    EL_HANDLE h;
    h.load(p.source, true);
    if (p.is_arc()) {
      // Drawn the way its source was: a reversed arc keeps its mark.
      const bool reversed = h.arc.quadrants & QUAD_REVERSED;
      const lPOINT from = p.ccw ? p.ends.p2() : p.ends.p1(), to = p.ccw ? p.ends.p1() : p.ends.p2();
      h.arc = reversed ? arc_words_from(to, from, p.centre, true) : arc_words_from(from, to, p.centre, false);
    } else {
      h.x1 = p.ends.x1, h.y1 = p.ends.y1, h.x2 = p.ends.x2, h.y2 = p.ends.y2;
    }
    insert_element(h, false);
  }
  restore_database_bytes(saved);
}

}  // namespace

int32_t f_traces_to_polygons(F_TO_POLYGONS_OPTIONS& options) {
  options.smallest_open_gap = -1;
  options.removed = -1;
  options.converted = 0;
  options.made = 0;
  open_gap_location = lPOINT::none();
  OPEN_GAP open;
  std::vector<DBP> used;
  const bool ok = run_guarded([&] {
    ELEMENT_DB& db = element_dbs[SELECTED_DATABASE];
    for (int layer = 1; layer <= db.highest; ++layer) {
      for (SUBLAYER* s = db.layers[layer].first; s; s = s->next) {
        POLYGROUP_LIST groups;
        // Traces are cut at their crossings only on visible dark levels.
        const bool split = options.continue_at_overlap && !s->is_clear() && layer_is_visible(layer);
        std::vector<SPLIT_PIECE> leftover;
        contours_in_sublayer(s, groups, options.tolerance, options.nest_polygons != 0, options.holes_mode, open, false,
                             &used, split ? &leftover : nullptr, &options.converted);
        stage_pieces(leftover);
        if (!groups.first) continue;
        for (const lPOLYGROUP* g = groups.first; g; g = g->next) options.made += !lPOLYGROUP::is_degenerate(g);
        const DATABASE_BYTES saved = save_database_bytes();
        target_database = 3;
        current_el_handle.layer = layer;
        current_el_handle.ordinal = s->ordinal;
        add_polygon_elements(groups.first, nullptr);
        restore_database_bytes(saved);
      }
    }
    return true;
  });
  if (!ok) return -1;
  if (open.gap >= 0) {
    options.smallest_open_gap = open.gap;
    open_gap_location = open.at;
    if (options.autoset_tolerance) options.tolerance = open.gap;
  }
  show_progress("Removing F traces");
  DBP_SET set;
  for (const DBP& d : used) set.add(d);
  const int removed = delete_referenced_selected(set);
  if (removed < 0) return -1;
  options.removed = removed;
  return removed;
}

int32_t split_selected_traces_command() {
  std::vector<SPLIT_PIECE> traces;
  ELEMENT_DB& db = element_dbs[SELECTED_DATABASE];
  for (int layer = 1; layer <= db.highest; ++layer)
    for (SUBLAYER* s = db.layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next) {
        if ((b->type != EL_TRACE && b->type != EL_ARC) || !b->is_visible()) continue;
        for (EL_REC* r = b->first; r; r = r->next) traces.push_back(whole_piece(stroke_of(b, r)));
      }
  std::vector<SPLIT_PIECE> pieces;
  std::vector<DBP> cut;
  split_traces_at_crossings(traces, pieces, cut);
  if (cut.empty()) {
    show_info_text("No crossing traces in the selection");
    return 0;
  }
  int32_t committed = -1;
  {
    EDIT_SCOPE scope;
    keep_staged_on_failure();
    stage_pieces(pieces);
    DBP_SET set;
    for (const DBP& d : cut) set.add(d);
    if (delete_referenced_selected(set) >= 0) committed = static_cast<int32_t>(commit_pending_with_undo(false, true));
    update_highest_layers(0xF);
  }
  if (committed < 0) return -1;
  show_info_text(
      (count_found_text(static_cast<int>(cut.size()), "trace", "split") + str_printf(" into %d pieces", committed))
          .c_str());
  model_hooks::job_changed(false, true);
  return committed;
}

namespace {

bool box_inside(const lRECT& inner, const lRECT& outer) {
  return inner.xmin >= outer.xmin && inner.ymin >= outer.ymin && inner.xmax <= outer.xmax && inner.ymax <= outer.ymax;
}

// The group lies within the other group's outer outline.
bool group_inside(const lPOLYGROUP& group, const lPOLYGROUP& other) {
  if (&group == &other || !group.polygons || !other.polygons) return false;
  if (!box_inside(group.polygons->box, other.polygons->box)) return false;
  lPOINT p;
  group.inner_point(p);
  return other.polygons->contains_point(p.x, p.y);
}

// Some group fills a hole of another: the levels would not be disjoint without a merge.
bool some_hole_covered(const POLYGROUP_LIST& list) {
  for (const lPOLYGROUP* g = list.first; g; g = g->next)
    for (const lPOLY* hole = g->polygons ? g->polygons->next : nullptr; hole; hole = hole->next) {
      const lPOINT corner = hole->vertex_point(0);
      for (const lPOLYGROUP* other = list.first; other; other = other->next)
        if (other != g && other->polygons && box_inside(hole->box, other->polygons->box) &&
            other->contains_point(corner.x, corner.y))
          return true;
    }
  return false;
}

}  // namespace

void peel_polygon_levels(const POLYGROUP_LIST& groups, const std::function<void(POLYGROUP_LIST& level)>& level) {
  POLYGROUP_LIST rest(groups);
  rest.set_orientation(true);
  if (some_hole_covered(rest)) rest.merge_in_session();
  while (rest.first) {
    // The groups inside no other form this level; the rest wait for the next.
    std::vector<lPOLYGROUP*> outer, inner;
    for (lPOLYGROUP* g = rest.first; g; g = g->next) {
      bool inside = false;
      for (const lPOLYGROUP* other = rest.first; other && !inside; other = other->next)
        inside = group_inside(*g, *other);
      (inside ? inner : outer).push_back(g);
    }
    if (outer.empty()) outer.swap(inner);  // equal outlines lie inside each other: one level
    POLYGROUP_LIST this_level;
    rest.first = nullptr;
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) (*it)->next = nullptr, rest.push_front(*it);
    for (auto it = outer.rbegin(); it != outer.rend(); ++it) (*it)->next = nullptr, this_level.push_front(*it);
    level(this_level);
  }
}

bool edges_closer_than(const lPOLY& outline, int32_t edge_index, const lSEG& segment, int32_t limit) {
  if (outline.used == 0) return false;
  lSEG edge;
  outline.get_segment(edge, edge_index);
  if (segment_distance(edge, segment) < limit) return true;
  outline.get_segment(edge, outline.next_index(edge_index));
  return segment_distance(edge, segment) < limit;
}
