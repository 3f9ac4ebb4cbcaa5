#include "geometry/boolean_engine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "geometry/affine.h"
#include "geometry/arc.h"
#include "geometry/boolean_assemble.h"
#include "geometry/boolean_keep.h"
#include "geometry/boolean_trace.h"
#include "geometry/containment.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/meetings.h"
#include "geometry/planar_graph.h"
#include "geometry/poly_cleanup.h"
#include "geometry/poly_text.h"
#include "geometry/polygon_area.h"
#include "geometry/well_formed.h"
#include "utility/exceptions.h"
#include "utility/process_state.h"

int boolean_operation = BOOL_UNION;
uint32_t tiny_polygon_threshold = 0xFFFFFFFF;
OPERAND_WALKER operand_walkers[2];
int walk_choice = 0;
TRACE_BUILDER trace_builder;
BOOLEAN_RUN* current_run = nullptr;
int32_t moved_hole_count = 0;
ELEMENT_OUTLINE_HOOK element_outline_hook = nullptr;
uint32_t element_outline_options = 0;

namespace {
// Owners of what a run builds: one group (its polygons go with it), or a whole list of groups.
using OWNED_GROUP = std::unique_ptr<lPOLYGROUP>;
struct GROUP_LIST_DELETER {
  void operator()(lPOLYGROUP* first) const { free_polygroup_list(first); }
};
using OWNED_GROUP_LIST = std::unique_ptr<lPOLYGROUP, GROUP_LIST_DELETER>;

std::vector<BOOLEAN_FAILURE> failures;
constexpr size_t MAX_FAILURES_KEPT = 64;
uint64_t give_ups = 0;

const bool registered_threshold = register_process_state(
    "geometry: boolean engine threshold", [] { return tiny_polygon_threshold == 0xFFFFFFFF; },
    [] { tiny_polygon_threshold = 0xFFFFFFFF; });
const bool registered_hook = register_process_state(
    "geometry: element outline hook and options",
    [] { return element_outline_hook == nullptr && element_outline_options == 0; },
    [] {
      element_outline_hook = nullptr;
      element_outline_options = 0;
    });
// The arrays keep their capacity between runs by design; the failure log is a diagnostic record.
const bool registered_arrays = register_reset_state("geometry: boolean engine arrays", [] {
  free_engine_arrays();
  std::vector<BOOLEAN_FAILURE>().swap(failures);
});

// Restores the run pointer when an entry returns or throws.
struct RUN_SCOPE {
  BOOLEAN_RUN run;
  BOOLEAN_RUN* saved = current_run;
  RUN_SCOPE() { current_run = &run; }
  ~RUN_SCOPE() { current_run = saved; }
};

void reset_engine() {
  for (OPERAND_WALKER& w : operand_walkers) {
    w.crossings.clear();
    w.events.clear();
    w.current = w.next = nullptr;
    w.piece_flags = 0;
    w.piece_length = 0;
  }
  trace_builder.restart();
  moved_hole_count = 0;
  walk_choice = 0;
}

void set_up(int op, pkPOLY* first, pkPOLY* second, KEEP_TEST k0, KEEP_TEST k1) {
  boolean_operation = op;
  OPERAND_WALKER& w0 = operand_walkers[0];
  OPERAND_WALKER& w1 = operand_walkers[1];
  w0.own = first;
  w0.other = second;
  w1.own = second;
  w1.other = first;
  w0.other_walker = &w1;
  w1.other_walker = &w0;
  w0.keep = k0;
  w1.keep = k1;
  reset_engine();
}

constexpr uint32_t RUN_FLAGS = POLY_CROSSED | POLY_MOVED | POLY_TRACED | POLY_TAKEN_WHOLE;

// Marks of an earlier run mean nothing to this one.
void clear_run_flags(pkPOLY* p) {
  if (!p || !p->group) return;
  for (lPOLY* q = p->group->polygons; q; q = q->next) q->flags &= ~RUN_FLAGS;
}

uint32_t outline_mark(const pkPOLY* a, const pkPOLY* b) {
  uint32_t m = 0;
  for (const pkPOLY* p : {a, b})
    if (p && p->group && p->group->polygons) m |= p->group->polygons->flags & POLY_MARK;
  return m;
}

void append_chain(lPOLYGROUP** out, lPOLYGROUP* chain) {
  while (*out) out = &(*out)->next;
  *out = chain;
}

lPOLY* outline_of(pkPOLY* p) { return p->group ? p->group->polygons : nullptr; }
int polygon_count(pkPOLY* p) { return p->group ? list_length(p->group->polygons) : 0; }

// ----- The runs ---------------------------------------------------------------------------------

pkPOLY* merge_once(pkPOLY* a, pkPOLY* b) {
  RUN_SCOPE scope;
  a->prepare(true);
  b->prepare(true);
  if (a->is_empty() || b->is_empty()) return nullptr;
  set_up(BOOL_UNION, a, b, keep_outside_other, keep_outside_other);
  const uint32_t mark = outline_mark(a, b);
  const int32_t net_high = a->group->net & ~63;
  a->pair_walk(*b, meet_items);
  if (prepare_meeting_arrays(false)) {
    // Only the tracing reads the marks: a group with thousands of holes that a sweep tries against
    // thousands of pieces it does not meet is not walked hole by hole for each of them.
    clear_run_flags(a);
    clear_run_flags(b);
    if (operand_walkers[0].crossings.size() == 1) {
      if (!trace_single_meeting()) return nullptr;
    } else {
      trace_all_contours();
    }
    pkPOLY* united = assemble_union(a, b);
    if (!united) {
      clear_run_flags(a);
      clear_run_flags(b);
    }
    return united;
  }
  // No crossing: one group inside the other, or apart.
  pkPOLY* contained = a;
  pkPOLY* container = b;
  if (outline_of(a)->box == outline_of(b)->box && polygon_count(a) >= polygon_count(b)) std::swap(contained, container);
  if (!samples_inside(3, *outline_of(contained), *container, 1)) {
    if (!samples_inside(3, *outline_of(container), *contained, 1)) return nullptr;
    std::swap(contained, container);
  }
  const bool in_place = merge_contained_holes(*contained, *container);
  pkPOLY* result = container;
  if (!in_place) result = new pkPOLY(std::move(*container));  // with its caches
  result->group->net = net_high | (result->group->net & 63);
  result->group->polygons->flags |= mark;
  return result;
}

OWNED_GROUP_LIST intersect_once(pkPOLY* a, pkPOLY* b) {
  RUN_SCOPE scope;
  a->prepare(true);
  b->prepare(true);
  if (a->is_empty() || b->is_empty()) return nullptr;
  clear_run_flags(a);
  clear_run_flags(b);
  set_up(BOOL_INTERSECTION, a, b, keep_inside_other, keep_inside_other);
  const uint32_t mark = outline_mark(a, b);
  a->pair_walk(*b, meet_items);
  if (prepare_meeting_arrays(false)) trace_all_contours();
  take_uncrossed_inside(*a, *b, true);
  take_uncrossed_inside(*b, *a, false);
  lPOLYGROUP* groups = nullptr;
  assemble_result(&groups, mark);
  return OWNED_GROUP_LIST(groups);
}

int cut_once(CListE<pkPOLY>* pieces, pkPOLY* entry, pkPOLY* cutter) {
  RUN_SCOPE scope;
  entry->prepare(true);
  cutter->prepare(false);
  if (entry->is_empty()) return 1;
  if (cutter->is_empty()) return 0;
  clear_run_flags(entry);
  clear_run_flags(cutter);
  set_up(BOOL_DIFFERENCE, entry, cutter, keep_outside_other, keep_strictly_inside);
  const uint32_t mark = outline_mark(entry, cutter);
  const int32_t net_high = entry->group->net & ~63;
  entry->pair_walk(*cutter, meet_items);
  if (prepare_meeting_arrays(false)) {
    trace_all_contours();
    take_uncrossed_polygons(0, *cutter, *entry, true);
    take_cutter_polygons(*cutter, *entry);
    lPOLYGROUP* assembled = nullptr;
    int contours = 0;
    const int counted = assemble_result(&assembled, mark, &contours);
    OWNED_GROUP_LIST groups(assembled);
    if (groups) {
      while (groups) {
        OWNED_GROUP_LIST rest(groups->next);
        groups->next = nullptr;
        groups->net = net_high | (groups->net & 63);
        pieces->AddTail(pkPOLY(groups.release()));
        groups = std::move(rest);
      }
      return 3;
    }
    if (counted > 0) return 1;
    // Contours were traced and every one cleaned to nothing (the entry a strip a unit or two wide
    // along the cutter's edge, the rest of it a sliver beside that edge): nothing remains. An
    // interior point of such an entry may lie in the sliver, which kept the whole entry.
    if (contours > 0) return 1;
    lPOINT inner;
    interior_point(*entry, inner);
    return cutter->contains_point(inner.x, inner.y) ? 1 : 0;
  }
  const lPOINT p = outline_of(entry)->vertex_point(0);
  const int at = cutter->outer->locate_point(p.x, p.y, 2);
  if (at == 0) {
    const lPOINT q = outline_of(cutter)->vertex_point(0);
    if (entry->locate_point(q.x, q.y, 0) == 0) return 0;
    cut_without_crossing(pieces, *entry, *cutter, true);
    if (pieces->count == 0) return 2;
    pieces->AddHead(pkPOLY(entry->take_group()));
    return 3;
  }
  if (at != 2 && cutter->locate_point(p.x, p.y, 0) == 0) return 0;
  cut_without_crossing(pieces, *entry, *cutter, false);
  entry->free_group();
  if (pieces->count == 0) return 1;
  pkPOLY first = pieces->RemoveHead();
  entry->set_group(first.take_group());
  return 2;
}

// Whether `other` less `to` leaves nothing: what it holds beyond `to` lies within rounding of its
// edge (a strip a unit or two wide beside its own copy moved by a unit), and so the union of the two
// is `to` as it is. Both are left as they are.
bool adds_nothing(const pkPOLY& to, const pkPOLY& other) {
  if (!to.group || !other.group) return false;
  pkPOLY entry(*other.group), cutter(*to.group);
  CListE<pkPOLY> pieces;
  try {
    return cut_once(&pieces, &entry, &cutter) == 1;
  } catch (const QTR_EXCEPTION&) {
    return false;
  }
}

// A temporary prepared group over the polygon alone (its chain cut at the polygon). The polygon is
// only lent: it goes back to its chain, and the group never frees it, also when building the
// cache fails.
class LONE_POLYGON {
 public:
  explicit LONE_POLYGON(lPOLY* p) : polygon_(p), saved_next_(p->next) {
    prepared.group = new lPOLYGROUP();
    p->next = nullptr;
    prepared.group->polygons = p;
    try {
      prepared.build_cache();
    } catch (...) {
      give_back();
      throw;
    }
  }
  ~LONE_POLYGON() { give_back(); }
  LONE_POLYGON(const LONE_POLYGON&) = delete;
  LONE_POLYGON& operator=(const LONE_POLYGON&) = delete;

  pkPOLY prepared;

 private:
  void give_back() {
    prepared.release();
    if (prepared.group) prepared.group->polygons = nullptr;
    polygon_->next = saved_next_;
  }
  lPOLY* polygon_;
  lPOLY* saved_next_;
};

bool untangle_once(lPOLYGROUP** out, lPOLY* polygon) {
  RUN_SCOPE scope;
  if (polygon->is_degenerate()) return false;
  polygon->flags &= ~RUN_FLAGS;
  LONE_POLYGON lone(polygon);
  if (lone.prepared.is_empty()) return false;
  set_up(BOOL_UNTANGLE, &lone.prepared, &lone.prepared, keep_by_touch_winding, keep_by_touch_winding);
  lone.prepared.pair_walk(lone.prepared, meet_items);
  if (!prepare_meeting_arrays(true)) return false;
  polygon->flags |= POLY_CROSSED;
  trace_all_contours();
  lPOLYGROUP* groups = split_untangled();
  *out = groups ? groups : groups_from_result();
  return true;
}

lPOLYGROUP* outline_once(lPOLY* polygon) {
  RUN_SCOPE scope;
  if (polygon->is_degenerate()) return nullptr;
  lPOLY copy(*polygon);
  copy.flags &= ~RUN_FLAGS;
  LONE_POLYGON lone(&copy);
  if (lone.prepared.is_empty()) return nullptr;
  set_up(BOOL_OUTLINE, &lone.prepared, &lone.prepared, keep_by_row_winding, keep_by_row_winding);
  lone.prepared.pair_walk(lone.prepared, meet_items);
  if (!prepare_meeting_arrays(true)) return nullptr;
  trace_all_contours();
  return groups_from_result();
}

// ----- The retry of a run that failed ------------------------------------------------------------

// A copy of the group with arcs flattened into chords and every vertex on the even grid, so that
// the near-coincidences that upset a run are settled one way.
OWNED_GROUP snapped_copy(const lPOLYGROUP& g) {
  auto copy = std::make_unique<lPOLYGROUP>(g);
  CHORD_SETTINGS chords;
  chords.mode = 0;
  chords.max_chord = 40;
  lPOLY** link = &copy->polygons;
  while (*link) {
    lPOLY* p = *link;
    p->flatten_arcs(chords);
    for (int32_t i = 0; i < p->used; i += 2) p->points[i] &= ~1, p->points[i + 1] &= ~1;
    p->flags &= ~(POLY_SIMPLIFIED | RUN_FLAGS);
    p->recompute_bounds();
    p->simplify(0x04, 3);
    if (p->is_degenerate()) {
      *link = p->next;
      p->next = nullptr;
      delete p;
      continue;
    }
    link = &p->next;
  }
  return copy;
}

// Set while the second retry runs.
bool retry_well_formed = false;

// A snapped copy of an operand, prepared as the run wants it. In the second retry, an operand that
// passes back across itself by under a unit (an arc leaving a tip almost straight back, across the
// edge it left) is also made well formed, as a reader makes such an outline, when that leaves one
// group: where the other boundary passes there, its pieces have sides no decision can square, and
// its copy still crosses itself once the arc is in chords.
pkPOLY snapped_operand(const pkPOLY& p, bool flag) {
  OWNED_GROUP snapped = snapped_copy(*p.group);
  if (retry_well_formed && is_self_intersecting(*snapped, true)) {
    POLYGROUP_LIST list;
    list.first = snapped.release();
    list.make_well_formed(false, true, false);
    if (list.first && !list.first->next) snapped.reset(list.first), list.first = nullptr;
    else snapped = snapped_copy(*p.group);
  }
  pkPOLY copy(snapped.release());
  copy.prepare(flag);
  return copy;
}

std::string operands_text(std::initializer_list<const lPOLYGROUP*> groups) {
  POLYGROUP_LIST list;
  lPOLYGROUP** tail = &list.first;
  for (const lPOLYGROUP* g : groups) {
    if (!g) continue;
    *tail = new lPOLYGROUP(*g);
    tail = &(*tail)->next;
  }
  return write_polygon_text(list);
}

// The log is a diagnostic record: out of memory, the entry is left out rather than the result lost.
void record_failure(int op, bool recovered, std::string text) noexcept {
  if (!recovered) ++give_ups;
  if (failures.size() >= MAX_FAILURES_KEPT) return;
  try {
    failures.push_back({op, recovered, std::move(text)});
  } catch (const std::bad_alloc&) {}
}

void restore_operand(pkPOLY* p, bool flag) {
  clear_run_flags(p);
  if (p && p->group) {
    p->release();
    p->prepare(flag);
  }
}

// A retry result that is one of the temporary operands becomes an object of its own.
pkPOLY* detach_result(pkPOLY* r, pkPOLY& sa, pkPOLY& sb) {
  if (r != &sa && r != &sb) return r;
  auto own = std::make_unique<pkPOLY>(r->take_group());
  own->prepare(true);
  return own.release();
}

// Every entry runs through here: the run itself, and when it hits an internal inconsistency, a
// retry on snapped copies of the operands, and when that fails too, one on snapped copies made well
// formed. `describe` gives the operands' text for the failure record (taken before the retry
// touches anything); `retry` answers nullopt when it has no result either, and then the entry
// answers `unrecovered`. Whatever a failing attempt made is owned by that attempt and freed with it.
template <typename RUN, typename DESCRIBE, typename RETRY, typename RESULT = std::invoke_result_t<RUN>>
RESULT run_with_retry(int operation, RUN&& run, DESCRIBE&& describe, RETRY&& retry, RESULT unrecovered) {
  try {
    return run();
  } catch (const QTR_EXCEPTION&) {}
  std::string text = describe();
  std::optional<RESULT> result;
  for (const bool well_formed : {false, true}) {
    struct SCOPE {
      bool saved;
      explicit SCOPE(bool on) : saved(std::exchange(retry_well_formed, on)) {}
      ~SCOPE() { retry_well_formed = saved; }
    } scope(well_formed);
    try {
      result = retry();
    } catch (const QTR_EXCEPTION&) {}
    if (result) break;
  }
  record_failure(operation, result.has_value(), std::move(text));
  if (!result) return unrecovered;
  return std::move(*result);
}
}  // namespace

// ----- Guards -----------------------------------------------------------------------------------

BOOLEAN_RUN::BOOLEAN_RUN() : result(std::make_unique<lPOLYGROUP>()) {}
BOOLEAN_RUN::~BOOLEAN_RUN() = default;

bool self_mode() { return is_self_operation(boolean_operation); }

bool drop_empty_edges(lPOLY& p) {
  if (p.used <= 0 || p.count < 3 || (p.flags & POLY_OPEN)) return false;
  int32_t i = 0;
  bool any = false;
  for (int32_t k = 0; k < p.count && !any; ++k, i = p.next_index(i)) any = is_empty_edge(p, i);
  if (!any) return false;
  std::vector<int32_t> words;
  words.reserve(static_cast<size_t>(p.used));
  int32_t left = p.count;
  i = 0;
  for (int32_t k = 0; k < p.count; ++k) {
    const int32_t n = p.points[i] == NO_POINT ? ARC_ENTRY_WORDS : 2;
    if (left > 2 && is_empty_edge(p, i)) --left;
    else words.insert(words.end(), p.points + i, p.points + i + n);
    i += n;
  }
  p.set_points(words.data(), static_cast<int32_t>(words.size()), 0);
  p.flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE | POLY_SIMPLIFIED);
  p.recompute_bounds();
  return true;
}

bool drop_empty_edges(POLYGROUP_LIST& list) {
  bool any = false;
  for (lPOLYGROUP* g = list.first; g; g = g->next)
    for (lPOLY* p = g->polygons; p; p = p->next) any |= drop_empty_edges(*p);
  return any;
}

void free_engine_arrays() {
  for (OPERAND_WALKER& w : operand_walkers) {
    RECORD_ARRAY().swap(w.crossings);
    RECORD_ARRAY().swap(w.events);
    w.current = w.next = nullptr;
  }
  std::vector<int32_t>().swap(trace_builder.words);
  trace_builder.restart();
}

BOOLEAN_ENGINE_GUARD::BOOLEAN_ENGINE_GUARD(uint32_t threshold) : saved_(tiny_polygon_threshold) {
  tiny_polygon_threshold = std::max<uint32_t>(threshold, 4);
}

BOOLEAN_ENGINE_GUARD::~BOOLEAN_ENGINE_GUARD() {
  tiny_polygon_threshold = saved_;
  free_engine_arrays();
}

GEOMETRY_SESSION::GEOMETRY_SESSION(PROGRESS_CALLBACK callback, bool with_progress)
    : with_progress_(with_progress),
      saved_hook_(element_outline_hook),
      saved_options_(element_outline_options),
      saved_set_(current_layer_poly_set),
      guard_(0) {
  if (!with_progress) return;
  const PROGRESS_CALLBACK wanted = callback ? callback : progress_no_op;
  if (!(current_progress_reporter && current_progress_reporter->callback == wanted))
    reporter_ = std::make_unique<PROGRESS_REPORTER>(callback);
  element_outline_hook = nullptr;
  element_outline_options = 1;
}

GEOMETRY_SESSION::~GEOMETRY_SESSION() {
  if (with_progress_) {
    reporter_.reset();
    element_outline_hook = saved_hook_;
    element_outline_options = saved_options_;
    current_layer_poly_set = saved_set_;
  }
}

// ----- Entries ----------------------------------------------------------------------------------

namespace {
// A group still touching itself where the relaxed rule does not allow it, by a vertex within the
// meeting distance of another edge, is pinned there (the edge split at the vertex, the area the
// same) when that leaves it valid.
void pin_touches(lPOLYGROUP*& g) {
  if (!g || !g->polygons || !group_rings_cross(*g)) return;
  lPOLYGROUP* pinned = pinned_at_touches(*g);
  if (!pinned) return;
  pinned->next = std::exchange(g->next, nullptr);
  delete g;
  g = pinned;
}
void pin_touches(OWNED_GROUP& g) {
  if (!g || !g->polygons || !group_rings_cross(*g)) return;
  lPOLYGROUP* pinned = pinned_at_touches(*g);
  if (!pinned) return;
  pinned->next = std::exchange(g->next, nullptr);
  g.reset(pinned);
}

// A result group with a ring that crosses itself (by under a unit: a rounded meeting beside a
// near-parallel edge or an arc), or whose vertex lies on another of its edges away from a vertex
// of both, is not a valid operand for the next operation: it is rebuilt into
// well-formed groups, outside the run. The region a result covers is its non-zero outline: that
// repair first, the even-odd one second, each taken only when it keeps the area to within half a
// unit along the boundary (what settling a crossing of under a unit can move) and leaves valid
// groups, or groups that settle_groups makes valid; otherwise the group itself is settled so.
//
// The repair runs booleans whose answers are settled in turn; an answer that the repair makes
// again in the same form would settle without end, so settling nests only so deep.
constexpr int MAX_SETTLE_DEPTH = 2;
int settle_depth = 0;

OWNED_GROUP_LIST untwisted(const lPOLYGROUP& g);
lPOLYGROUP* spikes_cut_at_touches(const lPOLYGROUP& g);

// Every arc of the ring turns its own way by a quarter at most (arcs never cross an axis through
// their centre): a cut that runs a strip back to nothing can leave an arc whose end lies a unit
// behind its start, which reads as a whole turn.
bool arcs_turn_their_way(const lPOLY& p) {
  if (!(p.flags & POLY_HAS_ARCS)) return true;
  int32_t i = 0;
  for (int32_t k = 0; k < p.count; ++k, i = p.next_index(i)) {
    if (!p.is_arc_entry(i)) continue;
    lSEG s;
    p.get_segment(s, i);
    const double a1 = std::atan2(static_cast<double>(s.y1), s.x1), a2 = std::atan2(static_cast<double>(s.y2), s.x2);
    double sweep = s.is_ccw() ? a2 - a1 : a1 - a2;
    if (sweep < 0) sweep += 2 * M_PI;
    if (sweep > M_PI / 2 + 1e-6) return false;
  }
  return true;
}

// A valid operand: no ring meets itself or another where the relaxed rule does not allow it, its
// arcs turn their way, and the outline turns counter-clockwise by its exact area.
bool valid_group(lPOLYGROUP& g) {
  if (!g.polygons || twice_area(*g.polygons).sign() <= 0) return false;
  for (const lPOLY* p = g.polygons; p; p = p->next)
    if (!arcs_turn_their_way(*p)) return false;
  return !group_rings_cross(g);
}

// The holes no wider than the half unit along their boundary (a lens between the arcs of a pad and
// its copy moved by a unit, a vertex of it within a unit of the outline) hold nothing of the answer.
void drop_thin_holes(lPOLYGROUP& g) {
  if (!g.polygons) return;
  for (lPOLY** link = &g.polygons->next; *link;) {
    lPOLY* h = *link;
    if (std::fabs(h->signed_area()) > 0.5 * h->perimeter() + 100) {
      link = &h->next;
      continue;
    }
    *link = h->next;
    h->next = nullptr;
    delete h;
  }
}

// A group of the chain no wider than the half unit along its boundary goes, valid or not (a strip a
// unit wide between an outline and its copy moved by a unit, its sides crossed where a rounded
// meeting ends it, or a fraction of a unit apart where they run slanted; a lens between two arcs a
// unit apart whose uneven radii turn it clockwise): it holds nothing of the answer, and the relaxed
// rule that passes it does not make it an operand the next run can take. Each other group that is no
// valid operand is settled without the repair: cut at its crossings into the loops that turn its way
// (untwisted), or rid of its thin holes and pinned where it touches itself, or its spikes of no width
// cut. False when an invalid group is left.
bool settle_groups(OWNED_GROUP_LIST& list) {
  bool valid = true;
  std::vector<OWNED_GROUP> out;
  OWNED_GROUP_LIST rest(list.release());
  auto take = [](OWNED_GROUP_LIST& from) {
    OWNED_GROUP g(from.release());
    from.reset(std::exchange(g->next, nullptr));
    return g;
  };
  while (rest) {
    OWNED_GROUP g = take(rest);
    if (holds_no_area(*g)) continue;
    if (valid_group(*g)) {
      out.push_back(std::move(g));
      continue;
    }
    if (OWNED_GROUP_LIST loops = untwisted(*g)) {
      while (loops) out.push_back(take(loops));
      continue;
    }
    drop_thin_holes(*g);
    pin_touches(g);
    if (!valid_group(*g))
      if (lPOLYGROUP* cut = spikes_cut_at_touches(*g)) {
        cut->next = nullptr;
        g.reset(cut);
      }
    valid = valid && valid_group(*g);
    out.push_back(std::move(g));
  }
  for (size_t k = out.size(); k > 1; --k) out[k - 2]->next = out[k - 1].release();
  if (!out.empty()) list.reset(out[0].release());
  return valid;
}

lPOLYGROUP* settle_crossing_group(lPOLYGROUP* g) {
  if (!g || !g->polygons || settle_depth >= MAX_SETTLE_DEPTH || !group_rings_cross(*g)) return g;
  struct DEPTH {
    DEPTH() { ++settle_depth; }
    ~DEPTH() { --settle_depth; }
  } depth;
  OWNED_GROUP kept(g);
  const double reach = rounding_reach(*g);
  const double area = g->area();
  // A repair that keeps the area but still meets itself, taken when nothing better is found.
  OWNED_GROUP_LIST fallback;
  for (const bool outline_mode : {true, false}) {
    lPOLYGROUP* chain = nullptr;
    {
      const CROSSINGS_ONLY_SCOPE crossings_only;
      chain = repair_group(new lPOLYGROUP(*g), outline_mode);
    }
    double repaired = 0;
    for (lPOLYGROUP* r = chain; r; r = r->next) {
      r->net = g->net;
      repaired += r->area();
    }
    OWNED_GROUP_LIST owned(chain);
    if (chain && std::fabs(repaired - area) <= reach) {
      if (settle_groups(owned)) return owned.release();
      if (!fallback) fallback = std::move(owned);
    }
  }
  if (fallback) return fallback.release();
  OWNED_GROUP_LIST as_was(kept.release());
  settle_groups(as_was);
  return as_was.release();
}

// A cutter lying inside the entry becomes a hole of it as it is, with no meeting traced: where its
// outline runs within the meeting distance of the entry's, the group is pinned there.
void pin_entry_touching_cutter(pkPOLY& entry) {
  if (!group_rings_cross(*entry.group)) return;
  if (lPOLYGROUP* pinned = pinned_at_touches(*entry.group)) entry.set_group(pinned);
}

bool crossing_free(lPOLYGROUP& g) {
  const CROSSINGS_ONLY_SCOPE crossings_only;
  return !group_rings_cross(g);
}

// A union answers one group: where the repair parts it (rings that cross by a hair where a thin
// neck joins two parts, and the neck cleaned away), the outline is made to meet itself only at
// vertices instead, rings that touch at the crossings, with the same edges and so the same area.
// Null when its rings still cross, or when the splitting runs beyond its bounds; it may still
// touch itself where the relaxed rule does not allow it.
lPOLYGROUP* pinched_at_crossings(const lPOLYGROUP& g) {
  OWNED_GROUP copy(new lPOLYGROUP(g));
  lPOLY& outline = *copy->polygons;
  const size_t edges = static_cast<size_t>(outline.count);
  try {
    for (int round = 0; round < 8 && split_edges_at_crossings(outline, edges); ++round) {}
    // A hole crossing the outline by under a unit (two meetings a fraction apart, rounded past each
    // other) comes to meet it at a vertex of both.
    for (int round = 0;
         round < 8 && !outline.is_degenerate() && !crossing_free(*copy) && split_group_edges_at_crossings(*copy);
         ++round) {}
  } catch (const WORK_BOUND_EXCEPTION&) {
    return nullptr;
  }
  for (lPOLY* p = copy->polygons; p; p = p->next) p->flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE | POLY_SIMPLIFIED);
  if (outline.is_degenerate()) return nullptr;
  copy->remove_degenerate();
  if (!crossing_free(*copy)) return nullptr;
  double perimeter = 0;
  for (const lPOLY* p = g.polygons; p; p = p->next) perimeter += p->perimeter();
  if (std::fabs(copy->area() - g.area()) > 0.5 * perimeter + 100) return nullptr;
  return copy.release();
}

// A ring that leaves a vertex along an edge and comes straight back past it along the next one, the
// two within the meeting distance (or comes in along an edge past a vertex it then turns back to):
// a spike of no width, whose tip the clean-up refitted onto the far side, and the ring touches
// itself at the vertex. The spike is cut there: the edge coming back starts at the vertex (or the
// edge going out ends there). So too a tip whose two edges meet again short of it. Null unless that
// leaves the group valid with its area kept.
lPOLYGROUP* spikes_cut_at_touches(const lPOLYGROUP& g) {
  OWNED_GROUP copy(new lPOLYGROUP(g));
  for (int round = 0; round < 8 && group_rings_cross(*copy); ++round) {
    lPOLY* ring = nullptr;
    int32_t drop = -1, moved = -1;
    lPOINT at;
    {
      const EDGE_BOX_TREE tree(copy.get());
      each_relaxed_breach(tree.root, [&](const POLY_EDGE_REF& ea, const POLY_EDGE_REF& eb, const lPOINT& q) {
        for (const POLY_EDGE_REF* on : {&ea, &eb}) {
          lPOLY& p = *on->polygon;
          POINT_PAIR e;
          p.edge_ends(e, on->index);
          if (q == e.p1() || q == e.p2()) continue;
          const int32_t w_out = on->index, w_in = p.next_index(on->index);
          // Out from q to the vertex the edge starts at, or in from the vertex it ends at.
          if (p.vertex_point(p.prev_index(w_out)) == q) {
            ring = &p, drop = p.prev_index(w_out), moved = w_out, at = q;
            return true;
          }
          if (p.vertex_point(p.next_index(w_in)) == q) {
            ring = &p, drop = w_in, at = q;
            return true;
          }
        }
        // Two edges in a row that meet again off their vertices (arcs of a tip, one refitted
        // across the other): the tip between goes, the vertex they share moves to the meeting.
        if (ea.polygon == eb.polygon && ea.index != eb.index) {
          lPOLY& p = *ea.polygon;
          const int32_t shared = p.next_index(ea.index) == eb.index   ? eb.index
                                 : p.next_index(eb.index) == ea.index ? ea.index
                                                                      : -1;
          if (shared >= 0 && q != p.vertex_point(shared)) {
            ring = &p, moved = shared, at = q;
            return true;
          }
        }
        return false;
      });
    }
    if (!ring || ring->count - (drop >= 0 ? 1 : 0) < 3) return nullptr;
    std::vector<int32_t> words;
    words.reserve(static_cast<size_t>(ring->used));
    int32_t i = 0;
    for (int32_t k = 0; k < ring->count; ++k, i = ring->next_index(i)) {
      if (i == drop) continue;
      const int32_t n = ring->is_arc_entry(i) ? ARC_ENTRY_WORDS : 2;
      words.insert(words.end(), ring->points + i, ring->points + i + n);
      if (i == moved) words[words.size() - 2] = at.x, words.back() = at.y;
    }
    ring->set_points(words.data(), static_cast<int32_t>(words.size()), ring->count - (drop >= 0 ? 1 : 0));
    ring->recompute_bounds();
    ring->flags &= ~(POLY_SIMPLIFIED | POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  }
  if (!valid_group(*copy) || std::fabs(copy->area() - g.area()) > rounding_reach(g)) return nullptr;
  return copy.release();
}

// A union whose outline still runs a stretch of no width there and back (a neck through a loop of
// under a unit at a tip, where alone the operands met) holds two parts that share no area: as
// operands apart are, they are two groups. Null unless the outline parts at its repeated vertices
// into exactly two rings, each hole inside one of them, that meet nowhere the relaxed rule does not
// allow, with the area kept.
OWNED_GROUP_LIST parted_at_neck(const lPOLYGROUP& g) {
  lPOLY outline(*g.polygons);
  outline.next = nullptr;
  outline.flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  outline.set_orientation(false);
  OWNED_GROUP_LIST split(split_at_duplicate_points(outline));
  std::vector<OWNED_GROUP> parts;
  for (lPOLYGROUP* piece = split.get(); piece; piece = piece->next) {
    lPOLY* p = piece->polygons;
    if (!p || p->is_degenerate() || is_sliver(*p)) continue;
    if (parts.size() == 2 || p->signed_area() <= 0) return nullptr;
    parts.push_back(std::make_unique<lPOLYGROUP>());
    parts.back()->polygons = new lPOLY(*p);
    parts.back()->polygons->next = nullptr;
    parts.back()->polygons->recompute_bounds();
    parts.back()->polygons->flags |= g.polygons->flags & POLY_MARK;
    parts.back()->net = g.net;
  }
  if (parts.size() != 2) return nullptr;
  lPOLY* tails[2] = {parts[0]->polygons, parts[1]->polygons};
  for (const lPOLY* h = g.polygons->next; h; h = h->next) {
    lPOINT m;
    h->first_edge_midpoint(m);
    const bool in0 = tails[0]->contains_point(m.x, m.y), in1 = tails[1]->contains_point(m.x, m.y);
    if (in0 == in1) return nullptr;
    lPOLY*& tail = tails[in0 ? 0 : 1];
    tail->next = new lPOLY(*h);
    tail = tail->next;
    tail->next = nullptr;
  }
  double perimeter = 0, area = 0;
  for (const lPOLY* p = g.polygons; p; p = p->next) perimeter += p->perimeter();
  for (const OWNED_GROUP& part : parts) {
    if (group_rings_cross(*part)) return nullptr;
    area += part->area();
  }
  if (std::fabs(area - g.area()) > 0.5 * perimeter + 100) return nullptr;
  // The two outlines together: apart, or touching at a vertex of both.
  lPOLYGROUP both;
  both.polygons = new lPOLY(*parts[0]->polygons);
  both.polygons->next = new lPOLY(*parts[1]->polygons);
  both.polygons->next->next = nullptr;
  if (group_rings_cross(both)) return nullptr;
  parts[0]->next = parts[1].release();
  return OWNED_GROUP_LIST(parts[0].release());
}

// An outline that crosses itself by a hair near the tip of a strip a unit or two wide (the tip's
// rounded meeting put its end across the other side) turns back on itself in a loop of a few
// units' area there: cut at its crossings into loops, the loops that turn the outline's way are
// the groups (touching where it crossed itself), and the few that turn the other way hold no area
// of the answer and go. So too an outline whose two parts a stretch of no width joins (the corner
// of a gap between traces a fraction of a unit from the edge of a trace). Null unless the holes are
// each inside one loop, every group is valid and the loops turning back hold no more than the half
// unit along the boundary.
OWNED_GROUP_LIST untwisted(const lPOLYGROUP& g) {
  OWNED_GROUP pinched(pinched_at_crossings(g));
  if (!pinched) return nullptr;
  // The cut joins arc pieces of one circle across an axis through its centre, which the next
  // normalising splits there again: the rings are judged as they will be.
  for (lPOLY* p = pinched->polygons; p; p = p->next) CheckArcRecords(*p);
  // The loop may have gone with the cut already (rounded onto its own crossing); the tips of other
  // strips may touch their other sides a fraction of a unit off a vertex.
  {
    OWNED_GROUP whole(new lPOLYGROUP(*pinched));
    pin_touches(whole);
    if (valid_group(*whole)) return OWNED_GROUP_LIST(whole.release());
  }
  // Pins that bring the outline onto its own edge run back (two parts joined by a stretch of no
  // width) leave it touching itself at the stretch's ends: its loops are the parts.
  if (OWNED_GROUP returns{pinned_with_returns(*pinched)}) pinched = std::move(returns);
  lPOLY outline(*pinched->polygons);
  outline.next = nullptr;
  outline.flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
  outline.set_orientation(false);
  OWNED_GROUP_LIST split(split_at_duplicate_points(outline));
  if (!split) return nullptr;
  const double reach = rounding_reach(g);
  double dropped = 0;
  std::vector<OWNED_GROUP> loops;
  for (lPOLYGROUP* piece = split.get(); piece; piece = piece->next) {
    lPOLY* p = piece->polygons;
    if (!p || p->is_degenerate()) continue;
    // Loops that turn back, and slivers of the cut (a loop a unit across round a strip's tip).
    const double area = p->signed_area();
    if (area <= 0 || is_negligible(*p, tiny_polygon_threshold, 8)) {
      dropped += std::fabs(area);
      continue;
    }
    loops.push_back(std::make_unique<lPOLYGROUP>());
    loops.back()->polygons = new lPOLY(*p);
    loops.back()->polygons->next = nullptr;
    loops.back()->polygons->flags &= ~(POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
    loops.back()->polygons->recompute_bounds();
    loops.back()->polygons->flags |= g.polygons->flags & POLY_MARK;
    loops.back()->net = g.net;
  }
  if (loops.empty() || dropped > reach) return nullptr;
  std::vector<lPOLY*> tails;
  for (const OWNED_GROUP& loop : loops) tails.push_back(loop->polygons);
  for (const lPOLY* h = pinched->polygons->next; h; h = h->next) {
    lPOINT m;
    h->first_edge_midpoint(m);
    size_t owner = loops.size();
    for (size_t k = 0; k < loops.size(); ++k)
      if (loops[k]->polygons->contains_point(m.x, m.y)) {
        if (owner != loops.size()) return nullptr;
        owner = k;
      }
    if (owner == loops.size()) return nullptr;
    tails[owner]->next = new lPOLY(*h);
    tails[owner] = tails[owner]->next;
    tails[owner]->next = nullptr;
  }
  double area = 0;
  lPOLYGROUP all;
  lPOLY** tail = &all.polygons;
  for (OWNED_GROUP& loop : loops) {
    pin_touches(loop);
    // A loop cut at a crossing near a tip whose two edges, there, meet again short of it.
    if (!valid_group(*loop))
      if (lPOLYGROUP* cut = spikes_cut_at_touches(*loop)) loop.reset(cut);
    if (!valid_group(*loop)) return nullptr;
    area += loop->area();
    *tail = new lPOLY(*loop->polygons);
    tail = &(*tail)->next;
    *tail = nullptr;
  }
  if (std::fabs(area - g.area()) > reach) return nullptr;
  // The loops' outlines together: apart, or touching at vertices of both.
  if (loops.size() > 1 && group_rings_cross(all)) return nullptr;
  for (size_t k = loops.size() - 1; k > 0; --k) loops[k - 1]->next = loops[k].release();
  return OWNED_GROUP_LIST(loops[0].release());
}

// Every group of the list settled; on a failure the whole list is freed.
void settle_crossing_groups(lPOLYGROUP*& list) {
  lPOLYGROUP** link = &list;
  while (*link) {
    lPOLYGROUP* g = *link;
    lPOLYGROUP* rest = g->next;
    g->next = nullptr;
    *link = nullptr;
    try {
      *link = settle_crossing_group(g);  // g is freed when this fails
    } catch (...) {
      free_polygroup_list(rest);
      free_polygroup_list(list);
      list = nullptr;
      throw;
    }
    while (*link) link = &(*link)->next;
    *link = rest;
  }
}
}  // namespace

namespace {
// A union's answer that is a valid operand as it is, or once the repairs the union's answers go
// through leave it one group whose rings keep apart.
bool settles_to_operand(lPOLYGROUP& g) {
  if (!g.polygons || !group_rings_cross(g)) return true;
  OWNED_GROUP_LIST settled(settle_crossing_group(new lPOLYGROUP(g)));
  if (settled && !settled->next) {
    OWNED_GROUP one(settled.release());
    pin_touches(one);
    if (!group_rings_cross(*one)) return true;
  }
  if (OWNED_GROUP pinched{pinched_at_crossings(g)}) {
    pin_touches(pinched);
    if (!group_rings_cross(*pinched)) return true;
  }
  const OWNED_GROUP pinned(pinned_at_touches(g));
  return pinned && !group_rings_cross(*pinned);
}

// Where the sides of two strips a unit or two wide run side by side, meetings of several points are
// one, and a piece leaving one straight back along the other side of a strip was the sharpest turn:
// the union fell apart into parts, or crossed itself where no repair makes it an operand, snapped or
// not. Last, it is traced again, on copies, with the pieces ordered as seen from where the contour
// arrives, and taken when it settles to a valid operand (the operands are freed then). Without
// `answer_left` a failure forgets the crossings noted.
pkPOLY* positional_union(pkPOLY* a, pkPOLY* b, bool answer_left) {
  const POSITIONAL_TURNS_SCOPE positional;
  pkPOLY ca(new lPOLYGROUP(*a->group)), cb(new lPOLYGROUP(*b->group));
  pkPOLY* traced = nullptr;
  try {
    traced = merge_once(&ca, &cb);
  } catch (const QTR_EXCEPTION&) {
    traced = nullptr;
  }
  bool settles = false;
  try {
    settles = traced && traced->group && settles_to_operand(*traced->group);
  } catch (...) {
    if (traced != &ca && traced != &cb) delete traced;
    throw;
  }
  if (!settles) {
    if (traced != &ca && traced != &cb) delete traced;
    if (!answer_left) take_crossing_result();
    return nullptr;
  }
  traced = detach_result(traced, ca, cb);
  traced->group->net = (a->group->net & ~63) | (traced->group->net & 63);
  a->free_group();
  b->free_group();
  return traced;
}
}  // namespace

pkPOLY* merge_pkpoly_pair(pkPOLY* a, pkPOLY* b) {
  take_crossing_result();
  // What b was, should the union fall apart into parts that its caller keeps as a and b.
  const lRECT* b_box = b->outer_box();
  const bool b_has_box = b_box != nullptr;
  const lRECT b_outline_box = b_has_box ? *b_box : lRECT{};
  const int32_t b_net = b->group ? b->group->net : NO_NET;
  pkPOLY* result = run_with_retry(
      BOOL_UNION, [&] { return merge_once(a, b); },
      [&] {
        return operands_text({a->group, b->group});
      },
      [&]() -> std::optional<pkPOLY*> {
        restore_operand(a, true);
        restore_operand(b, true);
        // An operand no wider than the rounding reach (a strip of a unit or less, whose meetings
        // with the other cross its far side) holds nothing the other needs: the union is the other
        // as it is.
        if (a->group && holds_no_area(*a->group)) {
          a->free_group();
          return b;
        }
        if (b->group && holds_no_area(*b->group)) {
          b->free_group();
          return a;
        }
        pkPOLY sa = snapped_operand(*a, true), sb = snapped_operand(*b, true);
        pkPOLY* r = nullptr;
        try {
          if (!sa.is_empty() && !sb.is_empty()) r = merge_once(&sa, &sb);
        } catch (const QTR_EXCEPTION&) {
          r = nullptr;
        }
        if (!r) {
          // Two strips a unit or two wide, one beside the other: their union traces a strip that
          // cleans to nothing, and no outline is left to answer. When one adds nothing to the
          // other, the union is the other.
          if (adds_nothing(*a, *b)) {
            b->free_group();
            return a;
          }
          if (adds_nothing(*b, *a)) {
            a->free_group();
            return b;
          }
          if (!retry_well_formed) return std::nullopt;
          if (pkPOLY* traced = positional_union(a, b, false)) return traced;
          return std::nullopt;
        }
        // A snapped union that no repair makes an operand (a strip a unit wide, snapped, is a
        // tangle) gives way to the positional trace, or to an operand the other adds nothing to.
        pkPOLY* instead = nullptr;
        try {
          if (r->group && !settles_to_operand(*r->group)) {
            instead = positional_union(a, b, true);
            if (!instead && adds_nothing(*a, *b)) {
              b->free_group();
              instead = a;
            } else if (!instead && adds_nothing(*b, *a)) {
              a->free_group();
              instead = b;
            }
          }
        } catch (...) {
          if (r != &sa && r != &sb) delete r;
          throw;
        }
        if (instead) {
          if (r != &sa && r != &sb) delete r;
          return instead;
        }
        r = detach_result(r, sa, sb);
        r->group->net = (a->group->net & ~63) | (r->group->net & 63);
        a->free_group();
        b->free_group();
        return r;
      },
      static_cast<pkPOLY*>(nullptr));
  if (!take_crossing_result() || !result || !result->group || !group_rings_cross(*result->group)) return result;
  // The union answers one group: it is rebuilt only when the repair leaves one. A repair or a
  // pinch that leaves no crossing but a touch away from a vertex of both is taken when nothing
  // better is found.
  lPOLYGROUP* chain = nullptr;
  try {
    chain = settle_crossing_group(new lPOLYGROUP(*result->group));
    if (chain && chain->next) {
      free_polygroup_list(chain);
      chain = nullptr;
    }
    if (!chain || group_rings_cross(*chain)) {
      lPOLYGROUP* pinched = pinched_at_crossings(*result->group);
      if (pinched && (!chain || !group_rings_cross(*pinched) || !crossing_free(*chain))) std::swap(chain, pinched);
      free_polygroup_list(pinched);
      if (chain && !crossing_free(*chain)) {
        free_polygroup_list(chain);
        chain = nullptr;
      }
    }
    if (chain) pin_touches(chain);
    else if (group_rings_cross(*result->group)) chain = pinned_at_touches(*result->group);
    // Sides of a neck under half a unit wide, a meeting rounded from one onto the other, touch off
    // a vertex; pinned there, the neck runs there and back with no width (or turns back in a
    // loop of none): the loops that turn the outline's way are the answer, one group or two parts.
    OWNED_GROUP_LIST loops;
    if (group_rings_cross(chain ? *chain : *result->group)) {
      loops = untwisted(chain ? *chain : *result->group);
      if (loops && !loops->next) {
        free_polygroup_list(chain);
        chain = loops.release();
      } else if (loops && loops->next->next) {
        loops.reset();
      }
    }
    if (!loops && group_rings_cross(chain ? *chain : *result->group)) {
      if (lPOLYGROUP* cut = spikes_cut_at_touches(chain ? *chain : *result->group)) {
        free_polygroup_list(chain);
        chain = cut;
      }
    }
    lPOLYGROUP& answer = chain ? *chain : *result->group;
    if (result != a && result != b && b_has_box && group_rings_cross(answer)) {
      // The parts stay apart as the two operands; b takes the one in its own box when one is.
      if (OWNED_GROUP_LIST parts = loops ? std::move(loops) : parted_at_neck(answer)) {
        lPOLYGROUP* first = parts.release();
        OWNED_GROUP pa(first), pb(std::exchange(first->next, nullptr));
        if (!pb->polygons->box.is_inside(b_outline_box)) std::swap(pa, pb);
        free_polygroup_list(std::exchange(chain, nullptr));
        delete std::exchange(result, nullptr);
        pb->net = b_net;
        a->set_group(pa.release());
        b->set_group(pb.release());
        return nullptr;
      }
    }
  } catch (...) {
    free_polygroup_list(chain);
    if (result != a && result != b) delete result;
    throw;
  }
  if (!chain) return result;
  chain->net = result->group->net;
  result->set_group(chain);
  return result;
}

int cut_pkpoly(CListE<pkPOLY>* pieces, pkPOLY* entry, pkPOLY* cutter) {
  take_crossing_result();
  int code = run_with_retry(
      BOOL_DIFFERENCE, [&] { return cut_once(pieces, entry, cutter); },
      [&] {
        return operands_text({entry->group, cutter->group});
      },
      [&]() -> std::optional<int> {
        pieces->RemoveAll();
        restore_operand(entry, true);
        restore_operand(cutter, false);
        pkPOLY se = snapped_operand(*entry, true), sc = snapped_operand(*cutter, false);
        const int32_t net = entry->group->net;
        // The retry's pieces reach the caller only when it succeeds.
        CListE<pkPOLY> retry_pieces;
        const int code = cut_once(&retry_pieces, &se, &sc);
        if (code == 2) {
          entry->set_group(se.take_group());
          entry->group->net = net;
        }
        while (retry_pieces.count > 0) {
          pkPOLY piece = retry_pieces.RemoveHead();
          piece.group->net = (net & ~63) | (piece.group->net & 63);
          pieces->AddTail(std::move(piece));
        }
        return code;
      },
      0);
  if (code == 2 && entry->outer && cutter->outer && edge_trees_break_relaxed(entry->outer->tree, cutter->outer->tree))
    pin_entry_touching_cutter(*entry);
  if (!take_crossing_result() || code != 3) return code;
  lPOLYGROUP* groups = nullptr;
  lPOLYGROUP** tail = &groups;
  while (pieces->count > 0) {
    *tail = pieces->RemoveHead().take_group();
    if (*tail) tail = &(*tail)->next;
  }
  settle_crossing_groups(groups);
  while (lPOLYGROUP* g = groups) {
    groups = g->next;
    g->next = nullptr;
    pieces->AddTail(pkPOLY(g));
  }
  return code;
}

bool untangle_polygon(lPOLYGROUP** out, lPOLY* polygon) {
  return run_with_retry(
      BOOL_UNTANGLE, [&] { return untangle_once(out, polygon); },
      [&] {
        const lPOLYGROUP probe(*polygon);
        return operands_text({&probe});
      },
      [&]() -> std::optional<bool> {
        polygon->flags &= ~RUN_FLAGS;
        const OWNED_GROUP snapped = snapped_copy(lPOLYGROUP(*polygon));
        return snapped->polygons && untangle_once(out, snapped->polygons);
      },
      false);
}

lPOLYGROUP* polygon_outline(lPOLY* polygon) {
  return run_with_retry(
      BOOL_OUTLINE, [&] { return outline_once(polygon); },
      [&] {
        const lPOLYGROUP probe(*polygon);
        return operands_text({&probe});
      },
      [&]() -> std::optional<lPOLYGROUP*> {
        const OWNED_GROUP snapped = snapped_copy(lPOLYGROUP(*polygon));
        return snapped->polygons ? outline_once(snapped->polygons) : nullptr;
      },
      static_cast<lPOLYGROUP*>(nullptr));
}

void intersect_pkpoly_pair(lPOLYGROUP** out, pkPOLY* a, pkPOLY* b) {
  take_crossing_result();
  OWNED_GROUP_LIST groups = run_with_retry(
      BOOL_INTERSECTION, [&] { return intersect_once(a, b); },
      [&] {
        return operands_text({a->group, b->group});
      },
      [&]() -> std::optional<OWNED_GROUP_LIST> {
        restore_operand(a, true);
        restore_operand(b, true);
        pkPOLY sa = snapped_operand(*a, true), sb = snapped_operand(*b, true);
        return intersect_once(&sa, &sb);
      },
      OWNED_GROUP_LIST());
  lPOLYGROUP* list = groups.release();
  if (take_crossing_result()) settle_crossing_groups(list);
  append_chain(out, list);
}

void intersect_polygroup_pair(lPOLYGROUP** out, const lPOLYGROUP* a, const lPOLYGROUP* b) {
  if (!a || !b) return;
  pkPOLY pa(*a), pb(*b);
  intersect_pkpoly_pair(out, &pa, &pb);
}

const std::vector<BOOLEAN_FAILURE>& boolean_failures() { return failures; }
void clear_boolean_failures() { failures.clear(); }
uint64_t boolean_give_ups() { return give_ups; }
void take_back_boolean_give_ups(uint64_t count_before) { give_ups = std::min(give_ups, count_before); }
