#pragma once
// A static index of boxes for box queries. Each box is filed on one level of a ladder of grids whose
// cells double in size from level to level: the lowest level whose cells are at least as large as
// the box's larger side, where it covers at most 2 x 2 cells, under each cell it covers. A query
// visits on each level only the occupied rows its box crosses, and reports an entry once: from the
// cell that holds the lower-left corner of the entry's and the query's common box. Unlike a quadtree,
// no box stays high up for straddling a cell border, so a query meets only the boxes near it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/point.h"

class BOX_LADDER {
 public:
  void build(std::vector<std::pair<uint32_t, lRECT>> entries) {
    entries_ = std::move(entries);
    levels_.clear();
    if (entries_.empty()) return;
    std::vector<int64_t> sizes;
    sizes.reserve(entries_.size());
    origin_x_ = origin_y_ = INT64_MAX;
    for (const auto& [item, box] : entries_) {
      sizes.push_back(larger_side(box));
      origin_x_ = std::min<int64_t>(origin_x_, box.xmin);
      origin_y_ = std::min<int64_t>(origin_y_, box.ymin);
    }
    // The median size puts most boxes on the lowest level, a few cells each.
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
    const int64_t base = std::max<int64_t>(1, sizes[sizes.size() / 2]);
    std::vector<std::vector<std::pair<uint64_t, uint32_t>>> filed;
    for (uint32_t slot = 0; slot < entries_.size(); ++slot) {
      const lRECT& box = entries_[slot].second;
      size_t level = 0;
      while ((base << level) < larger_side(box)) ++level;
      if (levels_.size() <= level) levels_.resize(level + 1), filed.resize(level + 1);
      levels_[level].cell = base << level;
      const int64_t cell = levels_[level].cell;
      for (int64_t row = row_of(box.ymin, cell); row <= row_of(box.ymax, cell); ++row)
        for (int64_t col = col_of(box.xmin, cell); col <= col_of(box.xmax, cell); ++col)
          filed[level].push_back({key(row, col), slot});
    }
    for (size_t level = 0; level < levels_.size(); ++level) {
      if (filed[level].empty()) continue;  // no box of this size between smaller and larger ones
      std::sort(filed[level].begin(), filed[level].end());
      LEVEL& l = levels_[level];
      l.keys.reserve(filed[level].size());
      l.slots.reserve(filed[level].size());
      for (const auto& [k, slot] : filed[level]) l.keys.push_back(k), l.slots.push_back(slot);
      // Where each row starts, when the rows are few enough for a table: a search then stays in its row.
      const size_t rows = static_cast<size_t>(l.keys.back() >> 32) + 1;
      if (rows <= 4 * l.keys.size()) {
        l.row_start.assign(rows + 1, 0);
        for (const uint64_t k : l.keys) ++l.row_start[static_cast<size_t>(k >> 32) + 1];
        for (size_t r = 0; r < rows; ++r) l.row_start[r + 1] += l.row_start[r];
      }
    }
  }

  // The items whose box meets the box (touching counts), ascending.
  void query(const lRECT& box, std::vector<uint32_t>& out) const {
    out.clear();
    for (const LEVEL& l : levels_) {
      if (l.keys.empty()) continue;
      // Entries lie at non-negative rows and columns: a box reaching below the origin starts at 0.
      const int64_t first_col = std::max<int64_t>(0, col_of(box.xmin, l.cell)), last_col = col_of(box.xmax, l.cell);
      const int64_t last_row = row_of(box.ymax, l.cell);
      if (last_col < first_col || last_row < 0 || last_col > UINT32_MAX) continue;
      int64_t row = std::max<int64_t>(0, row_of(box.ymin, l.cell));
      auto it = l.keys.begin();
      while (row <= last_row && row <= UINT32_MAX) {
        if (!l.row_start.empty()) {
          if (static_cast<size_t>(row) + 1 >= l.row_start.size()) break;
          const auto row_end = l.keys.begin() + static_cast<std::ptrdiff_t>(l.row_start[static_cast<size_t>(row) + 1]);
          it = std::lower_bound(l.keys.begin() + static_cast<std::ptrdiff_t>(l.row_start[static_cast<size_t>(row)]),
                                row_end, key(row, first_col));
          if (it == row_end) {
            ++row;
            continue;
          }
        } else {
          it = std::lower_bound(it, l.keys.end(), key(row, first_col));
        }
        if (it == l.keys.end()) break;
        if (static_cast<int64_t>(*it >> 32) != row) {
          row = static_cast<int64_t>(*it >> 32);  // the next occupied row
          continue;
        }
        for (const uint64_t end_key = key(row, last_col); it != l.keys.end() && *it <= end_key; ++it) {
          const auto& [item, entry_box] = entries_[l.slots[static_cast<size_t>(it - l.keys.begin())]];
          if (entry_box.disjoint(box)) continue;
          if (col_of(std::max(entry_box.xmin, box.xmin), l.cell) != static_cast<int64_t>(*it & UINT32_MAX) ||
              row_of(std::max(entry_box.ymin, box.ymin), l.cell) != row)
            continue;
          out.push_back(item);
        }
        ++row;
      }
    }
    std::sort(out.begin(), out.end());
  }

 private:
  struct LEVEL {
    int64_t cell = 1;
    std::vector<uint64_t> keys;       // row and column of each filing, ascending
    std::vector<uint32_t> slots;      // the entry filed there
    std::vector<uint32_t> row_start;  // when not empty: the keys of row r from row_start[r] to row_start[r + 1]
  };

  static int64_t larger_side(const lRECT& box) {
    return std::max(int64_t{box.xmax} - box.xmin, int64_t{box.ymax} - box.ymin);
  }
  static uint64_t key(int64_t row, int64_t col) {
    return (static_cast<uint64_t>(row) << 32) | static_cast<uint64_t>(col);
  }
  static int64_t floor_div(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
  int64_t col_of(int64_t x, int64_t cell) const { return floor_div(x - origin_x_, cell); }
  int64_t row_of(int64_t y, int64_t cell) const { return floor_div(y - origin_y_, cell); }

  std::vector<std::pair<uint32_t, lRECT>> entries_;
  std::vector<LEVEL> levels_;
  int64_t origin_x_ = 0, origin_y_ = 0;
};
