#pragma once
// The job's aperture (D-code) table: 10000 records that never move (element buckets keep record
// indexes), a guard record at index 10000 (no aperture), a sorted index from D code to record,
// allocation and removal, iteration in D-code order, D-code ranges, the search that finds an
// existing aperture for a shape or makes a new D code for it, the texts of an aperture and the
// aperture description of key=value fields.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/aperture_shapes.h"
#include "model/element_db.h"

constexpr int APERTURE_COUNT = 10000;
constexpr int32_t NO_DCODE = 10000;
constexpr int32_t DCODE_END_MARKER = 0x7FFFFFFF;

enum : uint32_t {
  APF_SEARCH_SHAPED = 0x1,
  APF_WRITING = 0x20,
  APF_OUTLINE = 0x100,
  APF_LOCKED = 0x200,
  APF_POLYGON_COMPANION = 0x10000,
};

struct EQUIV_GROUP;

struct APERTURE {
  int32_t dcode = 0;
  uint32_t flags = 0;
  uint32_t pad_count = 0;
  uint32_t trace_count = 0;
  uint32_t arc_count = 0;
  APERTURE_SHAPE shape;
  EQUIV_GROUP* equivalence = nullptr;

  bool used() const { return pad_count + trace_count + arc_count != 0; }
  uint32_t index() const;
  void set_shape(const APERTURE_SHAPE& s);
  // "D%d %s"
  std::string label() const;
};

extern APERTURE apertures[APERTURE_COUNT + 1];

struct DCODE_ENTRY {
  int32_t dcode;
  int32_t index;
};
extern DCODE_ENTRY dcode_entries[APERTURE_COUNT + 1];
extern int32_t dcode_count;
extern uint32_t last_found_aperture;
extern uint32_t search_shaped_count;
// The cached aperture indexes of the polygon pseudo-apertures: [0] exterior, [1] interior.
extern uint32_t polygon_aperture_cache[2];

struct DCODE_PAIR {
  int32_t dcode = 0;
  uint32_t index = NO_APERTURE;
};
extern DCODE_PAIR current_aperture;

bool is_valid_dcode(int32_t dcode);
APERTURE* new_aperture_record(int32_t dcode);
void insert_dcode_entry(int32_t dcode, APERTURE* rec);
uint32_t dcode_index(int32_t dcode);
APERTURE* aperture_by_dcode(int32_t dcode);
uint32_t dcode_index_or_create(int32_t dcode);
bool check_dcode(uint32_t& out_index, int32_t dcode);
APERTURE* aperture_by_dcode_checked(int32_t dcode);
bool set_dcode_pair(DCODE_PAIR& out, int32_t dcode);
void remove_aperture(APERTURE* rec);
int remove_apertures_by_flags(uint32_t mask, uint32_t value);
bool remove_aperture_if_unused(uint32_t index);
bool is_dcode_unused(int32_t dcode);
void clear_apertures();
int32_t lowest_dcode();
// The record of an aperture index; the guard record for 10000 and anything out of range.
APERTURE& aperture_at(uint32_t index);
// The record whose shape this is; null for a shape outside the table.
const APERTURE* aperture_of_shape(const APERTURE_SHAPE* shape);

int32_t next_free_dcode(int32_t hint);
int32_t free_or_reusable_dcode(int32_t hint);
int32_t neighbour_free_dcode(int32_t dcode);

struct DCODE_ITER {
  int32_t position = 0;  // the index entry read by the next call
  APERTURE* record = nullptr;

  bool next();
  bool next_with_flags(uint32_t mask);
  bool next_used();
};
// The iterator stands before the first entry whose D code is not below the given one.
void dcode_lower_bound(DCODE_ITER& it, int32_t dcode);
void clear_aperture_flags(uint32_t mask);
void clear_all_aperture_flags();

bool set_dcode_shape(int32_t dcode, const APERTURE_SHAPE& shape);
bool change_dcode_shape(int32_t dcode, const APERTURE_SHAPE& shape);

struct DC_RANGE {
  int32_t first = 0;
  int32_t last = 0;

  bool is_valid() const;
  bool parse(const char* text);
  std::string format() const;
};

struct DCODES_LIST {
  std::vector<DC_RANGE> ranges;

  DCODES_LIST() = default;
  // positions null: every defined D code in index order; else the D codes at those index positions.
  DCODES_LIST(const int32_t* positions, int count);
  // code nonzero: that D code alone; 0: one range for every run of consecutive defined D codes.
  explicit DCODES_LIST(int32_t code);

  // Ascending D codes made into runs.
  static DCODES_LIST from_set(const std::vector<int32_t>& sorted_dcodes);
  // "All" (or an abbreviation, or nothing) or ranges separated by commas; false at the first bad
  // token (an end outside 4..9999 shows error 18) or when nothing is listed.
  bool parse(const std::string& text);
  std::string text() const;
  bool contains(int32_t dcode) const;
  int count() const;
  bool for_each(const std::function<bool(int32_t)>& callback) const;
};

// Find or generate. Modes: 3, 4 search from the lowest D code (4 takes the hint's D code or the next
// unused one above it when nothing matches), 5 from the hint upward, 9 any aperture of that type.
uint32_t find_or_make_dcode(APERTURE_SHAPE shape, int mode, int32_t hint, int32_t largest_difference, int32_t grid,
                            bool quiet);
bool find_dcode_for_shape(uint32_t* out_index, const APERTURE_SHAPE& shape, int mode, int32_t hint, bool quiet);
bool find_dcode_for_insert(int mode, const APERTURE_SHAPE& shape);
bool polygon_dcode(int32_t hint, int kind, int32_t id);
int32_t dcode_for_round(int32_t diameter, int32_t hint);
int32_t dcode_for_description(const char* text, int32_t hint);

void report_shape_failure(const char* word, const APERTURE_SHAPE& shape);
bool validate_shape_or_report(APERTURE_SHAPE& shape, int32_t dcode);
void report_invalid_shape(const APERTURE_SHAPE& shape, int32_t dcode);

// Coordinate fields in display units: two read as a point (each rounded, within +-1,000,000,000);
// lengths appended as length texts.
class FIELD_TOKENIZER;
bool parse_xy_pair(FIELD_TOKENIZER& fields, lPOINT& out);
void append_length_field(FIELD_TOKENIZER& fields, int32_t value);
void append_point_fields(FIELD_TOKENIZER& fields, const lPOINT& p);

// 0 .. 1,000,000,000 (the dialogs' check, utility/dialog_values.h).
bool is_valid_dimension(int64_t value);
bool is_valid_tool_number(int64_t n);

// Bucket accessors of the aperture record.
const APERTURE_SHAPE& bucket_aperture_shape(const EL_BUCKET* bucket);
int32_t bucket_dcode(const EL_BUCKET* bucket);
int bucket_tool_number(const EL_BUCKET* bucket);
bool bucket_aperture_can_stroke(const EL_BUCKET* bucket, const APERTURE_SHAPE* shape = nullptr);
