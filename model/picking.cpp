/*
 * Finds the elements nearest a point, or those that pass a frame and the filter, and moves them
 * into or out of the selection. A point search walks the shown databases, measures records and
 * leaves the nearest ones in pick_state; choose_candidate then takes one, stepping on when the
 * previous pick is among them, and loads it into a handle. Candidates point straight at buckets
 * and records, so they must be used before anything moves. Database 0 holds unselected and 1
 * selected elements: a change first goes to staging database 2 or 3, and commit_selection_change
 * finishes it.
 */
#include "model/picking.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/distance.h"
#include "geometry/outline_distance.h"
#include "model/aperture_outlines.h"
#include "model/commit.h"
#include "model/custom_props.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/element_texts.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/nets.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/selection_filter.h"
#include "model/text_block.h"
#include "utility/exceptions.h"
#include "utility/layer_set.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

PICK_STATE pick_state;
EL_HANDLE active_element;

namespace {
// The candidates hold pointers to buckets and records, so they are dropped together with the
// active element.
const bool registered = register_reset_state("pick state", [] {
  pick_state = PICK_STATE{};
  active_element.reset();
});

// Keeps NO_DISTANCE_LIMIT free to mean "not measured": a real distance that large becomes one
// less. d must not be negative, or the cast would turn it into a huge distance.
uint32_t clamp_distance(int64_t d) {
  return d >= static_cast<int64_t>(NO_DISTANCE_LIMIT) ? NO_DISTANCE_LIMIT - 1 : static_cast<uint32_t>(d);
}

// 3 across and 4 up give 7, not 5. The arguments are 64 bits wide because the difference of two
// 32-bit coordinates can overflow 32 bits.
int64_t taxicab(int64_t dx, int64_t dy) { return std::llabs(dx) + std::llabs(dy); }

// Clockwise angle from direction a to direction b, in [0, 2 pi).
double clockwise_angle(double ax, double ay, double bx, double by) {
  // Both angles lie within -pi to pi, so one added turn is enough. From (0,1) to (1,0) the result
  // is pi/2 - 0, a quarter turn clockwise.
  double s = std::atan2(ay, ax) - std::atan2(by, bx);
  if (s < 0) s += 2 * std::numbers::pi;
  return s;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Measures

uint32_t flash_distance(int32_t x, int32_t y, const lPOINT& p) {
  return clamp_distance(taxicab(static_cast<int64_t>(p.x) - x, static_cast<int64_t>(p.y) - y));
}

// Projects p onto the segment and returns the perpendicular distance, or NO_DISTANCE_LIMIT when
// the foot lies beyond an end. For (0,0)-(10,0) and p (4,3), along is 40 of 100 and cross is -30,
// giving 30 / 10 = 3; for p (12,3) along is 120, so there is no result.
uint32_t trace_centre_line_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const lPOINT& p) {
  const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
  const int64_t px = static_cast<int64_t>(p.x) - x1, py = static_cast<int64_t>(p.y) - y1;
  // Each difference can need 33 bits, so the products do not fit in 64 bits.
  const __int128 squared_length = static_cast<__int128>(dx) * dx + static_cast<__int128>(dy) * dy;
  // A trace without length has no direction, and the division below would be by zero.
  if (squared_length == 0) return clamp_distance(rounded_hypot(px, py));
  const __int128 along = static_cast<__int128>(px) * dx + static_cast<__int128>(py) * dy;
  if (along < 0 || along > squared_length) return NO_DISTANCE_LIMIT;
  const __int128 cross = static_cast<__int128>(px) * dy - static_cast<__int128>(py) * dx;
  const double d = std::fabs(static_cast<double>(cross)) / std::sqrt(static_cast<double>(squared_length));
  return clamp_distance(static_cast<int64_t>(std::rint(d)));
}

uint32_t trace_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const lPOINT& p) {
  const uint32_t d = trace_centre_line_distance(x1, y1, x2, y2, p);
  if (d != NO_DISTANCE_LIMIT) return d;
  // The foot misses the segment: the nearer end, not the line's extension.
  const int64_t a = taxicab(static_cast<int64_t>(p.x) - x1, static_cast<int64_t>(p.y) - y1);
  // For (0,0)-(10,0) and p (12,3) the ends are 15 and 5 away, so the trace counts as 5 away.
  const int64_t b = taxicab(static_cast<int64_t>(p.x) - x2, static_cast<int64_t>(p.y) - y2);
  return clamp_distance(std::min(a, b));
}

// The extreme points come relative to the arc's centre, which is why cx and cy are added to each
// before measuring.
uint32_t arc_extreme_distance(const ARC_WORDS& arc, const lPOINT& p) {
  const lSEG seg = arc_segment(arc);
  const lPOINT* end = nullptr;
  const lPOINT* points = lSEG::arc_extreme_points(seg, &end, true);
  int64_t best = INT64_MAX;
  for (const lPOINT* q = points; q != end; ++q)
    best = std::min(best, taxicab(static_cast<int64_t>(p.x) - (arc.cx + static_cast<int64_t>(q->x)),
                                  static_cast<int64_t>(p.y) - (arc.cy + static_cast<int64_t>(q->y))));
  return clamp_distance(best);
}

// Inside the sweep the distance is the gap between the point's radius and the arc's; outside it,
// the nearest extreme point counts. With radius 10, start (0,10) and end (10,0), a point at (5,5)
// from the centre lies 45 of 90 degrees along, and its distance is |7 - 10| = 3.
uint32_t arc_distance(const ARC_WORDS& arc, const lPOINT& p) {
  const int64_t dx = static_cast<int64_t>(p.x) - arc.cx, dy = static_cast<int64_t>(p.y) - arc.cy;
  // With all five low quadrant bits set the angle test is skipped and any direction counts as
  // swept.
  bool in_sweep = (arc.quadrants & 31) == 31;
  // A point exactly on the centre has no direction to test; it goes on to the extreme points
  // unless the bits above already decided.
  if (!in_sweep && (dx != 0 || dy != 0)) {
    const double sweep = clockwise_angle(arc.x1, arc.y1, arc.x2, arc.y2);
    in_sweep = clockwise_angle(arc.x1, arc.y1, static_cast<double>(dx), static_cast<double>(dy)) <= sweep;
  }
  if (in_sweep) return clamp_distance(std::llabs(static_cast<int64_t>(rounded_hypot(dx, dy)) - arc.radius));
  return arc_extreme_distance(arc, p);
}

uint32_t polygon_distance(const lPOLYGROUP& group, const lPOINT& p) { return distance_to_point_all(group, p.x, p.y); }

// Takes the nearest of the outline and the lead-in and lead-out segments that have a length. A
// path with none of these stays at NO_DISTANCE_LIMIT, which consider() rejects.
uint32_t path_distance(pkPOLY_D& path, const lPOINT& p) {
  uint32_t best = NO_DISTANCE_LIMIT;
  if (const lPOLY* outline = path.outline()) best = distance_to_point_all(*outline, p.x, p.y);
  if (path.has_lead()) {
    for (const lSEG* lead : {&path.lead_in, &path.lead_out})
      if (lead->has_length()) best = std::min(best, static_cast<uint32_t>(point_edge_distance(*lead, p)));
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// The search

namespace {

// These bits are masked directly with view_visibility_flags, so their values must agree with that
// byte.
enum : uint8_t { KIND_FLASHES = 1, KIND_TRACES = 2, KIND_POLYGONS = 16 };
// Shares one byte with WALK_EXPAND, WALK_CLEAR_LEVELS and WALK_NEGATIVE_LAYERS, so its bit must
// differ from theirs.
constexpr uint8_t WALK_UNFILTERED = 8;

// The settings of one running search, filled by run_search() from a SEARCH_SPEC. element_hook must
// be set, since consider() calls it without a test for null.
struct SEARCH {
  uint8_t measured_types = 0;  // bit per bucket type 0..4
  bool end_points_only = false;
  bool centre_line_only = false;  // traces by their perpendicular alone
  uint8_t walk_flags = WALK_ALL;
  lRECT window;
  bool (*element_hook)(const EL_HANDLE&) = nullptr;
};

bool accept_visited(const EL_HANDLE& h) { return selection_filter.accepts(h); }
// Used as the hook in place of accept_visited() when a net is picked; there the filter's accepts()
// has no say about the single element.
bool has_net(const EL_HANDLE& h) { return net_of_word(h.net) != NET_NONE; }

// The element kinds the filter's type row can pick.
uint8_t kinds_of_filter() {
  switch (selection_filter.element_type_id()) {
    case 1: return KIND_FLASHES;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: return KIND_TRACES;
    case 4:
    case 24: return KIND_POLYGONS;
    // Other ids leave the kinds open; the hook still tests the elements one by one.
    default: return KIND_FLASHES | KIND_TRACES | KIND_POLYGONS;
  }
}

// Paths are measured under flashes and under polygons, so they stay pickable while either of the
// two is visible.
uint8_t measured_types_of(uint8_t kinds) {
  uint8_t types = 0;
  if (kinds & KIND_FLASHES) types |= 1u << EL_PAD | 1u << EL_PATH;
  if (kinds & KIND_TRACES) types |= 1u << EL_TRACE | 1u << EL_ARC;
  if (kinds & KIND_POLYGONS) types |= 1u << EL_POLYGON | 1u << EL_PATH;
  return types;
}

// The edges belong to the window. 64-bit coordinates leave room for an end plus an instance
// offset.
bool point_in_window(const lRECT& w, int64_t x, int64_t y) {
  return x >= w.xmin && x <= w.xmax && y >= w.ymin && y <= w.ymax;
}

// The end-points form of a trace or arc: counted only with an end in the pick window; NO_DISTANCE_LIMIT
// otherwise.
uint32_t end_point_distance(uint8_t type, const EL_REC* rec, const lPOINT& p, const lPOINT& offset,
                            const lRECT& window) {
  int32_t e[4];
  if (type == EL_TRACE) {
    auto* t = static_cast<const TRACE_REC*>(rec);
    e[0] = t->x1, e[1] = t->y1, e[2] = t->x2, e[3] = t->y2;
  } else {
    arc_abs_ends(static_cast<const ARC_REC*>(rec)->arc, e);
  }
  // The ends are in the element's own coordinates and the window is not, so the offset is added
  // here. p already had it taken off in consider().
  if (!point_in_window(window, static_cast<int64_t>(e[0]) + offset.x, static_cast<int64_t>(e[1]) + offset.y) &&
      !point_in_window(window, static_cast<int64_t>(e[2]) + offset.x, static_cast<int64_t>(e[3]) + offset.y))
    return NO_DISTANCE_LIMIT;
  // The window only decides whether the arc counts; the distance is then taken to its extreme
  // points.
  if (type == EL_ARC) return arc_extreme_distance(static_cast<const ARC_REC*>(rec)->arc, p);
  return std::min(flash_distance(e[0], e[1], p), flash_distance(e[2], e[3], p));
}

// The centre-line distance that decides ties in the end-points form.
uint32_t centre_line_distance(uint8_t type, const EL_REC* rec, const lPOINT& p) {
  if (type == EL_TRACE) {
    auto* t = static_cast<const TRACE_REC*>(rec);
    // Can be NO_DISTANCE_LIMIT when the foot misses the segment; such a trace loses a tie to one
    // with a real centre-line distance.
    return trace_centre_line_distance(t->x1, t->y1, t->x2, t->y2, p);
  }
  return arc_distance(static_cast<const ARC_REC*>(rec)->arc, p);
}

bool window_meets(const lRECT& window, const lRECT& box, const lPOINT& offset) {
  lRECT shifted{box.xmin + offset.x, box.ymin + offset.y, box.xmax + offset.x, box.ymax + offset.y};
  return !shifted.disjoint(window);
}

uint32_t measure(const SEARCH& s, uint8_t type, EL_REC* rec, const lPOINT& p, const lPOINT& offset) {
  switch (type) {
    case EL_PAD: {
      auto* r = static_cast<PAD_REC*>(rec);
      return flash_distance(r->x, r->y, p);
    }
    case EL_TRACE:
      if (s.end_points_only) return end_point_distance(type, rec, p, offset, s.window);
      if (s.centre_line_only) return centre_line_distance(type, rec, p);
      {
        auto* t = static_cast<TRACE_REC*>(rec);
        return trace_distance(t->x1, t->y1, t->x2, t->y2, p);
      }
    // centre_line_only makes no difference here, because arc_distance() already measures to the
    // centre line.
    case EL_ARC:
      if (s.end_points_only) return end_point_distance(type, rec, p, offset, s.window);
      return arc_distance(static_cast<ARC_REC*>(rec)->arc, p);
    case EL_POLYGON: {
      auto* r = static_cast<POLY_REC*>(rec);
      // A polygon outside the pick window never becomes a candidate, however large the tolerance.
      // The box test also spares measuring the outlines of distant polygons.
      if (!r->group.polygons || !window_meets(s.window, poly_box(r->group.polygons), offset)) return NO_DISTANCE_LIMIT;
      return polygon_distance(r->group, p);
    }
    case EL_PATH: {
      auto* path = static_cast<pkPOLY_D*>(rec);
      if (!window_meets(s.window, path->bbox(false), offset)) return NO_DISTANCE_LIMIT;
      return path_distance(*path, p);
    }
    default: return NO_DISTANCE_LIMIT;
  }
}

// Measures one record and updates the list of nearest candidates. The list always holds elements
// at one distance, best_distance: visited at 9, 5, 5 and 7, the two at 5 remain.
void consider(const SEARCH& s, EL_BUCKET* bucket, EL_REC* rec, const lPOINT& offset) {
  // Moves the pick point into the instance's coordinates instead of moving the record: with the
  // cursor at x 130 and an instance shifted by 100, the record is compared with x 30.
  const lPOINT p{pick_state.point.x - offset.x, pick_state.point.y - offset.y};
  const uint32_t d = measure(s, bucket->type, rec, p, offset);
  // best_distance starts as the tolerance, so this is the tolerance test as well. An equal
  // distance goes on, as it may be a tie.
  if (d == NO_DISTANCE_LIMIT || d > pick_state.best_distance) return;
  current_element = {bucket, rec};
  current_el_handle.load(current_element, false);
  // The hook runs before the list is touched, so a rejected element that lies nearer cannot push
  // out an accepted one farther away.
  if (!s.element_hook(current_el_handle)) return;
  const PICK_CANDIDATE found{bucket, rec, offset.x, offset.y, walk_current_group};
  auto& list = pick_state.candidates;
  // The empty test covers a first hit that lies exactly at the tolerance and so is not below
  // best_distance.
  if (d < pick_state.best_distance || list.empty()) {
    list.clear();
    pick_state.best_distance = d;
  } else if (s.end_points_only && (bucket->type == EL_TRACE || bucket->type == EL_ARC)) {
    // Equal end distances: the centre lines decide.
    const PICK_CANDIDATE& first = list.front();
    if (first.bucket->type != EL_TRACE && first.bucket->type != EL_ARC) return;
    // The first candidate may belong to another instance, so the point is shifted by that
    // candidate's own offset. It can speak for the whole list because traces and arcs kept here
    // share one centre-line distance.
    const lPOINT first_p{pick_state.point.x - first.offset_x, pick_state.point.y - first.offset_y};
    const uint32_t mine = centre_line_distance(bucket->type, rec, p);
    const uint32_t theirs = centre_line_distance(first.bucket->type, first.record, first_p);
    if (mine > theirs) return;
    if (mine < theirs) list.clear();
  }
  list.push_back(found);
}

// Marks the text whose members are being visited and puts the former value back on any exit,
// including an exception. consider() and passing_elements() store the mark in their candidates,
// and selection_totals() reads the text from it.
class GROUP_SCOPE {
 public:
  explicit GROUP_SCOPE(TEXT_BLOCK* group) : saved_(walk_current_group) { walk_current_group = group; }
  ~GROUP_SCOPE() { walk_current_group = saved_; }
  GROUP_SCOPE(const GROUP_SCOPE&) = delete;
  GROUP_SCOPE& operator=(const GROUP_SCOPE&) = delete;

 private:
  TEXT_BLOCK* saved_;
};

// Visits the records of every bucket that passes the filter; blocks and groups per the walk flags.
template <class VISIT>
void walk_list(BUCKET_HEAD* head, const lPOINT& offset, uint8_t flags, VISIT& visit) {
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->type == EL_SR_BLOCK) {
      SR_BLOCK* block = b->sr_block();
      if (!(flags & WALK_EXPAND) || !block) continue;
      // Walks the block's contents once per instance. Offsets add up through nested blocks; with
      // nx 3 and step_x 100 the columns are visited at 0, 100 and 200.
      for (int32_t i = 0; i < block->params.nx; ++i)
        for (int32_t j = 0; j < block->params.ny; ++j)
          walk_list(block, {offset.x + i * block->params.step_x, offset.y + j * block->params.step_y}, flags, visit);
      continue;
    }
    if (b->type == EL_GROUP) {
      if (!(flags & WALK_EXPAND) || !b->block) continue;
      GROUP_SCOPE scope(b->text_block());
      walk_list(b->block, offset, flags, visit);
      continue;
    }
    // Only buckets with records of their own are tested here; blocks and groups are entered above
    // without asking the filter.
    if (!(flags & WALK_UNFILTERED) && !b->passes_filter()) continue;
    visit(b, offset);
  }
}

// Negative layers and clear levels are left out unless their flag is set. The walk starts at
// offset 0 and picks up offsets only from blocks.
template <class VISIT>
void walk_layer(LAYER_DATA& layer, uint8_t flags, VISIT& visit) {
  if (layer.layer_negative() && !(flags & WALK_NEGATIVE_LAYERS)) return;
  for (SUBLAYER* s = layer.first; s; s = s->next) {
    if (s->is_clear() && !(flags & WALK_CLEAR_LEVELS)) continue;
    walk_list(s, {0, 0}, flags, visit);
  }
}

// Every bucket, hidden ones and those the filter rejects included.
template <class VISIT>
void walk_layer_all_buckets(LAYER_DATA& layer, uint8_t flags, VISIT& visit) {
  walk_layer(layer, flags | WALK_UNFILTERED, visit);
}

// Any selector but PICK_BOTH is compared with the database number itself, so those constants must
// equal it. A hidden database is not searched even when it is named.
bool database_searched(int selector, int database) {
  return (selector == PICK_BOTH || selector == database) && element_dbs[database].is_shown();
}

}  // namespace

namespace {
// What one search looks at: databases, layers, walk flags, element kinds and measures.
struct SEARCH_SPEC {
  int selector = PICK_BOTH;
  lPOINT point;
  uint32_t tolerance = NO_DISTANCE_LIMIT;
  bool end_points_only = false;
  bool centre_line_only = false;
  uint8_t walk_flags = WALK_ALL;
  uint8_t kinds = KIND_FLASHES | KIND_TRACES | KIND_POLYGONS;
  LAYER_SET layers;
  bool (*hook)(const EL_HANDLE&) = accept_visited;
  bool keep_candidates = false;  // a second pass adds to the first one's list and best distance
};

// Runs one search and leaves its result in pick_state. A first pass starts from an empty list with
// the tolerance as best distance; a pass that keeps candidates ignores its tolerance and must
// match or beat the earlier best.
bool run_search(const SEARCH_SPEC& spec) {
  if (!spec.keep_candidates) {
    pick_state.candidates.clear();
    pick_state.best_distance = spec.tolerance;
  }
  pick_state.point = spec.point;
  pick_state.end_point_mode = 1;
  pick_state.found_index = -1;
  // Kinds switched off in the view cannot be picked, whatever the caller asks for.
  const uint8_t kinds = spec.kinds & view_visibility_flags & (KIND_FLASHES | KIND_TRACES | KIND_POLYGONS);
  if (!kinds) {
    current_el_handle.reset();
    return false;
  }
  EL_SNAPSHOT snapshot;
  SEARCH search;
  search.measured_types = measured_types_of(kinds);
  search.end_points_only = spec.end_points_only;
  search.centre_line_only = spec.centre_line_only;
  search.walk_flags = spec.walk_flags;
  search.window = model_hooks::pick_window();
  search.element_hook = spec.hook;
  auto visit = [&search](EL_BUCKET* b, const lPOINT& offset) {
    if (!(search.measured_types & (1u << b->type))) return;
    for (EL_REC* r = b->first; r; r = r->next) consider(search, b, r, offset);
  };
  // The selected elements are walked first. choose_candidate() sorts stably by a key without the
  // database, so of two equal keys the selected element stays in front.
  for (int database : {1, 0}) {
    if (!database_searched(spec.selector, database)) continue;
    int layer = spec.layers.first;
    while (spec.layers.next(layer))
      if (layer >= 1) walk_layer(element_dbs[database].layers[layer], spec.walk_flags, visit);
  }
  return !pick_state.candidates.empty();
}

// Takes kinds and layers from the selection filter and leaves the decision on a single element to
// the hook.
bool collect_with_hook(int selector, const lPOINT& point, uint32_t tolerance, bool end_points_only, uint8_t walk_flags,
                       bool (*hook)(const EL_HANDLE&)) {
  SEARCH_SPEC spec;
  spec.selector = selector;
  spec.point = point;
  spec.tolerance = tolerance;
  spec.end_points_only = end_points_only;
  spec.walk_flags = walk_flags;
  spec.kinds = kinds_of_filter();
  spec.layers = filter_layer_set();
  spec.hook = hook;
  return run_search(spec);
}
}  // namespace

bool collect_candidates(int selector, const lPOINT& point, uint32_t tolerance, bool end_points_only,
                        uint8_t walk_flags) {
  return collect_with_hook(selector, point, tolerance, end_points_only, walk_flags, accept_visited);
}

// ---------------------------------------------------------------------------------------------
// Choice

namespace {
// One candidate with the values that order ties: level, type and aperture.
struct SELECTED_EL {
  const PICK_CANDIDATE* candidate;
  int32_t database, layer, ordinal;
  uint32_t type, aperture;

  // The database is left out, so an element keeps its place in the order when it moves into or out
  // of the selection.
  auto key() const { return std::tuple(layer, ordinal, type, aperture); }
};

SELECTED_EL location_of(const PICK_CANDIDATE& c) {
  const SUBLAYER_ID id = SUBLAYER_ID::from_bucket(c.bucket);
  // Paths are told apart by their tool, not by the bucket's aperture.
  const uint32_t aperture = c.bucket->type == EL_PATH ? static_cast<pkPOLY_D*>(c.record)->tool : c.bucket->aperture;
  return {&c, id.database, id.layer, id.ordinal, c.bucket->type, aperture};
}

// Bisection as the C library's bsearch does it: any one of equal entries.
int bisect(const std::vector<SELECTED_EL>& sorted, const std::tuple<int32_t, int32_t, uint32_t, uint32_t>& key) {
  int low = 0, high = static_cast<int>(sorted.size()) - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const auto k = sorted[static_cast<size_t>(mid)].key();
    if (k == key) return mid;
    if (k < key) low = mid + 1;
    else high = mid - 1;
  }
  return -1;
}
}  // namespace

namespace {
// The candidate loaded as a deep copy: a text member as its text, the end or segment nearest the
// pick point remembered, the instance offset kept.
void load_candidate(EL_HANDLE& handle, const PICK_CANDIDATE& candidate, bool end_points_only);
}  // namespace

// Picks one of the tied candidates and loads it; with none it returns null and leaves the handle
// as it was. The returned pointer leads into pick_state.candidates, so it dies with the next
// search or clear.
const PICK_CANDIDATE* choose_candidate(EL_HANDLE& handle, const EL_HANDLE* previous, bool end_points_only) {
  const auto& list = pick_state.candidates;
  if (list.empty()) return nullptr;
  const PICK_CANDIDATE* chosen = &list.front();
  if (list.size() > 1) {
    std::vector<SELECTED_EL> sorted;
    sorted.reserve(list.size());
    for (const PICK_CANDIDATE& c : list) sorted.push_back(location_of(c));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SELECTED_EL& a, const SELECTED_EL& b) { return a.key() < b.key(); });
    size_t index = 0;
    // If the previous pick is among the ties, the next one is taken, wrapping round: found at 2 of
    // 3, the index becomes (2 + 1) % 3 = 0. Otherwise the first in order is chosen.
    if (previous && previous->type != EL_NONE) {
      const int found = bisect(sorted, {previous->layer, previous->ordinal, previous->type, previous->aperture});
      if (found >= 0) index = (static_cast<size_t>(found) + 1) % sorted.size();
    }
    chosen = sorted[index].candidate;
  }
  // Tells go_to_active_element() to look up its position from the candidates again.
  pick_state.found_index = -1;
  load_candidate(handle, *chosen, end_points_only);
  return chosen;
}

namespace {
void load_candidate(EL_HANDLE& handle, const PICK_CANDIDATE& candidate, bool end_points_only) {
  const PICK_CANDIDATE* chosen = &candidate;
  handle.load({chosen->bucket, chosen->record}, true);
  handle.offset_x = chosen->offset_x;
  handle.offset_y = chosen->offset_y;
  // The nearest end and segment are sought in the record's own coordinates, so the instance offset
  // comes off the pick point.
  const int32_t x = pick_state.point.x - chosen->offset_x, y = pick_state.point.y - chosen->offset_y;
  if (chosen->group) {
    // A member of a text group is picked as the text.
    handle.type = EL_GROUP;
    // The net word of NET_NONE without flags: -1 * 64.
    handle.net = -64;
    handle.x1 = chosen->group->spec.origin_x;
    handle.y1 = chosen->group->spec.origin_y;
  } else if (handle.type == EL_TRACE || handle.type == EL_ARC) {
    handle.pick_end_near(x, y, false);
  } else if (handle.type == EL_POLYGON || handle.type == EL_PATH) {
    handle.pick_segment_near(x, y, end_points_only, false);
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Picks at a point

const PICK_CANDIDATE* pick_element_at(EL_HANDLE& handle, int selector, bool end_points_only, bool show,
                                      uint32_t tolerance) {
  collect_candidates(selector, model_hooks::cursor_position(), tolerance, end_points_only);
  // Copied because choose_candidate() overwrites the handle; the copy lets a repeated pick step
  // through the ties.
  const EL_HANDLE previous = handle;
  const PICK_CANDIDATE* chosen = choose_candidate(handle, &previous, end_points_only);
  if (chosen && show) {
    lPOINT at;
    handle.pick_point(at);
    model_hooks::go_to_point(at);
  }
  return chosen;
}

// The hook drops everything but traces, and arcs if wanted. The plus signs turn both lambdas into
// plain function pointers, so the two branches have one type.
const PICK_CANDIDATE* pick_trace_at(EL_HANDLE& handle, int selector, bool end_points_only, bool arcs) {
  bool (*const hook)(const EL_HANDLE&) =
      arcs ? +[](const EL_HANDLE& h) { return (h.type == EL_TRACE || h.type == EL_ARC) && accept_visited(h); }
           : +[](const EL_HANDLE& h) { return h.type == EL_TRACE && accept_visited(h); };
  collect_with_hook(selector, model_hooks::cursor_position(), NO_DISTANCE_LIMIT, end_points_only, WALK_ALL, hook);
  const EL_HANDLE previous = handle;
  return choose_candidate(handle, &previous, end_points_only);
}

// Negative modes look among the selected elements, others among the unselected. The result lands
// in active_element, which is emptied when nothing is found.
const PICK_CANDIDATE* pick_at_point(int mode, int32_t x, int32_t y, bool end_points_only) {
  const EL_HANDLE previous = active_element;
  // Mode 0 starts a new selection. Deselecting everything first puts the old selection back among
  // the elements that can be picked.
  if (mode == 0) select_all_elements(false);
  collect_candidates(mode < 0 ? PICK_SELECTED : PICK_UNSELECTED, {x, y}, NO_DISTANCE_LIMIT, end_points_only);
  const PICK_CANDIDATE* chosen = choose_candidate(active_element, &previous, end_points_only);
  if (!chosen) {
    active_element.reset();
    beep_warning();
    show_info("Could not %s anything", mode >= 0 ? "select" : "deselect");
    return nullptr;
  }
  lPOINT at;
  active_element.pick_point(at);
  model_hooks::go_to_point(at);
  return chosen;
}

// ---------------------------------------------------------------------------------------------
// Moving between the databases

namespace {
// Moves a whole bucket (a group or a top-level block) into the staging table's list of its level.
void move_bucket_to_staging(EL_BUCKET* bucket) {
  // The level is read while the bucket still hangs in it.
  const SUBLAYER_ID id = SUBLAYER_ID::from_bucket(bucket);
  BUCKET_HEAD* head = target_sublayer(target_database, id.layer, id.ordinal);
  // The commit moves the staging table's layers up to its highest one only.
  ELEMENT_DB& staging = element_dbs[target_database];
  if (id.layer > staging.highest) staging.highest = id.layer;
  // Remembered because owner is overwritten below, while the old level must still be removed if
  // this was its last bucket.
  BUCKET_HEAD* old_head = bucket->owner;
  unlink_bucket(bucket);
  bucket->owner = head;
  bucket->next = head->first;
  head->first = bucket;
  if (old_head && old_head->marker == HEAD_SUBLAYER && !old_head->first)
    static_cast<SUBLAYER*>(old_head)->remove_if_empty();
}

// Moves one record into the staging bucket of the same level, aperture and type.
void move_record_to_staging(EL_BUCKET* bucket, EL_REC* record) {
  // Walks the links rather than the records, so taking out the first one needs no special case.
  for (EL_REC** link = &bucket->first; *link; link = &(*link)->next) {
    if (*link != record) continue;
    *link = record->next;
    break;
  }
  EL_BUCKET* target = bucket->target_like();
  record->next = target->first;
  target->first = record;
  // Only the receiving bucket's box is kept up here. The caller must recompute the old bucket's
  // box and remove the bucket if it is empty.
  target->box.add(record_box(bucket->type, record));
}

// Directs new buckets to staging database 2 for selecting or 3 for deselecting. The old settings
// are saved by the member initializer, before the constructor changes target_database, and come
// back when the scope ends.
struct STAGING_SCOPE {
  DATABASE_BYTES saved = save_database_bytes();
  explicit STAGING_SCOPE(bool select) { target_database = select ? 2 : 3; }
  ~STAGING_SCOPE() { restore_database_bytes(saved); }
  STAGING_SCOPE(const STAGING_SCOPE&) = delete;
  STAGING_SCOPE& operator=(const STAGING_SCOPE&) = delete;
};
}  // namespace

// Moves staging database 2 into 1, or 3 into 0. For a selection the staged elements are drawn
// before they move; a deselection asks for a full redraw, and only if something moved.
uint32_t commit_selection_change(bool select) {
  if (select) {
    model_hooks::draw_staged_elements(true);
    return move_database(1, 2, false, false);
  }
  const uint32_t moved = move_database(0, 3, false, false);
  if (moved) full_redraw = true;
  return moved;
}

// Moves the pick in the largest unit it belongs to: a step and repeat block with all its
// instances, else a whole text, else the single record.
void move_picked_element(const PICK_CANDIDATE& candidate, bool select) {
  describe_element_status(selection_filter, active_element);
  {
    STAGING_SCOPE staging(select);
    EL_BUCKET* bucket = candidate.bucket;
    // Tested before the group, so a text inside a block takes the whole block along.
    if (EL_BUCKET* block = bucket->outermost_block(); block && block->type == EL_SR_BLOCK) {
      move_bucket_to_staging(block);
    } else if (candidate.group) {
      move_bucket_to_staging(candidate.group->owner);
    } else {
      move_record_to_staging(bucket, candidate.record);
      bucket->recompute_bbox();
      // Comes last because the bucket may be gone afterwards.
      remove_bucket_if_empty(bucket);
    }
  }
  // Runs after the scope above has restored the database settings.
  commit_selection_change(select);
}

bool select_at_point(int mode, const lPOINT& point, bool end_points_only) {
  const PICK_CANDIDATE* chosen = pick_at_point(mode, point.x, point.y, end_points_only);
  if (chosen) {
    move_picked_element(*chosen, mode >= 0);
    std::string message;
    format_selection_message(message, mode, 1, true, false);
    show_info_text(message.c_str());
  }
  // The candidates point at places the element has just left. chosen is only compared with null
  // from here on.
  pick_state.candidates.clear();
  return chosen != nullptr;
}

namespace {
// The frame test of a frame selection: elements inside the frame (outside it while the view selects
// outside), and with crossing those that cross its edge too.
struct FRAME_TEST {
  const lRECT* frame = nullptr;
  bool crossing = false;
  bool inside = true;

  bool box_passes(const lRECT& box) const {
    if (!frame) return true;
    const bool within = box.is_inside(*frame), apart = box.disjoint(*frame);
    // With a frame from 0 to 100, a box from 90 to 110 is neither within nor apart, so it passes
    // only with crossing, whichever side is wanted.
    if (crossing && !within && !apart) return true;
    return inside ? within : apart;
  }
  // A bucket wholly on the unwanted side holds nothing that passes.
  bool bucket_may_pass(const lRECT& box) const {
    if (!frame) return true;
    // May let a bucket through in which nothing passes, since the records are tested one by one
    // later, but does not turn away one with a passing record.
    return inside ? !box.disjoint(*frame) : (crossing || !box.is_inside(*frame));
  }
  bool point_passes(int32_t x, int32_t y) const {
    if (!frame) return true;
    const bool within = x >= frame->xmin && x <= frame->xmax && y >= frame->ymin && y <= frame->ymax;
    return within == inside;
  }
};
}  // namespace

// Walks the source database and moves what passes the filter and the frame into staging, returning
// how many elements went. They stay there until the caller runs commit_selection_change().
uint32_t move_passing_to_staging(int mode, const LAYER_SET& layers, const lRECT* frame, bool crossing) {
  model_hooks::begin_busy(1);
  struct BUSY {
    ~BUSY() { model_hooks::end_busy(); }
  } busy;
  // Comes before the walk, so that the old selection is back in database 0 and is tested like the
  // rest.
  if (mode == 0) select_all_elements(false);
  current_el_handle.reset();
  FRAME_TEST test{frame, crossing, model_hooks::frame_selects_inside()};
  const int source = mode >= 0 ? 0 : 1;
  // Must be in place before the first move, which looks up its target through target_database.
  STAGING_SCOPE staging(mode >= 0);
  uint32_t moved = 0;
  int layer = layers.first;
  while (layers.next(layer)) {
    if (layer < 1) continue;
    for (SUBLAYER* s = element_dbs[source].layers[layer].first; s;) {
      // Read ahead, because moving a level's last bucket can remove the level; the bucket and
      // record loops do the same.
      SUBLAYER* next_level = s->next;
      for (EL_BUCKET* b = s->first; b;) {
        EL_BUCKET* next = b->next;
        if (!b->passes_filter()) {
          b = next;
          continue;
        }
        if (b->type == EL_GROUP) {
          // A text group is tested and moved as a whole.
          lRECT box;
          bucket_bbox(b, box, false, false);
          // A text passes when the lower and upper corners of its box both lie on the wanted side;
          // crossing plays no part. With a frame, a box that is not ordered fails.
          if (frame &&
              (!box.is_ordered() || !test.point_passes(box.xmin, box.ymin) || !test.point_passes(box.xmax, box.ymax))) {
            b = next;
            continue;
          }
          GROUP_SCOPE scope(b->text_block());
          // The filter judges a text by a handle made from its level and aperture, with no net. It
          // counts as one element, however many records it holds.
          EL_HANDLE group(EL_GROUP);
          group.net = -64;
          group.aperture = b->aperture;
          group.layer = layer;
          group.ordinal = s->ordinal;
          if (selection_filter.accepts(group)) {
            move_bucket_to_staging(b);
            ++moved;
          }
        } else if (test.bucket_may_pass(b->box)) {
          for (EL_REC* r = b->first; r;) {
            EL_REC* next_record = r->next;
            if (test.box_passes(record_box(b->type, r))) {
              current_element = {b, r};
              current_el_handle.load(current_element, false);
              if (selection_filter.accepts(current_el_handle)) {
                move_record_to_staging(b, r);
                ++moved;
              }
            }
            r = next_record;
          }
          // Emptied before the bucket it was loaded from can be removed.
          current_el_handle.reset();
          b->recompute_bbox();
          remove_bucket_if_empty(b);
        }
        b = next;
      }
      s = next_level;
    }
  }
  // It may still point at a record that moved or a bucket that was removed.
  current_element = {};
  update_highest_layers(0xF);
  return moved;
}

// A change of 0 means a new selection, above 0 an addition, below 0 a removal. The selection is
// read as it is now, so the change must be committed before this is called.
void format_selection_message(std::string& out, int change, uint32_t count, bool highlight, bool with_filter) {
  const char* verb = change == 0 ? "selected" : change > 0 ? "added to selection" : "removed from selection";
  out = count_found_text(static_cast<int>(count), nullptr, verb);
  const SELECTION_PAIR selected;
  // Details follow only when the whole selection is one element, so adding one to an existing
  // selection gives just the count.
  const bool single = count != 0 && change >= 0 && selected.count == 1;
  if (single) {
    std::string size;
    const EL_BUCKET* b = selected.first.bucket;
    if (b->type <= EL_ARC || b->type == EL_GROUP) size = bucket_aperture_shape(b).size_text();
    else if (b->type == EL_PATH) size = str_printf("T%u", static_cast<pkPOLY_D*>(selected.first.record)->tool);
    out += " (" + dbp_short_text(selected.first) + (size.empty() ? "" : ", " + size) + ")";
  }
  if (highlight) {
    // The view marks the current element: a mark that goes away or appears needs a repaint.
    const bool was_marked = current_el_handle.type != EL_NONE;
    // Loaded as a deep copy; without a single element the handle is emptied, which takes the mark
    // away.
    if (single) current_el_handle.load(selected.first, true);
    else current_el_handle.reset();
    if (was_marked || current_el_handle.type != EL_NONE) full_redraw = true;
  }
  if (with_filter && !selection_filter.is_any()) {
    std::string restrictions;
    selection_filter.description(restrictions);
    out += " (" + restrictions + ")";
  }
}

uint32_t select_passing_elements(int mode, const LAYER_SET& layers, const lRECT* frame, bool crossing, bool quiet) {
  model_hooks::begin_wait_cursor();
  struct WAIT {
    ~WAIT() { model_hooks::end_wait_cursor(); }
  } wait;
  if (!quiet) show_progress("Searching");
  // NO_POINT_X stands for "no position". Set before the walk, it lets the test after it tell
  // whether a fault position turned up on the way.
  found_fault_position = {NO_POINT_X, 0};
  const uint32_t moved = move_passing_to_staging(mode, layers, frame, crossing);
  commit_selection_change(mode >= 0);
  if (!quiet) {
    std::string message;
    format_selection_message(message, mode, moved, true, true);
    show_info_text(message.c_str());
  }
  if (mode >= 0 && found_fault_position.x != NO_POINT_X) model_hooks::go_to_point(found_fault_position);
  // Cleared again so that go_to_active_element() does not jump to this old position.
  found_fault_position = {NO_POINT_X, 0};
  return moved;
}

uint32_t global_select(int mode, const lRECT* frame, bool crossing, bool show) {
  const uint32_t moved = select_passing_elements(mode, filter_layer_set(), frame, crossing, !show);
  model_hooks::redraw_if_needed();
  return moved;
}

// Picks the nearest element that has a net, takes the filter from it, and selects everything that
// passes with that net. Text and step and repeat contents end with an error and no change to the
// selection.
void select_net_at_point(int mode, const lPOINT& point) {
  const EL_HANDLE previous = active_element;
  // With WALK_EXPAND alone, negative layers and clear levels are not searched.
  collect_with_hook(mode < 0 ? PICK_SELECTED : PICK_UNSELECTED, point, NO_DISTANCE_LIMIT,
                    model_hooks::align_to_endpoints_only(), WALK_EXPAND, has_net);
  const PICK_CANDIDATE* chosen = choose_candidate(active_element, &previous, false);
  if (!chosen) {
    model_hooks::redraw_if_needed();
    return;
  }
  if (chosen->group) {
    pick_state.candidates.clear();
    show_error("Text has no net information");
    return;
  }
  if (EL_BUCKET* block = chosen->bucket->outermost_block(); block && block->type == EL_SR_BLOCK) {
    pick_state.candidates.clear();
    show_error("Cannot select inside a step and repeat block");
    return;
  }
  // chosen points into this list, so its last use must come before this line.
  pick_state.candidates.clear();
  if (net_of_word(active_element.net) == NET_NONE) {
    show_info_text("This element has no net information");
    return;
  }
  selection_filter.take_from_element(active_element);
  // Saved after the filter was taken from the element: only the net settings are put back at the
  // end, and the rest of the filter stays as taken.
  const uint8_t saved_all_nets = selection_filter.all_nets;
  const int32_t saved_net = selection_filter.net;
  selection_filter.all_nets = 0;
  selection_filter.set_net(active_element.net, false);
  global_select(mode, nullptr, false, true);
  selection_filter.all_nets = saved_all_nets;
  selection_filter.set_net(saved_net, true);
}

// active_element is both the previous pick and the result, so repeated calls at one spot step
// through equally near elements.
bool pick_with_filter(bool show) {
  clear_progress_text();
  const PICK_CANDIDATE* chosen =
      pick_element_at(active_element, PICK_BOTH, model_hooks::align_to_endpoints_only(), show, NO_DISTANCE_LIMIT);
  if (chosen) {
    describe_element_status(selection_filter, active_element);
    return true;
  }
  beep_warning();
  std::string restrictions;
  selection_filter.description(restrictions);
  if (restrictions.empty()) show_info_text("Nothing found");
  else show_info("Nothing found (%s)", restrictions.c_str());
  return false;
}

// ---------------------------------------------------------------------------------------------
// Go > Active Element

namespace {
// Every element that passes the filter on the filter's layers, both databases, in walking order.
std::vector<PICK_CANDIDATE> passing_elements() {
  std::vector<PICK_CANDIDATE> out;
  const uint8_t types = measured_types_of(kinds_of_filter() & view_visibility_flags);
  EL_SNAPSHOT snapshot;
  auto visit = [&](EL_BUCKET* b, const lPOINT& offset) {
    if (!(types & (1u << b->type))) return;
    for (EL_REC* r = b->first; r; r = r->next) {
      current_element = {b, r};
      current_el_handle.load(current_element, false);
      if (accept_visited(current_el_handle)) out.push_back({b, r, offset.x, offset.y, walk_current_group});
    }
  };
  const LAYER_SET layers = filter_layer_set();
  int layer = layers.first;
  while (layers.next(layer)) {
    if (layer < 1) continue;
    // Both databases are visited within a layer before the next layer. found_index counts in this
    // order, so changing it would change where a step leads.
    for (int database : {0, 1})
      if (element_dbs[database].is_shown()) walk_layer(element_dbs[database].layers[layer], WALK_ALL, visit);
  }
  return out;
}

// The record alone is not enough: instances of a step and repeat block share it and differ only in
// offset.
bool same_element(const PICK_CANDIDATE& a, const PICK_CANDIDATE& b) {
  return a.record == b.record && a.offset_x == b.offset_x && a.offset_y == b.offset_y;
}
}  // namespace

// Direction 0 goes to the first passing element; other values step by that many places from the
// last position. The list is built anew on each call, and only the index is remembered between
// calls.
bool go_to_active_element(int direction) {
  active_element.reset();
  const std::vector<PICK_CANDIDATE> passing = passing_elements();
  const int32_t count = static_cast<int32_t>(passing.size());
  // After a pick the index is -1, so the position is looked up from the first candidate. If that
  // one does not pass the filter, the index stays -1 and a step of 1 starts at the first element.
  if (direction != 0 && pick_state.found_index < 0 && !pick_state.candidates.empty()) {
    const PICK_CANDIDATE& first = pick_state.candidates.front();
    for (int32_t i = 0; i < count; ++i)
      if (same_element(passing[static_cast<size_t>(i)], first)) pick_state.found_index = i;
  }
  int32_t target = direction == 0 ? 0 : pick_state.found_index + direction;
  if (target < 0 || target >= count) {
    // Past either end: round to the other end.
    if (direction != 0 && count > 0) beep_warning();
    // With 5 elements, stepping on from index 4 gives 5 and wraps to 0; stepping back from 0 gives
    // -1 and wraps to 4. With none, a negative target stays at -1.
    target = target < 0 ? count - 1 : 0;
  }
  if (count == 0 || target < 0) {
    pick_state.found_index = -1;
    show_error_number(110);
    return false;
  }
  pick_state.found_index = target;
  const PICK_CANDIDATE& element = passing[static_cast<size_t>(target)];
  // load_candidate() takes the offset off this point, so ends are sought nearest the origin of the
  // record's coordinates and not near an old cursor position.
  pick_state.point = {element.offset_x, element.offset_y};
  load_candidate(active_element, element, false);
  if (active_element.type == EL_POLYGON || active_element.type == EL_PATH) {
    // Stepping through elements starts a polygon or path at its first segment, whatever lies
    // nearest the origin.
    active_element.picked_poly = active_element.segment_chain();
    active_element.picked_index = 0;
    active_element.picked_end = 0;
    active_element.refresh_ends();
  }
  describe_element_status(selection_filter, active_element);
  if (selection_filter.element_type_id() == 24 && found_fault_position.x != NO_POINT_X) {
    model_hooks::go_to_point(found_fault_position);
  } else {
    lPOINT at;
    active_element.pick_point(at);
    model_hooks::go_to_point(at);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Snapping searches of the edit tools

namespace {
// The kinds are given by the tool, not by the filter's type row; layers and the default hook still
// follow the filter.
SEARCH_SPEC snapping_spec(uint8_t kinds, uint8_t walk_flags) {
  SEARCH_SPEC spec;
  spec.point = model_hooks::cursor_position();
  spec.kinds = kinds;
  spec.walk_flags = walk_flags;
  spec.layers = filter_layer_set();
  return spec;
}

void show_picked(const EL_HANDLE& handle) {
  lPOINT at;
  handle.pick_point(at);
  model_hooks::go_to_point(at);
}
}  // namespace

// Looks for a trace or arc end first and falls back to centre lines. Both passes leave their
// result in pick_state, from which the handle and point are taken.
bool nearest_element(EL_HANDLE& handle, lPOINT& out_point) {
  if (!(view_visibility_flags & KIND_TRACES)) return false;
  SEARCH_SPEC spec = snapping_spec(KIND_TRACES, WALK_ALL);
  spec.end_points_only = true;
  run_search(spec);
  const bool at_an_end = !pick_state.candidates.empty() && pick_state.best_distance == 0;
  if (!at_an_end) {
    // No end exactly under the cursor: the centre lines compete under the same best distance.
    spec.end_points_only = false;
    spec.centre_line_only = true;
    // The second pass has to match or beat the nearest end: with an end 40 away and a trace 6 away
    // from the cursor, the trace wins.
    spec.keep_candidates = !pick_state.candidates.empty();
    if (!spec.keep_candidates) spec.tolerance = NO_DISTANCE_LIMIT;
    run_search(spec);
  }
  if (!choose_candidate(handle, nullptr, at_an_end)) return false;
  handle.pick_point(out_point);
  return true;
}

bool nearest_trace_point(EL_HANDLE& handle, bool end_points_only, bool traces_only) {
  if (!(view_visibility_flags & KIND_TRACES)) return false;
  // Without WALK_EXPAND, traces inside blocks and groups are not found.
  SEARCH_SPEC spec = snapping_spec(KIND_TRACES, WALK_NEGATIVE_LAYERS);
  spec.end_points_only = end_points_only;
  if (traces_only) spec.hook = [](const EL_HANDLE& h) { return h.type == EL_TRACE && accept_visited(h); };
  if (!run_search(spec) || !choose_candidate(handle, nullptr, end_points_only)) return false;
  show_picked(handle);
  return true;
}

bool nearest_pad(EL_HANDLE& handle, bool paint_only) {
  if (!(view_visibility_flags & KIND_FLASHES)) return false;
  // paint_only walks with no flags, which leaves out blocks, groups and clear levels as well as
  // negative layers.
  SEARCH_SPEC spec = snapping_spec(KIND_FLASHES, paint_only ? 0 : WALK_ALL);
  // Needed because the flash kind measures paths too.
  spec.hook = [](const EL_HANDLE& h) { return h.type == EL_PAD && accept_visited(h); };
  if (paint_only) {
    // A copy, so the test reads the filter's layers while spec.layers is being replaced.
    const LAYER_SET all = spec.layers;
    spec.layers = LAYER_SET(
        [&all](int l) { return all.contains(l) && !(layer_attrs[l].cfg.state & (LAYER_NEGATIVE | LAYER_SCRATCH)); });
  }
  return run_search(spec) && choose_candidate(handle, nullptr, false);
}

const PICK_CANDIDATE* nearest_routing_path(EL_HANDLE& handle) {
  // Asks for both kinds, so paths are found while either is visible; the hook then drops pads and
  // polygons.
  SEARCH_SPEC spec = snapping_spec(KIND_FLASHES | KIND_POLYGONS, WALK_ALL);
  spec.hook = [](const EL_HANDLE& h) { return h.type == EL_PATH && accept_visited(h); };
  return run_search(spec) ? choose_candidate(handle, nullptr, false) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Totals of the selection

namespace {
// The common property is the first property node the elements carry; a later element with another
// one (or none where the others had one) makes it "several".
void merge_common_property(SELECTION_TOTALS& totals, const CUST_PROP* first) {
  const int32_t state = first ? SELECTION_TOTALS::PROPERTY_COMMON : SELECTION_TOTALS::PROPERTY_NONE;
  if (totals.property_state == SELECTION_TOTALS::PROPERTY_UNSET) {
    totals.property_state = state;
    totals.property_name = first ? first->name : nullptr;
    totals.property_value = first ? first->value : 0;
    return;
  }
  if (totals.property_state == SELECTION_TOTALS::PROPERTY_SEVERAL) return;
  // Values 5, 5 and 7 of one property give common, common, several, and several is final.
  const bool same = state == totals.property_state &&
                    (!first || (first->name == totals.property_name && first->value == totals.property_value));
  if (!same) totals.property_state = SELECTION_TOTALS::PROPERTY_SEVERAL;
}
}  // namespace

// Adds one bucket to running totals, so it can be called for bucket after bucket with the same
// object.
bool selection_totals(EL_BUCKET* bucket, SELECTION_TOTALS& totals) {
  EL_HANDLE element;
  for (EL_REC* r = bucket->first; r; r = r->next) {
    element.load({bucket, r}, false);
    const int32_t length = element.length();
    // A length past the 32-bit signed range shows up negative; read as unsigned, -2147483648
    // counts as 2147483648.
    totals.length += length < 0 ? static_cast<double>(static_cast<uint32_t>(length)) : length;
    if (totals.count++ == 0) {
      totals.layer = element.layer;
      totals.aperture = bucket->aperture;
      totals.net = element.net;
    } else {
      // Layer 0 means several layers. Elements always differ from it afterwards if they lie on a
      // real layer, so it stays.
      if (element.layer != totals.layer) totals.layer = 0;
      if (bucket->aperture != totals.aperture) totals.aperture = NO_APERTURE;
      // -128 is the net word of NET_SEVERAL without flags: -2 * 64. The flags of the two words are
      // not compared.
      if (net_of_word(element.net) != net_of_word(totals.net)) totals.net = -128;
    }
    merge_common_property(totals, element.props);
    if (walk_current_group) {
      const std::string& text = walk_current_group->spec.text;
      // "?" marks that no text was met yet; an empty text afterwards means the texts differ.
      if (totals.text == "?") totals.text = text;
      else if (totals.text != text) totals.text.clear();
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The element under a marker point

bool pick_containing_element(int32_t x, int32_t y, const LAYER_SET& layers, bool all_polarities, EL_HANDLE& handle) {
  // This search has its own visitor, so it sets up pick_state itself for choose_candidate().
  pick_state.candidates.clear();
  pick_state.best_distance = NO_DISTANCE_LIMIT;
  pick_state.point = {x, y};
  pick_state.end_point_mode = 1;
  OUTLINE_SCOPE outlines;
  EL_SNAPSHOT snapshot;
  bool done = false;
  auto visit = [&](EL_BUCKET* b, const lPOINT& offset) {
    if (done) return;
    EXTENT half{0, 0};
    if (b->type <= EL_ARC || b->type == EL_GROUP) {
      const APERTURE_SHAPE& shape = bucket_aperture_shape(b);
      // A shape without an outline cannot contain the point, so its whole bucket is passed over.
      if (!flash_outline(shape)) return;
      const EXTENT e = shape.extent(true);
      // Half the aperture, rounded up so the box test does not cut off an odd size: width 7 gives
      // 4.
      half = {(e.w + 1) >> 1, (e.h + 1) >> 1};
    }
    const lPOINT p{x - offset.x, y - offset.y};
    lRECT bucket_box;
    bucket_bbox(b, bucket_box, true, false);
    if (!bucket_box.is_ordered() || p.x < bucket_box.xmin || p.x > bucket_box.xmax || p.y < bucket_box.ymin ||
        p.y > bucket_box.ymax)
      return;
    for (EL_REC* r = b->first; r && !done; r = r->next) {
      const lRECT box = record_box(b->type, r);
      if (p.x < box.xmin - half.w || p.x > box.xmax + half.w || p.y < box.ymin - half.h || p.y > box.ymax + half.h)
        continue;
      const DBP dbp{b, r};
      // The outline is built for one record and freed at the end of its turn. The box tests before
      // it keep that work to records near the point.
      POLYGROUP_PTR outline(dbp_outline(dbp));
      bool inside = false;
      for (const lPOLYGROUP* g = outline.get(); g && !inside; g = g->next) inside = g->contains_point(p.x, p.y);
      if (!inside) continue;
      const uint32_t d = dbp_distance(dbp, p.x, p.y, true);
      // Only a strictly nearer element replaces the one held, so the first of equals stays and
      // there is never a tie to choose from.
      if (d >= pick_state.best_distance) continue;
      pick_state.candidates.assign(1, {b, r, offset.x, offset.y, walk_current_group});
      pick_state.best_distance = d;
      // Nothing can be nearer than 0, so the rest of the walk is cut short.
      done = d == 0;
    }
  };
  const uint8_t flags = WALK_EXPAND | WALK_NEGATIVE_LAYERS | (all_polarities ? WALK_CLEAR_LEVELS : 0);
  // A cancel or lack of memory ends the walk early, and the best element found until then is still
  // used.
  try {
    int layer = layers.first;
    while (layers.next(layer) && !done) {
      if (layer < 1) continue;
      for (int database : {0, 1})
        if (!done) walk_layer_all_buckets(element_dbs[database].layers[layer], flags, visit);
    }
  } catch (const USER_CANCEL_EXCEPTION&) {
  } catch (const std::bad_alloc&) {}
  const bool chosen = choose_candidate(handle, nullptr, false) != nullptr;
  current_el_handle.reset();
  return chosen;
}
