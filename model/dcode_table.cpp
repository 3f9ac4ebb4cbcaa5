/*
 * Keeps the D codes of a job in two arrays: a pool of aperture records that stay at fixed
 * positions, and an index sorted by D code that points into the pool. Lookup is a binary search of
 * the index, iteration walks it in order, and a record is free while its D code is 0. Creating a D
 * code takes a free record first and then enters it in the index; removing one closes the gap and
 * drops the record from the cached indexes. Shape searches, including those that start from a text
 * description, end in find_or_make_dcode, which may define a new D code when its mode allows it.
 */
#include "model/dcode_table.h"

#include <strings.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/layer_set.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"

// The extra record at the end is a guard: aperture_at returns it for an index outside the table,
// so callers get a reference without a null check.
APERTURE apertures[APERTURE_COUNT + 1];
// Sorted by D code without duplicates. The extra place holds the end marker, which sits at
// position dcode_count and moves with every insertion and removal.
DCODE_ENTRY dcode_entries[APERTURE_COUNT + 1];
int32_t dcode_count = 0;
// The result of the latest find_or_make_dcode call, NO_APERTURE when that call failed.
uint32_t last_found_aperture = NO_APERTURE;
uint32_t search_shaped_count = 0;
// Slot 1 belongs to polygons of kind 2, slot 0 to the other kinds; polygon_dcode fills them and
// remove_aperture empties them.
uint32_t polygon_aperture_cache[2] = {NO_APERTURE, NO_APERTURE};
DCODE_PAIR current_aperture;

namespace {

// No free record lies below this index (new records are taken from the start of the table).
uint32_t free_record_hint = 0;

// The guard is reachable by reference through aperture_at, so a reset restores it in case
// something was written into it.
void reset_guard_record() {
  APERTURE& g = apertures[APERTURE_COUNT];
  g.dcode = 0;
  g.flags = 0;
  g.pad_count = g.trace_count = g.arc_count = 0;
  g.shape = APERTURE_SHAPE(SHAPE_NO_TYPE, 0);
  g.equivalence = nullptr;
}

// The first index position whose D code is not below the given one.
int32_t lower_bound_position(int32_t dcode) {
  // Searches the half-open range [lo, hi). When every D code is lower the result is dcode_count,
  // the position of the end marker, so callers can still read the entry there.
  int32_t lo = 0, hi = dcode_count;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (dcode_entries[mid].dcode < dcode) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Tests for the state clear_apertures leaves behind: D10 alone with an undefined shape, an
// untouched guard and empty caches. A change to that state has to be made here as well.
bool table_is_new_job() {
  if (dcode_count != 1 || dcode_entries[0].dcode != 10 || dcode_entries[1].dcode != DCODE_END_MARKER) return false;
  const APERTURE& a = apertures[dcode_entries[0].index];
  if (a.shape.type != SHAPE_UNDEFINED || a.shape.first_size != UNDEFINED_SHAPE_SIZE || a.used() || a.flags)
    return false;
  const APERTURE& g = apertures[APERTURE_COUNT];
  return g.shape.type == SHAPE_NO_TYPE && !g.used() && last_found_aperture == NO_APERTURE && search_shaped_count == 0 &&
         polygon_aperture_cache[0] == NO_APERTURE && polygon_aperture_cache[1] == NO_APERTURE &&
         current_aperture.dcode == 0 && current_aperture.index == NO_APERTURE;
}

void reset_table() { clear_apertures(); }

bool init_table() {
  clear_apertures();
  return true;
}
// Initialisers within one source file run from top to bottom, so this has to stay below the arrays
// it fills and above the registration that hands out the table's callbacks.
const bool table_ready = init_table();
const bool table_registered = register_process_state("D-code table", table_is_new_job, reset_table);

// The name takes up to 30 bytes from offset 12 and may fill them without a closing zero, hence
// strnlen. Data shorter than 12 + 30 = 42 bytes yields an empty name.
std::string custom_name(const APERTURE_SHAPE& s) {
  if (s.data.size() < 42) return {};
  return std::string(reinterpret_cast<const char*>(s.data.data() + 12),
                     strnlen(reinterpret_cast<const char*>(s.data.data() + 12), 30));
}

}  // namespace

// Valid only for a record inside the apertures array; a copy of a record has no index.
uint32_t APERTURE::index() const { return static_cast<uint32_t>(this - apertures); }

// Finds the record that owns a shape from the address alone. Addresses are compared as integers
// because the shape may be a free-standing one, which gives null, as does a pointer to some other
// part of a record.
const APERTURE* aperture_of_shape(const APERTURE_SHAPE* shape) {
  auto p = reinterpret_cast<uintptr_t>(shape);
  auto base = reinterpret_cast<uintptr_t>(apertures);
  if (p < base || p >= base + sizeof(apertures)) return nullptr;
  const APERTURE* a = &apertures[(p - base) / sizeof(APERTURE)];
  return &a->shape == shape ? a : nullptr;
}

APERTURE& aperture_at(uint32_t index) { return index < APERTURE_COUNT ? apertures[index] : apertures[APERTURE_COUNT]; }

bool is_valid_dcode(int32_t dcode) { return dcode >= 4 && dcode <= 9999; }

// Takes the lowest free record and resets it, since remove_aperture leaves flags and equivalence
// behind. The record is not in the index yet; insert_dcode_entry has to follow.
APERTURE* new_aperture_record(int32_t dcode) {
  for (uint32_t i = free_record_hint; i < APERTURE_COUNT; ++i) {
    APERTURE& a = apertures[i];
    if (a.dcode != 0) continue;
    free_record_hint = i + 1;
    a.flags = 0;
    a.pad_count = a.trace_count = a.arc_count = 0;
    a.shape = APERTURE_SHAPE();
    a.equivalence = nullptr;
    a.dcode = dcode;
    return &a;
  }
  // With the pool full, later calls skip the scan and fail at once until remove_aperture lowers
  // the hint.
  free_record_hint = APERTURE_COUNT;
  show_error_number(7);
  return nullptr;
}

// Enters a record at its sorted place. A D code that is already listed keeps its entry, which then
// points to the given record, and no undo record is made.
void insert_dcode_entry(int32_t dcode, APERTURE* rec) {
  int32_t pos = lower_bound_position(dcode);
  if (dcode_entries[pos].dcode != dcode) {
    if (dcode_count >= APERTURE_COUNT) return;
    // The + 1 carries the end marker along. Inserting D11 into D10, D12 gives position 1 and moves
    // 2 - 1 + 1 = 2 entries: D12 and the marker.
    std::memmove(&dcode_entries[pos + 1], &dcode_entries[pos], sizeof(DCODE_ENTRY) * (dcode_count - pos + 1));
    ++dcode_count;
    // A D code an edit defines goes again with the edit's undo.
    undo_record_new_dcode(dcode);
  }
  dcode_entries[pos] = {dcode, static_cast<int32_t>(rec->index())};
  rec->dcode = dcode;
}

// Returns the record's index in the pool, not its position in the sorted index; NO_APERTURE when
// the D code is not defined.
uint32_t dcode_index(int32_t dcode) {
  int32_t pos = lower_bound_position(dcode);
  return pos < dcode_count && dcode_entries[pos].dcode == dcode ? static_cast<uint32_t>(dcode_entries[pos].index)
                                                                : NO_APERTURE;
}

APERTURE* aperture_by_dcode(int32_t dcode) {
  uint32_t i = dcode_index(dcode);
  return i == NO_APERTURE ? nullptr : &apertures[i];
}

// Does not check the range of the D code; check_dcode does that before it calls here.
uint32_t dcode_index_or_create(int32_t dcode) {
  uint32_t i = dcode_index(dcode);
  if (i != NO_APERTURE) return i;
  APERTURE* a = new_aperture_record(dcode);
  if (!a) return NO_APERTURE;
  insert_dcode_entry(dcode, a);
  return a->index();
}

// Accepts D4 to D9999 and defines the D code when it is missing, so a successful check can change
// the table. On failure out_index is left as it was.
bool check_dcode(uint32_t& out_index, int32_t dcode) {
  if (!is_valid_dcode(dcode)) {
    show_error_number(18, dcode);
    return false;
  }
  uint32_t i = dcode_index_or_create(dcode);
  if (i == NO_APERTURE) return false;
  out_index = i;
  return true;
}

APERTURE* aperture_by_dcode_checked(int32_t dcode) {
  uint32_t i;
  return check_dcode(i, dcode) ? &apertures[i] : nullptr;
}

bool set_dcode_pair(DCODE_PAIR& out, int32_t dcode) {
  uint32_t i;
  if (!check_dcode(i, dcode)) return false;
  out = {dcode, i};
  return true;
}

// Frees the record without asking whether elements still use it; remove_aperture_if_unused makes
// that test first.
void remove_aperture(APERTURE* rec) {
  rec->pad_count = rec->trace_count = rec->arc_count = 0;
  int32_t pos = lower_bound_position(rec->dcode);
  // The entry is taken out only if it points to this very record, because insert_dcode_entry can
  // have redirected the D code to another one.
  if (rec->dcode != 0 && pos < dcode_count && dcode_entries[pos].dcode == rec->dcode &&
      dcode_entries[pos].index == static_cast<int32_t>(rec->index())) {
    // Moves the entries behind the gap including the end marker, so this must run before
    // dcode_count goes down.
    std::memmove(&dcode_entries[pos], &dcode_entries[pos + 1], sizeof(DCODE_ENTRY) * (dcode_count - pos));
    --dcode_count;
  }
  rec->dcode = 0;
  rec->shape.free_data(SHAPE_UNDEFINED);
  // No cache may name a record that is free again (a later D code can take it).
  const uint32_t index = rec->index();
  for (uint32_t& cached : polygon_aperture_cache)
    if (cached == index) cached = NO_APERTURE;
  if (last_found_aperture == index) last_found_aperture = NO_APERTURE;
  if (current_aperture.index == index) current_aperture = {};
  // Keeps the rule that no free record lies below the hint; without it this record would not be
  // found again.
  if (index < free_record_hint) free_record_hint = index;
}

// Removes the D codes whose low eight flag bits, under the mask, equal the value: mask 3 with
// value 1 takes those with bit 0 set and bit 1 clear. The last remaining D code stays even if it
// matches.
int remove_apertures_by_flags(uint32_t mask, uint32_t value) {
  int removed = 0;
  for (int32_t pos = 0; pos < dcode_count && dcode_count > 1;) {
    APERTURE& a = apertures[dcode_entries[pos].index];
    if ((a.flags & 0xFF & mask) == value) {
      remove_aperture(&a);
      ++removed;
    } else {
      // The position advances only when nothing was removed, because a removal slides the next
      // entry into the current place.
      ++pos;
    }
  }
  return removed;
}

// The last D code in the table keeps its entry and only loses its shape, so the table does not
// become empty this way. That case returns true as well.
bool remove_aperture_if_unused(uint32_t index) {
  if (index >= APERTURE_COUNT) return false;
  APERTURE& a = apertures[index];
  if (a.used()) return false;
  if (dcode_count == 1 && dcode_entries[0].index == static_cast<int32_t>(index)) a.shape.free_data(SHAPE_UNDEFINED);
  else remove_aperture(&a);
  return true;
}

// A D code that is not defined counts as unused.
bool is_dcode_unused(int32_t dcode) {
  APERTURE* a = aperture_by_dcode(dcode);
  return !a || !a->used();
}

void clear_apertures() {
  reset_guard_record();
  // Works from the index alone; flags and equivalence that remain are caught by the pass over the
  // whole pool below.
  for (int32_t pos = dcode_count - 1; pos >= 0; --pos) {
    APERTURE& a = apertures[dcode_entries[pos].index];
    a.shape.free_data(SHAPE_UNDEFINED);
    a.pad_count = a.trace_count = a.arc_count = 0;
    a.dcode = 0;
  }
  // Records outside the index (none in a sound table) are cleared as well.
  for (int i = 0; i < APERTURE_COUNT; ++i) {
    APERTURE& a = apertures[i];
    if (a.dcode != 0 || a.flags != 0 || a.used() || a.equivalence) {
      a.shape.free_data(SHAPE_UNDEFINED);
      a = APERTURE();
    }
  }
  dcode_count = 0;
  // The marker has to be at position 0 before D10 is created, since the insertion reads the entry
  // at the position it finds and moves the marker up.
  dcode_entries[0] = {DCODE_END_MARKER, static_cast<int32_t>(NO_APERTURE)};
  free_record_hint = 0;
  last_found_aperture = NO_APERTURE;
  search_shaped_count = 0;
  polygon_aperture_cache[0] = polygon_aperture_cache[1] = NO_APERTURE;
  current_aperture = {};
  if (dcode_index_or_create(10) == NO_APERTURE) show_error_number(7);
}

// On an empty table this returns the end marker, not a D code.
int32_t lowest_dcode() { return dcode_entries[0].dcode; }

// ---------------------------------------------------------------------------------------------
// Free D codes

int32_t next_free_dcode(int32_t hint) {
  if (dcode_count >= APERTURE_COUNT) return 0;
  // D codes below 10 are reserved by Gerber: a defined D4..D9 never pulls the candidate below 10.
  int32_t candidate = 10;
  for (int32_t pos = 0; pos < dcode_count; ++pos) {
    int32_t d = dcode_entries[pos].dcode;
    // Each D code at or below the candidate or the hint pushes the candidate past it. With D10,
    // D15, D16, D20 and hint 15 the candidate goes 11, 16, 17, and D20 ends the walk. With hint 13
    // it stops at 11 and the free hint wins.
    if (d <= candidate || d <= hint) {
      if (d + 1 > candidate) candidate = d + 1;
    } else {
      break;
    }
  }
  int32_t d = hint > candidate ? hint : candidate;
  // Past D9999 there is no free D code to hand out.
  return d <= 9999 ? d : 0;
}

// When no new number can be had, falls back to the lowest defined D code that has no elements and
// no equivalence. The caller may therefore get a D code that already has a shape.
int32_t free_or_reusable_dcode(int32_t hint) {
  int32_t d = next_free_dcode(hint);
  if (d != 0 || dcode_count == 0) return d;
  for (int32_t pos = 0; pos < dcode_count; ++pos) {
    const APERTURE& a = apertures[dcode_entries[pos].index];
    if (!a.used() && !a.equivalence) return a.dcode;
  }
  return 0;
}

// Tries the number just below, then the one just above, then the first free one from D10. With
// D10, D11, D13 and dcode 11, D10 is taken, but the entry after D11 is 13 > 12, so the result is
// D12.
int32_t neighbour_free_dcode(int32_t dcode) {
  int32_t pos = lower_bound_position(dcode);
  int32_t after = pos < dcode_count && dcode_entries[pos].dcode == dcode ? pos + 1 : pos;
  bool lower_free = pos == 0 ? dcode > 10 : dcode_entries[pos - 1].dcode < dcode - 1;
  // Never hands out a Gerber-reserved D code below 10.
  if (lower_free && dcode - 1 >= 10) return dcode - 1;
  if (dcode + 1 <= 9999 && dcode_entries[after].dcode > dcode + 1) return dcode + 1;
  return next_free_dcode(10);
}

// ---------------------------------------------------------------------------------------------
// Iteration

void dcode_lower_bound(DCODE_ITER& it, int32_t dcode) {
  it.position = lower_bound_position(dcode);
  it.record = nullptr;
}

// The position already points past the returned record, so removing that record inside a loop
// would make the next call skip one.
bool DCODE_ITER::next() {
  if (position < 0 || position >= dcode_count) return false;
  record = &apertures[dcode_entries[position++].index];
  return true;
}

// A mask of 0 accepts every record.
bool DCODE_ITER::next_with_flags(uint32_t mask) {
  while (next())
    if (mask == 0 || (record->flags & mask)) return true;
  return false;
}

bool DCODE_ITER::next_used() {
  while (next())
    if (record->used() && record->shape.type != SHAPE_BLANKED) return true;
  return false;
}

void clear_aperture_flags(uint32_t mask) {
  for (int32_t pos = 0; pos < dcode_count; ++pos) apertures[dcode_entries[pos].index].flags &= ~mask;
}

void clear_all_aperture_flags() {
  clear_aperture_flags(0xFFFF);
  // find_or_make_dcode raises this count when it flags a record it has shaped, so the count starts
  // again with the flags.
  search_shaped_count = 0;
}

// ---------------------------------------------------------------------------------------------
// Shape changes

void APERTURE::set_shape(const APERTURE_SHAPE& s) {
  // An equal shape is left alone. For custom shapes the comparison includes the name, without
  // case, so a shape that differs only in its name is still assigned.
  if (shapes_equal(shape, s, 0) &&
      (s.type != SHAPE_CUSTOM || strcasecmp(custom_name(shape).c_str(), custom_name(s).c_str()) == 0))
    return;
  shape.assign(s, false, dcode);
}

std::string APERTURE::label() const { return str_printf("D%d %s", dcode, shape.size_text().c_str()); }

bool set_dcode_shape(int32_t dcode, const APERTURE_SHAPE& shape) {
  uint32_t i;
  if (!check_dcode(i, dcode)) return false;
  apertures[i].set_shape(shape);
  return true;
}

// Unlike set_dcode_shape, asks for confirmation when elements use the D code and the shape would
// really change; a refusal returns false and leaves the shape alone.
bool change_dcode_shape(int32_t dcode, const APERTURE_SHAPE& shape) {
  uint32_t i;
  if (!check_dcode(i, dcode)) return false;
  APERTURE& a = apertures[i];
  if (a.used() && !shapes_equal(a.shape, shape, 0) && !warning_number(12, WARN_YES_NO, dcode)) return false;
  a.set_shape(shape);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Ranges

bool DC_RANGE::is_valid() const {
  if (first > last) return false;
  if (!is_valid_dcode(first)) {
    show_error_number(18, first);
    return false;
  }
  if (!is_valid_dcode(last)) {
    show_error_number(18, last);
    return false;
  }
  return true;
}

bool DC_RANGE::parse(const char* text) {
  if (!text) return false;
  // The word for all becomes the span from the lowest to the highest defined D code and skips the
  // validity check.
  if (*text && is_all_word(text)) {
    first = lowest_dcode();
    last = dcode_count > 0 ? dcode_entries[dcode_count - 1].dcode : 0;
    return true;
  }
  INT_RANGE r;
  if (!r.parse(text)) return false;
  first = r.low;
  last = r.high;
  return is_valid();
}

std::string DC_RANGE::format() const {
  if (dcode_count > 0) {
    int32_t lo = lowest_dcode(), hi = dcode_entries[dcode_count - 1].dcode;
    // "All" is used only when the range spans a table without gaps. For D10 to D12, 12 - 10 + 1 =
    // 3 must equal the number of entries; with D11 undefined the numbers are written out.
    if (first == lo && last == hi && lo != hi && hi - lo + 1 == dcode_count) return "All";
  }
  std::string out;
  return INT_RANGE{first, last}.text(out);
}

// Takes positions in the sorted index, not D codes, and null means the whole table. Neighbouring
// codes are joined: D10, D11, D12, D20 give 10-12 and 20. Positions outside the index are skipped.
DCODES_LIST::DCODES_LIST(const int32_t* positions, int count) {
  if (!positions) count = dcode_count;
  bool open = false;
  DC_RANGE current;
  for (int k = 0; k < count; ++k) {
    int32_t pos = positions ? positions[k] : k;
    if (pos < 0 || pos >= dcode_count) continue;
    int32_t d = dcode_entries[pos].dcode;
    if (open && d == current.last + 1) {
      current.last = d;
      continue;
    }
    if (open && current.is_valid()) ranges.push_back(current);
    current = {d, d};
    open = true;
  }
  if (open && current.is_valid()) ranges.push_back(current);
}

namespace {
std::string trim_copy(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}
}  // namespace

// Code 0 stands for all defined D codes.
DCODES_LIST::DCODES_LIST(int32_t code) {
  if (code != 0) ranges.push_back({code, code});
  else *this = DCODES_LIST(nullptr, 0);
}

// Needs ascending input to join neighbours; a repeated D code gets a range of its own and is
// counted twice.
DCODES_LIST DCODES_LIST::from_set(const std::vector<int32_t>& sorted_dcodes) {
  DCODES_LIST list;
  for (int32_t d : sorted_dcodes) {
    if (!list.ranges.empty() && list.ranges.back().last + 1 == d) list.ranges.back().last = d;
    else list.ranges.push_back({d, d});
  }
  return list;
}

// Empty text means all defined D codes. Empty items between commas are skipped, and a bad item
// returns false with the ranges read before it still in the list.
bool DCODES_LIST::parse(const std::string& text) {
  ranges.clear();
  const std::string whole = trim_copy(text);
  if (whole.empty() || is_all_word(whole)) {
    *this = DCODES_LIST(0);
    return !ranges.empty();
  }
  size_t start = 0;
  // The last item sets start to text.size() + 1, which ends the loop; a trailing comma merely
  // yields one more empty item.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string token = trim_copy(text.substr(start, comma - start));
    start = comma + 1;
    if (token.empty()) continue;
    DC_RANGE range;
    if (!range.parse(token.c_str())) return false;
    ranges.push_back(range);
  }
  return !ranges.empty();
}

std::string DCODES_LIST::text() const {
  // The count is a quick test, as a list with fewer numbers than the table cannot cover it. It is
  // not enough alone, because ranges may include undefined D codes, so each entry is checked too.
  if (dcode_count > 1 && count() >= dcode_count) {
    bool all = true;
    for (int32_t pos = 0; pos < dcode_count && all; ++pos) all = contains(dcode_entries[pos].dcode);
    if (all) return "All";
  }
  std::string out;
  for (const DC_RANGE& r : ranges) {
    if (!out.empty()) out += ", ";
    out += r.format();
  }
  return out;
}

bool DCODES_LIST::contains(int32_t dcode) const {
  for (const DC_RANGE& r : ranges)
    if (dcode >= r.first && dcode <= r.last) return true;
  return false;
}

// Counts the numbers the ranges span, whether or not those D codes are defined.
int DCODES_LIST::count() const {
  int n = 0;
  for (const DC_RANGE& r : ranges)
    if (r.last >= r.first) n += r.last - r.first + 1;
  return n;
}

// Visits every number in the ranges, defined or not, and returns false as soon as the callback
// does.
bool DCODES_LIST::for_each(const std::function<bool(int32_t)>& callback) const {
  for (const DC_RANGE& r : ranges)
    for (int32_t d = r.first; d <= r.last; ++d)
      if (!callback(d)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Find or generate

uint32_t find_or_make_dcode(APERTURE_SHAPE shape, int mode, int32_t hint, int32_t, int32_t grid, bool quiet) {
  last_found_aperture = NO_APERTURE;
  uint32_t result = NO_APERTURE;
  bool search_failed = false;
  if (mode == 9) {
    DCODE_ITER it;
    dcode_lower_bound(it, hint);
    while (it.next()) {
      // Apertures with an equivalence are passed over in both kinds of search.
      if (it.record->shape.type == shape.type && !it.record->equivalence) {
        result = it.record->index();
        break;
      }
    }
  } else {
    search_failed = shape.round_to_grid(grid) == 0;
    if (!search_failed) {
      DCODE_ITER it;
      // Mode 5 ignores matches below the hint, while the remaining modes look through the whole
      // table.
      if (mode == 5) dcode_lower_bound(it, hint);
      while (it.next()) {
        if (!it.record->equivalence && shapes_equal(it.record->shape, shape, 0.01)) {
          result = it.record->index();
          break;
        }
      }
    }
  }
  // A shape that cannot be rounded creates nothing, whatever the mode.
  if (result == NO_APERTURE && !search_failed) {
    uint32_t made = NO_APERTURE;
    if (mode == 3 || mode == 5 || mode == 9) {
      uint32_t i;
      if (check_dcode(i, next_free_dcode(hint))) made = i;
    } else if (mode == 4) {
      // Walks up from the hint, defining missing D codes on the way, to the first one without
      // elements; any shape that one had is replaced. The walk ends when check_dcode fails, for
      // instance past D9999.
      for (int32_t d = hint;; ++d) {
        uint32_t i;
        if (!check_dcode(i, d)) break;
        if (!apertures[i].used()) {
          made = i;
          break;
        }
      }
    }
    if (made != NO_APERTURE) {
      apertures[made].set_shape(shape);
      apertures[made].flags |= APF_SEARCH_SHAPED;
      ++search_shaped_count;
      result = made;
    }
  }
  last_found_aperture = result;
  if (result == NO_APERTURE && !quiet) report_shape_failure("generate", shape);
  return result;
}

bool find_dcode_for_shape(uint32_t* out_index, const APERTURE_SHAPE& shape, int mode, int32_t hint, bool quiet) {
  uint32_t i = find_or_make_dcode(shape, mode, hint, 0, 0, quiet);
  if (out_index) *out_index = i;
  return i != NO_APERTURE;
}

// The current aperture changes only on success.
bool find_dcode_for_insert(int mode, const APERTURE_SHAPE& shape) {
  uint32_t i = find_or_make_dcode(shape, mode, model_hooks::insert_dcode_hint(), 0, 0, false);
  if (i == NO_APERTURE) return false;
  current_aperture = {apertures[i].dcode, i};
  return true;
}

bool polygon_dcode(int32_t hint, int kind, int32_t id) {
  APERTURE_SHAPE s(SHAPE_POLYGON, id);
  s.second_size = kind;
  uint32_t i = find_or_make_dcode(s, 5, hint, 0, 0, false);
  // Stored on failure too, so the slot then holds NO_APERTURE instead of an older polygon.
  polygon_aperture_cache[kind == 2 ? 1 : 0] = i;
  return i != NO_APERTURE;
}

// Goes through the text form so that the size is parsed and validated like a typed description;
// this depends on keyword_index taking "Diam" for "Diameter".
int32_t dcode_for_round(int32_t diameter, int32_t hint) {
  std::string text = "C, Diam=" + length_text(diameter) + ", Hole=0";
  return dcode_for_description(text.c_str(), hint);
}

namespace {

struct APERTURE_DESC {
  APERTURE_SHAPE shape;
  THERMAL_PARAMS thermal;
  std::string file;
  // Set once a key=value field has been read; it decides between an exact search and one by shape
  // type.
  bool keys = false;
};

// The whole string has to be a finite number: "12x", "inf" and an empty string are refused.
bool parse_number(const std::string& v, double& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  out = std::strtod(v.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

// Returns false only for text that is not a number. A length outside 0 to DIMENSION_LIMIT returns
// true with in_range false and leaves out unchanged.
bool parse_length(const std::string& v, int32_t& out, bool& in_range) {
  double d;
  if (!parse_number(v, d)) return false;
  double db = std::rint(d * display_factor);
  in_range = db >= 0 && db <= DIMENSION_LIMIT;
  if (in_range) out = static_cast<int32_t>(db);
  return true;
}

// Accepts whole values in any number form, so "12.0" gives 12 while "12.5" is refused.
bool parse_int(const std::string& v, int32_t& out) {
  double d;
  if (!parse_number(v, d) || d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) return false;
  out = static_cast<int32_t>(d);
  return true;
}

// The place in this list is the case number in description_field, so the order must not change and
// the null has to stay last.
const char* const description_keys[] = {"X",          "Y",     "Size",  "Diameter", "Hole",     "Corner", "ID",
                                        "Polarity",   "Outer", "Inner", "NumCuts",  "CutWidth", "Angle",  "DCode",
                                        "TargetType", "Tool",  "File",  "XSize",    "YSize",    nullptr};

// Reads one field into the description. The token must not be empty, since a field without "=" is
// judged by its first character as a shape letter. When two keys write the same member, the later
// field wins.
bool description_field(const std::string& token, APERTURE_DESC& d) {
  size_t eq = token.find('=');
  if (eq == std::string::npos) {
    uint8_t t = shape_type_from_letter(token[0]);
    if (t == SHAPE_NO_TYPE) return false;
    d.shape.type = toupper(static_cast<unsigned char>(token[0])) == 'M' ? static_cast<uint8_t>(SHAPE_MACRO) : t;
    return true;
  }
  std::string key, value;
  field_key(key, token);
  field_value(value, token);
  int k = keyword_index(key.c_str(), description_keys);
  if (k < 0) return false;
  d.keys = true;
  bool ok = true, in_range = true;
  int32_t v = 0;
  switch (k) {
    case 0:
    case 2:
    case 3:
      if ((ok = parse_length(value, v, in_range)) && in_range) d.shape.first_size = v;
      break;
    case 1:
    case 4:
      if ((ok = parse_length(value, v, in_range)) && in_range) d.shape.second_size = v;
      break;
    case 5:
      if ((ok = parse_length(value, v, in_range)) && in_range) d.shape.first_word = static_cast<uint32_t>(v);
      break;
    case 6:
      if ((ok = parse_int(value, v))) d.shape.first_size = v;
      break;
    case 7: {
      static const char* const words[] = {"Auto", "POEX", "POIN", nullptr};
      int i = keyword_index(value.c_str(), words);
      // The word's place is the stored value: Auto 0, POEX 1, POIN 2. An unknown word leaves the
      // member unchanged and is not an error.
      if (i >= 0) d.shape.second_size = i;
      break;
    }
    case 8:
      if ((ok = parse_length(value, v, in_range)) && in_range) d.thermal.outer = v;
      break;
    case 9:
      if ((ok = parse_length(value, v, in_range)) && in_range) d.thermal.inner = v;
      break;
    case 10:
      if ((ok = parse_int(value, v))) d.thermal.cut_count = v;
      break;
    case 11:
      if ((ok = parse_length(value, v, in_range)) && in_range) d.thermal.cut_width = v;
      break;
    case 12: {
      double a;
      if ((ok = parse_number(value, a))) d.thermal.angle = a;
      break;
    }
    case 13:
    case 14:
      if ((ok = parse_int(value, v))) d.shape.second_size = v;
      break;
    case 15:
      // The range test also protects the table access below, which is indexed by tool number. The
      // tool's size comes from that table.
      if (!parse_int(value, v) || v < 1 || v > 255) return false;
      d.shape.second_size = v;
      d.shape.first_size = static_cast<int32_t>(nc_tool_table.size[v]);
      d.shape.set_explicit_tool_type(TOOL_KEEP_TYPE);
      break;
    case 16: d.file = value.substr(0, 30); break;
    default: break;
  }
  return ok;
}

}  // namespace

// Returns the D code, or 0 on failure. Reading stops at the first bad field, and the message shows
// the whole text.
int32_t dcode_for_description(const char* text, int32_t hint) {
  if (!text) return 0;
  APERTURE_DESC d;
  FIELD_TOKENIZER fields(",", text);
  bool ok = true;
  std::string token;
  while (ok && !fields.text.empty()) {
    fields.next(token);
    if (!token.empty()) ok = description_field(token, d);
  }
  if (!ok) {
    show_error_number(45, text);
    return 0;
  }
  // Thermal values and the macro name are put into the shape only now, because the fields may come
  // in any order.
  if (d.shape.type == SHAPE_THERMAL) {
    if (!set_thermal_aperture(d.thermal, d.shape)) return 0;
  } else if (d.shape.type == SHAPE_MACRO) {
    d.shape.second_size = 0;
    d.shape.data.assign(d.file.begin(), d.file.end());
    d.shape.data.push_back(0);
  }
  uint32_t i;
  // With keys the shape must be valid and match as a whole; a bare letter such as "C" takes the
  // first D code of that type from the hint on.
  if (d.keys) {
    if (!validate_shape_or_report(d.shape, 0)) return 0;
    i = find_or_make_dcode(d.shape, 5, hint, 0, 0, false);
  } else {
    i = find_or_make_dcode(d.shape, 9, hint, 0, 0, false);
  }
  return i == NO_APERTURE ? 0 : apertures[i].dcode;
}

void report_shape_failure(const char* word, const APERTURE_SHAPE& shape) {
  show_error_number(94, word, shape.spaced_description().c_str());
}

void report_invalid_shape(const APERTURE_SHAPE& shape, int32_t dcode) {
  if (dcode != 0) show_error_number(39, shape.size_text().c_str(), dcode);
  else show_error_number(69, shape.size_text().c_str());
}

bool validate_shape_or_report(APERTURE_SHAPE& shape, int32_t dcode) {
  bool ok = shape.is_valid(false);
  // A shape that is invalid with its hole gets a second chance without it. The loop runs at most
  // once, as it sets the hole to 0, and the caller's shape keeps that change.
  while (!ok && (shape.flags() & SF_HOLE) && shape.second_size != 0) {
    shape.second_size = 0;
    ok = shape.is_valid(false);
  }
  if (!ok) report_invalid_shape(shape, dcode);
  return ok;
}

// Reads x, then y, in display units. The point is written only when both are good, but the fields
// read so far are used up either way.
bool parse_xy_pair(FIELD_TOKENIZER& fields, lPOINT& out) {
  int32_t v[2];
  for (int32_t& c : v) {
    std::string token;
    fields.next(token);
    double d;
    if (!parse_number(token, d)) return false;
    double db = std::rint(d * display_factor);
    // Written as a negated range test so that a value that is not a number would fail as well.
    if (!(db >= -COORD_LIMIT && db <= COORD_LIMIT)) return false;
    c = static_cast<int32_t>(db);
  }
  out = {v[0], v[1]};
  return true;
}

void append_length_field(FIELD_TOKENIZER& fields, int32_t value) {
  std::string text;
  fields.append(format_length(text, value));
}

// Writes x first, the order in which parse_xy_pair reads.
void append_point_fields(FIELD_TOKENIZER& fields, const lPOINT& p) {
  append_length_field(fields, p.x);
  append_length_field(fields, p.y);
}

bool is_valid_tool_number(int64_t n) { return n >= 1 && n <= 255; }

// ---------------------------------------------------------------------------------------------
// Bucket accessors

const APERTURE_SHAPE& bucket_aperture_shape(const EL_BUCKET* bucket) { return aperture_at(bucket->aperture).shape; }

int32_t bucket_dcode(const EL_BUCKET* bucket) {
  return bucket->aperture >= APERTURE_COUNT ? 0 : apertures[bucket->aperture].dcode;
}

int bucket_tool_number(const EL_BUCKET* bucket) {
  // A path bucket keeps its tool number directly in the aperture member, so that value must not be
  // used as an index into the table here.
  if (bucket->type == EL_PATH) return static_cast<int>(bucket->aperture);
  if (bucket->type == EL_PAD) {
    const APERTURE_SHAPE& s = bucket_aperture_shape(bucket);
    if (s.type == SHAPE_NC_TOOL) return s.second_size;
  }
  return 0;
}

// Traces can be drawn with round, polygon, square and rectangular apertures, arcs only with the
// first two; other element types pass. A given shape is tested in place of the bucket's own.
bool bucket_aperture_can_stroke(const EL_BUCKET* bucket, const APERTURE_SHAPE* shape) {
  if (bucket->type != EL_TRACE && bucket->type != EL_ARC) return true;
  const APERTURE_SHAPE& s = shape ? *shape : bucket_aperture_shape(bucket);
  if (s.type == SHAPE_ROUND || s.type == SHAPE_POLYGON) return true;
  return bucket->type == EL_TRACE && (s.type == SHAPE_SQUARE || s.type == SHAPE_RECT);
}
