/*
 * Reduces pad flashes from the element database to SIMPLE_PAD values and answers geometric
 * questions about them: whether one holds a point, lies within another or overlaps another.
 * pad_within supplies the order that pruning uses, so of two coinciding holes one survives.
 * build_drill_pads ties it together for a run: it collects the holes of the drill layers, prunes
 * each list, writes the outcome of the copper holes back to the flash records and indexes the
 * remaining holes last. The pads point back at their bucket and flash, so those must outlive the
 * lists.
 */
#include "netlist_engine/pads.h"

#include <cmath>
#include <functional>

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/pad_tree.h"
#include "netlist_engine/run_state.h"
#include "utility/layer_set.h"

namespace {

constexpr int32_t END_POINT_FLAG = 0x01;

// All four edges count as inside.
bool inside_box(const lRECT& box, int32_t x, int32_t y) {
  return x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax;
}

// Of two pads alike in class and size, the one stored first lies within the other.
bool stored_before(const SIMPLE_PAD& a, const SIMPLE_PAD& b) { return std::less<const SIMPLE_PAD*>()(&a, &b); }

// Every flash of the pad buckets in the dark levels of the layers, both databases.
void for_each_flash(const LAYER_SET& layers, const std::function<void(EL_BUCKET&, PAD_REC&)>& visit) {
  for (int layer = 1; layer <= 255; ++layer) {
    if (!layers.contains(layer)) continue;
    walk_layer_buckets_all(run.params, layer, [&](EL_BUCKET& b) {
      // The cast below relies on this test: records are taken as PAD_REC in pad buckets only.
      if (b.type != EL_PAD) return;
      for (EL_REC* r = b.first; r; r = r->next) visit(b, *static_cast<PAD_REC*>(r));
    });
  }
}

LAYER_SET drill_layer_set() {
  LAYER_SET set(false);
  for (int layer : drill_layers(run.params, run.stack.drill_type)) set.set(layer, true);
  return set;
}

}  // namespace

lRECT SIMPLE_PAD::box() const {
  // The full size is added to the lower corner, so an odd size keeps its width: centre 10 and
  // width 5 give 8 to 13.
  const int32_t x_min = x - width / 2, y_min = y - height / 2;
  return {x_min, y_min, x_min + width, y_min + height};
}

SIMPLE_PAD pad_from_flash(const TLK_DCODE_TABLE& dcodes, EL_BUCKET& bucket, PAD_REC& flash) {
  const TLK_DCODE& d = dcodes.at(bucket.aperture);
  SIMPLE_PAD pad;
  switch (d.shape) {
    case 0: pad.pad_class = PAD_ROUND; break;
    case 15: pad.pad_class = PAD_DRILL; break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 14:
    case 16:
    case 17: pad.pad_class = PAD_RECTANGULAR; break;
    default: pad.pad_class = PAD_NO_POSITION; break;
  }
  // The centre is kept for every class: the walks compare it even where the class has no position.
  pad.x = flash.x + d.offset_x;
  pad.y = flash.y + d.offset_y;
  pad.width = d.size_x;
  pad.height = d.size_y;
  pad.bucket = &bucket;
  pad.record = &flash;
  return pad;
}

// Unlike pad_from_flash, this ignores the D code's offsets and second size, and sets the class
// whatever the shape, so is_round() holds.
SIMPLE_PAD drill_pad(const TLK_DCODE_TABLE& dcodes, EL_BUCKET& bucket, PAD_REC& flash) {
  SIMPLE_PAD pad;
  pad.pad_class = PAD_DRILL;
  pad.x = flash.x;
  pad.y = flash.y;
  pad.width = pad.height = dcodes.at(bucket.aperture).size_x;
  pad.bucket = &bucket;
  pad.record = &flash;
  return pad;
}

bool pad_contains_point(const SIMPLE_PAD& pad, int32_t x, int32_t y) {
  if (!inside_box(pad.box(), x, y)) return false;
  if (!pad.is_round()) return true;
  // The radius is an integer half: width 5 reaches 2 from the centre.
  return lPOINT{pad.x, pad.y}.distance_to(x, y) <= pad.width / 2;
}

bool pad_within(const SIMPLE_PAD& a, const SIMPLE_PAD& b) {
  if (!a.box().is_inside(b.box())) return false;
  // A rectangular pad fits a round one when its diagonal is no longer than the diameter: 30 by 40
  // needs a width of at least 50.
  if (a.is_round() != b.is_round() && !a.is_round()) return lPOINT{a.width, a.height}.length() <= b.width;
  if (a.width != b.width || a.height != b.height) return true;
  const bool same_drill = (a.pad_class == PAD_DRILL) == (b.pad_class == PAD_DRILL);
  // The tie is broken by address, so both pads must stay where they are in one list while it is
  // being compared.
  if (same_drill && a.is_round() == b.is_round()) return stored_before(a, b);
  if (!b.is_round()) return true;
  // Here both pads are round and equal in size, and just one is a drill: the drill lies within the
  // pad.
  return a.pad_class == PAD_DRILL;
}

bool pads_overlap(const SIMPLE_PAD& a, const SIMPLE_PAD& b) {
  if (a.box().disjoint(b.box())) return false;
  const int32_t d = lPOINT{a.x, a.y}.distance_to(b.x, b.y);
  // Round pads that merely touch do not overlap: widths 10 and 6 need a centre distance below 8.
  if (a.is_round() && b.is_round()) return d < (static_cast<double>(a.width) + b.width) / 2.0;
  if (!a.is_round() && !b.is_round()) return true;
  const SIMPLE_PAD& round = a.is_round() ? a : b;
  const SIMPLE_PAD& other = a.is_round() ? b : a;
  const double r = round.width / 2.0;
  if (d < r) return true;
  // The round pad's edge point towards the other centre decides.
  const double length = std::hypot(static_cast<double>(other.x) - round.x, static_cast<double>(other.y) - round.y);
  // The fraction of the way to the other centre at which the round pad ends: radius 5 and length
  // 20 give 0.25. Coinciding centres would divide by zero.
  const double t = length > 0 ? r / length : 0;
  const auto px = static_cast<int32_t>(std::nearbyint(round.x + (static_cast<double>(other.x) - round.x) * t));
  const auto py = static_cast<int32_t>(std::nearbyint(round.y + (static_cast<double>(other.y) - round.y) * t));
  return inside_box(other.box(), px, py);
}

void collect_drill_pads(PAD_LIST& list, const LAYER_SET& layers) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for_each_flash(layers, [&](EL_BUCKET& b, PAD_REC& flash) {
    const TLK_DCODE& d = dcodes.at(b.aperture);
    if (d.shape == SHAPE_CIRCLE || (d.shape == SHAPE_NC_TOOL && dcodes.is_copper_bearing(b.aperture)))
      list.push_back(drill_pad(dcodes, b, flash));
  });
}

void collect_holes_without_copper(PAD_LIST& list, const LAYER_SET& layers) {
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for_each_flash(layers, [&](EL_BUCKET& b, PAD_REC& flash) {
    if (dcodes.is_hole_without_copper(b.aperture)) list.push_back(drill_pad(dcodes, b, flash));
  });
}

void remove_enclosed_from_list(PAD_LIST& list, PAD_LIST& out) {
  {
    // The tree works on the list's own elements, so pads are only marked here and the list is
    // rebuilt after the tree is gone. A marked pad still encloses others: with A in B in C, both A
    // and B go.
    PAD_TREE tree(list);
    for (SIMPLE_PAD& pad : list)
      if (tree.search(pad.box(), [&](SIMPLE_PAD& other) { return &other != &pad && pad_within(pad, other); }))
        pad.state = 0;
  }
  PAD_LIST kept;
  kept.reserve(list.size());
  for (SIMPLE_PAD& pad : list) (pad.state == 0 ? out : kept).push_back(pad);
  list = std::move(kept);
}

PAD_LIST node_pad_list(const BOARD_NODE& node) {
  PAD_LIST list;
  collect_drill_pads(list, drill_layer_set());
  collect_drill_pads(list, node.crossing_vias);
  return list;
}

void build_drill_pads() {
  DRILL_PADS& pads = run.drill_pads;
  // Drops the lists and the index of an earlier extraction, since the collectors append.
  pads = DRILL_PADS();
  const LAYER_SET layers = drill_layer_set();
  collect_drill_pads(pads.copper_holes, layers);
  collect_holes_without_copper(pads.holes_without_copper, layers);
  PAD_LIST removed;
  remove_enclosed_from_list(pads.copper_holes, removed);
  // A hole inside another is a midpoint of the larger hole's pad stack.
  for (SIMPLE_PAD& pad : removed) pad.record->net &= ~END_POINT_FLAG;
  removed.clear();
  remove_enclosed_from_list(pads.holes_without_copper, removed);
  // Built after pruning, which replaces the list's storage; adding or removing holes later would
  // leave the index pointing at stale elements.
  pads.hole_index = std::make_unique<PAD_TREE>(pads.holes_without_copper);
}

// Defined here because the header only declares PAD_TREE, and unique_ptr needs the complete type
// to delete it.
DRILL_PADS::DRILL_PADS() = default;
DRILL_PADS::~DRILL_PADS() = default;
DRILL_PADS::DRILL_PADS(DRILL_PADS&&) noexcept = default;
DRILL_PADS& DRILL_PADS::operator=(DRILL_PADS&&) noexcept = default;
