#include "geometry/hole_grouping.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "geometry/boolean_engine.h"
#include "geometry/box_index.h"
#include "geometry/containment.h"
#include "geometry/intersection_tests.h"
#include "geometry/merge_groups.h"
#include "geometry/pkpoly_tree.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"

GROUPING_STATE grouping_state;

namespace {
const bool registered = register_process_state(
    "geometry: grouping state",
    [] {
      return grouping_state.remaining == 0 && grouping_state.mode == 0 && !grouping_state.tree &&
             !grouping_state.result;
    },
    [] { grouping_state = GROUPING_STATE{}; });

// Restores the grouping state of an enclosing call on every way out.
struct GROUPING_SCOPE {
  GROUPING_STATE saved = grouping_state;
  ~GROUPING_SCOPE() { grouping_state = saved; }
};

// The entries a grouping call holds outside any group: on an early exit their trees and outlines
// are freed, so nothing leaks (the list is left with what was already grouped).
struct LOOSE_ENTRIES {
  GROUPING_TREE* tree = nullptr;
  std::vector<BBNODE<pkPOLY_PG>>* lists[2] = {nullptr, nullptr};
  ~LOOSE_ENTRIES() {
    auto free_entry = [](BBNODE<pkPOLY_PG>& e) {
      e.item.free_tree();
      free_lpoly_chain(e.item.polygon);
      e.item.polygon = nullptr;
    };
    if (tree) tree->for_each(tree->root, free_entry);
    for (auto* l : lists)
      if (l)
        for (auto& e : *l) free_entry(e);
  }
};

bool tree_has_entries(GROUPING_TREE& tree) {
  bool any = false;
  tree.for_each(tree.root, [&](BBNODE<pkPOLY_PG>&) { any = true; });
  return any;
}

double outline_area(const lPOLY& p) { return std::fabs(p.signed_area()); }

// Marks the entries of the tree that lie in no other entry; returns how many. The candidates come
// from a static index of the entries' boxes: the tree keeps every box across a cell's centre line in
// that cell's list, so a stack of wide pieces (a zig-zag outline cut at its crossings) would be
// scanned whole for every entry.
int32_t mark_outermost(GROUPING_TREE& tree) {
  std::vector<BBNODE<pkPOLY_PG>*> entries;
  tree.for_each(tree.root, [&](BBNODE<pkPOLY_PG>& e) { entries.push_back(&e); });
  std::vector<lRECT> boxes;
  boxes.reserve(entries.size());
  for (const BBNODE<pkPOLY_PG>* e : entries) boxes.push_back(e->box);
  const STATIC_BOX_INDEX index(std::move(boxes));
  std::vector<uint32_t> meeting;
  int32_t marked = 0;
  for (BBNODE<pkPOLY_PG>* e : entries) {
    IS_CONTAINED test;
    test.subject = &e->item;
    test.box = e->box;
    meeting.clear();
    index.query(e->box, meeting);
    if (std::any_of(meeting.begin(), meeting.end(), [&](uint32_t k) { return test.interact(entries[k]->item); }))
      continue;
    e->item.polygon->flags |= POLY_GROUPING_MARK;
    ++marked;
    if (grouping_state.remaining % 8 == 1) progress_count_throttled(grouping_state.remaining);
    --grouping_state.remaining;
  }
  return marked;
}

void move_marked(GROUPING_TREE& tree, MOVE_MARKED& into) { tree.remove_picked(tree.root, into); }

BBNODE<pkPOLY_PG> entry_for(lPOLY* p) { return {pkPOLY_PG(build_edge_box_tree(p), p), p->box}; }

// Holes of mode 1 that meet another hole become groups of their own.
void split_off_touching_holes(lPOLYGROUP& g, POLYGROUP_LIST& result) {
  lRECT box = lRECT::empty();
  int32_t n = 0;
  for (lPOLY* h = g.polygons->next; h; h = h->next) box.add(h->box), ++n;
  GROUPING_TREE holes;
  holes.init(box, n);
  for (lPOLY* h = g.polygons->next; h; h = h->next) {
    h->flags &= ~POLY_GROUPING_MARK;
    holes.insert_entry(entry_for(h));
  }
  GROUPING_TREE* saved = grouping_state.tree;
  grouping_state.tree = &holes;
  MARK_AND_REMOVE_INTERSECTING picker;
  holes.remove_picked(holes.root, picker);
  grouping_state.tree = saved;
  holes.for_each(holes.root, [](BBNODE<pkPOLY_PG>& e) { e.item.free_tree(); });
  for (lPOLY** link = &g.polygons->next; *link;) {
    lPOLY* h = *link;
    if (!(h->flags & POLY_GROUPING_MARK)) {
      link = &h->next;
      continue;
    }
    *link = h->next;
    h->next = nullptr;
    h->flags &= ~POLY_GROUPING_MARK;
    result.push_front(make_polygroup(h));
  }
}

// Modes 2 to 4: the holes are made well formed and merged; overlapping ones give warning 70.
void merge_holes(lPOLYGROUP& g, int32_t mode, POLYGROUP_LIST& result) {
  lPOLY* outer = g.polygons;
  POLYGROUP_LIST holes;
  while (lPOLY* h = outer->next) {
    outer->next = h->next;
    h->next = nullptr;
    holes.push_front(make_polygroup(h));
  }
  holes.make_well_formed(true, true, false);
  std::optional<POLYGROUP_LIST> copies;
  if (mode == 4) copies.emplace(holes);
  const int32_t before = holes.count();
  merge_polygon_groups(holes, false);
  if (holes.count() != before) warning_number(70, WARN_INFO);
  for (const lPOLYGROUP* m = holes.first; m; m = m->next) {
    if (!m->polygons) continue;
    auto* copy = new lPOLY(*m->polygons);
    copy->next = outer->next;
    outer->next = copy;
  }
  if (mode != 4) return;
  for (lPOLYGROUP* m = holes.first; m; m = m->next) {
    if (!m->polygons) continue;
    while (lPOLY* inner = m->polygons->next) {
      m->polygons->next = inner->next;
      inner->next = nullptr;
      result.push_front(make_polygroup(inner));
    }
  }
  // A single hole overlaps nothing (the list would be left as it is, and the hole filled).
  if (copies->count() < 2) return;
  copies->pairwise_overlaps();
  result.prepend_chain(copies->first);
  copies->first = nullptr;
}

// The group of an outline with the holes attached behind it, by mode, in front of the result.
void build_group(BBNODE<pkPOLY_PG>& o, int32_t mode, POLYGROUP_LIST& result) {
  o.item.free_tree();
  auto* g = new lPOLYGROUP();
  g->polygons = o.item.polygon;
  o.item.polygon = nullptr;
  g->polygons->flags &= ~POLY_GROUPING_MARK;
  result.push_front(g);
  if (!g->polygons->next) return;
  if (mode == 1) {
    split_off_touching_holes(*g, result);
  } else if (mode >= 2) {
    // The group stays first in the result while its holes are merged: a cancel frees it with the rest.
    result.pop_front();
    POLYGROUP_LIST own;
    own.first = g;
    merge_holes(*g, mode, result);
    result.push_front(own.pop_front());
  }
}
}  // namespace

bool grouping_contains(int32_t mode, const pkPOLY_PG& candidate, const pkPOLY_PG& subject) {
  switch (mode) {
    case 0: {
      const int loc = polygon_location(subject, candidate);
      if (loc == LOC_INSIDE || loc == LOC_INSIDE_TOUCHING) return true;
      if (loc != LOC_CROSSING) return false;
      const double a = outline_area(*subject.polygon);
      if (!(a < outline_area(*candidate.polygon))) return false;
      const lPOLYGROUP gs(*subject.polygon), gc(*candidate.polygon);
      POLYGROUP_LIST common;
      intersect_polygroup_pair(&common.first, &gs, &gc);
      return common.area() > a / 2;
    }
    case 1:
    case 3: return contains_polygon(candidate, subject, true);
    default: return contains_polygon(candidate, subject, false);
  }
}

bool IS_CONTAINED::interact(pkPOLY_PG& candidate) {
  if (candidate.polygon == subject->polygon) return false;
  // Inside needs the box inside, except for the crossing case of mode 0.
  if (grouping_state.mode != 0 && !subject->polygon->box.is_inside(candidate.polygon->box)) return false;
  return grouping_contains(grouping_state.mode, candidate, *subject);
}

bool MARK_AND_REMOVE_INTERSECTING::INTERSECTS::interact(pkPOLY_PG& candidate) {
  return candidate.polygon != subject->polygon && candidate.tree && subject->tree &&
         edge_trees_intersect(*subject, candidate);
}

bool MARK_AND_REMOVE_INTERSECTING::pick(pkPOLY_PG& entry) {
  GROUPING_TREE* tree = grouping_state.tree;
  if (!tree || !entry.tree) return false;
  INTERSECTS test;
  test.subject = &entry;
  test.box = entry.polygon->box;
  if (!tree->interact_walk(tree->root, test)) return false;
  entry.polygon->flags |= POLY_GROUPING_MARK;
  entry.free_tree();
  return true;
}

bool MOVE_MARKED::pick(pkPOLY_PG& entry) {
  if (!(entry.polygon->flags & POLY_GROUPING_MARK)) return false;
  entry.polygon->flags &= ~POLY_GROUPING_MARK;
  target.push_back({entry, entry.polygon->box});
  box.add(entry.polygon->box);
  return true;
}

POLYGROUP_LIST& POLYGROUP_LIST::init_from_polygon(lPOLY* p) {
  free_polygroup_list(first);
  first = new lPOLYGROUP(p);
  return *this;
}

void POLYGROUP_LIST::group_polygons(int32_t mode, bool silent) {
  if (count() <= 1) return;
  const int32_t n = polygon_count();
  GROUPING_SCOPE scope;
  std::optional<PROGRESS_REPORTER> quiet;
  std::string old_label;
  if (silent) quiet.emplace(progress_no_op);
  else progress_push_label(old_label, "Grouping polygons");
  struct LABEL_RESTORE {
    bool active;
    const std::string& old;
    ~LABEL_RESTORE() {
      if (active) progress_restore_label(old);
    }
  } restore_label{!silent, old_label};

  GROUPING_TREE all;
  lRECT box;
  get_bbox(box);
  all.init(box, n);
  MOVE_MARKED outer, inner;
  LOOSE_ENTRIES loose;
  loose.tree = &all;
  // Every outline, a group's holes included, is an entry of its own: grouping finds the holes again.
  while (lPOLYGROUP* g = pop_front()) {
    lPOLY* p = g->polygons;
    g->polygons = nullptr;
    delete g;
    while (p) {
      lPOLY* next = p->next;
      p->next = nullptr;
      p->flags &= ~POLY_GROUPING_MARK;
      all.insert_entry(entry_for(p));
      p = next;
    }
  }
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST result;
  grouping_state.remaining = n;
  grouping_state.mode = mode;
  grouping_state.tree = &all;
  grouping_state.result = &result;
  while (tree_has_entries(all)) {
    // Outlines that contain each other (the same outline twice) would never be outermost: then
    // every outline left is taken as it is.
    if (mark_outermost(all) == 0)
      all.for_each(all.root, [](BBNODE<pkPOLY_PG>& e) {
        e.item.polygon->flags |= POLY_GROUPING_MARK;
        --grouping_state.remaining;
      });
    outer.target.clear();
    inner.target.clear();
    outer.box = inner.box = lRECT::empty();
    loose.lists[0] = &outer.target;
    loose.lists[1] = &inner.target;
    move_marked(all, outer);
    mark_outermost(all);
    move_marked(all, inner);
    if (!inner.target.empty()) {
      GROUPING_TREE outlines;
      outlines.init(outer.box, static_cast<int32_t>(outer.target.size()));
      for (const auto& o : outer.target) outlines.insert_entry(o);
      grouping_state.tree = &outlines;
      for (auto& h : inner.target) {
        IS_CONTAINED test;
        test.subject = &h.item;
        test.box = h.box;
        h.item.free_tree();
        if (outlines.interact_walk(outlines.root, test)) {
          // Link the hole behind its outline, through the entry of the outer list that owns it.
          lPOLY* o = outlines.current->item.item.polygon;
          h.item.polygon->next = o->next;
          o->next = h.item.polygon;
        } else {
          // Containment that does not carry over from the first pass: the outline stays a group.
          result.push_front(make_polygroup(h.item.polygon));
        }
        h.item.polygon = nullptr;
      }
      grouping_state.tree = &all;
    }
    for (auto& o : outer.target) build_group(o, mode, result);
    outer.target.clear();
    inner.target.clear();
  }
  take(result);
}

void POLYGROUP_LIST::pairwise_overlaps() {
  if (count() < 2) return;
  set_orientation(true);
  struct OWNED {
    PKPOLY_LIST list;
    ~OWNED() { free_pkpoly_list(list); }
  } prepared;
  pkpoly_list_of_groups(prepared.list, *this);
  free_polygroup_list(first);
  first = nullptr;
  std::unordered_map<const pkPOLY*, int32_t> order;
  int32_t k = 0;
  for (auto* n = prepared.list.head; n; n = n->next) {
    n->item->prepare(true);
    order[n->item] = k++;
  }
  BOOLEAN_ENGINE_GUARD guard(0);
  POLYGROUP_LIST out;
  {
    PKPOLY_TREE tree(prepared.list);
    for (auto* n = prepared.list.head; n; n = n->next) {
      pkPOLY* a = n->item;
      if (a->is_empty()) continue;
      tree.query(
          tree.root,
          [&](QUAD_TREE<pkPOLY*>& t) {
            pkPOLY* b = t.current->item.item;
            if (b->is_empty() || order[b] <= order[a]) return false;
            lPOLYGROUP* pieces = nullptr;
            intersect_pkpoly_pair(&pieces, a, b);
            out.prepend_chain(pieces);
            return false;
          },
          PKPOLY_TREE::entry_box(*a));
    }
  }
  take(out);
}
