#pragma once
// Everything that visits stored elements: walks that set the job-wide cursor on each bucket and
// record and call a visitor (step-and-repeat blocks expanded with their displacement in
// repeat_offset, or walked once), the step-and-repeat position arithmetic, element counts (per
// layer, per type, with a limit, times repeats), the upkeep of the usage counters for whole buckets
// and layers, and the clipped enumeration used by drawing, printing and picking, which fills the
// global current element handle.

#include <cstdint>
#include <functional>
#include <vector>

#include "geometry/picker_tree.h"
#include "model/aperture_shapes.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "utility/layer_set.h"

using BUCKET_FILTER = bool (*)(EL_BUCKET* bucket, void* arg);
using RECORD_VISITOR = bool (*)(void* arg);
using BUCKET_FN = bool (*)(EL_BUCKET* bucket, void* arg);

bool walk_elements(BUCKET_HEAD* head, BUCKET_FILTER filter, RECORD_VISITOR visitor, void* arg, bool expand);
bool walk_sublayer_elements(SUBLAYER* s, BUCKET_FILTER filter, RECORD_VISITOR visitor, void* arg, bool expand);
bool walk_layer_elements(LAYER_DATA& layer, BUCKET_FILTER filter, RECORD_VISITOR visitor, void* arg, bool expand);
// For each layer of the set in ascending order: the layer in database 0, then in database 1 (each
// when its bit is set in databases_mask).
bool walk_layer_set_elements(uint32_t databases_mask, const LAYER_SET& set, BUCKET_FILTER filter,
                             RECORD_VISITOR visitor, void* arg, bool expand);
// Every bucket of the list and of the nested lists of blocks and groups (depth first).
bool walk_bucket_tree(BUCKET_HEAD* head, BUCKET_FN fn, void* arg);
bool walk_layer_set_buckets(int database, const LAYER_SET& set, BUCKET_FN fn, void* arg);

// The levels of one layer in the unselected and the selected table in ascending ordinal, the
// unselected table's first where both hold a level of one ordinal. Selecting keeps a level's
// ordinal, so these are the layer's levels whatever is selected.
std::vector<SUBLAYER*> layer_levels(int layer);
// The polarity changes along those levels (as LAYER_DATA::count_polarity_changes), up to limit.
int layer_polarity_changes(int layer, int limit);

// Step-and-repeat arithmetic.
void repeat_position(REPEAT_OFFSET& out, int32_t x0, int32_t y0, int32_t i, int32_t j, const SR_PARAMS& p);
// nx * ny positions in serpentine order from repeat_offset.
std::vector<lPOINT> sr_positions(const SR_PARAMS& p);
void sr_for_each_position(const SR_PARAMS& p, const std::function<void()>& fn);

// Counts.
uint32_t count_bucket_list(const BUCKET_HEAD* head, uint32_t limit);
uint32_t count_selected_then_unselected(const LAYER_SET& set, uint32_t limit);
using COUNT_CALLBACK = void (*)(uint32_t n, void* arg);
void count_bucket(EL_BUCKET* bucket, bool visible_only, COUNT_CALLBACK cb, void* arg);
void count_bucket_list_by(BUCKET_HEAD* head, bool visible_only, COUNT_CALLBACK cb, void* arg);
void update_bucket_usage(EL_BUCKET* bucket, bool remove);
void update_list_usage(BUCKET_HEAD* head, bool remove);
void count_visible_selected(EL_COUNTS& out);

// Clipped enumeration.
enum : uint8_t {
  ENUM_KEEP_SMALL_POLYGONS = 0x01,
  ENUM_NO_SR_EXPAND = 0x08,
};

struct ENUM_STATE {
  lRECT clip = lRECT::empty();
  uint8_t flags = 0;
  EXTENT extent;
  lRECT shifted = lRECT::empty();
  bool inside = false;
  APERTURE_SHAPE shape;
};
extern ENUM_STATE enum_state;

using NEXT_FN = bool (*)();
using ELEMENT_FN = bool (*)();
using ELEMENT_CHOOSER = ELEMENT_FN (*)(uint8_t type);

bool enum_bucket_setup(EL_BUCKET* bucket);
// The next-element function of the table family for the current bucket's type, inside flag and offset.
NEXT_FN enum_next_function(uint8_t type);
bool enum_walk_with_chooser(BUCKET_HEAD* head, ELEMENT_CHOOSER chooser);
bool enum_walk_with_table(BUCKET_HEAD* head, const ELEMENT_FN table[5], bool expand);
// flags: bit 0 expand blocks, bit 1 walk clear levels too, bit 2 walk negative layers too.
bool enum_walk_sublayer(SUBLAYER* s, const ELEMENT_FN table[5], uint8_t flags);
bool enum_walk_layer(LAYER_DATA& layer, const ELEMENT_FN table[5], uint8_t flags);
bool enum_walk_layer_set(const ELEMENT_FN table[5], const LAYER_SET& set);
bool enum_walk_all(const ELEMENT_FN table[5]);
void fill_current_from_cursor(uint8_t type);

// Device paths: polygon contours drawn as path calls of a drawing device (the view's device context).
class PATH_DEVICE {
 public:
  virtual ~PATH_DEVICE() = default;
  virtual void begin_path() = 0;
  virtual void end_path() = 0;
  virtual void close_figure() = 0;
  virtual void move_to(int32_t x, int32_t y) = 0;
  virtual void line_to(int32_t x, int32_t y) = 0;
  virtual void set_arc_direction(bool clockwise) = 0;
  // An arc of the circle inscribed in the square from the current point to (x, y).
  virtual void arc_to(const lRECT& square, int32_t x, int32_t y) = 0;
  virtual void stroke_path() = 0;
  virtual void fill_path() = 0;
};

void draw_segment_path(const lSEG& segment, PATH_DEVICE& device, bool reversed);
void draw_polygon_path(const lPOLY& polygon, PATH_DEVICE& device, bool reversed);
void draw_group_path(const lPOLYGROUP& group, PATH_DEVICE& device, bool reversed, bool fill);
void draw_group_list_path(const lPOLYGROUP* list, PATH_DEVICE& device, bool reversed, bool fill);

// A picker tree over element references, each filed under its box with the aperture size.
struct ELEMENT_BOX_TREE : QUAD_TREE<DBP> {
  ELEMENT_BOX_TREE() = default;
  explicit ELEMENT_BOX_TREE(const CListE<DBP>& elements) { build_element_boxes(elements); }

  // The tree's insert routine: the element under its box with the aperture.
  ENTRY* insert(const DBP& element);
  void insert_list(const CListE<DBP>& elements);
  // Bounds from the elements' boxes with apertures, depth from their number, then every element.
  void build_element_boxes(const CListE<DBP>& elements);
};
