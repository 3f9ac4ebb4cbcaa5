/*
 * Answers which layers a 256-bit set holds and words it as ranges, compares numbers by percentage,
 * and words sizes and counts for the user. The scans over a layer set build on has() and next(),
 * and the set's first decides whether layer 0 takes part: with 0 it is skipped, with a negative
 * value it is counted.
 */
#include "model/stopgap_utility.h"

#include <cctype>
#include <cmath>

#include "utility/messages.h"
#include "utility/str_printf.h"

LAYER_SET::LAYER_SET(bool all, int first_word) : first(first_word) {
  if (all) {
    for (auto& w : bits) w = 0xFFFFFFFFu;
    if (first == 0) set(0, false);
  }
}

bool LAYER_SET::any() const {
  for (int l = first == 0 ? 1 : 0; l <= 255; ++l)
    if (has(l)) return true;
  return false;
}

bool LAYER_SET::has_two() const {
  int n = 0;
  for (int l = first + 1; l <= 255; ++l)
    if (l >= 0 && has(l) && ++n == 2) return true;
  return false;
}

bool LAYER_SET::next(int& layer) const {
  // The search starts after the layer passed in, so a caller seeds it with first and hands the
  // last result back; layer stays unchanged when nothing follows.
  for (int l = layer + 1; l <= 255; ++l) {
    if (l >= 0 && has(l)) {
      layer = l;
      return true;
    }
  }
  return false;
}

int LAYER_SET::first_layer() const {
  int l = first;
  return next(l) ? l : -1;
}

void LAYER_SET::text(std::string& out) const {
  out.clear();
  bool all = true;
  for (int l = 1; l <= 255; ++l) all = all && has(l);
  if (all) {
    out = "All";
    return;
  }
  int l = first;
  while (next(l)) {
    int end = l;
    while (end < 255 && has(end + 1)) ++end;
    if (!out.empty()) out += ", ";
    out += end > l ? str_printf("%d-%d", l, end) : str_printf("%d", l);
    // Jumping to the end of the run makes next() go on behind it: layers 1, 2, 3 and 7 give "1-3,
    // 7".
    l = end;
  }
}

bool nearly_equal_pct(double percent, double a, double b) {
  if (percent == 0) return a == b;
  if ((a < 0) != (b < 0)) return false;
  // The smaller magnitude is the base: at 10 percent, 100 and 110 match because 10 * 100 <= 10 *
  // 100.
  return std::fabs(a - b) * 100.0 <= percent * std::fmin(std::fabs(a), std::fabs(b));
}

void file_size_text(std::string& out, uint64_t size) {
  if (size < 1024) out = str_printf("%u bytes", static_cast<unsigned>(size));
  else if (size < 1024 * 1024) out = str_printf("%.2f KBytes", size / 1024.0);
  else out = str_printf("%.2f MBytes", size / (1024.0 * 1024.0));
}

bool is_all_word(const char* text) {
  if (!text || !*text) return false;
  static const char all[] = "all";
  size_t i = 0;
  for (; text[i]; ++i)
    if (i >= 3 || std::tolower(static_cast<unsigned char>(text[i])) != all[i]) return false;
  return true;
}

void show_count_status(int count, const char* noun, const char* verb) {
  std::string n = noun ? noun : "element";
  std::string s = count == 0 ? "No" : count == 1 ? "One" : str_printf("%d", count);
  s += " " + n;
  if (count != 1 && !(n.size() >= 2 && n.compare(n.size() - 2, 2, "ed") == 0)) s += "s";
  s += " ";
  s += verb ? verb : "found";
  show_info_text(s.c_str());
}
