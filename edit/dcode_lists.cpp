/*
 * Fills, walks and rebuilds a list of D codes through the virtual row interface, and makes the
 * texts that its rows show. The walk over the selection and the rebuild both turn the selected
 * rows into a DCODES_LIST first, so they work on D codes and not on row positions, which a sort or
 * a refill can change. The rebuild carries the selection across as APF_RESELECT bits on the
 * aperture records, while the walk hands its current record to the callback through the global
 * walk_aperture.
 */
#include "edit/dcode_lists.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "model/model_hooks.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

APERTURE* walk_aperture = nullptr;

const char* const DC_GRID_TITLES[DC_GRID_COLUMNS] = {"D Code",     "Shape",    "      X     ", "      Y     ",
                                                     "  Traces  ", " (Arcs) ", "   Pads   "};
const char* const DC_LIST_HEADER = "DCode\tShape\tX dim\tY dim\tTraces\t(Arcs)\tPads";

void DC_LIST_BASE::go_to_dcode(int32_t dcode) {
  int row = row_of_dcode(dcode);
  // A D code without a row sends the caret to default_row.
  if (row < 0) row = default_row;
  select_only(row);
  set_caret_row(row);
}

void DC_LIST_BASE::fill_all() {
  DCODE_ITER it;
  while (it.next()) add_dcode(it.record->dcode);
}

// With used_only, D codes without a record or with an unused one are dropped, so the result can be
// false although rows are selected.
bool DC_LIST_BASE::selected_dcodes(DCODES_LIST& out, bool used_only) const {
  std::vector<int32_t> dcodes;
  for (int row = default_row; row <= last_row(); ++row) {
    if (!is_selected(row)) continue;
    const int32_t d = dcode_at(row);
    if (used_only) {
      const APERTURE* a = aperture_by_dcode(d);
      if (!a || !a->used()) continue;
    }
    dcodes.push_back(d);
  }
  // Rows may be sorted by any column; ranges want D-code order.
  std::sort(dcodes.begin(), dcodes.end());
  out = DCODES_LIST::from_set(dcodes);
  return !out.ranges.empty();
}

// A callback that returns false ends the walk, and its D code is not added to visited_count. A D
// code without a record is counted, but the callback is not run for it.
bool DC_LIST_BASE::for_each_selected(const std::function<bool()>& callback) {
  if (model_hooks::begin_wait_cursor) model_hooks::begin_wait_cursor();
  DCODES_LIST list;
  selected_dcodes(list, false);
  set_redraw(false);
  visited_count = 0;
  const bool completed = list.for_each([&](int32_t d) {
    walk_aperture = aperture_by_dcode(d);
    if (walk_aperture && !callback()) return false;
    ++visited_count;
    return true;
  });
  set_redraw(true);
  if (model_hooks::end_wait_cursor) model_hooks::end_wait_cursor();
  return completed;
}

// The scan relies on rows in ascending D-code order. With rows 10, 12 and 15, a new 13 gets the
// row of 15; a D code above them all gets last_row() + 1.
int sorted_insert_row(const DC_LIST_BASE& list, int32_t dcode) {
  int row = list.default_row;
  while (row <= list.last_row() && list.dcode_at(row) < dcode) ++row;
  return row;
}

void DC_LIST_BASE::refresh(bool all) {
  if (!all && selected_count() < 2) {
    refresh_caret_row();
    notify_preview();
    return;
  }
  // The caret's D code and the selection must be read before reset_content, since row numbers mean
  // nothing after the refill.
  const int32_t caret_dcode = dcode_at(caret_row());
  DCODES_LIST selection;
  const bool had_selection = selected_dcodes(selection, false);
  if (had_selection) {
    // Bits left over from earlier would select extra rows below.
    clear_aperture_flags(APF_RESELECT);
    selection.for_each([](int32_t d) {
      if (APERTURE* a = aperture_by_dcode(d)) a->flags |= APF_RESELECT;
      return true;
    });
  }
  set_redraw(false);
  // Filling follows D-code order, so the sort is saved before the reset and put back before any
  // row is looked up by D code.
  remember_sort();
  reset_content();
  fill_all();
  restore_sort();
  if (had_selection) {
    DCODE_ITER it;
    while (it.next_with_flags(APF_RESELECT)) {
      const int row = row_of_dcode(it.record->dcode);
      set_selected(row < 0 ? default_row : row, true);
    }
    clear_aperture_flags(APF_RESELECT);
  }
  // The caret stays on its D code, or on the last D code not above it when that one is gone.
  int caret = default_row;
  // All rows are scanned because the sort may have left them in any order. With the caret on 20
  // and rows 30, 10 and 15, best ends at 15.
  int32_t best = INT32_MIN;
  for (int row = default_row; row <= last_row(); ++row) {
    const int32_t d = dcode_at(row);
    if (d <= caret_dcode && d > best) {
      best = d;
      caret = row;
    }
  }
  // select_only would drop the selection just restored, so here only the caret moves.
  if (had_selection) set_caret_row(caret);
  else select_only(caret);
  set_redraw(true);
  notify_preview();
}

std::string dc_list_row_text(const APERTURE& a) {
  std::string description = a.shape.list_text();
  // The padding keeps both substr calls below within the text: the second takes characters 8 to
  // 14.
  description.resize(15, ' ');
  // The trace figure includes the arcs: 5 traces and 2 arcs show as "7" and "(2)".
  const uint32_t traces = a.trace_count + a.arc_count;
  const std::string traces_text = traces ? str_printf("%u", traces) : std::string();
  const std::string arcs_text = a.arc_count && traces ? str_printf("(%u)", a.arc_count) : std::string();
  const std::string pads_text = a.pad_count ? str_printf("%u", a.pad_count) : std::string();
  return str_printf("%cD%d\t%c\t%s\t%s\t%s\t%s\t%s", a.used() ? '*' : ' ', a.dcode, a.shape.letter(),
                    description.substr(1, 6).c_str(), description.substr(8, 7).c_str(), traces_text.c_str(),
                    arcs_text.c_str(), pads_text.c_str());
}

namespace {
const char* polygon_kind_name(int32_t kind) {
  static const char* const NAMES[] = {"Auto", "POEX", "POIN"};
  return kind >= 0 && kind <= 2 ? NAMES[kind] : NAMES[0];
}

std::string length_cell(int32_t value) {
  std::string out;
  return format_length(out, value);
}
}  // namespace

DC_GRID_ROW dc_grid_row(const APERTURE& a) {
  DC_GRID_ROW row;
  const APERTURE_SHAPE& s = a.shape;
  row.cells[0] = str_printf(a.used() ? "*D%d" : "D%d", a.dcode);
  // A type beyond the letter table takes the letter of SHAPE_UNDEFINED instead of reading past the
  // end.
  const unsigned letter_index = s.type < sizeof(SHAPE_LETTERS) - 1 ? s.type : unsigned{SHAPE_UNDEFINED};
  row.cells[1] = std::string(1, SHAPE_LETTERS[letter_index]);
  switch (s.type) {
    case SHAPE_BLANKED:
    case SHAPE_UNDEFINED: break;
    case SHAPE_POLYGON:
      row.cells[2] = str_printf("%d", s.first_size);
      row.cells[3] = polygon_kind_name(s.second_size);
      break;
    default:
      row.cells[2] = length_cell(s.first_size);
      // The second size is not always a length: a cross holds a D code there and an NC tool a T
      // number, so neither may go through length_cell.
      if (s.type == SHAPE_CROSS) row.cells[3] = str_printf("D%d", s.second_size);
      else if (s.type == SHAPE_NC_TOOL) row.cells[3] = str_printf("T%d", s.second_size);
      else if (s.flags() & SF_SECOND_NOT_DIM) row.cells[3] = str_printf("%d", s.second_size);
      else row.cells[3] = length_cell(s.second_size);
  }
  // Unused apertures keep empty count cells and the default background, whereas a used one shows
  // its zero counts as "0".
  if (a.used()) {
    row.cells[4] = str_printf("%u", a.trace_count + a.arc_count);
    row.cells[5] = str_printf("%u", a.arc_count);
    row.cells[6] = str_printf("%u", a.pad_count);
    row.background = DC_GRID_USED_RGB;
  }
  return row;
}

int32_t dcode_cell_number(const std::string& text) {
  if (text.empty()) return 0;
  // Skips "D" or "*D", so "*D12" gives 12; the min keeps a one-character text from being read past
  // its terminator.
  return std::atoi(text.c_str() + (text[0] == 'D' ? 1 : std::min<size_t>(2, text.size())));
}

namespace {
template <class T>
int order(T a, T b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

bool starts_with_letter(const std::string& text) { return std::isalpha(static_cast<unsigned char>(text[0])) != 0; }
}  // namespace

int compare_dcode_cells(const std::string& a, const std::string& b, int column) {
  // Empty cells come before filled ones in every column, and two empty cells are equal.
  if (a.empty() || b.empty()) return order(!a.empty(), !b.empty());
  switch (column) {
    case 0: return order(dcode_cell_number(a), dcode_cell_number(b));
    case 1: return order(a[0], b[0]);
    case 2: return order(std::atof(a.c_str()), std::atof(b.c_str()));
    case 3: {
      // Lengths first, then the lettered D and T references among themselves.
      const bool la = starts_with_letter(a), lb = starts_with_letter(b);
      if (la && lb) return order(a.compare(b), 0);
      if (la != lb) return la ? -1 : 1;
      return order(std::atof(a.c_str()), std::atof(b.c_str()));
    }
    default: return order(std::atoi(a.c_str()), std::atoi(b.c_str()));
  }
}

// The stored text lists column 6 first, so a reader and a writer of either age agree.
std::vector<int> parse_grid_widths(const std::string& text) {
  std::vector<int> widths(DC_GRID_COLUMNS);
  size_t start = 0;
  int read = 0;
  while (read < DC_GRID_COLUMNS && start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string field = text.substr(start, comma - start);
    start = comma + 1;
    char* end = nullptr;
    const long value = std::strtol(field.c_str(), &end, 10);
    while (end && *end == ' ') ++end;
    // One bad field rejects the whole text: no digits, trailing characters other than spaces, or a
    // value outside 0 to 32766.
    if (end == field.c_str() || (end && *end) || value < 0 || value >= 32767) return {};
    // The first number read goes to column 6 and the seventh to column 0.
    widths[DC_GRID_COLUMNS - 1 - read++] = static_cast<int>(value);
  }
  if (read < DC_GRID_COLUMNS) return {};
  return widths;
}

// Writes in the order parse_grid_widths reads; widths must hold at least DC_GRID_COLUMNS entries.
std::string grid_widths_text(const std::vector<int>& widths) {
  std::string out;
  for (int column = DC_GRID_COLUMNS - 1; column >= 0; --column) {
    if (!out.empty()) out += ", ";
    out += str_printf("%d", widths[column]);
  }
  return out;
}
