#include "netlist_engine/extraction_passes.h"

#include "model/element_db.h"
#include "model/layers.h"
#include "netlist_engine/adjacency.h"
#include "netlist_engine/intermediate_files.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/midpoints.h"
#include "netlist_engine/net_count_report.h"
#include "netlist_engine/net_merging.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/pads.h"
#include "netlist_engine/phase_nets.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/soldermask.h"

namespace {

constexpr int32_t END_POINT_FLAG = 0x01;
constexpr int32_t PASS_FLAGS = 0x02 | 0x04 | 0x08 | 0x10 | 0x20;

bool starts_as_end_point(int type) {
  return type == LT_PAD || type == LT_DRI || type == LT_CPU || type == LT_CPL || type == LT_SPU || type == LT_SPL ||
         type == LT_PTH;
}

// Every element starts as an end point on the layers whose flashes are end points, and without the
// marks of an earlier run.
void reset_net_flags() {
  const bool individual = run.block && (run.block->options & TLK_OPT_INDIVIDUAL_LAYERS);
  for (int layer = 1; layer <= 255; ++layer) {
    if (!layer_is_used(run.params, layer)) continue;
    check_cancel();
    const bool end_point = individual || starts_as_end_point(run.params.layer_attrs[layer].cfg.type);
    walk_layer_buckets_all(run.params, layer, [&](EL_BUCKET& b) {
      for (EL_REC* r = b.first; r; r = r->next)
        if (int32_t* word = record_net_word(b.type, r))
          *word = end_point ? ((*word & ~PASS_FLAGS) | END_POINT_FLAG) : (*word & ~(PASS_FLAGS | END_POINT_FLAG));
    });
  }
}

void clear_nets_of_list(BUCKET_HEAD& head) {
  for (EL_BUCKET* b = head.first; b; b = b->next) {
    if (b->block) clear_nets_of_list(*b->block);
    for (EL_REC* r = b->first; r; r = r->next)
      if (int32_t* word = record_net_word(b->type, r)) *word = NO_NET;
  }
}

// The passes walk the layers' own lists: elements in step-and-repeat blocks and groups take no part,
// and one record of a block stands for every repeat, which one net cannot describe. Whatever the
// caller's numbering gave them, they end with no net rather than a number of another net.
void clear_nets_in_blocks() {
  for (int layer = 1; layer <= 255; ++layer) {
    if (!layer_is_used(run.params, layer)) continue;
    for (int db = 0; db < 2; ++db)
      for (SUBLAYER* level = run.params.element_dbs[db].layers[layer].first; level; level = level->next)
        for (EL_BUCKET* b = level->first; b; b = b->next)
          if (b->block) clear_nets_of_list(*b->block);
  }
}

// The individual-layer step's outer-pad walk marks the pads it takes; its five files are made for
// the export that follows, and deleted again when the step fails.
void mark_individual_layer_pads() {
  static const char* const EXTENSIONS[] = {"__c_nftpd__", "__c_nftpu__", "__c_nftpl__", "__c_nftpau__", "__c_nftpal__"};
  try {
    run.temp_files.open_for_writing(EXTENSIONS, 5);
    OUTER_PAD_ACTIONS marking_only;
    outer_pad_walk(WALK_MARK, marking_only);
    if (!run.temp_files.close_all()) throw_net_error(TLK_DATA_ERROR, "Can't write intermediate file");
  } catch (...) {
    run.temp_files.close_and_delete_all();
    throw;
  }
}

}  // namespace

void run_extraction_passes() {
  clear_nets_in_blocks();
  reset_net_flags();
  build_drill_pads();
  allocate_net_tables();
  count_net_elements();
  for (auto& node : run.stack.conductive)
    if (!BOARD_STACK::is_via_node(node.get())) advance_progress(1);
  if (run.block && (run.block->options & TLK_OPT_INDIVIDUAL_LAYERS)) {
    count_individual_layer_pads();
    mark_individual_layer_pads();
    clear_walk_marks();
  } else {
    merge_board_nets();
    assign_hole_and_via_nets();
  }
  advance_progress(1);
  mark_unconnected_nets();
  soldermask_pass();
  if (run.stack.layer_flags & STACK_SAW_SPU_SPL) {
    assign_paste_layer_nets();
    advance_progress(1);
  }
  if (run.block && (run.block->options & TLK_OPT_MIDPOINTS)) {
    find_midpoints();
    advance_progress(2);
  }
  if (!(run.block && (run.block->options & TLK_OPT_INDIVIDUAL_LAYERS))) {
    if (run.block && (run.block->options & TLK_OPT_ADJACENCY)) {
      adjacency_pass();
      advance_progress(2);
    }
    if (run.block && (run.block->options & TLK_OPT_PHASE_TEST_DATA)) phase_net_pass();
    if (run.block && (run.block->options & TLK_OPT_NET_COUNT_REPORT)) {
      write_net_count_report();
      advance_progress(1);
    }
  }
  run.extraction_done = true;
}
