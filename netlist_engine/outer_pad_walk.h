#pragma once
// The one traversal of the board's testable features: every drill hole with the pads that cover
// it on the outer copper layers, every pad of those layers, every flash of the paste layers. The
// passes that run it supply what happens at each feature; drill holes lying on top of each other
// are taken once, by the largest.

#include <cstdint>
#include <memory>

#include "netlist_engine/pad_tree.h"
#include "netlist_engine/pads.h"

struct BOARD_NODE;

enum PAD_WALK_ACTION : int {
  WALK_EXPOSURE = 0,    // soldermask pass
  WALK_PASTE_NETS = 1,  // paste-layer nets (paste walk only)
  WALK_PHASE = 2,       // phase-net pass
  WALK_COUNT = 3,       // Net Count Report
  WALK_WRITE = 4,       // netlist writers
  WALK_MARK = 5,        // individual-layer step
  WALK_WRITER_OWN = 6,  // netlist writers' own routine
};

// The export passes; inner and plane passes write no outer pads.
enum EXPORT_PASS : int { PASS_COMBINED, PASS_UPPER, PASS_LOWER, PASS_FINAL, PASS_INNER, PASS_PLANE };

constexpr int32_t WALK_MARK_FLAG = 0x02;
// Clears the walk's handled mark on every element of the used layers.
void clear_handled_marks();

// A flash of an outer board layer: its bucket and record, or none.
struct COVERING_PAD {
  EL_BUCKET* bucket = nullptr;
  PAD_REC* record = nullptr;
  explicit operator bool() const { return record != nullptr; }
  bool operator==(const COVERING_PAD&) const = default;
};

// What a pass does at the features the walk meets. The walk calls up into the pass that runs it.
class OUTER_PAD_ACTIONS {
 public:
  virtual ~OUTER_PAD_ACTIONS() = default;
  // The export pass of the netlist writers: it restricts which sides are written.
  virtual EXPORT_PASS export_pass() const { return PASS_COMBINED; }
  // The writers' preparation of the drill layers (action 6).
  virtual void prepare_drill_layers() {}
  // A drill hole not covered by a larger one; the covering pads are looked up except with actions
  // 2 and 6.
  virtual void hole(EL_BUCKET&, PAD_REC&, const COVERING_PAD& /*top*/, const COVERING_PAD& /*bottom*/) {}
  // A pad of an outer layer (top or bottom) not yet taken; a pad of a drill tool comes with its
  // counterpart on the other side.
  virtual void outer_pad(bool /*top*/, EL_BUCKET&, PAD_REC&) {}
  virtual void padstack(bool /*top*/, EL_BUCKET&, PAD_REC&, const COVERING_PAD& /*other_side*/) {}
  // A flash of a paste layer, with the outer board layer of its side (null when the side has none).
  virtual void paste_flash(bool /*top*/, const BOARD_NODE* /*outer*/, EL_BUCKET&, PAD_REC&) {}
  // The soldermask pass's list of openings (action 0's progress step).
  virtual bool soldermask_list_empty() const { return true; }
};

// The flashes of one outer board layer in walk order, indexed by centre.
struct OUTER_SIDE {
  const BOARD_NODE* node = nullptr;
  PAD_LIST pads;
  PAD_TREE tree;
};
OUTER_SIDE outer_side_pads(const BOARD_NODE* node);

// The covering pad of a hole on one side: the largest flash centred on the hole after conversion to
// the netlist unit, of the hole's net when nets are checked. Every flash taken into account, or
// lying within the hole, is marked with flag 0x02. Candidates are met in walk order, as a scan of
// every flash would meet them.
COVERING_PAD covering_pad(OUTER_SIDE& side, const SIMPLE_PAD& hole, int32_t hole_net, bool check_net);

// Flag 0x02 on every drill hole lying at the point of a larger (or, among equals, an earlier) one.
void mark_coincident_holes();

void outer_pad_walk(int action, OUTER_PAD_ACTIONS& actions);
void paste_layer_walk(int action, OUTER_PAD_ACTIONS& actions);
