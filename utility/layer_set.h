#pragma once
// A set of layer numbers of an element database (0..255) as a fixed bitmap: built from a predicate,
// combined with other sets, walked in ascending order and written as "All" or ranges such as "1-5, 7".
//
// Layer 0 rule: with first = 0 (the usual value) a set ranges over layers 1..255 and bit 0 is not a
// member; the operations that fill, count, test for emptiness, invert or remove clear or ignore it.
// With first = -1 layer 0 is a member like the others.

#include <cstdint>
#include <string>
#include <type_traits>

#include "utility/containers.h"

// Why a text is no layer set: error 158 "Invalid layer number" with the number for a layer outside
// 0..255, else error 29 "Invalid range" (no number, a range backwards, anything after a range).
struct LAYER_TEXT_ERROR {
  int number = 0;     // the error number; 0 while the text reads
  int layer = 0;      // the layer of error 158
  std::string typed;  // error 158's number as typed when it does not fit an int (layer is then no use)
};
// Shows the numbered error.
void show_layer_text_error(const LAYER_TEXT_ERROR& why);

class LAYER_SET {
 public:
  int first = 0;          // every walk starts above this layer
  uint32_t bits[8] = {};  // bit L of word L / 32: layer L is a member

  LAYER_SET() = default;
  explicit LAYER_SET(bool all, int first_layer = 0);
  // The layers 255, 254, ... 1 (asked in that order) that pred accepts; layer 0 too when
  // first_layer is negative.
  template <class PRED>
  requires std::is_invocable_r_v<bool, PRED, int> LAYER_SET(PRED pred, int first_layer = 0) : first(first_layer) {
    for (int layer = 255; layer >= 1; --layer)
      if (pred(layer)) set(layer, true);
    if (first < 0) set(0, true);
  }

  // Layers r.low .. r.high (within 0..255), then the layer 0 rule.
  static LAYER_SET from_range(const INT_RANGE& r, int first_layer = 0);
  // The set of that one layer, walks starting at 0.
  static LAYER_SET single(int layer) {
    LAYER_SET s(false);
    s.set(layer, true);
    return s;
  }
  // Reads text() back: a word that abbreviates "All" (every layer), or numbers and ranges "a-b"
  // separated by commas, blanks allowed around each, so that "1-3,5", "1-3, 5" and "1 - 3 , 5" read
  // alike; empty pieces add nothing. An "All" piece inside a list stands for 1..all_last. False for
  // any other text, out unchanged and why (when given) saying why.
  static bool parse(const char* text, LAYER_SET& out, int first_layer = 0, int all_last = 255,
                    LAYER_TEXT_ERROR* why = nullptr);
  // parse, or the empty set for a null text or one that does not parse.
  static LAYER_SET from_text(const char* text, int first_layer = 0);

  LAYER_SET& fix_layer0();
  void set_all();
  void set(int layer, bool on);  // one bit; layers outside 0..255 are ignored
  bool contains(int layer) const;
  void unite(const LAYER_SET& other);
  void intersect(const LAYER_SET& other);
  void remove(const LAYER_SET& other);
  void invert();
  // Removes the members among layers 1..255 that pred rejects; layer 0 is neither asked nor changed.
  template <class PRED>
  LAYER_SET& keep_if(PRED pred) {
    for (int layer = 1; layer <= 255; ++layer)
      if (contains(layer) && !pred(layer)) set(layer, false);
    return *this;
  }

  bool any() const;
  int count() const;
  bool intersects(const LAYER_SET& other) const;
  bool has_two() const;     // at least two members above first
  int first_layer() const;  // the lowest member above first, -1 when none
  int last_layer() const;   // the highest member above first, -1 when none
  // True when every layer is a member (layer 0 excepted with first = 0).
  bool is_all() const;

  // The lowest member above layer (up to 255); false, layer unchanged, when none. The common loop:
  //   for (int layer = set.first; set.next(layer);) ...
  bool next(int& layer) const;
  // The highest member below layer and above first; false when none. Start from 256 for the last.
  bool prev(int& layer) const;
  template <class PRED>
  bool next_matching(int& layer, PRED pred) const {
    for (int l = layer; next(l);) {
      if (pred(l)) {
        layer = l;
        return true;
      }
    }
    return false;
  }
  // True when no member above start is accepted by pred.
  template <class PRED>
  bool none_matching(int start, PRED pred) const {
    int l = start;
    return !next_matching(l, pred);
  }
  template <class FN>
  void for_each_layer(FN fn) const {
    for (int l = first; next(l);) fn(l);
  }
  // fn(layer, arg) for every member above first until it returns false; false then, else true.
  template <class FN, class ARG>
  bool for_each(FN fn, ARG arg) const {
    for (int l = first; next(l);)
      if (!fn(l, arg)) return false;
    return true;
  }
  template <class FN>
  bool all_of(FN fn) const {
    for (int l = first; next(l);)
      if (!fn(l)) return false;
    return true;
  }

  // The members above first as runs "%d-%d" or "%d" joined with ", "; empty for an empty set.
  std::string& ranges_text(std::string& out) const;
  // "All" when is_all(), else ranges_text.
  std::string& text(std::string& out) const;

  // fn(arg) for every element of the member layers in ascending order, each layer's unselected and
  // then its selected elements, with the element cursor on the element; false as soon as fn is.
  bool for_each_element(bool (*fn)(void* arg), void* arg) const;
};

// The layers 1..255 that every predicate accepts.
template <class PRED, class... MORE>
LAYER_SET& layer_set_of(LAYER_SET& out, PRED pred, MORE... more) {
  out = LAYER_SET(pred, 0);
  (out.keep_if(more), ...);
  return out;
}

// View > Visibility > Element: the view's flag byte of shown element kinds. The view keeps it
// current; every kind is shown in a new view.
extern uint8_t view_visibility_flags;
enum : uint8_t { VISIBLE_UNSELECTED = 0x04, VISIBLE_SELECTED = 0x08 };

// Whether the view shows the elements of an element database: 0 and 2 follow the flag of unselected
// elements, 1 and 3 the flag of selected ones.
bool is_database_visible(int database);
