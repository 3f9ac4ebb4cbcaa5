/*
 * Turns the job's layer attributes and counters into table rows and cells, and writes edits back
 * to the job. fill() chooses the mode and sets up the rows and the selection, so it has to run
 * again whenever board numbers change. Reads go from a row through row_layer() to one layer, while
 * most edits go through row_layers() to each layer the row stands for. Layer mode reads the job
 * live; board mode keeps layer spans and element totals from the last fill(). An accepted cell
 * edit is then copied from the job to the other selected rows.
 */
#include "edit/layer_table_model.h"

#include <algorithm>
#include <charconv>

#include "edit/layer_operations.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "utility/paths.h"
#include "utility/str_printf.h"

const LAYER_TABLE_COLUMN_INFO layer_table_columns[LAYER_TABLE_COLUMNS] = {
    {"B Layer", 40}, {"Name", 120}, {"Type", 50}, {"Traces", 45}, {"Pads", 45}, {"Poly", 40},
    {"Color", 50},   {"Vis", 30},   {"Neg", 30},  {"Scr", 30},    {"Fill", 30},
};

namespace {

constexpr int LAST_LAYER = 255;
constexpr uint8_t FILL_FLAG = 0x10;

// Spaces at both ends are allowed, but "12x", "+5" and a number too large for an int fail. For
// "12x" out has already become 12 when false is returned, so callers must test the result before
// using it.
bool parse_int(const std::string& text, int& out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  const auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && begin != end;
}

// A check cell's value: "1"/"true" on, "0"/"false" off.
bool parse_check(const std::string& text, bool& out) {
  if (text == "1" || text == "true") return out = true, true;
  if (text == "0" || text == "false") return out = false, true;
  return false;
}

// Never below 1, even when both databases are empty.
int highest_loaded_layer() { return std::max({element_dbs[0].highest, element_dbs[1].highest, 1}); }

bool is_via_type(int layer) {
  const std::string type = layer_attrs[layer].cfg.type_name();
  return type == "VIA" || type == "VID" || type == "BLI" || type == "BUR";
}

std::string name_with_extension(const std::string& text, const char* extension) {
  std::string name = text;
  change_extension(name, extension);
  return name;
}

}  // namespace

uint8_t column_flag(int column) {
  switch (column) {
    case COLUMN_VIS: return LAYER_VISIBLE;
    case COLUMN_NEG: return LAYER_NEGATIVE;
    case COLUMN_SCR: return LAYER_SCRATCH;
    case COLUMN_FILL: return FILL_FLAG;
    default: return 0;
  }
}

bool is_text_column(int column) {
  return column == COLUMN_BOARD_LAYER || column == COLUMN_NAME || column == COLUMN_TYPE || column == COLUMN_COLOR;
}

// The list is joined once, on the first call, and the same string is returned from then on.
const std::string& layer_type_choices() {
  static const std::string choices = [] {
    std::vector<std::string> names;
    layer_type_list(names);
    std::string joined;
    for (const std::string& name : names) {
      if (!joined.empty()) joined += '\t';
      joined += name;
    }
    return joined;
  }();
  return choices;
}

// Typing job.* on layer 3 with 5 as the highest loaded layer gives job.03, job.04 and job.05 when
// the names do not share a base. The last loaded layer itself is refused, as there is nothing
// after it to name.
bool rename_with_pattern(int layer, const std::string& text) {
  const int highest = highest_loaded_layer();
  if (!has_extension(text.c_str(), "*") || layer < 1 || layer >= highest) return false;
  const std::string base = name_with_extension(layer_attrs[layer].name, nullptr);
  // This is a prefix match, so top2.gbr counts as sharing the base top, and an empty base matches
  // every name. One layer that fails is enough to choose numbered extensions.
  int next = layer + 1;
  while (next <= highest && layer_attrs[next].name.compare(0, base.size(), base) == 0) ++next;
  if (next <= highest) {
    for (int l = layer; l <= highest; ++l)
      set_layer_name(l, name_with_extension(text, str_printf("%02d", l).c_str()).c_str());
    return true;
  }
  // One family: the typed base with each member's own extension, the last member first.
  const std::string typed_base = name_with_extension(text, nullptr);
  // With new.* typed, old.gtl and old.gbl become new.gtl and new.gbl; a name without an extension
  // becomes the bare typed base.
  for (int l = highest; l >= layer; --l) {
    const std::string old_extension = extension_text(layer_attrs[l].name.c_str());
    set_layer_name(l, name_with_extension(typed_base, old_extension.empty() ? nullptr : old_extension.c_str()).c_str());
  }
  return true;
}

// Enter, Escape and Space are decided before Control is looked at. Space acts on the cursor's
// column, whereas a letter toggles the flag it stands for from any column not edited as text, so V
// on the Pads column toggles visibility.
TABLE_KEY_RESULT table_key_action(int key, bool ctrl, int cursor_column) {
  using enum TABLE_KEY_ACTION;
  switch (key) {
    case TABLE_KEY_ENTER: return {ACCEPT};
    case TABLE_KEY_ESCAPE: return {REJECT};
    case TABLE_KEY_SPACE:
      if (cursor_column == COLUMN_NAME || cursor_column == COLUMN_COLOR) return {CELL_BUTTON};
      if (column_flag(cursor_column)) return {TOGGLE_FLAG, column_flag(cursor_column)};
      return {CONSUME};
    default: break;
  }
  // Returning here keeps Control with F, N, S or V from toggling a flag.
  if (ctrl) {
    if (key == 'A') return {SELECT_ALL};
    if (key == 'I') return {INVERT_SELECTION};
    return {PASS};
  }
  uint8_t mask = 0;
  switch (key) {
    case 'F': mask = FILL_FLAG; break;
    case 'N': mask = LAYER_NEGATIVE; break;
    case 'S': mask = LAYER_SCRATCH; break;
    case 'V': mask = LAYER_VISIBLE; break;
    default: return {PASS};
  }
  // In a text column the letter goes to the grid, where it can be part of typed text.
  if (is_text_column(cursor_column)) return {PASS};
  return {TOGGLE_FLAG, mask};
}

// Board mode gathers all 255 layers, loaded or not, by board number. Rows run up to the highest
// number used, including unused numbers between, and number 0 gets a row only if a layer has it.
// With 0, 1 and 4 in use the offset is 0 and there are 5 rows; without 0 the offset is 1 and there
// are 4.
void LAYER_TABLE_MODEL::fill(bool board_mode) {
  board_mode_ = board_mode;
  row_offset_ = 1;
  row_count_ = LAST_LAYER;
  board_rows_.fill({});
  if (board_mode_) {
    for (int layer = 1; layer <= LAST_LAYER; ++layer) {
      BOARD_ROW& entry = board_rows_[layer_attrs[layer].cfg.bnum];
      // Layers start at 1, so 0 marks a number not met yet. The upward scan makes first the lowest
      // and last the highest layer.
      if (entry.first == 0) entry.first = layer;
      entry.last = layer;
      entry.counts.add(layer_counts[layer]);
    }
    int highest = 0;
    for (int number = LAST_LAYER; number >= 1; --number) {
      if (board_rows_[number].last != 0) {
        highest = number;
        break;
      }
    }
    const bool has_zero = board_rows_[0].last != 0;
    row_offset_ = has_zero ? 0 : 1;
    row_count_ = std::max(1, highest + (has_zero ? 1 : 0));
  }
  // The selection must have exactly one entry per row, because other methods index it with any row
  // below row_count_.
  selected_.assign(row_count_, false);
}

// Three kinds of result: -1 outside the rows, 0 for a board row whose number no layer uses, and
// otherwise a layer. Callers that edit must therefore test for less than 1, not just for -1.
int LAYER_TABLE_MODEL::row_layer(int row) const {
  if (row < 0 || row >= row_count_) return -1;
  return board_mode_ ? board_rows_[row + row_offset_].first : row + 1;
}

int LAYER_TABLE_MODEL::layer_row(int layer) const {
  if (!board_mode_) return layer - 1;
  for (int row = 0; row < row_count_; ++row) {
    const BOARD_ROW& entry = board_rows_[row + row_offset_];
    if (entry.first <= layer && layer <= entry.last) return row;
  }
  return 0;
}

int LAYER_TABLE_MODEL::row_board_number(int row) const {
  return board_mode_ && row >= 0 && row < row_count_ ? row + row_offset_ : -1;
}

// Gives an empty set for a row outside the table or an unused board number, so edits built on it
// do nothing there. Although const, in board mode it sets current_board_layer, and so does each
// method that calls it, selected_layers() included.
LAYER_SET LAYER_TABLE_MODEL::row_layers(int row) const {
  LAYER_SET layers(false);
  const int layer = row_layer(row);
  if (layer < 1) return layers;
  if (!board_mode_) {
    layers.set(layer, true);
    return layers;
  }
  const int number = row_board_number(row);
  const BOARD_ROW& entry = board_rows_[number];
  for (int l = entry.first; l <= entry.last; ++l)
    if (layer_attrs[l].cfg.bnum == number) layers.set(l, true);
  // Later Parts of the program ask the current board layer for the row being edited.
  current_board_layer = number;
  return layers;
}

// The row is not checked here; it must lie inside the table, as cell_text() makes sure before
// calling.
EL_COUNTS LAYER_TABLE_MODEL::row_counts(int row) const {
  return board_mode_ ? board_rows_[row + row_offset_].counts : layer_counts[row_layer(row)];
}

// In board mode the element counts are totals for the board number, while name, type, colour and
// flags are those of its lowest layer.
std::string LAYER_TABLE_MODEL::cell_text(int row, int column) const {
  const int layer = row_layer(row);
  if (layer < 0 || column < 0 || column >= LAYER_TABLE_COLUMNS || column_hidden(column)) return {};
  const LAYER_ATTR& attr = layer_attrs[layer];
  const EL_COUNTS counts = row_counts(row);
  switch (column) {
    case COLUMN_BOARD_LAYER: return std::to_string(attr.cfg.bnum);
    case COLUMN_NAME:
      if (layer == 0) return "<Unused>";
      return attr.name.empty() ? " " : attr.name;
    case COLUMN_TYPE: return layer == 0 ? std::string() : attr.cfg.type_name();
    // A rout layer's routing paths are its traces: left out, the row of a loaded rout layer read 0 0 0.
    case COLUMN_TRACES: return std::to_string(counts.n[EL_TRACE] + counts.n[EL_ARC] + counts.n[EL_PATH]);
    case COLUMN_PADS: return std::to_string(counts.n[EL_PAD]);
    case COLUMN_POLY: return std::to_string(counts.n[EL_POLYGON]);
    case COLUMN_COLOR: return std::to_string(attr.colour);
    default: return cell_check(row, column) ? "1" : "0";
  }
}

bool LAYER_TABLE_MODEL::cell_check(int row, int column) const {
  const int layer = row_layer(row);
  return layer >= 0 && column_flag(column) != 0 && (layer_attrs[layer].cfg.state & column_flag(column)) != 0;
}

uint32_t LAYER_TABLE_MODEL::row_back_color(int row) const {
  const int layer = row_layer(row);
  return layer > 0 && layer_has_elements(layer) ? ROW_LOADED_BACK : ROW_EMPTY_BACK;
}

uint32_t LAYER_TABLE_MODEL::row_color(int row) const {
  const int layer = row_layer(row);
  return layer < 0 ? ROW_EMPTY_BACK : layer_color(layer);
}

void LAYER_TABLE_MODEL::set_row_flag(int row, uint8_t mask, bool on) {
  set_layers_flag(row_layers(row), on, mask, false);
}

// The row's first layer decides for all: if it is visible and another layer of the same board
// number is hidden, both end up hidden.
void LAYER_TABLE_MODEL::toggle_row_flag(int row, uint8_t mask) {
  const int layer = row_layer(row);
  if (layer < 1) return;
  set_row_flag(row, mask, (layer_attrs[layer].cfg.state & mask) == 0);
}

bool LAYER_TABLE_MODEL::set_row_color(int row, int index, bool refresh) {
  bool changed = false;
  const LAYER_SET layers = row_layers(row);
  // The |= calls set_layer_color for each layer even after one has changed; a short-circuiting ||
  // would stop at the first.
  for (int layer = layers.first; layers.next(layer);) changed |= set_layer_color(layer, index, refresh);
  return changed;
}

void LAYER_TABLE_MODEL::set_row_name(int row, const std::string& name) {
  const LAYER_SET layers = row_layers(row);
  for (int layer = layers.first; layers.next(layer);) set_layer_name(layer, name.c_str());
}

void LAYER_TABLE_MODEL::set_row_type(int row, uint8_t code) {
  const LAYER_SET layers = row_layers(row);
  for (int layer = layers.first; layers.next(layer);) set_layer_type(layer, code);
}

void LAYER_TABLE_MODEL::set_row_board_number(int row, int number) {
  const int layer = row_layer(row);
  if (layer >= 1) set_board_number(layer, number, true);
}

// Reads the value stored in the job rather than the typed text, so it must run after the source
// layer was set. Count columns have no flag and copy nothing.
void LAYER_TABLE_MODEL::copy_cell_to_row(int from_layer, int row, int column) {
  const LAYER_ATTR& from = layer_attrs[from_layer];
  switch (column) {
    case COLUMN_BOARD_LAYER: set_row_board_number(row, from.cfg.bnum); break;
    case COLUMN_NAME: set_row_name(row, std::string(from.name)); break;
    case COLUMN_TYPE: set_row_type(row, from.cfg.type); break;
    case COLUMN_COLOR: set_row_color(row, from.colour, false); break;
    default:
      if (const uint8_t mask = column_flag(column)) set_row_flag(row, mask, (from.cfg.state & mask) != 0);
      break;
  }
}

// Rejects rows without a layer, hidden columns, counts and text that does not parse. The job is
// written before the value spreads to other rows, since the copies are taken from the edited
// layer.
bool LAYER_TABLE_MODEL::apply_cell_edit(int row, int column, const std::string& value) {
  const int layer = row_layer(row);
  if (layer < 1 || column < 0 || column >= LAYER_TABLE_COLUMNS || column_hidden(column)) return false;
  switch (column) {
    case COLUMN_BOARD_LAYER: {
      int number = 0;
      // A board number is one byte: a value outside it would be stored as another number.
      if (!parse_int(value, number) || number < 0 || number > LAST_LAYER) return false;
      set_row_board_number(row, number);
      break;
    }
    case COLUMN_NAME:
      // A pattern has already renamed the layers at this point. Returning false makes the cell
      // show its new name instead of the typed pattern, and skips the copy to selected rows, which
      // would give them all one name.
      if (!board_mode_ && rename_with_pattern(layer, value)) return false;
      set_row_name(row, value);
      break;
    case COLUMN_TYPE: {
      const int code = LayerTypeFromName(value.c_str());
      if (code < 0) return false;
      set_row_type(row, static_cast<uint8_t>(code));
      break;
    }
    case COLUMN_COLOR: {
      int index = 0;
      if (!parse_int(value, index) || !set_row_color(row, index, true)) return false;
      break;
    }
    case COLUMN_TRACES:
    case COLUMN_PADS:
    case COLUMN_POLY: return false;
    default: {
      bool on = false;
      if (!parse_check(value, on)) return false;
      set_row_flag(row, column_flag(column), on);
      break;
    }
  }
  // An edit on an unselected row stays on that row, even while others are selected.
  if (row_is_selected(row)) {
    for (int other = 0; other < row_count_; ++other) {
      if (other == row || !selected_[other]) continue;
      copy_cell_to_row(layer, other, column);
      layer_operation_hooks::refresh_table_row(row_layer(other));
    }
  }
  return true;
}

// The row itself is not skipped: in board mode its remaining layers also take the colour of its
// first layer.
void LAYER_TABLE_MODEL::copy_color_to_selected(int row) {
  const int layer = row_layer(row);
  if (layer < 1 || !row_is_selected(row)) return;
  for (int other = 0; other < row_count_; ++other)
    if (selected_[other]) set_row_color(other, layer_attrs[layer].colour, true);
}

// Paths go to consecutive layers whether or not these are loaded. Three paths from layer 254 on
// name 254 and 255, and 2 is returned.
int LAYER_TABLE_MODEL::name_layers_from_paths(int row, const std::vector<std::string>& paths,
                                              const std::string& folder) {
  int layer = row_layer(row);
  if (board_mode_ || layer < 1) return 0;
  int named = 0;
  for (const std::string& path : paths) {
    if (layer > LAST_LAYER) break;
    set_layer_name(layer++, relative_to_directory(path.c_str(), folder.c_str()));
    ++named;
  }
  return named;
}

int LAYER_TABLE_MODEL::drop_layer(int y, int grid_top, int grid_bottom, int row_height, int top_row) const {
  if (board_mode_ || row_height <= 0 || y < grid_top + row_height || y >= grid_bottom) return 0;
  // The title row takes quotient 0, so the first data row gives 1. With grid_top 0, row height 20
  // and y 45 the quotient is 2: layer 2 unscrolled, layer 12 with top_row 10. The 64-bit sum
  // cannot overflow before the range test.
  const int64_t layer = int64_t{y - grid_top} / row_height + top_row;
  return layer >= 1 && layer <= row_count_ ? static_cast<int>(layer) : 0;
}

void LAYER_TABLE_MODEL::select_row(int row, bool on) {
  if (row >= 0 && row < row_count_) selected_[row] = on;
}

void LAYER_TABLE_MODEL::select_all(bool on) { selected_.assign(row_count_, on); }

void LAYER_TABLE_MODEL::invert_selection() { selected_.flip(); }

void LAYER_TABLE_MODEL::select_loaded() {
  for (int row = 0; row < row_count_; ++row) selected_[row] = layer_has_elements(row_layer(row));
}

int LAYER_TABLE_MODEL::selected_row_count() const {
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

LAYER_SET LAYER_TABLE_MODEL::selected_layers() const {
  LAYER_SET layers(false);
  for (int row = 0; row < row_count_; ++row)
    if (selected_[row]) layers.unite(row_layers(row));
  return layers;
}

// Starts from the full menu and collects the ids that do not apply; the texts of the two move
// commands also depend on the row.
std::vector<TABLE_MENU_ITEM> LAYER_TABLE_MODEL::context_menu(int row, int column) const {
  std::vector<TABLE_MENU_ITEM> items = {
      {ID_LT_MOVE_UP, "Move Up", "", "Decrease layer numbers by 1"},
      {ID_LT_MOVE_DOWN, "Move Down", "", "Increase layer numbers by 1"},
      {ID_LT_INSERT_SELECTION, "Insert Selection", "", "Insert selected layers before current position"},
      {0, "", "", ""},
      {ID_LT_RENUMBER, "Renumber board layers", "",
       "Change the board layer numbers so that they are sequentially increasing"},
      {ID_LT_ORDER_BY_BOARD, "Order layers by B Layer", "",
       "Reorder layers so that board layers numbers are ascending"},
      {ID_LT_COMBINE_BY_BOARD, "Combine by B Layer", "", "Combine layers with same board layer number (visible only)"},
      {ID_LT_COMPACT, "Compact", "", "Renumber layers so that there are no empty layers in sequence"},
      {0, "", "", ""},
      {ID_LT_SELECT, "Select", "", "Select this row"},
      {ID_LT_DESELECT, "Deselect", "", "Unselect this row"},
      {ID_LT_EDIT, "Edit (F2)", "", "Change the text in the current cell"},
      {ID_LT_VISIBLE, "Visible (V)", "", "Toggle visibility"},
      {ID_LT_NEGATIVE, "Negative (N)", "", "Toggle negative"},
      {ID_LT_SCRATCH, "Scratch (S)", "", "Toggle scratch"},
      {33418, "Separate", "Paint And Scratch", ""},
      {33420, "Combine", "Paint And Scratch", ""},
      {33424, "Separate All", "Paint And Scratch", ""},
      {33422, "Combine All", "Paint And Scratch", ""},
      {33419, "Expose Scratch", "Paint And Scratch", ""},
      {33552, "Save As Default", "Colors Setup", ""},
      {33553, "Restore From Default", "Colors Setup", ""},
      {33554, "Restore From Factory Settings", "Colors Setup", ""},
      {33600, "Save To File...", "Colors Setup", ""},
      {33601, "Restore From File...", "Colors Setup", ""},
      {0, "", "", ""},
      {ID_LT_SETUP_VIA, "Setup VIA...", "", "Setup via layer for netlist extract"},
      {ID_LT_LOAD_NAMES, "Load layer names from file...", "", ""},
      {ID_LT_STORE_NAMES, "Store layer names to file...", "", ""},
      {ID_LT_GUESS_TYPES, "Guess layer types fron name", "", "Guess layer types from name and extension"},
      {ID_LT_LARGER_FONT, "Larger font for this dialog", "", "Display this dialog with a larger font"},
  };
  std::vector<int> removed;
  const int layer = row_layer(row);
  if (board_mode_) {
    removed = {ID_LT_RENUMBER,         ID_LT_ORDER_BY_BOARD, ID_LT_MOVE_UP,         ID_LT_MOVE_DOWN,
               ID_LT_INSERT_SELECTION, ID_LT_SETUP_VIA,      ID_LT_COMBINE_BY_BOARD};
  } else if (layer < 1) {
    // Board mode was handled above, so this is a click on no row in layer mode.
    removed = {ID_LT_SELECT, ID_LT_DESELECT, ID_LT_MOVE_UP, ID_LT_MOVE_DOWN, ID_LT_INSERT_SELECTION};
  } else {
    if (layer_has_elements(layer)) {
      std::string range;
      loaded_block(layer).text(range);
      // The move commands act on the whole run of loaded layers, so their texts name its range.
      for (TABLE_MENU_ITEM& item : items)
        if (item.id == ID_LT_MOVE_UP || item.id == ID_LT_MOVE_DOWN) item.text += " " + range;
    } else {
      removed = {ID_LT_MOVE_UP, ID_LT_MOVE_DOWN};
    }
    if (selected_row_count() == 0) removed.push_back(ID_LT_INSERT_SELECTION);
    if (!is_via_type(layer)) removed.push_back(ID_LT_SETUP_VIA);
  }
  if (!is_text_column(column)) removed.push_back(ID_LT_EDIT);
  // Separators share id 0 and are kept, even when the commands around them are removed.
  std::erase_if(items, [&](const TABLE_MENU_ITEM& item) {
    return item.id != 0 && std::find(removed.begin(), removed.end(), item.id) != removed.end();
  });
  return items;
}
