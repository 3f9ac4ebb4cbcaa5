#pragma once
// TEMPORARY: the least of the utility services the job model needs (layer sets, percentage
// comparison, file-size text) until the utility helpers that own them are part of the build.

#include <cstdint>
#include <string>

struct LAYER_SET {
  int32_t first = 0;
  uint32_t bits[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  LAYER_SET() = default;
  explicit LAYER_SET(bool all, int first_word = 0);
  template <class PRED>
  LAYER_SET(PRED pred, int first_word) : first(first_word) {
    for (int l = 255; l >= 1; --l)
      if (pred(l)) set(l, true);
    if (first < 0) set(0, true);
  }

  void set(int layer, bool on) {
    if (on) bits[layer >> 5] |= 1u << (layer & 31);
    else bits[layer >> 5] &= ~(1u << (layer & 31));
  }
  bool has(int layer) const { return layer >= 0 && layer <= 255 && (bits[layer >> 5] >> (layer & 31)) & 1u; }
  bool any() const;
  bool has_two() const;
  bool next(int& layer) const;
  int first_layer() const;
  // "All" for layers 1..255, else ranges such as 1-5, 7.
  void text(std::string& out) const;
};

// percent 0: a == b; else the same sign and |a - b| * 100 <= percent * the smaller magnitude.
bool nearly_equal_pct(double percent, double a, double b);
// "%u bytes" below 1024, "%.2f KBytes" below 1 MB, else "%.2f MBytes".
void file_size_text(std::string& out, uint64_t size);
// True when text is a case-insensitive abbreviation of "All" (at least one letter).
bool is_all_word(const char* text);
// Status-line text of a count with its noun and verb ("3 elements inserted", "One element ...").
void show_count_status(int count, const char* noun, const char* verb);
