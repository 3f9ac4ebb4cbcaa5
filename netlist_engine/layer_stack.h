#pragma once
// The board-layer stack of a run: which job layers are copper board layers and in which order,
// the mask layers of each side, the via layers with the board layers they cross, and the type of
// the drill layers; with the element walks every pass makes through it.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "utility/layer_set.h"

struct ELEMENT_DB;
struct EL_BUCKET;
struct KRX_APP_PARAMS;
struct LAYER_ATTR;
class KRX_POLY_TREE;
class TLK_DCODE_TABLE;

// Layer type codes of the job's layer table.
enum : int {
  LT_SIG = 0,
  LT_PAD = 1,
  LT_DRI = 2,
  LT_VIA = 3,
  LT_VID = 4,
  LT_CPU = 5,
  LT_CPL = 6,
  LT_SKU = 7,
  LT_SKL = 8,
  LT_MSU = 9,
  LT_MSL = 10,
  LT_SPU = 11,
  LT_SPL = 12,
  LT_GD1 = 13,
  LT_GD5 = 17,
  LT_PW1 = 23,
  LT_PW5 = 27,
  LT_P01 = 36,
  LT_P99 = 134,
  LT_PTH = 135,
  LT_BLI = 137,
  LT_BUR = 138,
};

bool is_plane_type(int type);
bool is_conductive_type(int type);
bool is_via_type(int type);

// Walk flags of a layer reference.
enum : uint32_t { WALK_NEGATIVE = 0x01, WALK_SCRATCH_POSITIVE = 0x02, WALK_SCRATCH_NEGATIVE = 0x04 };
// Node flags.
enum : uint32_t { NODE_PLANE = 0x02 };
// Stack layer flags.
enum : uint32_t { STACK_SAW_MSL = 0x01, STACK_SAW_MSU = 0x02, STACK_SAW_SPU_SPL = 0x04 };

struct LAYER_REF {
  int layer = 0;
  uint32_t walk_flags = 0;
  uint8_t state = 0;
  uint8_t board_number = 0;
  uint8_t type = 0;

  bool is_walked() const { return (walk_flags & (WALK_NEGATIVE | WALK_SCRATCH_POSITIVE)) == 0; }
};

struct BOARD_NODE {
  int number = 0;
  int sequence = 0;
  uint32_t flags = 0;
  std::vector<std::unique_ptr<LAYER_REF>> refs;  // newest first
  std::unique_ptr<KRX_POLY_TREE> tree;
  LAYER_SET crossing_vias;
  int span_from = INT_MAX;
  int span_to = INT_MIN;
  int32_t first_net = 0;
  int32_t end_net = 0;
  int plane_type = -1;

  BOARD_NODE();
  ~BOARD_NODE();
  int newest_type() const { return refs.empty() ? -1 : refs.front()->type; }
  bool is_plane() const { return flags & NODE_PLANE; }
  // The job layers of its references.
  LAYER_SET job_layers() const;
};

using NODE_LIST = std::vector<std::unique_ptr<BOARD_NODE>>;

struct BOARD_STACK {
  NODE_LIST conductive, upper_mask, lower_mask, vias;
  BOARD_NODE* nodes[256] = {};  // by board-layer number: the node entered last
  LAYER_REF* refs[256] = {};    // by job layer
  int drill_type = -1;
  uint32_t layer_flags = 0;
  int progress_range = 0;

  // Reads the layer table of the run copy; the stack's four checks throw NET_EXCEPTION 1.
  void build(const KRX_APP_PARAMS& params, uint16_t options);
  void release();

  // The conductive node of a board-layer number. A mask or via layer given the number of a copper
  // layer takes its place in the node array, but the copper layer keeps its contours and spans.
  BOARD_NODE* conductive_node(int number) const;
  BOARD_NODE* outer_layer(bool top) const;
  BOARD_NODE* next_conductive(const BOARD_NODE* node) const;
  BOARD_NODE* previous_conductive(const BOARD_NODE* node) const;
  static bool is_via_node(const BOARD_NODE* node);
  bool is_conductive_node(const BOARD_NODE* node) const;

 private:
  BOARD_NODE* enter_layer(NODE_LIST& list, int layer, const LAYER_ATTR& attr);
  void check_conductive_ends() const;
  void set_via_span(BOARD_NODE& via, const LAYER_REF& ref, const std::string& name);
  int conductive_index(const BOARD_NODE* node) const;
};

// A via layer's span from its name: L<from>, separators (spaces, "-", "_"), L<to>. Invalid spans
// (none in the name, from negative, to below from) come back as {INT_MAX, INT_MIN}.
struct VIA_SPAN {
  int from = INT_MAX;
  int to = INT_MIN;
  bool is_valid() const { return from >= 0 && to >= from; }
};
VIA_SPAN via_span_from_name(const char* name);

// A job layer is used when visible and holding a level in the unselected or selected database.
bool layer_is_used(const KRX_APP_PARAMS& params, int layer);

// The buckets of one job layer the passes see: unselected then selected database, dark (odd)
// levels, pad, trace, arc and polygon buckets whose D code is not of kind 6.
using BUCKET_VISITOR = std::function<void(EL_BUCKET& bucket)>;
void walk_layer_buckets(const KRX_APP_PARAMS& params, const TLK_DCODE_TABLE& dcodes, int layer,
                        const BUCKET_VISITOR& visit);
// The same walk without the D-code filter (the renumbering rewrites every element).
void walk_layer_buckets_all(const KRX_APP_PARAMS& params, int layer, const BUCKET_VISITOR& visit);
// Checks for Cancel, then walks every walked reference of the node.
void walk_node(const KRX_APP_PARAMS& params, const TLK_DCODE_TABLE& dcodes, const BOARD_NODE& node,
               const BUCKET_VISITOR& visit);
// The used layers of the drill type, ascending.
std::vector<int> drill_layers(const KRX_APP_PARAMS& params, int drill_type);
// The net word of a record of a pad, trace, arc or polygon bucket.
int32_t* record_net_word(uint8_t bucket_type, void* record);
