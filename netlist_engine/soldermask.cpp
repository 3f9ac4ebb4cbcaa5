/*
 * Decides which pads and holes show through the soldermask and records the answer as flag bits in
 * each record's net field. take_mask_contours() must have filled the mask nodes' trees before
 * soldermask_pass() runs, because exposed_through_mask() looks the openings up there. The pass
 * hands EXPOSURE_MARKING to the outer-pad walk, whose callbacks all end in mark_side().
 */
#include "netlist_engine/soldermask.h"

#include <memory>

#include "geometry/containment.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/net_merging.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/run_state.h"

namespace {

// has_mask_layer tells two null results apart: no layer of the mask type means exposed, while a
// layer without an opening here means covered. Nodes of another type in the same list are skipped.
const KRX_POLYGON* first_opening_under(bool upper, int32_t x, int32_t y, bool& has_mask_layer) {
  has_mask_layer = false;
  const int type = upper ? LT_MSU : LT_MSL;
  for (const auto& node : upper ? run.stack.upper_mask : run.stack.lower_mask) {
    if (node->newest_type() != type) continue;
    has_mask_layer = true;
    if (const KRX_POLYGON* opening = node->tree ? node->tree->contour_at(x, y) : nullptr) return opening;
  }
  return nullptr;
}

bool outline_inside(const lPOLYGROUP& outline, int32_t x, int32_t y, pkPOLY& opening) {
  for (const lPOLYGROUP* group = &outline; group; group = group->next) {
    // Moves a copy, since the outline belongs to the D code table and is defined relative to the
    // flash position. One group outside the opening fails the whole outline.
    pkPOLY moved{lPOLYGROUP(*group)};
    moved.group->translate({x, y});
    moved.release();
    moved.prepare(true);
    if (contains(opening, moved) == 0) return false;
  }
  return true;
}

// OR keeps the bits already stored in net.
void set_flag(PAD_REC& record, int32_t flag) { record.net |= flag; }

// The soldermask pass's answers at the features of the outer-pad walk.
class EXPOSURE_MARKING : public OUTER_PAD_ACTIONS {
 public:
  // Each side is judged on its covering pad, or on the hole where there is none. With a top pad
  // only, 0x04 can go to that pad and 0x08 to the hole.
  void hole(EL_BUCKET& bucket, PAD_REC& hole, const COVERING_PAD& top, const COVERING_PAD& bottom) override {
    mark_side(false, bottom ? *bottom.bucket : bucket, bottom ? *bottom.record : hole);
    mark_side(true, top ? *top.bucket : bucket, top ? *top.record : hole);
  }
  void outer_pad(bool top, EL_BUCKET& bucket, PAD_REC& pad) override { mark_side(top, bucket, pad); }
  void padstack(bool top, EL_BUCKET& bucket, PAD_REC& pad, const COVERING_PAD& other_side) override {
    // Without a pad on the other side, this pad is tested for both sides and may carry both flags.
    EL_BUCKET& other_bucket = other_side ? *other_side.bucket : bucket;
    PAD_REC& other_pad = other_side ? *other_side.record : pad;
    mark_side(!top, other_bucket, other_pad);
    mark_side(top, bucket, pad);
  }
  void paste_flash(bool top, const BOARD_NODE*, EL_BUCKET& bucket, PAD_REC& flash) override {
    mark_side(top, bucket, flash);
  }
  bool soldermask_list_empty() const override { return false; }

 private:
  static void mark_side(bool top, EL_BUCKET& bucket, PAD_REC& record) {
    if (exposed_through_mask(top, record.x, record.y, bucket.aperture))
      set_flag(record, top ? EXPOSED_UPPER_FLAG : EXPOSED_LOWER_FLAG);
  }
};

}  // namespace

BOARD_NODE* mask_node(int board_layer) {
  // The upper list is searched first; the node stays owned by its list.
  for (const NODE_LIST* list : {&run.stack.upper_mask, &run.stack.lower_mask})
    for (const auto& node : *list)
      if (node->number == board_layer) return node.get();
  return nullptr;
}

void take_mask_contours(BOARD_NODE& node, pkPOLY* contours, int count) {
  if (count < 0 || (count > 0 && !contours)) throw_net_error(TLK_DATA_ERROR, "Invalid net number");
  if (!node.tree) node.tree = std::make_unique<KRX_POLY_TREE>();
  node.tree->build(contours, count);
  advance_progress(1);
}

bool exposed_through_mask(bool upper, int32_t x, int32_t y, uint32_t aperture) {
  bool has_mask_layer = false;
  const KRX_POLYGON* opening = first_opening_under(upper, x, y, has_mask_layer);
  if (!has_mask_layer) return true;
  if (!opening) return false;
  const TLK_DCODE& d = run.dcode_table().at(aperture);
  if (d.outline) return outline_inside(*d.outline, x, y, *opening->polygon);
  // An aperture given without an outline has no box of its own: its sizes span it.
  const lRECT box =
      d.box.xmin <= d.box.xmax ? d.box : lRECT{-(d.size_x / 2), -(d.size_y / 2), d.size_x / 2, d.size_y / 2};
  const pkPOLY& c = *opening->polygon;
  // The box is relative to the flash position: a size of 50 by 30 at (1000, 2000) tests x 975 and
  // 1025 at y 2000, then y 1985 and 2015 at x 1000.
  return c.contains_point(x + box.xmin, y) && c.contains_point(x + box.xmax, y) && c.contains_point(x, y + box.ymin) &&
         c.contains_point(x, y + box.ymax);
}

void soldermask_pass() {
  // With a mask on one side only the walk still runs, and the features tested on the other side
  // count as exposed there.
  if (run.stack.upper_mask.empty() && run.stack.lower_mask.empty()) return;
  show_progress_text("Soldermask");
  EXPOSURE_MARKING marking;
  outer_pad_walk(WALK_EXPOSURE, marking);
  advance_progress(1);
  clear_walk_marks();
}
