#include "geometry/well_formed.h"

#include "geometry/boolean_engine.h"
#include "geometry/cut_in_bridges.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "geometry/merge_groups.h"
#include "geometry/planar_graph.h"
#include "geometry/poly_cleanup.h"
#include "utility/progress.h"

namespace {
// Owns a chain of outlines until they are handed on.
struct OUTLINE_CHAIN {
  lPOLY* first = nullptr;
  OUTLINE_CHAIN() = default;
  OUTLINE_CHAIN(const OUTLINE_CHAIN&) = delete;
  OUTLINE_CHAIN& operator=(const OUTLINE_CHAIN&) = delete;
  ~OUTLINE_CHAIN() { free_lpoly_chain(first); }
  lPOLY* pop() {
    lPOLY* p = first;
    if (p) {
      first = p->next;
      p->next = nullptr;
    }
    return p;
  }
};

// Hands the set's groups out as a chain; the set is left empty.
lPOLYGROUP* take_set_groups(LAYER_POLY_SET& set) {
  set.tree_to_list();
  lPOLYGROUP* out = set.groups.first;
  set.groups.first = nullptr;
  set.count = 0;
  return out;
}

// Splits the outline at its self-touching points; each part is cleaned, and a part that still
// crosses itself is untangled.
void split_and_untangle(POLYGROUP_LIST& pieces, lPOLYGROUP* parts) {
  POLYGROUP_LIST raw;
  raw.first = parts;
  while (raw.first) {
    check_user_cancel();
    lPOLYGROUP* q = raw.pop_front();
    lPOLY* part = q->polygons;
    if (part) part->clean(0);
    if (!part || part->is_degenerate()) {
      delete q;
      continue;
    }
    if (is_self_intersecting(*part, false)) {
      lPOLYGROUP* untangled = nullptr;
      if (untangle_polygon(&untangled, part)) {
        delete q;
        pieces.prepend_chain(untangled);
        continue;
      }
    }
    pieces.push_front(q);
  }
}
}  // namespace

bool is_discardable_piece(const lPOLYGROUP& g) {
  const lPOLY* p = g.polygons;
  if (!p) return false;
  return !p->box.is_in_range() || is_sliver(*p);
}

void repair_polygon(POLYGROUP_LIST& list, bool outline_mode) {
  if (!list.first || !list.first->polygons) {
    list.remove_degenerate();
    return;
  }
  lPOLY* P = list.first->polygons;
  // Edges along one stretch (coincident circles, an outline drawn over itself again and again) are
  // merged first: split as they are, their pieces and the work grow with the square of their
  // number, and the faces between them confuse the tracing.
  const bool merged = merge_coincident_edges(*P, outline_mode);
  if (merged && P->used == 0) {
    list.remove_degenerate();
    return;
  }
  POLYGROUP_LIST pieces;
  if (outline_mode) {
    POLYGROUP_LIST outline;
    // The engine takes no outline of edges run along more than once in one direction, which a
    // merged outline keeps where the non-zero rule counts them.
    if (!merged) outline.first = polygon_outline(P);
    if (!outline.first && (merged || is_self_intersecting(*P, false))) {
      // The engine could not take the outline (or was not asked): the faces of the outline's own
      // edge graph under the non-zero rule give the same region.
      lPOLY copy(*P);
      const size_t edges = static_cast<size_t>(copy.count);
      for (int round = 0; round < 8 && split_edges_at_crossings(copy, edges); ++round) check_user_cancel();
      outline.first = split_at_touching_points(copy, true);
      // An outline that touches itself and gives no face, or that its splitting took back to nothing,
      // is one whose windings cancel: it covers nothing (taking it whole would fill what its edges
      // run round both ways).
      if (!outline.first && (copy.is_degenerate() || !DUPLICATE_VERTICES(copy).empty())) {
        free_polygroup_list(list.first);
        list.first = nullptr;
        return;
      }
    }
    if (!outline.first) outline.first = new lPOLYGROUP(*P);
    while (outline.first) {
      check_user_cancel();
      lPOLYGROUP* q = outline.pop_front();
      lPOLYGROUP* parts = q->polygons ? split_at_touching_points(*q->polygons) : nullptr;
      if (parts) {
        delete q;
        pieces.prepend_chain(parts);
      } else {
        pieces.push_front(q);
      }
    }
  } else {
    // Crossings rounded to whole units can make new ones among close edges: split again until
    // the outline meets itself only at vertices (a few rounds settle even dense knots).
    const size_t edges = static_cast<size_t>(P->count);
    for (int round = 0; round < 8 && split_edges_at_crossings(*P, edges); ++round) check_user_cancel();
    if (lPOLYGROUP* parts = split_at_touching_points(*P)) {
      split_and_untangle(pieces, parts);
    } else {
      P->clean(0);
      if (P->used > 0) P->fix_arc_centres();
      if (P->is_degenerate()) {
        list.remove_degenerate();
        return;
      }
      lPOLYGROUP* untangled = nullptr;
      if (!untangle_polygon(&untangled, P)) return;
      pieces.first = untangled;
    }
  }
  check_user_cancel();
  pieces.remove_if(is_discardable_piece);
  pieces.clean();
  pieces.group_polygons(0, true);
  free_polygroup_list(list.first);
  list.first = nullptr;
  while (pieces.first) {
    check_user_cancel();
    lPOLYGROUP* q = pieces.pop_front();
    if (!q->polygons || !q->polygons->next) {
      list.push_front(q);
      continue;
    }
    // Holes of a piece may overlap each other and the outline: they are merged and cut out.
    LAYER_POLY_SET set(0, true);
    POLYGROUP_LIST holes;
    {
      OUTLINE_CHAIN chain;
      chain.first = q->polygons->next;
      q->polygons->next = nullptr;
      set.add_group(q);
      while (lPOLY* h = chain.pop()) holes.push_front(make_polygroup(h));
    }
    merge_polygon_groups(holes, true);
    set.merge_groups();
    set.subtract_groups(holes);
    list.prepend_chain(take_set_groups(set));
  }
  list.remove_degenerate();
}

lPOLYGROUP* repair_group(lPOLYGROUP* group, bool outline_mode) {
  if (!group) return nullptr;
  POLYGROUP_LIST outer;
  outer.first = group;
  group->next = nullptr;
  OUTLINE_CHAIN holes;
  if (group->polygons) {
    holes.first = group->polygons->next;
    group->polygons->next = nullptr;
  }
  GEOMETRY_SESSION session(progress_no_op, true);
  check_user_cancel();
  repair_polygon(outer, outline_mode);
  if (outer.all_degenerate()) return nullptr;
  // A repaired outline's pieces seldom join (they are faces of its edge graph, or the traced
  // boundaries of joined faces): the sweep unites what does, exactly and in about n log n. A layer's
  // merge would cut every piece longer than its bands into many and settle them again (a zig-zag of
  // long teeth, cut at its crossings, took minutes).
  merge_polygon_groups(outer, false);
  LAYER_POLY_SET pieces(0, true);
  pieces.add_groups(outer);
  if (holes.first) {
    LAYER_POLY_SET cut(0, true);
    while (holes.first) {
      check_user_cancel();
      POLYGROUP_LIST one;
      one.init_from_polygon(holes.pop());
      repair_polygon(one, outline_mode);
      cut.add_chain(one.first);
      one.first = nullptr;
    }
    cut.merge_groups();
    POLYGROUP_LIST cutters;
    cutters.first = take_set_groups(cut);
    pieces.subtract_groups(cutters);
  }
  return take_set_groups(pieces);
}

bool POLYGROUP_LIST::make_well_formed(bool reorient, bool relaxed, bool outline_mode) {
  bool changed = false;
  POLYGROUP_LIST rest;
  rest.first = first;
  first = nullptr;
  while (lPOLYGROUP* g = rest.pop_front()) {
    if (g->simplify_all()) changed = true;
    if (g->is_degenerate()) {
      delete g;
      changed = true;
      continue;
    }
    if (is_self_intersecting(*g, relaxed)) {
      changed = true;
      // Most crossing outlines of real boards are cut-in pours: opened at their bridges in one pass.
      lPOLYGROUP* opened = open_cut_in_group(*g);
      if (!opened) {
        prepend_chain(repair_group(g, outline_mode));
        continue;
      }
      delete g;
      // Its rings are clean already: only the orientation is left to settle.
      if (reorient) opened->set_orientation(true);
      push_front(opened);
      continue;
    }
    if (reorient) {
      g->set_orientation(true);
      if (g->clean()) {
        if (g->is_degenerate()) {
          delete g;
          continue;
        }
        for (lPOLY* p = g->polygons; p; p = p->next) p->flags &= ~(POLY_CLOCKWISE | POLY_ORIENT_KNOWN);
        // The clean-up can bring an edge within a unit of another (a tip shortened onto its arc):
        // a group it leaves meeting itself is repaired like one that came in so.
        if (is_self_intersecting(*g, relaxed)) {
          changed = true;
          prepend_chain(repair_group(g, outline_mode));
          continue;
        }
        g->set_orientation(true);
      }
    }
    push_front(g);
  }
  return changed;
}
