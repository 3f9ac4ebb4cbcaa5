/*
 * Visits the drill holes, outer copper pads and paste flashes of the board held in the global run
 * state, and hands each to the callbacks of the pass in progress. Flag 0x02 in a record's net word
 * ties the steps together: coincident holes are marked first, then the pads looked up as covers of
 * a hole, and the later pad walks skip what is marked. So holes must come before pads, and the top
 * side before the bottom. The walk sets marks but does not remove them; clear_handled_marks does,
 * and marks left from an earlier walk make their features be passed over.
 */
#include "netlist_engine/outer_pad_walk.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/run_state.h"

namespace {

// The net number sits above six flag bits: the word 322 is net 5 (5 * 64 = 320) with the mark 0x02
// set.
int32_t net_number(int32_t word) { return word >> 6; }
bool is_marked(const PAD_REC& flash) { return flash.net & WALK_MARK_FLAG; }

// Every flash of the dark levels of a layer, both databases, D codes of kind 6 passed over.
void for_each_flash(int layer, const std::function<void(EL_BUCKET&, PAD_REC&)>& visit) {
  walk_layer_buckets(run.params, run.dcode_table(), layer, [&](EL_BUCKET& b) {
    // The type test is what makes the cast to PAD_REC below valid; buckets of other element types
    // are passed over.
    if (b.type != EL_PAD) return;
    for (EL_REC* r = b.first; r; r = r->next) visit(b, *static_cast<PAD_REC*>(r));
  });
}

void for_each_node_flash(const BOARD_NODE& node, const std::function<void(EL_BUCKET&, PAD_REC&)>& visit) {
  walk_node(run.params, run.dcode_table(), node, [&](EL_BUCKET& b) {
    if (b.type != EL_PAD) return;
    for (EL_REC* r = b.first; r; r = r->next) visit(b, *static_cast<PAD_REC*>(r));
  });
}

void for_each_drill_flash(const std::function<void(EL_BUCKET&, PAD_REC&)>& visit) {
  for (int layer : drill_layers(run.params, run.stack.drill_type)) {
    check_cancel();
    for_each_flash(layer, visit);
  }
}

// Without a parameter block the layers count as combined, so nets are compared when covering pads
// are looked up.
bool combined_layers() { return !(run.block && (run.block->options & TLK_OPT_INDIVIDUAL_LAYERS)); }

// The raw coordinates that convert to the same netlist value as v.
struct RAW_RANGE {
  int32_t from, to;
};
// Widens a netlist value back to raw coordinates, 100 raw units to one: value 12 gives 1150 to
// 1250. Both ends are included, so the range can touch a neighbouring value and the caller must
// convert again to be exact. The 64-bit arithmetic and the clamp keep values near the int32 limits
// from overflowing.
RAW_RANGE same_converted(int32_t v) {
  const int64_t c = convert_coordinate(v);
  const auto clamp = [](int64_t raw) { return static_cast<int32_t>(std::clamp<int64_t>(raw, INT32_MIN, INT32_MAX)); };
  return {clamp(c * 100 - 50), clamp(c * 100 + 50)};
}

// The final, inner and plane passes match neither side, so they get false for top and bottom
// alike.
bool side_written(bool top, EXPORT_PASS pass) {
  return pass == PASS_COMBINED || (top ? pass == PASS_UPPER : pass == PASS_LOWER);
}

struct HOLE_AT {
  int32_t x, y;
  size_t order;
  int32_t size_x, size_y;
  PAD_REC* record;
};

void treat_outer_pad(int action, bool top, EL_BUCKET& bucket, PAD_REC& flash, OUTER_SIDE& other,
                     OUTER_PAD_ACTIONS& actions) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  // A drill tool's pad is paired with its counterpart on the other side. The lookup runs even for
  // WALK_MARK, because covering_pad marks the pads it takes and the walk of the other side then
  // skips them.
  if (dcodes.is_drill_tool(bucket.aperture)) {
    const COVERING_PAD counterpart = covering_pad(other, drill_pad(dcodes, bucket, flash), net_number(flash.net),
                                                  combined_layers() && !dcodes.is_hole_without_copper(bucket.aperture));
    if (action != WALK_MARK) actions.padstack(top, bucket, flash, counterpart);
    return;
  }
  if (action == WALK_MARK) return;
  // Only plain pads are filtered by side; padstacks were already reported above, whatever the
  // export pass.
  if (action == WALK_WRITE && !side_written(top, actions.export_pass())) return;
  actions.outer_pad(top, bucket, flash);
}

void walk_outer_pads(int action, bool top, OUTER_SIDE& side, OUTER_SIDE& other, OUTER_PAD_ACTIONS& actions) {
  if (!side.node) return;
  for_each_node_flash(*side.node, [&](EL_BUCKET& bucket, PAD_REC& flash) {
    if (is_marked(flash)) return;
    // These two actions take each unmarked pad as it stands: no counterpart lookup and no mark, so
    // a pad on one side does not suppress one on the other.
    if (action == WALK_WRITER_OWN || action == WALK_PHASE) {
      actions.outer_pad(top, bucket, flash);
      return;
    }
    treat_outer_pad(action, top, bucket, flash, other, actions);
    // Set after the callback, so the pass still sees the net word without the mark.
    flash.net |= WALK_MARK_FLAG;
  });
}

bool writes(int action) { return action == WALK_WRITE || action == WALK_WRITER_OWN; }

}  // namespace

OUTER_SIDE outer_side_pads(const BOARD_NODE* node) {
  OUTER_SIDE side;
  side.node = node;
  if (!node) return side;
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for_each_node_flash(*node,
                      [&](EL_BUCKET& b, PAD_REC& flash) { side.pads.push_back(pad_from_flash(dcodes, b, flash)); });
  // The tree keeps pointers to the list's elements, so it is built only once the list is complete;
  // adding pads afterwards could leave them dangling.
  side.tree = PAD_TREE(side.pads);
  return side;
}

COVERING_PAD covering_pad(OUTER_SIDE& side, const SIMPLE_PAD& hole, int32_t hole_net, bool check_net) {
  if (!side.node || side.pads.empty()) return {};
  const RAW_RANGE xs = same_converted(hole.x), ys = same_converted(hole.y);
  const int32_t cx = convert_coordinate(hole.x), cy = convert_coordinate(hole.y);
  std::vector<SIMPLE_PAD*> candidates;
  side.tree.search(lRECT{xs.from, ys.from, xs.to, ys.to}, [&](SIMPLE_PAD& pad) {
    // The box search only preselects; comparing converted values drops pads on the range's border
    // that belong to the next netlist value.
    if (convert_coordinate(pad.x) == cx && convert_coordinate(pad.y) == cy) candidates.push_back(&pad);
    return false;
  });
  // The pads are stored in walk order: sorting by address meets them as the scan does.
  std::sort(candidates.begin(), candidates.end(), std::less<SIMPLE_PAD*>());
  SIMPLE_PAD* best = nullptr;
  for (SIMPLE_PAD* pad : candidates) {
    // A pad no larger than the hole cannot cover it, but is marked whatever its net, so it is not
    // reported later as a pad of its own.
    if (pad_within(*pad, hole)) {
      pad->record->net |= WALK_MARK_FLAG;
      continue;
    }
    // A pad of another net stays unmarked and is still met by the later walk of its side.
    if (check_net && net_number(pad->record->net) != hole_net) continue;
    pad->record->net |= WALK_MARK_FLAG;
    // The best is replaced only by a pad that contains it. When neither contains the other, the
    // one met first stays, which is why the candidates are sorted before this loop.
    if (!best || pad_within(*best, *pad)) best = pad;
  }
  return best ? COVERING_PAD{best->bucket, best->record} : COVERING_PAD{};
}

void mark_coincident_holes() {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  std::vector<HOLE_AT> holes;
  for_each_drill_flash([&](EL_BUCKET& b, PAD_REC& flash) {
    const TLK_DCODE& d = dcodes.at(b.aperture);
    holes.push_back({flash.x, flash.y, holes.size(), d.size_x, d.size_y, &flash});
  });
  std::sort(holes.begin(), holes.end(), [](const HOLE_AT& a, const HOLE_AT& b) {
    // Swapping a and b in the coordinates sorts y and x downwards while order still runs upwards.
    // Holes of one point become neighbours in walk order, which std::sort alone would not
    // guarantee for equal keys. Points are compared in raw coordinates, not converted ones.
    return std::tie(b.y, b.x, a.order) < std::tie(a.y, a.x, b.order);
  });
  for (size_t first = 0; first < holes.size();) {
    size_t end = first + 1;
    while (end < holes.size() && holes[end].x == holes[first].x && holes[end].y == holes[first].y) ++end;
    // The hole kept is the first one that no other hole of the point is larger than.
    auto larger_than = [](const HOLE_AT& a, const HOLE_AT& b) { return b.size_x < a.size_x && b.size_y < a.size_y; };
    size_t kept = first;
    for (size_t i = first; i < end; ++i) {
      // Larger means larger in both directions. With sizes 10x10, 20x20 and 20x20 the first is
      // dominated, the second is kept and the third is marked; with 30x10 and 20x20 neither
      // dominates, so the first is kept.
      const bool dominated = std::any_of(holes.begin() + first, holes.begin() + end,
                                         [&](const HOLE_AT& o) { return larger_than(o, holes[i]); });
      if (!dominated) {
        kept = i;
        break;
      }
    }
    for (size_t i = first; i < end; ++i)
      if (i != kept) holes[i].record->net |= WALK_MARK_FLAG;
    first = end;
  }
}

void outer_pad_walk(int action, OUTER_PAD_ACTIONS& actions) {
  // Must precede the hole loop, which relies on these marks to take one hole per point.
  mark_coincident_holes();
  if (action == WALK_WRITER_OWN) actions.prepare_drill_layers();
  OUTER_SIDE top = outer_side_pads(run.stack.outer_layer(true));
  OUTER_SIDE bottom = outer_side_pads(run.stack.outer_layer(false));
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  const bool combined = combined_layers();
  for_each_drill_flash([&](EL_BUCKET& bucket, PAD_REC& flash) {
    if (is_marked(flash)) return;
    // These passes get empty covering pads, and since no lookup runs, no outer pad is marked by
    // its hole.
    if (action == WALK_PHASE || action == WALK_WRITER_OWN) {
      actions.hole(bucket, flash, {}, {});
      return;
    }
    const SIMPLE_PAD hole = drill_pad(dcodes, bucket, flash);
    const bool check_net = combined && !dcodes.is_hole_without_copper(bucket.aperture);
    // Both sides are looked up before the callback and also for WALK_MARK, where the marks are the
    // whole result.
    const COVERING_PAD top_cover = covering_pad(top, hole, net_number(flash.net), check_net);
    const COVERING_PAD bottom_cover = covering_pad(bottom, hole, net_number(flash.net), check_net);
    if (action != WALK_MARK) actions.hole(bucket, flash, top_cover, bottom_cover);
  });
  // Writers advance after the holes, after each side and after the paste layers if walked; the
  // soldermask pass advances just here, and only with a non-empty list.
  if (writes(action) || (action == WALK_EXPOSURE && !actions.soldermask_list_empty())) advance_progress(1);
  walk_outer_pads(action, true, top, bottom, actions);
  if (writes(action)) advance_progress(1);
  walk_outer_pads(action, false, bottom, top, actions);
  if (writes(action)) advance_progress(1);
  if (run.stack.layer_flags & STACK_SAW_SPU_SPL) paste_layer_walk(action, actions);
}

void paste_layer_walk(int action, OUTER_PAD_ACTIONS& actions) {
  for (int layer = 1; layer <= 255; ++layer) {
    const LAYER_CFG& cfg = run.params.layer_attrs[layer].cfg;
    if (!(cfg.state & LAYER_VISIBLE)) continue;
    const bool top = cfg.type == LT_SPU;
    // A bottom paste layer counts only when the stack has more than one conductive layer.
    if (!top && !(cfg.type == LT_SPL && run.stack.conductive.size() > 1)) continue;
    if (writes(action) && !side_written(top, actions.export_pass())) continue;
    const BOARD_NODE* outer = run.stack.outer_layer(top);
    check_cancel();
    for_each_flash(layer, [&](EL_BUCKET& bucket, PAD_REC& flash) { actions.paste_flash(top, outer, bucket, flash); });
  }
  if (writes(action)) advance_progress(1);
}

void clear_handled_marks() {
  for (int layer = 1; layer <= 255; ++layer) {
    if (!layer_is_used(run.params, layer)) continue;
    walk_layer_buckets_all(run.params, layer, [](EL_BUCKET& bucket) {
      // Clears just the mark bit, leaving net number and other flags: 322 becomes 320. Element
      // types without a net word yield null and are skipped.
      for (EL_REC* r = bucket.first; r; r = r->next)
        if (int32_t* word = record_net_word(bucket.type, r)) *word &= ~WALK_MARK_FLAG;
    });
  }
}
