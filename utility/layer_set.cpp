/*
 * Keeps sets of layer numbers as 256 bits in eight words, converts them to and from range text,
 * and answers which element databases the view shows. Membership goes through set and contains;
 * the walks next and prev build on contains, and the range text, the first and last layer and the
 * element walk build on those two. The field first decides whether layer 0 can be a member, and
 * fix_layer0 enforces that after operations that could switch its bit on.
 */
#include "utility/layer_set.h"

#include <bit>

#include "utility/hooks.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"

uint8_t view_visibility_flags = 0x1F;

namespace {
// Registers a test for the starting value and a way to restore it; the 0x1F in both lambdas must
// match the initialiser above.
const bool registered_visibility = register_process_state(
    "view visibility flags", [] { return view_visibility_flags == 0x1F; }, [] { view_visibility_flags = 0x1F; });
}  // namespace

LAYER_SET::LAYER_SET(bool all, int first_layer) : first(first_layer) {
  if (all) set_all();
}

LAYER_SET LAYER_SET::from_range(const INT_RANGE& r, int first_layer) {
  LAYER_SET s(false, first_layer);
  // The bounds are clamped, so 250..300 gives 250..255, and a backwards range gives an empty set.
  for (int layer = std::max(r.low, 0); layer <= std::min(r.high, 255); ++layer) s.set(layer, true);
  s.fix_layer0();
  return s;
}

namespace {

// The first number of the piece that does not fit an int, as typed; empty when every one fits.
std::string number_past_int(const std::string& piece) {
  for (size_t i = 0; i < piece.size();) {
    if (piece[i] < '0' || piece[i] > '9') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < piece.size() && piece[end] >= '0' && piece[end] <= '9') ++end;
    // A minus before the first number is its sign; before a later one it is the range's dash.
    const size_t from = i == 1 && piece[0] == '-' ? 0 : i;
    // For "3-99999999999" the 3 fits and the scan goes on to return "99999999999" without the
    // dash; "-99999999999" keeps its sign.
    const std::string number = piece.substr(from, end - from);
    int value = 0;
    if (!c_atoi_in_range(number.c_str(), value)) return number;
    i = end;
  }
  return {};
}

std::string without_outer_blanks(const std::string& text) {
  const size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

}  // namespace

// Builds into the local s and assigns out only on success, so a failed text leaves the caller's
// set alone. An empty or null text succeeds with an empty set.
bool LAYER_SET::parse(const char* text, LAYER_SET& out, int first_layer, int all_last, LAYER_TEXT_ERROR* why) {
  LAYER_TEXT_ERROR error;
  LAYER_SET s(false, first_layer);
  const std::string whole = without_outer_blanks(text ? text : "");
  if (!whole.empty() && is_all_word(whole)) {
    s.set_all();
    out = s;
    return true;
  }
  // The pieces between commas, each with the blanks around it; an empty piece adds nothing.
  for (size_t start = 0; start <= whole.size() && error.number == 0;) {
    size_t comma = whole.find(',', start);
    if (comma == std::string::npos) comma = whole.size();
    const std::string piece = without_outer_blanks(whole.substr(start, comma - start));
    // After the last piece comma is the text's size, so start passes it and ends the loop.
    start = comma + 1;
    if (piece.empty()) continue;
    // "5-300" reads as a range but gives error 158 with layer 300; typed stays empty because 300
    // fits an int.
    INT_RANGE r;
    if (is_all_word(piece)) r = {1, all_last};
    else if (!r.parse(piece) || r.low > r.high) error.number = 29;
    else if (r.low < 0 || r.high > 255) error = {158, r.low < 0 ? r.low : r.high, number_past_int(piece)};
    for (int layer = r.low; error.number == 0 && layer <= r.high; ++layer) s.set(layer, true);
  }
  if (error.number != 0) {
    if (why) *why = error;
    return false;
  }
  // A typed 0 is accepted, yet dropped here when first is 0.
  out = s.fix_layer0();
  return true;
}

LAYER_SET LAYER_SET::from_text(const char* text, int first_layer) {
  LAYER_SET s(false, first_layer);
  // The result can be ignored because a failed parse leaves s empty.
  parse(text, s, first_layer);
  return s;
}

void show_layer_text_error(const LAYER_TEXT_ERROR& why) {
  if (why.number == 158 && !why.typed.empty()) show_error_number_typed(158, why.typed);
  else if (why.number == 158) show_error_number(158, why.layer);
  else show_error_number(why.number);
}

LAYER_SET& LAYER_SET::fix_layer0() {
  if (first == 0) bits[0] &= ~1u;
  return *this;
}

void LAYER_SET::set_all() {
  for (auto& w : bits) w = 0xFFFFFFFFu;
  fix_layer0();
}

void LAYER_SET::set(int layer, bool on) {
  // Keeps the word index within 0..7 and the shift count from going negative.
  if (layer < 0 || layer > 255) return;
  // Layer 37 is bit 5 of word 1, mask 0x20.
  const uint32_t mask = 1u << (layer % 32);
  if (on) bits[layer / 32] |= mask;
  else bits[layer / 32] &= ~mask;
}

bool LAYER_SET::contains(int layer) const {
  return layer >= 0 && layer <= 255 && ((bits[layer / 32] >> (layer % 32)) & 1u);
}

// The layer 0 rule is not reapplied, so bit 0 can come in from a set whose first is -1; count and
// walks from first = 0 pass over it.
void LAYER_SET::unite(const LAYER_SET& other) {
  for (int i = 0; i < 8; ++i) bits[i] |= other.bits[i];
}

void LAYER_SET::intersect(const LAYER_SET& other) {
  for (int i = 0; i < 8; ++i) bits[i] &= other.bits[i];
}

void LAYER_SET::remove(const LAYER_SET& other) {
  for (int i = 0; i < 8; ++i) bits[i] &= ~other.bits[i];
  fix_layer0();
}

void LAYER_SET::invert() {
  for (auto& w : bits) w = ~w;
  // Flipping the words turns a clear bit 0 on, which must be undone when first is 0.
  fix_layer0();
}

bool LAYER_SET::any() const { return count() != 0; }

int LAYER_SET::count() const {
  int n = 0;
  for (uint32_t w : bits) n += std::popcount(w);
  if (first == 0 && (bits[0] & 1u)) --n;
  return n;
}

bool LAYER_SET::intersects(const LAYER_SET& other) const {
  for (int i = 0; i < 8; ++i)
    if (bits[i] & other.bits[i]) return true;
  return false;
}

bool LAYER_SET::has_two() const {
  int l = first;
  // The first call moves l to the lowest member, so the second succeeds only if another lies above
  // it.
  return next(l) && next(l);
}

int LAYER_SET::first_layer() const {
  int l = first;
  return next(l) ? l : -1;
}

int LAYER_SET::last_layer() const {
  int l = 256;
  return prev(l) ? l : -1;
}

bool LAYER_SET::is_all() const {
  for (int i = 0; i < 8; ++i) {
    const uint32_t need = (i == 0 && first == 0) ? 0xFFFFFFFEu : 0xFFFFFFFFu;
    if ((bits[i] & need) != need) return false;
  }
  return true;
}

bool LAYER_SET::next(int& layer) const {
  if (layer >= 255) return false;
  // Starting from -1 tests layer 0 first; starting from 0 begins at layer 1, which is how first
  // keeps layer 0 out of walks.
  for (int l = std::max(layer + 1, 0); l <= 255; ++l) {
    if (contains(l)) {
      layer = l;
      return true;
    }
  }
  return false;
}

bool LAYER_SET::prev(int& layer) const {
  if (layer <= 0) return false;
  // With first = 0 the search ends at layer 1; with first = -1 it goes down to 0.
  for (int l = std::min(layer - 1, 255); l > first && l >= 0; --l) {
    if (contains(l)) {
      layer = l;
      return true;
    }
  }
  return false;
}

std::string& LAYER_SET::ranges_text(std::string& out) const {
  FIELD_TOKENIZER list(", ");
  std::string run;
  int l = first;
  bool more = next(l);
  while (more) {
    // For members 1, 2, 3 and 7 the run grows to 1-3, then next returns 7, which breaks it and is
    // already in l to open the next run. The result is "1-3, 7".
    INT_RANGE r{l, l};
    while ((more = next(l)) && l == r.high + 1) r.extend(l);
    list.append(r.text(run));
  }
  out = list.text;
  return out;
}

std::string& LAYER_SET::text(std::string& out) const {
  if (is_all()) {
    out = "All";
    return out;
  }
  return ranges_text(out);
}

// Finishes database 0 and then 1 of a layer before the next layer; databases 2 and 3 are not
// walked.
bool LAYER_SET::for_each_element(bool (*fn)(void* arg), void* arg) const {
  for (int l = first; next(l);)
    for (int database = 0; database <= 1; ++database)
      if (!hooks::walk_layer_elements(database, l, fn, arg)) return false;
  return true;
}

bool is_database_visible(int database) {
  switch (database) {
    case 0:
    case 2: return (view_visibility_flags & VISIBLE_UNSELECTED) != 0;
    case 1:
    case 3: return (view_visibility_flags & VISIBLE_SELECTED) != 0;
    default: return false;
  }
}
