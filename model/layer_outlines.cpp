#include "model/layer_outlines.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/merge_groups.h"
#include "model/aperture_outlines.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/poly_ops.h"
#include "model/selection_filter.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"
#include "utility/progress.h"

uint32_t& outline_options = element_outline_options;
uint32_t board_minimum_polygon_size = 0;
LAYER_POLY_SET* (*drill_hole_set_builder)() = nullptr;

namespace {

constexpr uint32_t OPTION_SELECTED_ONLY = OUTLINE_MODE_SELECTED_ONLY;
constexpr int32_t NEGATIVE_MARGIN = 1000;

bool is_paint_ordinal(int32_t ordinal) { return (ordinal & 1) != 0; }

// The reporter's label as it was before a preparation labelled its steps.
struct PROGRESS_LABEL_SCOPE {
  std::string saved = current_progress_reporter ? current_progress_reporter->label : std::string();
  ~PROGRESS_LABEL_SCOPE() { progress_restore_label(saved); }
};

std::unique_ptr<LAYER_POLY_SET> new_run_set() { return std::make_unique<LAYER_POLY_SET>(0, true); }

void recount(LAYER_POLY_SET& set) {
  set.tree_to_list();
  set.count = bbox_of_polygroups(set.bounds, set.groups.first);
}

// The set's groups handed to the caller, the set left empty.
void take_groups(LAYER_POLY_SET& set, POLYGROUP_LIST& out) {
  set.tree_to_list();
  out.take(set.groups);
  set.count = 0;
  set.bounds = lRECT::empty();
}

void unlink_group(POLYGROUP_LIST& list, lPOLYGROUP* group) {
  for (lPOLYGROUP** link = &list.first; *link; link = &(*link)->next)
    if (*link == group) {
      *link = group->next;
      group->next = nullptr;
      return;
    }
}

using GROUP_BOX =
    boost::geometry::model::box<boost::geometry::model::point<int32_t, 2, boost::geometry::cs::cartesian>>;

GROUP_BOX group_box(const lPOLYGROUP& g) {
  const lRECT& b = g.polygons->box;
  return GROUP_BOX({b.xmin, b.ymin}, {b.xmax, b.ymax});
}

// The incoming groups whose box meets no other group's box, incoming or the set's, go to `alone`
// oriented as the unions would leave them: they unite with nothing, and every level of the tree of
// unions would pass over them again (a million pads apart took half a minute).
void set_aside_lone_groups(const POLYGROUP_LIST& own, POLYGROUP_LIST& incoming, POLYGROUP_LIST& alone) {
  namespace bgi = boost::geometry::index;
  std::vector<lPOLYGROUP*> candidates;
  for (lPOLYGROUP* g = incoming.first; g; g = g->next)
    if (!lPOLYGROUP::is_degenerate(g)) candidates.push_back(g);
  if (candidates.empty()) return;
  std::vector<std::pair<GROUP_BOX, size_t>> boxes;
  boxes.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) boxes.push_back({group_box(*candidates[i]), i});
  for (const lPOLYGROUP* g = own.first; g; g = g->next)
    if (g->polygons) boxes.push_back({group_box(*g), SIZE_MAX});
  const bgi::rtree<std::pair<GROUP_BOX, size_t>, bgi::quadratic<16>> tree(boxes.begin(), boxes.end());
  std::vector<bool> lone(candidates.size(), false);
  for (size_t i = 0; i < candidates.size(); ++i) {
    auto it = tree.qbegin(bgi::intersects(boxes[i].first));
    while (it != tree.qend() && it->second == i) ++it;
    lone[i] = it == tree.qend();
  }
  POLYGROUP_LIST kept;
  LIST_TAIL<lPOLYGROUP> kept_tail(kept.first), alone_tail(alone.first);
  size_t next_candidate = 0;
  while (lPOLYGROUP* g = incoming.pop_front()) {
    const bool is_candidate = next_candidate < candidates.size() && candidates[next_candidate] == g;
    if (is_candidate && lone[next_candidate++]) {
      g->set_orientation(true);
      alone_tail.append(g);
    } else {
      kept_tail.append(g);
    }
  }
  incoming.take(kept);
}

using ORDERED_GROUPS = std::vector<std::pair<size_t, lPOLYGROUP*>>;

// The groups united among themselves in a balanced tree of unions, then with own's groups (which do
// not overlap one another). Uniting one group at a time would prepare a growing outline (a pour with
// thousands of traces joined to it) again for every group that joins it. The result keeps the order
// of one-at-a-time uniting: own's groups, then the incoming ones, each in its list's order, a union
// where its last part came; each group with its arrival in that order. Both lists are left empty.
ORDERED_GROUPS unite_in_order(POLYGROUP_LIST& own, POLYGROUP_LIST& groups) {
  GROUP_ARRIVAL arrival;
  for (POLYGROUP_LIST* list : {&own, &groups})
    for (const lPOLYGROUP* g = list->first; g; g = g->next) arrival.emplace(g, arrival.size());
  POLYGROUP_LIST alone;
  set_aside_lone_groups(own, groups, alone);
  merge_in_tree(groups, &arrival);
  unite_merged_lists(own, groups, &arrival);
  own.prepend_chain(std::exchange(alone.first, nullptr));
  ORDERED_GROUPS order;
  while (lPOLYGROUP* g = own.pop_front()) order.push_back({arrival.at(g), g});
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return order;
}

// The groups united with the set's own; regions are numbered and reported in the order of
// unite_in_order.
void unite_into(LAYER_POLY_SET& set, POLYGROUP_LIST& groups) {
  if (!groups.first) return;
  set.tree_to_list();
  lRECT box, own_box;
  const int32_t incoming = bbox_of_polygroups(box, groups.first);
  const int32_t own = bbox_of_polygroups(own_box, set.groups.first);
  if (own) box.add(own_box);
  const ORDERED_GROUPS order = unite_in_order(set.groups, groups);
  // Into the quadtree the set is searched through, sized for everything it took in.
  set.init(box, incoming + own);
  set.count = 0;
  for (const auto& [_, g] : order) set.insert_group(g);
}

// The groups of a combined set (none overlaps or touches another) into an empty set, in their order.
void take_set_into_empty(LAYER_POLY_SET& from, LAYER_POLY_SET& into) {
  take_groups(from, into.groups);
  recount(into);
}

void move_set_into(LAYER_POLY_SET& from, LAYER_POLY_SET& into) {
  POLYGROUP_LIST groups;
  take_groups(from, groups);
  unite_into(into, groups);
  recount(into);
}

}  // namespace

// ---- Runs --------------------------------------------------------------------------------------

void add_run(OUTLINE_BUILDER& builder, POLYGROUP_LIST& list, bool paint) {
  if (!list.first) return;
  if (builder.sets.empty()) {
    if (!paint) {
      free_polygroup_list(list.first);  // nothing lies below a leading scratch run
      list.first = nullptr;
      return;
    }
    builder.sets.push_back({1, new_run_set()});
    builder.sets.back().set->groups.take(list);
    return;
  }
  RUN_SET& newest = builder.sets.back();
  if (is_paint_ordinal(newest.ordinal) == paint) {
    newest.set->tree_to_list();
    list_prepend_chain(newest.set->groups.first, list.first);
    list.first = nullptr;
    return;
  }
  builder.sets.push_back({newest.ordinal + 1, new_run_set()});
  builder.sets.back().set->groups.take(list);
}

void finish_sets(OUTLINE_BUILDER& builder) {
  builder.total_count = 0;
  builder.total_box = lRECT::empty();
  for (RUN_SET& run : builder.sets) {
    LAYER_POLY_SET& set = *run.set;
    set.tree_to_list();
    if (set.groups.first) set.groups.make_well_formed(true, false, false);
    for (lPOLYGROUP* g = set.groups.first; g; g = g->next)
      for (lPOLY* p = g->polygons; p; p = p->next) p->flags &= ~POLY_MARK;
    recount(set);
    builder.total_count += set.count;
    if (set.count) builder.total_box.add(set.bounds);
  }
}

void subtract_scratch_set(LAYER_POLY_SET& target, POLYGROUP_LIST& groups) {
  std::string label;
  progress_push_label(label, " scratch polygons");
  target.subtract_groups(groups);
  free_polygroup_list(groups.first);
  groups.first = nullptr;
  progress_restore_label(label);
}

namespace {

// The set the runs are combined into, its groups indexed by box, each with its place in the order
// one-at-a-time combining leaves: a union where its latest part came, the pieces of a cut where the
// first group it cut was. A run takes out only the groups its boxes meet: combining every run with
// the whole set, listed, ordered and indexed again, grew as the square of the runs (a macro of a
// thousand overlapping primitives of alternating polarity).
class RUN_TARGET {
 public:
  using PLACE = std::pair<uint64_t, uint64_t>;  // the place, then the order of placing

  void put(lPOLYGROUP* g, uint64_t place) {
    g->next = nullptr;
    places_.emplace(g, PLACE{place, serial_++});
    if (g->polygons) boxes_.insert({group_box(*g), g});
  }
  // The groups whose boxes meet the box of a group of the list leave the set for out, in the order
  // of their places (given in places).
  void take_meeting(const POLYGROUP_LIST& list, POLYGROUP_LIST& out, std::vector<PLACE>& places) {
    namespace bgi = boost::geometry::index;
    std::vector<std::pair<PLACE, lPOLYGROUP*>> met;
    std::vector<std::pair<GROUP_BOX, lPOLYGROUP*>> hits;
    for (const lPOLYGROUP* g = list.first; g; g = g->next) {
      if (!g->polygons) continue;
      hits.clear();
      boxes_.query(bgi::intersects(group_box(*g)), std::back_inserter(hits));
      tested += hits.size();
      for (const auto& hit : hits) {
        boxes_.remove(hit);
        const auto known = places_.find(hit.second);
        met.push_back({known->second, hit.second});
        places_.erase(known);
      }
    }
    std::sort(met.begin(), met.end());
    LIST_TAIL<lPOLYGROUP> tail(out.first);
    places.clear();
    for (const auto& [place, g] : met) {
      places.push_back(place);
      tail.append(g);
    }
  }
  // Every group, in the order of their places; the set is left empty.
  std::vector<lPOLYGROUP*> take_all() {
    std::vector<std::pair<PLACE, lPOLYGROUP*>> all;
    all.reserve(places_.size());
    for (const auto& [g, place] : places_) all.push_back({place, const_cast<lPOLYGROUP*>(g)});
    places_.clear();
    boxes_.clear();
    std::sort(all.begin(), all.end());
    std::vector<lPOLYGROUP*> out;
    out.reserve(all.size());
    for (const auto& [_, g] : all) out.push_back(g);
    return out;
  }
  // Frees what is left (a run that threw).
  ~RUN_TARGET() {
    for (const auto& [g, _] : places_) delete g;
  }

  uint64_t tested = 0;  // the groups the runs' boxes met, and the entries the cuts tested

 private:
  boost::geometry::index::rtree<std::pair<GROUP_BOX, lPOLYGROUP*>, boost::geometry::index::quadratic<16>> boxes_;
  std::unordered_map<const lPOLYGROUP*, PLACE> places_;
  uint64_t serial_ = 0;
};

}  // namespace

void combine_runs(OUTLINE_BUILDER& builder, LAYER_POLY_SET& target) {
  RUN_TARGET combined;
  // The target's own groups come first; the box and count the final order is indexed with are those
  // of everything united in.
  target.tree_to_list();
  lRECT box = lRECT::empty(), part;
  int32_t handed = bbox_of_polygroups(part, target.groups.first);
  if (handed) box.add(part);
  uint64_t next_place = 0;
  while (lPOLYGROUP* g = target.groups.pop_front()) combined.put(g, next_place++);
  target.count = 0;
  POLYGROUP_LIST own;
  std::vector<RUN_TARGET::PLACE> own_places;
  for (RUN_SET& run : builder.sets) {
    poll_user_cancel();
    POLYGROUP_LIST groups;
    take_groups(*run.set, groups);
    if (is_paint_ordinal(run.ordinal)) {
      if (!groups.first) continue;
      const int32_t incoming = bbox_of_polygroups(part, groups.first);
      if (incoming) box.add(part);
      handed += incoming;
      const size_t arriving = static_cast<size_t>(list_length(groups.first));
      combined.take_meeting(groups, own, own_places);
      const size_t met = own_places.size();
      for (const auto& [arrival, g] : unite_in_order(own, groups))
        combined.put(g, arrival < met ? own_places[arrival].first : next_place + (arrival - met));
      next_place += arriving;
      continue;
    }
    LAYER_POLY_SET scratch(0, true);
    unite_into(scratch, groups);
    take_groups(scratch, groups);
    combined.take_meeting(groups, own, own_places);
    if (!own.first) {
      free_polygroup_list(groups.first);
      groups.first = nullptr;
      continue;
    }
    LAYER_POLY_SET cut(0, true);
    cut.groups.take(own);
    recount(cut);
    subtract_scratch_set(cut, groups);
    cut.tree_to_list();
    combined.tested += cut.entries_tested;
    while (lPOLYGROUP* g = cut.groups.pop_front()) combined.put(g, own_places.front().first);
    cut.count = 0;
  }
  builder.sets.clear();
  // Indexed in order and listed as a set united in one step would be.
  const std::vector<lPOLYGROUP*> all = combined.take_all();
  if (!all.empty()) {
    target.init(box, handed);
    target.count = 0;
    for (lPOLYGROUP* g : all) target.insert_group(g);
  }
  target.tree_to_list();
  target.entries_tested += combined.tested;
  join_touching_groups(target.groups);
  recount(target);
}

namespace {

// The newest set of the given polarity before index end (exclusive); -1 when none.
int newest_set_of(const OUTLINE_BUILDER& builder, bool paint, int end) {
  for (int i = end - 1; i >= 0; --i)
    if (is_paint_ordinal(builder.sets[i].ordinal) == paint) return i;
  return -1;
}

int oldest_set_of(const OUTLINE_BUILDER& builder, bool paint) {
  for (size_t i = 0; i < builder.sets.size(); ++i)
    if (is_paint_ordinal(builder.sets[i].ordinal) == paint) return static_cast<int>(i);
  return -1;
}

// The set a group of a run may join without changing the ordered combination: after the newest set
// of the other polarity that it meets, the first set of its own polarity; -1 to stay in the run.
int set_for_group(OUTLINE_BUILDER& builder, lPOLYGROUP* g, bool paint) {
  const int count = static_cast<int>(builder.sets.size());
  for (int i = newest_set_of(builder, !paint, count); i >= 0; i = newest_set_of(builder, !paint, i)) {
    if (!group_meets_set(*builder.sets[i].set, g)) continue;
    for (int k = i + 1; k < count; ++k)
      if (is_paint_ordinal(builder.sets[k].ordinal) == paint) return k;
    return -1;
  }
  return oldest_set_of(builder, paint);
}

}  // namespace

void end_run(OUTLINE_BUILDER& builder, POLYGROUP_LIST& run, int32_t ordinal) {
  if (!run.first) return;
  const bool paint = is_paint_ordinal(ordinal);
  if (builder.many_levels && builder.sets.size() >= 2) {
    if (newest_set_of(builder, !paint, static_cast<int>(builder.sets.size())) < 0) {
      RUN_SET& oldest = builder.sets.front();
      while (lPOLYGROUP* g = run.pop_front()) oldest.set->insert_group(g);
      return;
    }
    POLYGROUP_LIST staying;
    while (lPOLYGROUP* g = run.pop_front()) {
      const int home = set_for_group(builder, g, paint);
      if (home >= 0) builder.sets[home].set->insert_group(g);
      else staying.push_front(g);
    }
    if (!staying.first) return;
    run.take(staying);
  }
  builder.sets.push_back({ordinal, new_run_set()});
  LAYER_POLY_SET& set = *builder.sets.back().set;
  set.groups.take(run);
  if (builder.many_levels) {
    // Deep enough for every element of the layer: later runs hand their groups to this set.
    set.init(builder.box, static_cast<int32_t>(std::min<uint32_t>(builder.element_count, INT32_MAX)));
    set.build_tree_now();
  }
}

// ---- One layer --------------------------------------------------------------------------------

namespace {

struct LAYER_BUILD {
  OUTLINE_BUILDER* builder = nullptr;
  POLYGROUP_LIST run;
  uint32_t kinds = OUTLINE_ALL_KINDS;
  bool visible_only = false;
  uint32_t added = 0;
  BUCKET_OUTLINE_CACHE prepared;
};

bool prepare_bucket(EL_BUCKET* bucket, void* arg) {
  auto* build = static_cast<LAYER_BUILD*>(arg);
  if (!(outline_kind_of(bucket->type) & build->kinds)) return false;
  if (build->visible_only && !bucket->is_visible()) return false;
  return build->prepared.prepare(bucket);
}

bool add_element_outline(void* arg) {
  auto* build = static_cast<LAYER_BUILD*>(arg);
  lPOLYGROUP* outline = dbp_outline(current_element);
  if (outline && (repeat_offset.x || repeat_offset.y))
    for (lPOLYGROUP* g = outline; g; g = g->next) g->translate({repeat_offset.x, repeat_offset.y});
  build->run.prepend_list(outline);
  if ((++build->added & 255) == 0) check_user_cancel();
  return true;
}

}  // namespace

void build_layer_outlines(OUTLINE_BUILDER& builder, LAYER_DATA& layer, bool visible_only, uint32_t kinds) {
  LAYER_DATA* const tables[] = {&layer};
  build_layer_outlines(builder, tables, visible_only, kinds);
}

void build_layer_outlines(OUTLINE_BUILDER& builder, std::span<LAYER_DATA* const> tables, bool visible_only,
                          uint32_t kinds) {
  // Every level of every table in ascending ordinal; equal ordinals are one level.
  std::vector<SUBLAYER*> levels;
  builder.box = lRECT::empty();
  builder.element_count = 0;
  for (LAYER_DATA* table : tables) {
    if (!table) continue;
    for (SUBLAYER* s = table->first; s; s = s->next) levels.push_back(s);
    lRECT box;
    table->bbox(box, true, visible_only, false);
    builder.box.add(box);
    builder.element_count += table->count_elements(UINT32_MAX - builder.element_count);
  }
  std::stable_sort(levels.begin(), levels.end(),
                   [](const SUBLAYER* a, const SUBLAYER* b) { return a->ordinal < b->ordinal; });
  uint32_t distinct = 0;
  for (size_t i = 0; i < levels.size(); ++i)
    if (i == 0 || levels[i]->ordinal != levels[i - 1]->ordinal) ++distinct;
  builder.many_levels = distinct > 3;
  // Counted before any outline is made: beyond the bound the build would run for minutes.
  ELEMENT_OUTLINE_COUNT count;
  count.kinds = kinds;
  count.visible_only = visible_only;
  for (size_t i = 0; i < levels.size() && !count.over(); ++i) count.count_list(levels[i]);
  if (count.over()) {
    show_outline_bound_error(levels.front()->layer());
    builder.success = false;
    return;
  }
  LAYER_BUILD build;
  build.builder = &builder;
  build.kinds = kinds;
  build.visible_only = visible_only;
  int32_t run_ordinal = -1;
  try {
    for (SUBLAYER* s : levels) {
      if (run_ordinal < 0 && !is_paint_ordinal(s->ordinal)) continue;  // scratch below all paint
      if (run_ordinal >= 0 && is_paint_ordinal(s->ordinal) != is_paint_ordinal(run_ordinal)) {
        end_run(builder, build.run, run_ordinal);
        run_ordinal = s->ordinal;
      }
      if (run_ordinal < 0) run_ordinal = s->ordinal;
      walk_sublayer_elements(s, prepare_bucket, add_element_outline, &build, true);
    }
    if (run_ordinal >= 0) end_run(builder, build.run, run_ordinal);
  } catch (const USER_CANCEL_EXCEPTION&) {
    builder.success = false;
  }
  if (builder.many_levels)
    for (RUN_SET& run : builder.sets) run.set->tree_to_list();
}

bool prepare_from_layer(LAYER_POLY_SET& set, int layer, bool visible_only, int32_t tolerance) {
  set.clear(true);
  set.bounds = lRECT::empty();
  if (layer < 1 || layer > MAX_LAYER) return false;
  if (visible_only && !(layer_attrs[layer].cfg.state & LAYER_VISIBLE)) return true;
  // The layer's selected elements are as much its copper as the others; a hidden selected table
  // keeps them out of a visible-only set.
  LAYER_DATA* const tables[] = {&element_dbs[UNSELECTED_DATABASE].layers[layer],
                                visible_only && !element_dbs[SELECTED_DATABASE].is_shown()
                                    ? nullptr
                                    : &element_dbs[SELECTED_DATABASE].layers[layer]};
  progress_printf("Preparing layer %d", layer);
  if (!tables[0]->has_sublayers() && !(tables[1] && tables[1]->has_sublayers())) return true;
  OUTLINE_SCOPE outlines;
  BOOLEAN_ENGINE_GUARD guard(0);
  OUTLINE_BUILDER builder;
  PROGRESS_LABEL_SCOPE label;
  progress_label_printf("Generating element outlines in layer %d: ", layer);
  build_layer_outlines(builder, tables, visible_only, OUTLINE_ALL_KINDS);
  if (!builder.success) return false;
  progress_label_printf("Layer %d: ", layer);
  combine_runs(builder, set);
  if (tolerance > 0 && (layer_attrs[layer].cfg.state & LAYER_NEGATIVE)) convert_negative_layer(set, tolerance);
  return true;
}

void throw_failed_layer_build() {
  if (last_error_number > 0) throw QTR_EXCEPTION();
  throw USER_CANCEL_EXCEPTION();
}

// ---- Negative layers --------------------------------------------------------------------------

lPOLYGROUP* negative_frame(LAYER_POLY_SET& set, const lRECT& box) {
  set.tree_to_list();
  std::vector<lPOLYGROUP*> order;
  for (lPOLYGROUP* g = set.groups.first; g; g = g->next)
    if (g->polygons) order.push_back(g);
  auto lower_left_first = [](const lPOLYGROUP* a, const lPOLYGROUP* b) {
    const lRECT &ra = a->polygons->box, &rb = b->polygons->box;
    if (ra.xmin != rb.xmin) return ra.xmin < rb.xmin;
    if (ra.ymin != rb.ymin) return ra.ymin < rb.ymin;
    if (ra.xmax != rb.xmax) return ra.xmax > rb.xmax;
    return ra.ymax > rb.ymax;
  };
  std::stable_sort(order.begin(), order.end(), lower_left_first);
  if (!order.empty() && order.front()->polygons->next) {
    lPOLYGROUP* candidate = order.front();
    const bool holds_all = std::all_of(order.begin(), order.end(), [&](const lPOLYGROUP* g) {
      const lPOINT v = g->polygons->vertex_point(0);
      return g == candidate || candidate->polygons->contains_point(v.x, v.y);
    });
    if (holds_all) {
      unlink_group(set.groups, candidate);
      recount(set);
      return candidate;
    }
  }
  lRECT set_box;
  bbox_of_polygroups(set_box, set.groups.first);
  lRECT frame = box;
  if (!set_box.is_ordered() || !set_box.is_inside(box)) {
    frame = set_box;
    frame.inflate(NEGATIVE_MARGIN);
  }
  auto* g = new lPOLYGROUP;
  polygon_group_from_shape(*g, frame);
  return g;
}

void negative_to_positive(LAYER_POLY_SET& set, const lRECT& box) {
  lPOLYGROUP* frame = negative_frame(set, box);
  POLYGROUP_LIST groups;
  take_groups(set, groups);
  // Holes of the dark areas are light: each becomes a positive group of its own.
  bool had_holes = false;
  POLYGROUP_LIST freed_holes;
  for (lPOLYGROUP* g = groups.first; g; g = g->next)
    while (lPOLY* hole = g->pop_hole()) {
      had_holes = true;
      freed_holes.push_front(new lPOLYGROUP(hole));
    }
  POLYGROUP_LIST result;
  if (!had_holes && frame->polygons && !frame->polygons->next) {
    for (lPOLYGROUP* g = groups.first; g; g = g->next) {
      frame->add_hole(g->polygons);
      g->polygons = nullptr;
    }
    free_polygroup_list(groups.first);
    groups.first = nullptr;
    result.push_front(frame);
  } else {
    if (frame->polygons && !frame->polygons->next) {
      groups.push_front(frame);
    } else {
      while (lPOLY* hole = frame->pop_hole()) groups.push_front(new lPOLYGROUP(hole));
      delete frame;
    }
    list_prepend_chain(groups.first, freed_holes.first);
    freed_holes.first = nullptr;
    groups.group_polygons(2, true);
    result.take(groups);
  }
  result.set_orientation(true);
  set.groups.take(result);
  recount(set);
}

void convert_negative_layer(LAYER_POLY_SET& set, int32_t tolerance) {
  set.tree_to_list();
  if (!set.groups.first) return;
  lRECT box;
  bbox_of_polygroups(box, set.groups.first);
  box.inflate(tolerance);
  negative_to_positive(set, box);
}

// ---- Board layers -----------------------------------------------------------------------------

bool outlines_of_layer_databases(LAYER_POLY_SET& set, int layer, uint32_t kinds) {
  SELECTION_FILTER_OPEN_SCOPE every_element;
  OUTLINE_SCOPE outlines;
  BOOLEAN_ENGINE_GUARD guard(board_minimum_polygon_size);
  // Both tables' levels in one build: a selected element keeps its place among the layer's levels
  // (a clear level above it still cuts it). Hidden tables' buckets are skipped by the visible walk.
  const bool selected_only = outline_options & OPTION_SELECTED_ONLY;
  LAYER_DATA* const tables[] = {selected_only ? nullptr : &element_dbs[UNSELECTED_DATABASE].layers[layer],
                                &element_dbs[SELECTED_DATABASE].layers[layer]};
  if (!(tables[0] && tables[0]->has_sublayers()) && !tables[1]->has_sublayers()) return true;
  OUTLINE_BUILDER builder;
  build_layer_outlines(builder, tables, true, kinds);
  if (!builder.success) return false;
  combine_runs(builder, set);
  return true;
}

bool add_layer_to_board_set(int layer, LAYER_POLY_SET& board, uint8_t& flags, LAYER_POLY_SET* prepared) {
  const uint8_t state = layer_attrs[layer].cfg.state;
  const bool negative = state & LAYER_NEGATIVE, scratch = state & LAYER_SCRATCH;
  // Combining with the board set keeps every piece: the minimum size applies to the layer's build.
  BOOLEAN_ENGINE_GUARD guard(0);
  LAYER_POLY_SET own(layer, true);
  {
    const uint32_t saved_minimum = board_minimum_polygon_size;
    if (negative || scratch) board_minimum_polygon_size = 0;
    const bool built = outlines_of_layer_databases(own, layer, OUTLINE_ALL_KINDS);
    board_minimum_polygon_size = saved_minimum;
    if (!built) return false;
  }
  if (prepared) move_set_into(*prepared, own);
  if (own.is_empty()) return true;
  if (!board.is_empty()) {
    const bool board_negative = flags & BOARD_PENDING_NEGATIVE;
    if (board_negative != negative) {
      lRECT frame, own_box;
      board.get_bbox(frame);
      own.get_bbox(own_box);
      frame.add(own_box);
      frame.inflate(NEGATIVE_MARGIN);
      if (board_negative) {
        negative_to_positive(board, frame);
        flags &= static_cast<uint8_t>(~BOARD_PENDING_NEGATIVE);
      }
      if (negative) negative_to_positive(own, frame);
    }
    POLYGROUP_LIST groups;
    take_groups(own, groups);
    if (scratch) subtract_scratch_set(board, groups);
    else unite_into(board, groups);
    recount(board);
    flags &= static_cast<uint8_t>(~BOARD_JOINED);
    return true;
  }
  if (scratch) return true;
  if (!prepared && !board.groups.first && board.tree_is_empty()) {
    // A layer's combined set is merged and its touching groups joined: an empty board takes it as it
    // is, in its order. Uniting it again, and joining the board of one layer again, prepared and
    // tested every group twice more (a plane of many clearances with a pad in each).
    take_set_into_empty(own, board);
    flags |= BOARD_JOINED;
  } else {
    move_set_into(own, board);
  }
  if (negative) flags |= BOARD_PENDING_NEGATIVE;
  else flags &= static_cast<uint8_t>(~BOARD_PENDING_NEGATIVE);
  return true;
}

bool compose_board_layer(LAYER_POLY_SET& set, int board_layer, const LAYER_SET* only, const LAYER_SET* extra,
                         bool subtract_drills) {
  LAYER_SET layers([&](int l) {
    return layer_attrs[l].cfg.bnum == board_layer && layer_visible_with_elements(l) && (!only || only->contains(l));
  });
  int first = 0;
  for (int l = 1; l <= MAX_LAYER && !first; ++l)
    if (layers.contains(l)) first = l;
  if (!first) return true;
  const uint8_t first_state = layer_attrs[first].cfg.state;
  if (first_state & LAYER_SCRATCH) {
    show_error_number((first_state & LAYER_NEGATIVE) ? 112 : 111, first, board_layer);
    return false;
  }
  bool plain = (first_state & (LAYER_NEGATIVE | LAYER_SCRATCH)) == 0 && !(outline_options & OPTION_SELECTED_ONLY);
  for (int l = first; l <= MAX_LAYER && plain; ++l)
    if (layers.contains(l) && (layer_attrs[l].cfg.state & (LAYER_NEGATIVE | LAYER_SCRATCH))) plain = false;
  const uint32_t saved_minimum = board_minimum_polygon_size;
  if (plain) {
    const uint32_t smallest = smallest_feature((outline_options & OPTION_SELECTED_ONLY) ? 2 : 3, layers);
    board_minimum_polygon_size = smallest == UINT32_MAX ? 0 : smallest / 2;
  } else {
    board_minimum_polygon_size = 0;
  }
  BOOLEAN_ENGINE_GUARD guard(0);
  uint8_t flags = 0;
  bool ok = true;
  for (int l = first; l <= MAX_LAYER && ok; ++l)
    if (layers.contains(l)) ok = add_layer_to_board_set(l, set, flags, nullptr);
  for (int l = 1; extra && l <= MAX_LAYER && ok; ++l)
    if (extra->contains(l)) ok = add_layer_to_board_set(l, set, flags, nullptr);
  board_minimum_polygon_size = saved_minimum;
  if (!ok) return false;
  if (flags & BOARD_PENDING_NEGATIVE) convert_negative_layer(set, NEGATIVE_MARGIN);
  set.tree_to_list();
  if (!(flags & BOARD_JOINED) || (flags & BOARD_PENDING_NEGATIVE)) join_touching_groups(set.groups);
  recount(set);
  if (subtract_drills && drill_hole_set_builder)
    if (LAYER_POLY_SET* drills = drill_hole_set_builder()) {
      POLYGROUP_LIST holes(drills->groups);
      subtract_scratch_set(set, holes);
      recount(set);
    }
  return true;
}

namespace {

uint32_t smaller_side(const lRECT& r) {
  return static_cast<uint32_t>(
      std::min<int64_t>(static_cast<int64_t>(r.xmax) - r.xmin, static_cast<int64_t>(r.ymax) - r.ymin));
}

// Polygons count by their holes when they have some, else by themselves; flashes, traces and arcs
// by their aperture.
struct FEATURE_SEARCH {
  uint32_t smallest = UINT32_MAX;
  bool use_frame = false;
  lRECT frame;
  bool inside = true;
};

// With the frame, only buckets on its selecting side count: a bucket wholly outside an inside frame
// or wholly inside an outside one is skipped.
bool bucket_on_frame_side(const EL_BUCKET* b, const FEATURE_SEARCH& search) {
  if (!search.use_frame) return true;
  lRECT box;
  bucket_bbox(b, box, true, false);
  if (!box.is_ordered()) return false;
  return search.inside ? !box.disjoint(search.frame) : !box.is_inside(search.frame);
}

bool note_bucket_feature(EL_BUCKET* b, void* arg) {
  auto& search = *static_cast<FEATURE_SEARCH*>(arg);
  uint32_t& smallest = search.smallest;
  if (b->type == EL_SR_BLOCK || !b->is_visible() || !bucket_on_frame_side(b, search)) return true;
  if (b->type <= EL_ARC) {
    const EXTENT e = bucket_aperture_shape(b).extent(true);
    smallest = std::min(smallest, static_cast<uint32_t>(std::max(0, std::min(e.w, e.h))));
  } else if (b->type == EL_POLYGON) {
    for (const EL_REC* r = b->first; r; r = r->next) {
      const lPOLY* outer = static_cast<const POLY_REC*>(r)->group.polygons;
      if (!outer) continue;
      if (!outer->next) smallest = std::min(smallest, smaller_side(outer->box));
      for (const lPOLY* h = outer->next; h; h = h->next) smallest = std::min(smallest, smaller_side(h->box));
    }
  }
  return true;
}

}  // namespace

uint32_t smallest_feature(uint32_t database_mask, const LAYER_SET& layers, bool use_frame) {
  FEATURE_SEARCH search;
  search.use_frame = use_frame;
  if (use_frame) {
    search.frame = model_hooks::selection_frame();
    search.inside = model_hooks::frame_selects_inside();
  }
  for (int database = 0; database < 2; ++database)
    if ((database_mask & (1u << database)) && element_dbs[database].is_shown())
      walk_layer_set_buckets(database, layers, note_bucket_feature, &search);
  return search.smallest;
}
