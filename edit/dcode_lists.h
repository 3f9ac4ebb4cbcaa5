#pragma once
// The rows of D codes that every D-code dialog shows: one abstract row list over a list box or a
// grid, the texts of a row in either form, the grid's cell comparison, and the common walks over
// the selected rows (fill, selected D codes, for-each, refresh after a change, go to a D code).

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "model/dcode_table.h"

// Aperture flag bit that marks the D codes to reselect after a refresh.
constexpr uint32_t APF_RESELECT = 0x20;

class DC_LIST_BASE {
 public:
  explicit DC_LIST_BASE(int default_row) : default_row(default_row) {}
  virtual ~DC_LIST_BASE() = default;
  DC_LIST_BASE(const DC_LIST_BASE&) = delete;
  DC_LIST_BASE& operator=(const DC_LIST_BASE&) = delete;

  virtual void reset_content() = 0;
  virtual void set_redraw(bool on) = 0;
  virtual int last_row() const = 0;
  virtual int selected_count() const = 0;
  virtual int add_dcode(int32_t dcode) = 0;
  virtual int row_for_code(int32_t dcode) = 0;
  virtual bool is_selected(int row) const = 0;
  virtual int caret_row() const = 0;
  virtual void set_caret_row(int row) = 0;
  virtual void delete_row(int row) = 0;
  virtual void set_selected(int row, bool on) = 0;
  virtual void select_only(int row) = 0;
  virtual int32_t dcode_at(int row) const = 0;
  virtual int row_of_dcode(int32_t dcode) const = 0;
  virtual void refresh_caret_row() = 0;
  virtual void select_all() = 0;
  virtual void go_to_dcode(int32_t dcode);
  virtual void print() {}
  virtual void remember_sort() {}
  virtual void restore_sort() {}
  // The parent repaints its preview.
  virtual void notify_preview() {}

  // One row per D code in D-code order (a grid fills its model in one pass).
  virtual void fill_all();
  bool selected_dcodes(DCODES_LIST& out, bool used_only) const;
  // The walk's current aperture is walk_aperture while the callback runs.
  bool for_each_selected(const std::function<bool()>& callback);
  void refresh(bool all);

  const int default_row;
  int visited_count = 0;
};

// The aperture that for_each_selected or a single-D-code command is working on.
extern APERTURE* walk_aperture;

// Where the row of a new D code goes: the first row whose D code is not below it.
int sorted_insert_row(const DC_LIST_BASE& list, int32_t dcode);

// "%cD%d\t%c\t%s\t%s\t%s\t%s\t%s": used mark, D code, shape letter, X and Y fields, traces, arcs, pads.
std::string dc_list_row_text(const APERTURE& aperture);

constexpr int DC_GRID_COLUMNS = 7;
constexpr uint32_t DC_GRID_UNUSED_RGB = 0xE0E0E0;
constexpr uint32_t DC_GRID_USED_RGB = 0xFFFFFF;
constexpr uint32_t DC_GRID_FIXED_RGB = 0x90E090;
extern const char* const DC_GRID_TITLES[DC_GRID_COLUMNS];
extern const char* const DC_LIST_HEADER;

struct DC_GRID_ROW {
  std::array<std::string, DC_GRID_COLUMNS> cells;
  // Background of cells 1-6.
  uint32_t background = DC_GRID_UNUSED_RGB;
};
DC_GRID_ROW dc_grid_row(const APERTURE& aperture);

// The D code of a grid row's first cell ("D12" or "*D12").
int32_t dcode_cell_number(const std::string& text);
// -1, 0, 1 in ascending order by the rules of the sort column.
int compare_dcode_cells(const std::string& a, const std::string& b, int column);

// Column widths kept as "w0, w1, ..., w6"; empty when the text does not hold seven numbers.
std::vector<int> parse_grid_widths(const std::string& text);
std::string grid_widths_text(const std::vector<int>& widths);
