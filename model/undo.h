#pragma once
// The undo history. Every editing command runs as one undo group; while the group is open the model
// records copies of the elements it adds (list 0, deleted again on undo) and of the elements as they
// were before it removed or changed them (list 1, put back on undo), and commands that change whole
// layers, apertures or layer settings record one layer-level change with a copy of the old values.
// The history lives in memory under a byte budget; when it is exceeded the oldest steps go. No redo.

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/aperture_shapes.h"
#include "model/element_db.h"

struct NC_TOOL_TABLE;

// Copies of the polarity levels, buckets and records of the layers one step touched, per element
// table and layer; the list owns them.
struct UNDO_LAYER {
  int32_t database = 0;
  LAYER_DATA data;
};

class LAYER_DATA_LIST {
 public:
  LAYER_DATA_LIST() = default;
  LAYER_DATA_LIST(const LAYER_DATA_LIST&) = delete;
  LAYER_DATA_LIST& operator=(const LAYER_DATA_LIST&) = delete;
  ~LAYER_DATA_LIST() { clear(); }

  // The entry of the layer, moved to the front; a missing one is added at the front.
  UNDO_LAYER& find_or_add(int32_t database, int32_t layer);
  bool empty() const { return layers_.empty(); }
  void clear();
  std::list<UNDO_LAYER>& layers() { return layers_; }

 private:
  std::list<UNDO_LAYER> layers_;
};

// A bucket of a level by what it holds: type, aperture, and the how-many-th bucket of that type and
// aperture in the level (blocks and groups may repeat).
struct BUCKET_KEY {
  uint8_t type = 0;
  uint32_t aperture = 0;
  uint32_t occurrence = 0;
  bool operator<(const BUCKET_KEY& o) const;
};

// The order of a level's buckets before the step first touched it, so that undo puts a bucket the
// step emptied back where it was rather than at the front of its level.
struct LEVEL_ORDER {
  SUBLAYER_ID level;
  std::vector<BUCKET_KEY> buckets;
};

struct DESELECTED_BUCKET {
  int32_t layer = 0;
  int32_t ordinal = 0;
  uint8_t type = EL_NONE;
  uint32_t aperture = NO_APERTURE;
  uint32_t records = 0;  // a block or group bucket moves whole
};

struct UNDO_NODE {
  uint32_t bytes = 0;
  int32_t kind = -1;  // the layer-level change, -1 for none
  std::vector<uint8_t> payload;
  // Kind 6: the apertures as they were.
  std::vector<std::pair<int32_t, APERTURE_SHAPE>> apertures;
  // The NC tools the step changed, as they were (tool, size, type): those the apertures of kind 6
  // name, and those recorded by undo_record_tool_changes.
  struct SAVED_TOOL {
    int32_t tool;
    uint32_t size;
    uint8_t type;
  };
  std::vector<SAVED_TOOL> tools;
  LAYER_DATA_LIST lists[2];
  std::vector<LEVEL_ORDER> level_orders;
  // For each copied bucket of list 1, where each copy's record stood in its bucket before the step
  // first touched that bucket (in copy order; NO_RECORD_PLACE when unknown), so that undo puts the
  // records back in their places instead of in front of the bucket.
  std::unordered_map<const EL_BUCKET*, std::vector<uint32_t>> record_places;
  // For each copy bucket of either list, the addresses its copies were made from, in copy order (a
  // block or group copy: the block's bucket): undo takes back the very elements the step added, not
  // others equal to them, and tells the older steps where the elements it put back are now.
  std::unordered_map<const EL_BUCKET*, std::vector<uintptr_t>> sources;
  // The selected top-level buckets the step deselected, with their record counts: undo takes that
  // many records from the front of the unselected bucket they went into and selects them again.
  std::vector<DESELECTED_BUCKET> deselected;
  // The D codes the step defined, in order: undo removes those that nothing uses by then, so that
  // the aperture table is as it was before the step.
  std::vector<int32_t> new_dcodes;
};
constexpr uint32_t NO_RECORD_PLACE = UINT32_MAX;

struct UNDO_ARRAY {
  std::deque<std::unique_ptr<UNDO_NODE>> steps;  // oldest first
  int32_t index = -1;                            // the step being recorded
  UNDO_NODE* current = nullptr;
  bool group_open = false;
};
extern UNDO_ARRAY undo_history;

// Enough for an edit of every element of a large real layer (moving some 45,000 elements charges
// about 3 MB); the user's dialog allows up to 1,000,000 K.
constexpr uint32_t UNDO_DEFAULT_LIMIT = 64u << 20;
constexpr uint32_t UNDO_LIMIT_MAX_K = 1000000;
inline constexpr const char* UNDO_LIMIT_EXCEEDED_TEXT =
    "Limit has been exceeded. Current operation will not be undoable.";

struct UNDO_MEMORY {
  bool recording = false;
  uint32_t in_use = 0;
  uint32_t limit = UNDO_DEFAULT_LIMIT;  // 0: undo is off
  bool ask_when_exhausted = false;      // as the settings block starts (byte 416); filled from it at load
  // The step being recorded outgrew the limit and was dropped: the command cannot be undone.
  bool exceeded = false;
};
extern UNDO_MEMORY undo_memory;

// The sizes of the layer-level changes' payloads, by kind (kind 6 is counted per aperture).
extern const uint32_t undo_change_sizes[11];
constexpr uint32_t UNDO_LEVEL_BYTES = 16;
constexpr uint32_t UNDO_BLOCK_BYTES = 68;
constexpr uint32_t UNDO_APERTURE_BYTES = 64;
constexpr uint32_t UNDO_TOOL_BYTES = 12;
constexpr uint32_t UNDO_DCODE_BYTES = 4;

void undo_clear();
void undo_group(bool begin);

// Opens an undo group for a command and closes it, also when an exception passes.
class UNDO_GROUP_SCOPE {
 public:
  UNDO_GROUP_SCOPE() { undo_group(true); }
  ~UNDO_GROUP_SCOPE() { undo_group(false); }
  UNDO_GROUP_SCOPE(const UNDO_GROUP_SCOPE&) = delete;
  UNDO_GROUP_SCOPE& operator=(const UNDO_GROUP_SCOPE&) = delete;
};
bool undo_available();
void undo_last();

// Before a change: the record under the element cursor, a whole bucket (a block or group with what
// it holds), a chain of buckets, or every bucket of a layer, into list 0 (added) or 1 (removed).
void undo_record_current(int list);
void undo_record_bucket(const EL_BUCKET* bucket, int list);
void undo_record_buckets(const EL_BUCKET* first, int list);
void undo_record_layer(const LAYER_DATA& layer, int list);
// A layer-level change with a copy of its payload; for kind 6 the data is a flag mask (0: every
// aperture used by elements and not blanked; else those whose flag word has a bit of the mask).
void undo_record_change(int kind, const void* data);
// After a command changed NC tools that no aperture names (tools taken for new routing paths): each
// tool whose size or type differs from the copy made before, as it was; undo puts them back.
void undo_record_tool_changes(const NC_TOOL_TABLE& before);
// A D code was just defined (the D-code table calls this for every new entry).
void undo_record_new_dcode(int32_t dcode);

// Deselects every element as a part of the step being recorded, so that undo selects them again
// in their places; the count of elements deselected.
uint32_t deselect_all_recorded();

// Saves the recording flag, switches recording off, and restores the flag when it ends.
class UNDO_SUSPEND {
 public:
  UNDO_SUSPEND() : saved_(undo_memory.recording) { undo_memory.recording = false; }
  ~UNDO_SUSPEND() { undo_memory.recording = saved_; }
  UNDO_SUSPEND(const UNDO_SUSPEND&) = delete;
  UNDO_SUSPEND& operator=(const UNDO_SUSPEND&) = delete;

 private:
  bool saved_;
};

namespace undo_hooks {
// The editing operations that reverse layer-level changes of kinds 0 to 4 and 7 to 10, called with
// the recorded payload (kind 0 with the displacements already negated); true when they succeeded.
extern bool (*reverse_change[11])(int kind, const void* payload);
// The shell's undo memory dialog: true when the user confirmed a new limit.
extern bool (*ask_undo_memory)();
void reset_all();
}  // namespace undo_hooks
