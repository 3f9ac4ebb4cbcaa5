#pragma once
// The four element databases of the job: 0 unselected, 1 selected, 2 and 3 the staging tables of the
// running operation (new unselected, new selected). Each holds 256 layers; a layer holds its polarity
// levels (sublayers) sorted by ordinal; a level holds buckets of one element type and one aperture; a
// bucket holds typed records, newest first. Step-and-repeat blocks and text groups are buckets whose
// contents are a nested bucket list.
//
// The job-wide cursor (`current_element`), the adders' target database, the step-and-repeat stack of
// insertions and the usage counters live here too. Everything runs on the user-interface thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "model/poly_ops.h"

struct CUST_PROP;
struct pkPOLY_D;
struct TEXT_BLOCK;
struct EL_HANDLE;
struct ELEMENT_DB;
struct LAYER_DATA;
struct EL_BUCKET;
struct EL_COUNTS;
class LAYER_SET;

constexpr int MAX_LAYER = 255;
constexpr uint32_t NO_APERTURE = 10000;

// Record sizes of the 32-bit program, which the undo budget and the usage figures count with.
constexpr uint32_t PAD_REC_BYTES = 20;
constexpr uint32_t TRACE_REC_BYTES = 28;
constexpr uint32_t ARC_REC_BYTES = 44;
constexpr uint32_t POLY_REC_BYTES = 16;
constexpr uint32_t PATH_REC_BYTES = 192;
constexpr uint32_t BUCKET_BYTES = 36;

enum : uint8_t {
  EL_PAD = 0,
  EL_TRACE = 1,
  EL_ARC = 2,
  EL_POLYGON = 3,
  EL_PATH = 4,
  EL_SR_BLOCK = 5,
  EL_GROUP = 6,
  EL_NONE = 7,
};

// ---------------------------------------------------------------------------------------------
// Records

struct EL_REC {
  EL_REC* next = nullptr;
};

struct PAD_REC : EL_REC {
  int32_t x = 0, y = 0;
  int32_t net = NO_NET;
  CUST_PROP* props = nullptr;
};

struct TRACE_REC : EL_REC {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t net = NO_NET;
  CUST_PROP* props = nullptr;
};

// The eight arc words: start and end relative to the centre (stored clockwise), the centre, the
// radius and the quadrant mask (bits 0..3 the axes +x, -y, -x, +y crossed going clockwise from the
// stored start; 15 the long way round within one quadrant; 31 a full circle; bit 5 travelled from
// the stored end to the stored start).
struct ARC_WORDS {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t cx = 0, cy = 0;
  int32_t radius = 0;
  uint32_t quadrants = 0;
  bool operator==(const ARC_WORDS&) const = default;
};

struct ARC_REC : EL_REC {
  ARC_WORDS arc;
  int32_t net = NO_NET;
  CUST_PROP* props = nullptr;
};

// A polygon record is a polygon group plus a property list; the group's value word is the net word.
struct POLY_REC : EL_REC {
  lPOLYGROUP group;
  CUST_PROP* props = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Bucket lists and their heads

enum : uint32_t { HEAD_SUBLAYER = 1, HEAD_GROUP = 2, HEAD_SR_BLOCK = 3 };

struct BUCKET_HEAD {
  EL_BUCKET* first = nullptr;
  uint32_t marker = HEAD_SUBLAYER;
};

// One polarity level of one layer, a node of the layer's list sorted by ascending ordinal.
struct SUBLAYER : BUCKET_HEAD {
  LAYER_DATA* owner = nullptr;
  int32_t ordinal = 1;
  SUBLAYER* next = nullptr;
  SUBLAYER* prev = nullptr;

  int layer() const;
  int database_index() const;
  bool is_clear() const;
  // A top-level sublayer without buckets is unlinked from its layer and freed.
  void remove_if_empty();
  // Moves every bucket of the source to the front of this level's list; with recount each bucket's
  // elements are subtracted before and added after the move. A top-level source is then removed.
  void take_buckets(SUBLAYER* source, bool recount);
};

// The head of a block's nested list (a text group or a step-and-repeat block).
struct BLOCK_HEAD : BUCKET_HEAD {
  EL_BUCKET* owner = nullptr;
};

// {nx, ny, step x, step y, block id}: the parameters of a step-and-repeat block.
struct SR_PARAMS {
  int32_t nx = 1;
  int32_t ny = 1;
  int32_t step_x = 0;
  int32_t step_y = 0;
  int32_t id = 0;
  bool operator==(const SR_PARAMS&) const = default;
};

struct SR_BLOCK : BLOCK_HEAD {
  SR_PARAMS params;
};

// ---------------------------------------------------------------------------------------------
// Buckets

struct EL_BUCKET {
  EL_BUCKET* next = nullptr;
  EL_REC* first = nullptr;          // records of types 0..4, newest first
  BLOCK_HEAD* block = nullptr;      // the nested list of types 5 and 6
  BUCKET_HEAD* owner = nullptr;     // the head whose list holds the bucket
  lRECT box = lRECT::empty();       // centre-line box of the records, without aperture size
  uint32_t aperture = NO_APERTURE;  // aperture index (0..2, 6), tool number (4), 10000 otherwise
  uint8_t type = EL_NONE;
  uint8_t mark = 0;

  EL_BUCKET(uint8_t t, uint32_t ap);
  ~EL_BUCKET();
  EL_BUCKET(const EL_BUCKET&) = delete;
  EL_BUCKET& operator=(const EL_BUCKET&) = delete;

  bool has_contents() const { return first != nullptr || block != nullptr; }
  SR_BLOCK* sr_block() const { return type == EL_SR_BLOCK ? static_cast<SR_BLOCK*>(block) : nullptr; }
  TEXT_BLOCK* text_block() const;

  SUBLAYER* top_sublayer() const;
  int layer() const;
  int database_index() const;
  BUCKET_HEAD* block_list() const { return block; }
  EL_BUCKET* first_in_block() const { return block ? block->first : nullptr; }
  BLOCK_HEAD* enclosing_block() const;
  EL_BUCKET* outermost_block() const;
  bool in_even_sublayer() const;
  int32_t sublayer_ordinal() const;
  bool is_clear() const;
  bool layer_negative() const;
  int board_layer() const;

  bool is_visible() const;
  bool passes_filter() const;
  bool is_block_with_id(int32_t id) const;

  // A deep copy of a record of types 0..4 in front of this bucket's list (no counting, no box).
  void add_copy(const EL_REC* rec);
  // Moves the other's records in front of this bucket's records and unites the boxes.
  void absorb(EL_BUCKET& other);
  // 36 plus the sizes of the records (undo budget).
  uint32_t size() const;
  void recompute_bbox();
  // Frees the records, the step-and-repeat block or the text group; the first fields are cleared.
  void free_contents();
  // find_or_create_bucket in the target database at this bucket's layer and top-level ordinal.
  EL_BUCKET* target_like() const;
  // Records counted for a block bucket through its first nested buckets (Part of the walks).
  uint32_t record_count() const;
};

// ---------------------------------------------------------------------------------------------
// Layers and databases

struct LAYER_DATA {
  int32_t layer = 0;
  SUBLAYER* first = nullptr;
  SUBLAYER* last = nullptr;
  uint32_t count = 0;
  ELEMENT_DB* owner = nullptr;

  bool has_sublayers() const { return count != 0; }
  SUBLAYER* find_sublayer(int32_t ordinal) const;
  SUBLAYER* sublayer_for_ordinal(int32_t ordinal);
  bool layer_negative() const;
  bool is_visible() const;
  // Links a new sublayer before `before` (at the end when null).
  void link_sublayer(SUBLAYER* s, SUBLAYER* before);
  void unlink_sublayer(SUBLAYER* s);

  // Deleting and tidying (with record_undo the open undo node records the elements as removed).
  uint32_t delete_all(bool record_undo);
  uint32_t uncount_all(bool record_undo);
  void free_sublayers();
  void remove_empty_sublayers();
  // Geometry.
  void bbox(lRECT& out, bool with_aperture, bool visible_only, bool include_clear) const;
  uint32_t move_all();
  void transform_all();
  // Levels.
  void shift_ordinals(int32_t n);
  bool renumber_ordinals(int32_t start);
  int count_polarity_changes(int limit) const;
  bool has_even_sublayer() const;
  // Takes over every sublayer of the source, in order and keeping ordinals; the source ends empty.
  void append_from(LAYER_DATA& source);
  // Deep copies of the buckets of a detached sublayer list into the levels of the same ordinals,
  // then every element of this layer counted again.
  void merge_sublayers(const SUBLAYER* list);
  // Counts and usage.
  uint32_t count_elements(uint32_t limit) const;
  void update_usage(bool remove);
  void count_by_type(EL_COUNTS& out, bool visible_only) const;
};

struct ELEMENT_DB {
  uint32_t kind = 0;
  int32_t highest = 0;
  LAYER_DATA layers[256];

  bool is_shown() const;
  void update_highest();
  bool is_empty() const { return highest == 0; }
  void clear(bool record_undo);
  void bbox(lRECT& out, bool with_aperture, bool visible_only, bool include_clear, const LAYER_SET* set) const;
  uint32_t count_layer_set(const LAYER_SET& set, uint32_t limit) const;
  void update_usage(bool remove);
};

extern ELEMENT_DB element_dbs[4];
constexpr int UNSELECTED_DATABASE = 0;
constexpr int SELECTED_DATABASE = 1;

// The delete of the selection, from the window and the automation alike: the selected table's
// elements on visible layers, highest layer first, recorded for undo. Selected elements on hidden
// layers are not what the user sees, so they stay. Answers how many went.
uint32_t delete_selected_on_visible_layers();

// {database, layer, ordinal}: the location of one polarity level.
struct SUBLAYER_ID {
  int32_t database = 0;
  int32_t layer = 0;
  int32_t ordinal = 0;

  static SUBLAYER_ID from_bucket(const EL_BUCKET* b);
  static SUBLAYER_ID from_sublayer(const SUBLAYER* s);
  int board_layer() const;
  bool layer_negative() const;
  bool is_clear() const;
  SUBLAYER* sublayer() const;
  bool is_valid() const { return layer > 0 && sublayer() != nullptr; }
  void advance();
};

// ---------------------------------------------------------------------------------------------
// Job-wide cursor and insertion state

struct DBP {
  EL_BUCKET* bucket = nullptr;
  void* record = nullptr;  // the record; for types 5 and 6 the block or group object
  bool operator==(const DBP&) const = default;
};

struct REPEAT_OFFSET {
  int32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// One level of step-and-repeat; the cached head is the list that receives insertions, valid only for
// the top-level sublayer and the structure generation it was found for.
struct SR_PTR : SR_PARAMS {
  BUCKET_HEAD* head = nullptr;
  SUBLAYER* head_sublayer = nullptr;
  uint64_t head_generation = 0;
};

struct SR_STACK {
  std::vector<SR_PTR> levels;

  bool empty() const { return levels.empty(); }
  uint32_t instance_count() const;
  void push(const SR_PARAMS& p);
  void pop();
  void clear() { levels.clear(); }
  void remove_single_levels();
  void for_each_instance(const std::function<void()>& fn) const;
};

struct EL_COUNTS {
  uint32_t n[5] = {0, 0, 0, 0, 0};

  uint32_t total() const { return n[0] + n[1] + n[2] + n[3] + n[4]; }
  uint32_t sum_by_mask(uint32_t mask) const;
  void add(const EL_COUNTS& o);
  bool operator==(const EL_COUNTS&) const = default;
};

struct COUNT_CONTEXT {
  uint32_t* aperture_counter = nullptr;
  uint32_t* layer_counter = nullptr;
  EL_BUCKET* bucket = nullptr;
  uint32_t total = 0;
  uint32_t repeat = 1;
};

extern DBP current_element;
extern int8_t cursor_database;
extern int8_t target_database;
extern lPOINT move_delta;
extern REPEAT_OFFSET repeat_offset;
extern SR_STACK insert_sr_stack;
extern BUCKET_HEAD* override_sublayer;
extern LAYER_DATA* override_layer;
extern COUNT_CONTEXT usage;
extern EL_COUNTS layer_counts[256];
extern uint32_t polygon_count;
extern uint32_t path_counts[256];
extern bool full_redraw;
// Bumped whenever a sublayer or a block is freed or moved, so that cached list heads can tell they
// are stale.
extern uint64_t structure_generation;
// Counts every bucket freed, so that a walk that keeps bucket pointers between calls can tell that
// one of them may be gone without reading it.
extern uint64_t bucket_free_count;

// ---------------------------------------------------------------------------------------------
// Record access

int32_t* element_net_field(uint8_t type, EL_REC* rec);
CUST_PROP** element_properties_field(uint8_t type, EL_REC* rec);
int32_t* current_record_net();
lRECT record_box(uint8_t type, const EL_REC* rec);
lRECT arc_words_box(const ARC_WORDS& a);

// ---------------------------------------------------------------------------------------------
// Levels and buckets

bool sublayer_matches(const SUBLAYER* s, int32_t ordinal);
SUBLAYER* find_sublayer_by_id(const SUBLAYER_ID& id);
int32_t top_ordinal(int layer);
int32_t resolve_ordinal(int layer, int32_t ordinal);
BUCKET_HEAD* target_sublayer(int database, int layer, int32_t ordinal);
EL_BUCKET* find_bucket(const BUCKET_HEAD* head, uint8_t type, uint32_t aperture);
EL_BUCKET* find_or_create_bucket(const SUBLAYER_ID& id, uint8_t type, uint32_t aperture);
// Makes `usage` the counting context of the bucket.
void set_usage(EL_BUCKET* bucket);
// Adds n elements (times the repeat factor) to the counters of the usage context; negative n
// subtracts.
void count_usage(int64_t n);

// ---------------------------------------------------------------------------------------------
// Adders

void add_pad_record(int32_t x, int32_t y);
bool add_trace_record(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void add_arc_record(const ARC_WORDS& arc);
// Takes the group's chain and value word; the node is freed and the pointer cleared.
void add_polygon_record(lPOLYGROUP*& group);
void add_polygon_records(lPOLYGROUP* chain);
void add_path_record(pkPOLY_D* path);
void add_pad_like_current(int32_t x, int32_t y, const CUST_PROP* props);
void add_polygon_element(lPOLYGROUP* group, const CUST_PROP* props);
void add_polygon_element_chain(lPOLYGROUP* chain, const CUST_PROP* props);
void add_polygon_elements(lPOLYGROUP*& list_head, const CUST_PROP* props);
void insert_element(EL_HANDLE& handle, bool copy);
void add_record(EL_REC* rec);

EL_REC* free_record(uint8_t type, EL_REC* rec);
uint32_t record_size(uint8_t type, const EL_REC* rec);

struct DATABASE_BYTES {
  int8_t cursor;
  int8_t target;
};
inline DATABASE_BYTES save_database_bytes() { return {cursor_database, target_database}; }
void restore_database_bytes(const DATABASE_BYTES& saved);

bool remove_bucket_if_empty(EL_BUCKET* bucket);
bool drop_current_bucket_if_empty();
// Unlinks a bucket from its head's list (nothing else).
void unlink_bucket(EL_BUCKET* bucket);
// Pushes a new bucket at the front of a head's list.
EL_BUCKET* push_new_bucket(BUCKET_HEAD* head, uint8_t type, uint32_t aperture);

// ---------------------------------------------------------------------------------------------
// Visibility

bool element_type_shown(uint8_t type);

// ---------------------------------------------------------------------------------------------
// Job reset and failures

void clear_database(bool quiet, bool keep_setup);
// Installs the job model's functions in the utility library's hooks (at program start).
void install_job_model_hooks();
void register_clear_callback(void (*fn)());
// Reports the exception being handled (call from a catch block) while the databases changed: the
// staging tables are dropped and error 101, 43 or 142 shown, or error 42 with the bound that work
// refused for its size met. requested_size > 0 names the size that could not be allocated.
void report_database_exception(uint64_t requested_size = 0);

// Frees a detached step-and-repeat block with its nested buckets.
void free_sr_block(SR_BLOCK* block);
// Allocation of records from the per-type pools.
PAD_REC* new_pad_rec();
TRACE_REC* new_trace_rec();
ARC_REC* new_arc_rec();
POLY_REC* new_poly_rec();
