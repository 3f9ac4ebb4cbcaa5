// The area operations of the layer polygon set: adding groups with merging and cutting groups out,
// through the boolean engine.

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/merge_groups.h"
#include "geometry/pkpoly_tree.h"
#include "geometry/prepared_group.h"
#include "utility/progress.h"

namespace {
// A hole of the entry has a vertex inside the new group's outline.
int outline_holds_hole_vertex(pkPOLY_PG* outline, pkPOLY_PG* hole) {
  const lPOINT v = hole->polygon->vertex_point(0);
  return outline->contains_point(v.x, v.y) ? 1 : 0;
}

void note_progress(int done, int total) {
  poll_user_cancel();
  if ((done & 31) == 0) progress_count_throttled(total - done);
}

// Restores the set's process-wide pointers on every way out.
struct SET_STATE_SCOPE {
  LAYER_POLY_SET* current = current_layer_poly_set;
  PG_ENTRY* subject = layer_set_subject;
  POLYGROUP_LIST* pending = layer_set_pending;
  ~SET_STATE_SCOPE() {
    current_layer_poly_set = current;
    layer_set_subject = subject;
    layer_set_pending = pending;
  }
};

// The entry less every cutter of the batch that meets it, in one run of the engine: the entry
// intersected with the complement of the cutters, a box around them all whose holes are the
// cutters' outlines (the cutters have no holes and do not overlap). One run costs what the
// boundaries cost; cutting by one cutter at a time went over the whole entry for every cutter (a
// pour crossed by a thousand pads of another layer was traced, cleaned and assembled a thousand
// times). False when the engine gave up (the caller then cuts one cutter at a time); else the
// pieces are in the list.
bool cut_by_batch(pkPOLY& entry, const std::vector<const pkPOLY*>& cutters, POLYGROUP_LIST& pieces) {
  lRECT box = *entry.outer_box();
  uint32_t mark = entry.group->polygons->flags & POLY_MARK;
  for (const pkPOLY* c : cutters) {
    box.add(*c->outer_box());
    mark |= c->group->polygons->flags & POLY_MARK;
  }
  const int32_t margin = 64;
  const lRECT frame{std::max(box.xmin - margin, -COORD_LIMIT), std::max(box.ymin - margin, -COORD_LIMIT),
                    std::min(box.xmax + margin, COORD_LIMIT), std::min(box.ymax + margin, COORD_LIMIT)};
  auto* complement = make_polygroup(new lPOLY(frame));
  for (const pkPOLY* c : cutters) {
    auto* hole = new lPOLY(*c->group->polygons);
    hole->flags &= ~(POLY_MARK | POLY_ORIENT_KNOWN | POLY_CLOCKWISE);
    complement->add_hole(hole);
  }
  pkPOLY outside(complement);
  outside.prepare(true);
  const uint64_t give_ups = boolean_give_ups();
  lPOLYGROUP* out = nullptr;
  intersect_pkpoly_pair(&out, &entry, &outside);
  if (boolean_give_ups() != give_ups) {
    // The caller cuts one cutter at a time instead: no give-up of the result.
    take_back_boolean_give_ups(give_ups);
    free_polygroup_list(out);
    return false;
  }
  const int32_t net = entry.group->net;
  while (out) {
    lPOLYGROUP* g = out;
    out = g->next;
    g->next = nullptr;
    g->net = (net & ~63) | (g->net & 63);
    if (g->polygons) g->polygons->flags = (g->polygons->flags & ~POLY_MARK) | mark;
    pieces.push_front(g);
  }
  return true;
}

void free_pieces(CListE<pkPOLY>& pieces, POLYGROUP_LIST& into) {
  while (pieces.count) {
    pkPOLY p = pieces.RemoveHead();
    if (lPOLYGROUP* g = p.take_group()) into.push_front(g);
  }
}
}  // namespace

int32_t LAYER_POLY_SET::merge_groups() {
  tree_to_list();
  merge_polygon_groups(groups, true);
  count = bbox_of_polygroups(bounds, groups.first);
  return count;
}

void LAYER_POLY_SET::add_groups(POLYGROUP_LIST& list) {
  if (!list.first) return;
  if (is_empty()) {
    clear(delete_groups);
    groups.take(list);
    count = bbox_of_polygroups(bounds, groups.first);
    return;
  }
  SET_STATE_SCOPE state;
  make_current();
  build_tree();
  POLYGROUP_LIST pending;
  const int total = list.count();
  int done = 0;
  for (lPOLYGROUP** link = &list.first; *link;) {
    lPOLYGROUP* g = *link;
    note_progress(done++, total);
    query = nullptr;
    const bool g_has_holes = g->polygons && g->polygons->next;
    PG_LIST_NODE* covering = interact_group(g, [&](PG_LIST_NODE* e) {
      pkPOLY& entry = e->item.item;
      entry.prepare(true);
      pkPOLY& subject = layer_set_subject->item;
      if (entry.is_empty() || subject.is_empty()) return false;
      const int r = relation(subject, entry);
      if (r == 0) return false;
      if (r == 1 && !g_has_holes && !entry.query_hole_index(*subject.outer, outline_holds_hole_vertex, false))
        return true;
      entry.group->polygons->flags |= POLY_TOUCHED_BY_NEW;
      query = e;
      return false;
    });
    if (covering || !query) {
      *link = g->next;
      g->next = nullptr;
      // Covered by one existing group: dropped; touching nothing: added as it is.
      if (covering) delete g;
      else pending.push_front(g);
      continue;
    }
    link = &g->next;
  }
  query = nullptr;
  if (list.first) {
    // The groups that the new ones touch leave the tree and are merged with them; the merged
    // groups go back into the tree. (Only they move: adding one group at a time stays near
    // logarithmic in the size of the set.)
    lRECT reach = lRECT::empty();
    for (const lPOLYGROUP* g = list.first; g; g = g->next)
      if (g->polygons) reach.add(g->polygons->box);
    POLYGROUP_LIST merging;
    remove_if(
        [&](PG_ENTRY& e) {
          lPOLYGROUP* g = e.item.group;
          if (!g || !g->polygons || !(g->polygons->flags & POLY_TOUCHED_BY_NEW)) return false;
          g->polygons->flags &= ~POLY_TOUCHED_BY_NEW;
          merging.push_front(e.item.take_group());
          return true;
        },
        reach);
    merging.prepend_chain(list.first);
    list.first = nullptr;
    merge_polygon_groups(merging, true);
    while (lPOLYGROUP* g = merging.pop_front()) pending.push_front(g);
  }
  if (!pending.first) return;
  lRECT box;
  pending.get_bbox(box);
  if (root && box.is_inside(bounds)) {
    insert_list(pending, 0);
    return;
  }
  // Beyond the tree's bounds: back to a list whose bounds grow.
  tree_to_list();
  bounds.add(box);
  count += groups.prepend_chain(pending.first);
  pending.first = nullptr;
}

void LAYER_POLY_SET::subtract_groups(POLYGROUP_LIST& list) {
  if (!list.first) return;
  SET_STATE_SCOPE state;
  make_current();
  POLYGROUP_LIST pieces;
  layer_set_pending = &pieces;
  build_tree();
  // Cutters that fall inside one group away from its boundary and its holes become holes of it;
  // they are added together, so that a group hit by many of them rebuilds its caches once.
  POLYGROUP_LIST holes_to_add;
  // The boxes of the cutters waiting to become holes, indexed: one look-up per cutter.
  namespace bgi = boost::geometry::index;
  using BOX = boost::geometry::model::box<boost::geometry::model::point<int32_t, 2, boost::geometry::cs::cartesian>>;
  bgi::rtree<BOX, bgi::quadratic<16>> pending_boxes;
  auto as_box = [](const lRECT& r) { return BOX({r.xmin, r.ymin}, {r.xmax, r.ymax}); };
  auto add_pending_holes = [&] {
    // Every hole's home is found first, while no cache is released; then each home is released
    // once, takes its holes, and is built again once.
    std::vector<PG_LIST_NODE*> homes;
    for (lPOLYGROUP* h = holes_to_add.first; h; h = h->next) {
      const lPOINT v = h->polygons->vertex_point(0);
      homes.push_back(find_containing(v.x, v.y));
    }
    std::vector<PG_LIST_NODE*> changed;  // in the order first hit
    std::set<PG_LIST_NODE*> seen;
    for (PG_LIST_NODE* home : homes)
      if (home && seen.insert(home).second) {
        changed.push_back(home);
        home->item.item.release();
      }
    for (PG_LIST_NODE* home : homes) {
      lPOLYGROUP* h = holes_to_add.pop_front();
      if (!home) {
        delete h;
        continue;
      }
      lPOLY* hole = h->polygons;
      h->polygons = hole->next;
      hole->next = nullptr;
      delete h;
      home->item.item.group->add_hole(hole);
    }
    for (PG_LIST_NODE* e : changed) e->item.item.build_cache();
    pending_boxes.clear();
  };
  auto meets_waiting = [&](const lRECT& box) {
    return pending_boxes.qbegin(bgi::intersects(as_box(box))) != pending_boxes.qend();
  };
  // The entry less the one cutter, its pieces waiting in `pieces`; true when the entry goes.
  auto cut_entry = [&](PG_ENTRY& e, pkPOLY& cutter) {
    CListE<pkPOLY> cut;
    const int code = cut_pkpoly(&cut, &e.item, &cutter);
    free_pieces(cut, pieces);
    if (code != 1 && code != 3) return false;
    e.item.free_group();
    return true;
  };
  // Cuts every entry that meets the box by the one cutter; the pieces go back into the tree.
  auto cut_one_by_one = [&](pkPOLY& cutter, const lRECT& box) {
    if (!root) return;
    remove_if(
        [&](PG_ENTRY& e) {
          e.item.prepare(true);
          return e.item.is_empty() || cut_entry(e, cutter);
        },
        box);
    insert_list(pieces, 0);
  };
  std::vector<std::unique_ptr<pkPOLY>> batch;
  const int total = list.count();
  int done = 0;
  while (lPOLYGROUP* c = list.pop_front()) {
    // Owned before anything can throw (the progress note may).
    PG_ENTRY cutter{pkPOLY(c), lRECT::empty()};
    note_progress(done++, total);
    cutter.item.prepare(false);
    if (cutter.item.is_empty()) continue;
    cutter.box = *cutter.item.outer_box();
    layer_set_subject = &cutter;
    bool handled = false;
    while (!cutter.item.holes) {
      const bool meets = interact(
                             [&](PG_LIST_NODE* e) {
                               pkPOLY& entry = e->item.item;
                               entry.prepare(true);
                               if (entry.is_empty()) return false;
                               const lPOINT v = entry.group->polygons->vertex_point(0);
                               if (e->item.box.is_inside(cutter.box) && cutter.item.contains_point(v.x, v.y))
                                 return true;
                               return boundaries_intersect(entry, cutter.item);
                             },
                             cutter.box) != nullptr;
      if (meets) {
        // Cut first and the waiting holes added after would overlap the notch: add them now.
        if (meets_waiting(cutter.box)) add_pending_holes();
        break;
      }
      lPOINT m;
      cutter.item.group->polygons->first_edge_midpoint(m);
      PG_LIST_NODE* home = find_containing(m.x, m.y);
      if (!home) {
        handled = true;  // cuts nothing
        break;
      }
      CONTANINS_A_HOLE holds;
      holds.subject = cutter.item.outer;
      holds.box = cutter.box;
      HOLE_INDEX* holes = home->item.item.holes;
      if (holes && holes->interact_walk(holes->root, holds)) break;
      // A cutter that may overlap one still waiting to become a hole would make overlapping holes:
      // the waiting ones become holes first and the cutter is judged again against them.
      if (meets_waiting(cutter.box)) {
        add_pending_holes();
        continue;
      }
      pending_boxes.insert(as_box(cutter.box));
      holes_to_add.push_front(cutter.item.take_group());
      handled = true;
      break;
    }
    if (handled) continue;
    if (!root) break;
    // A cutter without holes waits for the others: each entry is cut by all that meet it at once.
    if (!cutter.item.holes) {
      batch.push_back(std::make_unique<pkPOLY>(std::move(cutter.item)));
      continue;
    }
    cut_one_by_one(cutter.item, cutter.box);
  }
  add_pending_holes();
  if (batch.empty() || !root) return;
  // Cutters that overlap (lists not merged before) are united first: the holes of the complement
  // must not overlap.
  {
    POLYGROUP_LIST waiting;
    for (auto& c : batch) waiting.push_front(c->take_group());
    batch.clear();
    merge_polygon_groups(waiting, true);
    while (waiting.first) {
      auto c = std::make_unique<pkPOLY>();  // made before the group leaves the list
      c->group = waiting.pop_front();
      c->prepare(false);
      if (c->is_empty()) continue;
      // United into a ring: cut on its own.
      if (c->holes) cut_one_by_one(*c, *c->outer_box());
      else batch.push_back(std::move(c));
    }
  }
  if (batch.empty() || !root) return;
  // Which cutters meet which entries (by box), then every entry met is replaced by its pieces.
  std::unordered_map<const PG_ENTRY*, std::vector<const pkPOLY*>> meeting;
  lRECT reach = lRECT::empty();
  for (const auto& c : batch) {
    const lRECT box = *c->outer_box();
    reach.add(box);
    interact(
        [&](PG_LIST_NODE* e) {
          meeting[&e->item].push_back(c.get());
          return false;
        },
        box);
  }
  std::vector<const pkPOLY*> left_over;  // cutters of entries the engine gave up on
  remove_if(
      [&](PG_ENTRY& e) {
        const auto it = meeting.find(&e);
        if (it == meeting.end()) return false;
        e.item.prepare(true);
        if (e.item.is_empty()) return true;
        // One cutter: the difference itself, without a complement to build.
        if (it->second.size() == 1) return cut_entry(e, *const_cast<pkPOLY*>(it->second.front()));
        if (cut_by_batch(e.item, it->second, pieces)) {
          e.item.free_group();
          return true;
        }
        for (const pkPOLY* c : it->second) left_over.push_back(c);
        return false;
      },
      reach);
  insert_list(pieces, 0);
  for (const pkPOLY* c : left_over) cut_one_by_one(*const_cast<pkPOLY*>(c), *c->outer_box());
}

void subtract_polygroup_lists(POLYGROUP_LIST& a, POLYGROUP_LIST& b, bool merged) {
  if (!b.first || b.all_degenerate()) return;
  drop_empty_edges(a);
  drop_empty_edges(b);
  GEOMETRY_SESSION session(nullptr, false);
  SET_STATE_SCOPE state;
  // The sets own the groups while they work: an operation that fails part way frees them.
  LAYER_POLY_SET from(a.first, true), cut(b.first, true);
  a.first = nullptr;
  b.first = nullptr;
  if (!merged) {
    from.merge_groups();
    cut.merge_groups();
  }
  from.subtract_groups(cut.groups);
  from.tree_to_list();
  a.first = from.groups.first;
  from.groups.first = nullptr;
  from.count = 0;
  cut.clear(true);
}

void unite_overlapping_groups(POLYGROUP_LIST& list) {
  drop_empty_edges(list);
  LAYER_POLY_SET set(list.first, false);
  list.first = nullptr;
  set.merge_groups();
  list.first = set.groups.first;
  set.groups.first = nullptr;
  set.count = 0;
}

void intersect_polygroup_lists(POLYGROUP_LIST& a, POLYGROUP_LIST& b, bool merged) {
  POLYGROUP_LIST common;
  if (a.first && b.first && !a.all_degenerate() && !b.all_degenerate()) {
    GEOMETRY_SESSION session(nullptr, false);
    drop_empty_edges(a);
    drop_empty_edges(b);
    if (!merged) {
      merge_polygon_groups(a, true);
      merge_polygon_groups(b, true);
    }
    // Each group is prepared once, and meets only the groups of the other list whose boxes overlap
    // its own: a pair of far-apart groups costs nothing (two layers of thousands of pads each).
    struct OWNED {
      PKPOLY_LIST list;
      ~OWNED() { free_pkpoly_list(list); }
    } from, with;
    pkpoly_list_of_groups(from.list, a);
    pkpoly_list_of_groups(with.list, b);
    for (PKPOLY_LIST* l : {&from.list, &with.list})
      for (auto* n = l->head; n; n = n->next) n->item->prepare(true);
    PKPOLY_TREE tree(with.list);
    lPOLYGROUP** tail = &common.first;  // the parts in the order of a's groups
    for (auto* n = from.list.head; n; n = n->next) {
      pkPOLY* g = n->item;
      if (g->is_empty()) continue;
      tree.query(
          tree.root,
          [&](QUAD_TREE<pkPOLY*>& t) {
            pkPOLY* h = t.current->item.item;
            if (h->is_empty()) return false;
            intersect_pkpoly_pair(tail, g, h);
            while (*tail) tail = &(*tail)->next;
            return false;
          },
          PKPOLY_TREE::entry_box(*g));
    }
  }
  free_polygroup_list(a.first);
  a.first = nullptr;
  free_polygroup_list(b.first);
  b.first = nullptr;
  a.take(common);
}
