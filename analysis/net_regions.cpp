// A board layer's copper regions, their provisional net numbers and the numbering of the elements
// over them; the guard that keeps non-conducting apertures out of a run.

#include <algorithm>

#include "analysis/net_regions.h"
#include "analysis/netlist_extraction.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "model/aperture_outlines.h"
#include "model/dcode_table.h"
#include "model/element_outlines.h"
#include "model/layer_outlines.h"
#include "model/walks.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/progress.h"

namespace {

// The low six bits of a net word survive the numbering of a region; the provisional number sits
// above them. Elements later receive the whole word, both parts together.
constexpr int32_t NET_FLAG_BITS = 63;

lPOINT first_vertex(const lPOLY& polygon) { return polygon.vertex_point(0); }

// Answers null when no region contains the point. The group stays owned by the region set, so
// callers must not free it.
lPOLYGROUP* region_at(LAYER_POLY_SET& regions, int32_t x, int32_t y) {
  PG_LIST_NODE* hit = regions.find_containing(x, y);
  return hit ? hit->item.item.group : nullptr;
}

// Tries cheap point probes first (first vertex, second vertex, box centre) and runs the costly
// outline test only when all of them miss. The first region found wins, even if the outline meets
// several. An outline without points gives null.
lPOLYGROUP* net_of_outline(LAYER_POLY_SET& regions, lPOLYGROUP& outline) {
  const lPOLY* outer = outline.polygons;
  if (!outer || !outer->points || outer->used <= 0) return nullptr;
  const lPOINT first = first_vertex(*outer);
  if (lPOLYGROUP* r = region_at(regions, first.x, first.y)) return r;
  const int32_t second_index = outer->next_index(0);
  if (second_index < outer->used) {
    const lPOINT second = outer->vertex_point(second_index);
    if (lPOLYGROUP* r = region_at(regions, second.x, second.y)) return r;
  }
  const lRECT& box = outer->box;
  // The sum is taken in 64 bits: edges at 2,000,000,000 and 2,100,000,000 add up to more than an
  // int32_t holds, though their centre, 2,050,000,000, fits.
  const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(box.xmin) + box.xmax) / 2);
  const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(box.ymin) + box.ymax) / 2);
  // The centre of the box can lie outside a bent outline or in its hole. Without this test the
  // outline could take the net of a region it does not touch.
  if (outline.contains_point(cx, cy))
    if (lPOLYGROUP* r = region_at(regions, cx, cy)) return r;
  // The walk's subject is the outline, prepared for it.
  PG_LIST_NODE* hit = regions.interact_group(&outline, [&](PG_LIST_NODE* entry) {
    return entry->item.item.group && outlines_touch(entry->item.item, layer_set_subject->item);
  });
  return hit ? hit->item.item.group : nullptr;
}

// The first region of an outline list (freed here) that one of its groups meets.
lPOLYGROUP* net_of_outline_list(LAYER_POLY_SET& regions, lPOLYGROUP* list) {
  // Frees the list on the early return too. The region returned belongs to the region set, so it
  // outlives the list.
  POLYGROUP_LIST owned;
  owned.first = list;
  for (lPOLYGROUP* g = owned.first; g; g = g->next)
    if (lPOLYGROUP* r = net_of_outline(regions, *g)) return r;
  return nullptr;
}

// An element that meets no region keeps the net word it had.
void take_region_word(int32_t& word, const lPOLYGROUP* region) {
  if (region) word = region->net;
}

struct NUMBERING_WALK {
  LAYER_POLY_SET& regions;
  void (*progress)(uint32_t count);
  uint32_t count = 0;

  void counted() {
    // Tested before the increment, so progress is reported at 0, 8, 16 and so on. The callback may
    // be null.
    if (progress && count % 8 == 0) progress(count);
    ++count;
  }
  void number_bucket(EL_BUCKET* bucket) {
    if (bucket->type > EL_POLYGON || !bucket->first) return;
    if (!bucket_outline_prepare(bucket)) return;
    // Copied after the bucket is prepared and before the loop, so each pad uses the same offset
    // whatever the outline calls below do. With a probe of (20, 0), a pad at (1000, 500) is looked
    // up at (1020, 500).
    const lPOINT probe = flash_inner_point;
    for (EL_REC* rec = bucket->first; rec; rec = rec->next) {
      const DBP dbp{bucket, rec};
      switch (bucket->type) {
        case EL_PAD: {
          auto& pad = *static_cast<PAD_REC*>(rec);
          lPOLYGROUP* r = region_at(regions, pad.x + probe.x, pad.y + probe.y);
          if (!r) r = net_of_outline_list(regions, dbp_outline(dbp));
          take_region_word(pad.net, r);
          break;
        }
        case EL_TRACE: {
          auto& trace = *static_cast<TRACE_REC*>(rec);
          // Either end point inside a region settles the net; the outline is built only when both
          // miss.
          lPOLYGROUP* r = region_at(regions, trace.x1, trace.y1);
          if (!r) r = region_at(regions, trace.x2, trace.y2);
          if (!r) r = net_of_outline_list(regions, dbp_outline(dbp));
          take_region_word(trace.net, r);
          break;
        }
        case EL_ARC: {
          auto& arc = *static_cast<ARC_REC*>(rec);
          const ARC_WORDS& a = arc.arc;
          // Arc end points are stored relative to the centre: cx = 100 and x2 = 50 give x = 150.
          lPOLYGROUP* r = region_at(regions, a.cx + a.x2, a.cy + a.y2);
          if (!r) r = region_at(regions, a.cx + a.x1, a.cy + a.y1);
          if (!r) r = net_of_outline_list(regions, dbp_outline(dbp));
          take_region_word(arc.net, r);
          break;
        }
        default: {
          auto& polygon = *static_cast<POLY_REC*>(rec);
          // The record's own group is passed directly, not through the list version, which would
          // free it.
          take_region_word(polygon.group.net, net_of_outline(regions, polygon.group));
          break;
        }
      }
      counted();
    }
  }
};

bool number_bucket_callback(EL_BUCKET* bucket, void* walk) {
  static_cast<NUMBERING_WALK*>(walk)->number_bucket(bucket);
  return true;
}

// Does some other region start inside the hole?
bool hole_holds_region(LAYER_POLY_SET& regions, const lPOLYGROUP& owner, const lPOLY& hole) {
  const lRECT box = hole.box;
  return regions.interact(
             [&](PG_LIST_NODE* entry) {
               const lPOLYGROUP* other = entry->item.item.group;
               // The owner is skipped so that it cannot keep its own hole alive.
               if (!other || other == &owner || !other->polygons || other->polygons->used <= 0) return false;
               const lPOINT p = first_vertex(*other->polygons);
               return hole.contains_point(p.x, p.y);
             },
             box) != nullptr;
}

void drop_empty_holes(LAYER_POLY_SET& regions, pkPOLY& region) {
  lPOLYGROUP* group = region.group;
  // A group with a single polygon has no holes to drop.
  if (!group || !group->polygons || !group->polygons->next) return;
  group->remove_holes_if([&](lPOLY* hole, void*) { return !hole_holds_region(regions, *group, *hole); }, nullptr,
                         0x7FFFFFFF);
  // The prepared caches describe the old holes.
  lPOLYGROUP* kept = region.take_group();
  region.set_group(kept);
}

}  // namespace

bool outlines_touch(pkPOLY& region, pkPOLY& outline) { return relation(region, outline) != 0; }

// The order matters: the tree is built before the holes are examined, because that step searches
// it. A cancel, a reported exception or lack of memory ends in false, and the set may then be only
// partly processed.
bool number_board_layer_regions(LAYER_POLY_SET& set, int board_layer, const LAYER_SET* extra, bool drop_holes) {
  try {
    if (!compose_board_layer(set, board_layer, nullptr, extra, false)) return false;
    progress_printf("Computing net numbers in board layer %d", board_layer);
    set.make_current();
    set.build_tree();
    int32_t counter = 0;
    pg_node::for_each(set.root, [&](PG_ENTRY& entry) {
      if (!entry.item.group) return;
      ++counter;
      // Numbers start at 1, so with clear low bits the first words are 64, 128 and 192. The shift
      // is done unsigned because a counter of 33,554,432 would reach the sign bit.
      entry.item.group->net =
          (entry.item.group->net & NET_FLAG_BITS) | static_cast<int32_t>(static_cast<uint32_t>(counter) << 6);
    });
    // Dropping holes from one region does not disturb the test for the next, which reads only the
    // first polygon of other regions.
    if (drop_holes) pg_node::for_each(set.root, [&](PG_ENTRY& entry) { drop_empty_holes(set, entry.item); });
    return true;
  } catch (const USER_CANCEL_EXCEPTION&) {
    show_aborted_once();
  } catch (const QTR_EXCEPTION& e) {
    report_exception(e);
  } catch (const std::bad_alloc&) {
    show_error_text("Out of memory.");
  }
  return false;
}

// The regions must already be numbered and their tree built. Both element databases are walked
// with one running count; elements on clear sublayers are passed over and keep their net words.
void number_layer_elements(LAYER_POLY_SET& regions, int layer, void (*progress)(uint32_t count)) {
  NUMBERING_WALK walk{regions, progress};
  for (int database = 0; database < 2; ++database)
    for (SUBLAYER* level = element_dbs[database].layers[layer].first; level; level = level->next)
      if (!level->is_clear()) walk_bucket_tree(level, number_bucket_callback, &walk);
}

// Blanks used apertures that have no width or no height, such as 10 by 0, and on request the
// non-plated tools. The change lasts as long as the guard lives.
NETLIST_APERTURE_GUARD::NETLIST_APERTURE_GUARD(bool blank_nonplated) {
  DCODE_ITER it;
  while (it.next_with_flags(APERTURE_USED_IN_RUN)) {
    APERTURE& a = *it.record;
    // An aperture that is already blanked must be skipped: toggling would make it visible, and the
    // flag would mark it as blanked by this guard.
    if ((a.pad_count == 0 && a.trace_count == 0 && a.arc_count == 0) || a.shape.type == SHAPE_BLANKED) continue;
    const EXTENT e = a.shape.extent(true);
    const int32_t smaller = std::min(e.w, e.h);
    if (smaller != 0 && (!blank_nonplated || !a.shape.is_nonplated_tool())) continue;
    a.shape.toggle_blank();
    a.flags |= APERTURE_BLANKED_FOR_RUN;
  }
}

NETLIST_APERTURE_GUARD::~NETLIST_APERTURE_GUARD() {
  DCODE_ITER it;
  // The type is checked again because the toggle works both ways and would blank an aperture that
  // has become visible in the meantime.
  while (it.next_with_flags(APERTURE_BLANKED_FOR_RUN))
    if (it.record->shape.type == SHAPE_BLANKED) it.record->shape.toggle_blank();
}
