/*
 * Finds the soldermask opening that belongs to a test point and describes it as a comment record.
 * build collects the pad flashes of one side's mask layers into a list and puts a tree over them;
 * exposure_query then searches that tree with the test point's pad. build must have run for a side
 * before its queries can find anything.
 */
#include "netlist_engine/mask_pads.h"

#include "geometry/point.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/comment_records.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/pad_tree.h"
#include "netlist_engine/run_state.h"

namespace {

// An opening this far from the test point's centre (in x or in y) belongs to another feature.
constexpr uint32_t OPENING_CENTRE_TOLERANCE = 3000;

}  // namespace

// Defined here, where pad_tree.h makes PAD_TREE complete for the unique_ptr in SIDE.
MASK_PAD_TREES::MASK_PAD_TREES() = default;
MASK_PAD_TREES::~MASK_PAD_TREES() = default;

void MASK_PAD_TREES::build(bool upper) {
  SIDE& side = sides_[upper ? 1 : 0];
  // Starting from a fresh SIDE lets build run again without keeping openings of an earlier call.
  side = SIDE();
  const int wanted = upper ? LT_MSU : LT_MSL;
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  for (int layer = 1; layer <= 255; ++layer) {
    if (run.params.layer_attrs[layer].cfg.type != wanted || !layer_is_used(run.params, layer)) continue;
    walk_layer_buckets(run.params, dcodes, layer, [&](EL_BUCKET& bucket) {
      if (bucket.type != EL_PAD) return;
      const TLK_DCODE& d = dcodes.at(bucket.aperture);
      for (EL_REC* r = bucket.first; r; r = r->next) {
        auto& flash = *static_cast<PAD_REC*>(r);
        // The entry keeps pointers to its bucket and record, so the job's elements must outlive
        // the tree.
        side.pads.push_back({.pad_class = d.shape != SHAPE_CIRCLE ? PAD_RECTANGULAR : PAD_ROUND,
                             .x = flash.x,
                             .y = flash.y,
                             .width = d.size_x,
                             .height = d.size_x,
                             .bucket = &bucket,
                             .record = &flash});
      }
    });
  }
  // The tree comes last because it has to cover the flashes of all matching layers, not just the
  // first.
  side.tree = std::make_unique<PAD_TREE>(side.pads);
}

std::string MASK_PAD_TREES::exposure_query(bool upper, EL_BUCKET& bucket, PAD_REC& flash) const {
  const SIDE& side = sides_[upper ? 1 : 0];
  if (!side.tree || side.tree->empty()) return {};
  const TLK_DCODE_TABLE& dcodes = run.dcode_table();
  const TLK_DCODE& d = dcodes.at(bucket.aperture);
  const SIMPLE_PAD query{.pad_class = d.shape == SHAPE_CIRCLE || d.shape == SHAPE_NC_TOOL ? PAD_ROUND : PAD_RECTANGULAR,
                         .x = flash.x,
                         .y = flash.y,
                         .width = d.size_x,
                         .height = d.size_y,
                         .bucket = &bucket,
                         .record = &flash};
  const SIMPLE_PAD* opening = LARGEST_WITH_CENTER_CONTAINED(query, *side.tree);
  // Containment alone isn't enough: in a large pad an opening can lie inside and still be 5000
  // units off in x, and it is then dropped.
  if (!opening || !points_within(OPENING_CENTRE_TOLERANCE, opening->x, opening->y, {query.x, query.y})) return {};
  // The record gives the size, shape and number of the opening's D code, not those of the test
  // pad.
  const TLK_DCODE& mask = dcodes.at(opening->bucket->aperture);
  return soldermask_record(mask.size_x, mask.size_y, mask.shape == SHAPE_CIRCLE, mask.number, upper);
}
