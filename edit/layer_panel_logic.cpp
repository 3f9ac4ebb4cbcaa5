/*
 * Works out what a table of layers shows and does: the mark, text and tip of a row, the state of
 * its context menu, and the result of drags, typed numbers and select commands. The row functions
 * and the menu only read the global layer tables, while the toggle, move and select functions
 * change them. A drag runs through layer_drag_move, which turns two rows into a source and a
 * destination layer, the pair move_layer_recorded takes; that one records the pair for undo and
 * leaves the work to move_layer_to. Undo comes back through reverse_layer_move into the same
 * move_layer_to with the two ends exchanged.
 */
#include "edit/layer_panel_logic.h"

#include <algorithm>
#include <cstring>

#include "edit/layer_operations.h"
#include "edit/layer_polarity.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/picking.h"
#include "model/selection_filter.h"
#include "model/undo.h"
#include "utility/busy_scope.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

namespace {

// Both the tag of the undo record and the index of its handler in undo_hooks::reverse_change, so
// no other kind of change may use the same number.
constexpr int LAYER_MOVE_UNDO_KIND = 9;

bool inside(int layer) { return layer >= 1 && layer <= MAX_LAYER; }

// The drag's pair reversed: the layer now at the destination goes back to the source.
bool reverse_layer_move(int, const void* payload) {
  // The payload is the {source, destination} pair in the order move_layer_recorded stored it. A
  // move from 4 to 7 is recorded as {4, 7} and undone by move_layer_to(4, 7), which brings layer 7
  // back to 4.
  int32_t pair[2];
  std::memcpy(pair, payload, sizeof pair);
  if (!inside(pair[0]) || !inside(pair[1])) return false;
  move_layer_to(pair[0], pair[1]);
  return true;
}

void reset_panel_settings() { layer_panel_settings = {}; }
// The constant exists for its initializer: it makes the registration run as the program starts,
// without any call from elsewhere.
const bool settings_registered = register_reset_state("layer panel settings", reset_panel_settings);

}  // namespace

LAYER_PANEL_SETTINGS layer_panel_settings;

// The given layer decides for its whole board number: if its bit is clear, every layer with that
// number gets it set, otherwise cleared. Layers already in the wanted state are not counted.
// Number 0 is matched like any other, so layers with 0 switch together.
int toggle_board_layers_bit(int layer, uint8_t mask) {
  if (!inside(layer)) return 0;
  const bool on = (layer_attrs[layer].cfg.state & mask) == 0;
  const uint8_t board = layer_attrs[layer].cfg.bnum;
  int changed = 0;
  bool data_changed = false;
  for (int l = 1; l <= MAX_LAYER; ++l) {
    if (layer_attrs[l].cfg.bnum != board || ((layer_attrs[l].cfg.state & mask) != 0) == on) continue;
    set_layer_state_bits(l, on, mask);
    ++changed;
    data_changed = data_changed || layer_has_elements(l);
  }
  // Attribute changes on empty layers alone do not report the job as changed.
  if (data_changed) model_hooks::job_changed(true, true);
  return changed;
}

// The two rows may come in either order; 9 and 4 give the range 4 to 9.
int set_row_range_visible(int first, int second, bool visible) {
  const INT_RANGE range{std::min(first, second), std::max(first, second)};
  return set_layers_visible(LAYER_SET::from_range(range), visible, true, true);
}

uint8_t layer_row_flags(int layer) {
  if (!inside(layer)) return 0;
  uint8_t flags = layer_has_elements(layer) ? ROW_HAS_ELEMENTS : 0;
  if (layer_attrs[layer].cfg.state & LAYER_VISIBLE) flags |= ROW_VISIBLE;
  return flags;
}

// A space means empty, '?' that the lowest level is even, '+' that both polarities occur, '*' that
// there is only one. The order of the tests matters: an even lowest level gives '?' even when
// polarity changes too.
char layer_content_mark(int layer) {
  if (!inside(layer) || !layer_has_elements(layer)) return ' ';
  if (lowest_level_is_even(layer)) return '?';
  const LAYER_DATA& unselected = element_dbs[UNSELECTED_DATABASE].layers[layer];
  const LAYER_DATA& selected = element_dbs[SELECTED_DATABASE].layers[layer];
  if (unselected.count_polarity_changes(1) > 0 || selected.count_polarity_changes(1) > 0) return '+';
  if (!unselected.first || !selected.first) return '*';
  // Each table has a single polarity here, so comparing the parity of their first levels is
  // enough: levels 1 and 3 agree and give '*', levels 1 and 2 differ and give '+'.
  return (unselected.first->ordinal - selected.first->ordinal) % 2 == 0 ? '*' : '+';
}

// Flags go in the high byte and the mark in the low byte, so LAYER_ROW_CACHE can detect a change
// in either with one comparison.
uint16_t layer_row_state(int layer) {
  return static_cast<uint16_t>((layer_row_flags(layer) << 8) + static_cast<unsigned char>(layer_content_mark(layer)));
}

// Layer 7 with a '*' mark gives ">  7*" when it is in the insert set; the number is padded to
// three places so the columns line up.
std::string layer_row_text(int layer) {
  const char marker = insert_layer_set().contains(layer) ? '>' : ' ';
  return str_printf("%c%3d%c", marker, layer, layer_content_mark(layer));
}

std::string layer_row_tip(int layer) {
  if (!inside(layer)) return {};
  std::string tip = layer_name(layer) + " (" + LayerTypeName(layer_attrs[layer].cfg.type) + ")";
  if (tip.size() > 79) tip.resize(79);
  return tip;
}

// Compares the rows from first on with the states remembered last time. It does not stop at the
// first difference, so every row is brought up to date and one change is not reported again on the
// next call. Rows outside the layer range are skipped.
bool LAYER_ROW_CACHE::refresh(int first, int rows) {
  bool changed = false;
  for (int layer = first; layer < first + rows; ++layer) {
    if (!inside(layer)) continue;
    const uint16_t state = layer_row_state(layer);
    if (state == row_state[layer]) continue;
    row_state[layer] = state;
    changed = true;
  }
  return changed;
}

// Rows count from 0, layers from 1. The dragged layer lands in front of the target row, so
// dropping it on itself or on the row just below moves nothing. On false, destination is left
// alone but source has already been written.
bool layer_drag_move(int source_row, int target_row, int& source, int& destination) {
  source = source_row + 1;
  int target = target_row + 1;
  if (!inside(source) || !inside(target)) return false;
  const int delta = target - source;
  if (delta == 0 || delta == 1) return false;
  // Taking the source out moves the layers after it down by one. Dragging row 1 to row 5 is layer
  // 2 in front of layer 6, which ends as layer 5; dragging row 5 to row 1 needs no correction and
  // gives 2.
  if (delta > 0) --target;
  destination = target;
  return true;
}

// Staging tables 2 and 3 must hold nothing on layer from when this is called, since whatever is
// there ends up in the destination layer as well.
void move_layer_to(int to, int from) {
  if (!inside(to) || !inside(from) || to == from) return;
  // The layer waits in the staging tables while the layers between make room.
  LAYER_ATTR kept = layer_attrs[from];
  // Counters do not travel with the elements, so they are saved here, zeroed at the source and
  // written back at the destination by hand.
  const EL_COUNTS counts = layer_counts[from];
  const uint32_t paths = path_counts[from];
  layer_counts[from] = {};
  path_counts[from] = 0;
  element_dbs[2].layers[from].append_from(element_dbs[UNSELECTED_DATABASE].layers[from]);
  element_dbs[3].layers[from].append_from(element_dbs[SELECTED_DATABASE].layers[from]);
  element_dbs[UNSELECTED_DATABASE].update_highest();
  element_dbs[SELECTED_DATABASE].update_highest();
  // From 5 to 2, layers 2 to 4 go up to 3 to 5; from 2 to 5, layers 3 to 5 go down to 2 to 4. Both
  // ends were checked above, so the shift cannot leave the layer range and its result needs no
  // test.
  if (from >= to) shift_layer_range({to, from - 1}, 1);
  else shift_layer_range({from + 1, to}, -1);
  // Only after the shift is this slot free; written earlier, the kept attributes would be carried
  // off with the neighbouring layers.
  layer_attrs[to] = std::move(kept);
  layer_counts[to] = counts;
  path_counts[to] = paths;
  element_dbs[UNSELECTED_DATABASE].layers[to].append_from(element_dbs[2].layers[from]);
  element_dbs[SELECTED_DATABASE].layers[to].append_from(element_dbs[3].layers[from]);
  element_dbs[2].update_highest();
  element_dbs[3].update_highest();
  update_highest_layers(0x3);
  refresh_layers_ui();
}

// Undo stores just the two numbers, no elements, because the opposite move restores the order. The
// handler is installed before the record is made, so a record of this kind always has one.
void move_layer_recorded(int source, int destination) {
  BUSY_SCOPE busy(1);
  UNDO_GROUP_SCOPE group;
  const int32_t pair[2] = {source, destination};
  undo_hooks::reverse_change[LAYER_MOVE_UNDO_KIND] = reverse_layer_move;
  undo_record_change(LAYER_MOVE_UNDO_KIND, pair);
  move_layer_to(destination, source);
  show_info("L%d -> L%d", source, destination);
  model_hooks::set_job_modified();
}

// Accepts one plain number with blanks around it; "3-5" or "1,2" fails on the character that is
// not a digit. On failure layer keeps its value.
bool parse_picked_layer(const std::string& text, int& layer, std::string& message) {
  const size_t begin = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t");
  const std::string word = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  // Nine digits at most keep std::stoi below the int limit, so it cannot throw.
  const bool digits = !word.empty() && word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) {
    message = text + " : You can pick one layer only. Enter a layer number";
    return false;
  }
  const int number = std::stoi(word);
  if (!inside(number)) {
    message = text + "  is not a valid layer number";
    return false;
  }
  layer = number;
  return true;
}

// Reads a leading number and ignores what follows: "12abc" gives 12, and empty text or text
// without a number gives 0, which is accepted. "-3" and "300" fail and leave number unchanged.
bool parse_board_layer_number(const std::string& text, int& number, std::string& message) {
  size_t at = text.find_first_not_of(" \t");
  long value = 0;
  if (at != std::string::npos) {
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    size_t digits = 0;
    // The nine-digit limit keeps value within a 32-bit long; anything that long without leading
    // zeros is still far above the limit and is refused below.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
      value = value * 10 + (text[at++] - '0');
      ++digits;
    }
    if (negative) value = -value;
  }
  if (value < 0 || value > MAX_LAYER) {
    message =
        str_printf("'%s' is not a valid board layer number\nEnter a value between 0 and %d", text.c_str(), MAX_LAYER);
    return false;
  }
  number = static_cast<int>(value);
  return true;
}

// The select and edit items depend on the layer being visible as well as filled; a hidden layer
// has those submenus disabled but still offers its properties. A layer outside the range gets the
// default menu.
LAYER_MENU_STATE layer_menu_state(int layer, bool move_active, bool shortcuts) {
  LAYER_MENU_STATE menu;
  auto& item = menu.items;
  if (!inside(layer)) return menu;
  const LAYER_ATTR& attr = layer_attrs[layer];
  item[LM_VISIBLE].checked = attr.cfg.state & LAYER_VISIBLE;
  item[LM_NEGATIVE].checked = attr.cfg.state & LAYER_NEGATIVE;
  item[LM_SCRATCH].checked = attr.cfg.state & LAYER_SCRATCH;
  item[LM_TYPE].text = LayerTypeName(attr.cfg.type) + "...";
  item[LM_NAME].text = str_printf("%d: %s...", layer, layer_name(layer).c_str());
  item[LM_BOARD_LAYER].text = str_printf("&Board Layer #%d...", attr.cfg.bnum);
  const bool with_elements = layer_has_elements(layer);
  if (with_elements && (attr.cfg.state & LAYER_VISIBLE)) {
    const EL_COUNTS& counts = layer_counts[layer];
    const bool traces = counts.n[1] + counts.n[2] > 0;
    item[LM_SELECT_TRACES].enabled = item[LM_DELETE_TRACES].enabled = traces;
    item[LM_SELECT_PADS].enabled = item[LM_DELETE_PADS].enabled = counts.n[0] > 0;
    item[LM_SELECT_POLYGONS].enabled = item[LM_DELETE_POLYGONS].enabled = counts.n[3] > 0;
    item[LM_SELECT_PATHS].enabled = counts.n[4] > 0;
    item[LM_MOVE].checked = move_active;
    // Each polarity switch adds one layer: layer 4 with 2 switches reads "4-6". Without switches,
    // an even lowest level turns the item into the extract command, and otherwise it is disabled.
    if (const int switches = count_polarity_switches(layer); switches > 0)
      item[LM_SEPARATE].text = str_printf("&Separate Layer %d Into %d-%d", layer, layer, layer + switches);
    else if (lowest_level_is_even(layer)) item[LM_SEPARATE].text = "&Extract Inner Scratch";
    else item[LM_SEPARATE].enabled = false;
    item[LM_COMBINE].text = combine_menu_text(layer);
    item[LM_COMBINE].enabled = !item[LM_COMBINE].text.empty();
    item[LM_SEPARATE_ALL].enabled = separate_all_enabled();
    item[LM_COMBINE_ALL].enabled = combine_all_enabled();
    item[LM_EXPOSE_SCRATCH].enabled = lowest_level_is_even(layer);
    item[LM_CONVERT_TO_POSITIVE].enabled = attr.cfg.state & LAYER_NEGATIVE;
  } else {
    item[LM_SELECT_MENU].enabled = item[LM_EDIT_MENU].enabled = false;
    item[LM_PAINT_SCRATCH_MENU].enabled = item[LM_CONVERT_TO_POSITIVE].enabled = false;
  }
  item[LM_PROPERTIES].enabled = with_elements;
  item[LM_COMPACT].enabled = compact_enabled();
  item[LM_SHORTCUTS].checked = shortcuts;
  return menu;
}

// One constant string for the dialog to split: a newline ends a line, a tab separates code from
// description, and a line starting with a tab is a remark without a code.
const char* layer_type_dialog_help() {
  return "--- Signal ---\n"
         "SIG\tGeneric signal\n"
         "CPU\tComponent (copper) upper\n"
         "CPL\tComponent (copper) lower\n"
         "\n"
         "--- Drill and PadMaster ---\n"
         "PAD\tPadmaster\n"
         "DRI\tMain drill layer (through)\n"
         "PTH\tPlated through holes\n"
         "NTH\tNon plated through holes\n"
         "VIA\tGeneric via\n"
         "VID\tDrill via\n"
         "BLI\tBlind via\n"
         "BUR\tBuried via\n"
         "\n"
         "--- Mask ---\n"
         "SKU\tSilkscreen upper\n"
         "SKL\tSilkscreen lower\n"
         "MSU\tSoldermask upper\n"
         "MSL\tSoldermask lower\n"
         "SPU\tSolderpaste upper\n"
         "SPL\tSolderpaste lower\n"
         "\tSolderpaste layers are used for 'Additional Test Points' during netlist extract\n"
         "\n"
         "--- Power and Ground ---\n"
         "GDx\tGround x=1...5\n"
         "PWx\tPower x=1...5\n"
         "Pxx\tPlane layer (could be ground or power) xx=01...99\n"
         "\tFor the power and ground types one should use separate index varieties (xx) only when the layers "
         "contain different voltages, because then the netlist extract code can report possible shortcuts\n"
         "GSx\tGround split x=1...5\n"
         "PSx\tPower split x=1...5\n"
         "\tThe split layer types are used only in vector netlist to demarcate splits in the corresponding ground "
         "and power layers\n"
         "\n"
         "--- Routing ---\n"
         "ROU\tGeneric rout\n"
         "RPE\tExternal rout, plated\n"
         "RNE\tExternal rout, non plated\n"
         "RPI\tInternal rout, plated\n"
         "RNI\tInternal rout, non plated\n"
         "\n"
         "--- Miscellaneous ---\n"
         "BOL\tBoard outline\n"
         "OTH\tOther, undefined\n"
         "NFL\tNon-dunctional layer. Ignored by netlist extract\n"
         "PLA\tPlating\n"
         "SCG\tScoring";
}

// ---- Selecting from the context menu -------------------------------------------------------------------

uint32_t select_layer_elements(int layer, int mode) {
  // Mode 0 replaces the selection, a positive mode adds to it and a negative one removes from it.
  // With 4 of 10 elements selected, 0 takes all 10, 1 the other 6 and -1 the 4. For mode 0 the
  // deselecting must come first, so that the layer's selected elements are back in the table the
  // move reads.
  if (!inside(layer)) return 0;
  active_element.reset();
  if (mode == 0) select_all_elements(false);
  // Through the staging table of the side the elements go to, so that the commit draws them.
  const bool select = mode >= 0;
  const int from = select ? UNSELECTED_DATABASE : SELECTED_DATABASE;
  const uint32_t staged =
      move_layer_data(element_dbs[select ? 2 : 3].layers[layer], element_dbs[from].layers[layer], false, false);
  update_highest_layers(0xF);
  const uint32_t count = staged ? commit_selection_change(select) : 0;
  update_highest_layers(0xF);
  model_hooks::redraw_if_needed();
  std::string message;
  format_selection_message(message, mode, count, true, true);
  set_status_text(message.c_str());
  return count;
}

// Replaces the selection on all layers with one kind of element from this layer. Elements go
// straight into the selected table without staging or a commit, which is why the full redraw is
// requested at the end.
uint32_t select_layer_kind(int layer, int kind) {
  if (!inside(layer)) return 0;
  BUSY_SCOPE busy(1);
  select_all_elements(false);
  LAYER_DATA& from = element_dbs[UNSELECTED_DATABASE].layers[layer];
  LAYER_DATA& to = element_dbs[SELECTED_DATABASE].layers[layer];
  uint32_t count = 0;
  if (kind == SELECT_KIND_ALL) {
    count = move_layer_data(to, from, false, false);
  } else {
    const auto wanted = [kind](const EL_BUCKET* b) {
      switch (kind) {
        case SELECT_KIND_PADS: return b->type == EL_PAD;
        case SELECT_KIND_TRACES: return b->type == EL_TRACE || b->type == EL_ARC;
        case SELECT_KIND_POLYGONS: return b->type == EL_POLYGON;
        case SELECT_KIND_PATHS: return b->type == EL_PATH;
        default: return false;
      }
    };
    for (SUBLAYER* level = from.first; level;) {
      // Both next pointers are read in advance, because relinking a bucket overwrites its next and
      // an emptied level may be removed.
      SUBLAYER* next = level->next;
      for (EL_BUCKET* bucket = level->first; bucket;) {
        EL_BUCKET* next_bucket = bucket->next;
        if (wanted(bucket)) {
          // The selected table holds nothing now: a bucket moves whole into the level of its ordinal.
          for (const EL_REC* r = bucket->first; r; r = r->next) ++count;
          unlink_bucket(bucket);
          // The level keeps its ordinal in the selected table, since the parity of the ordinal
          // carries the polarity.
          SUBLAYER* target = to.sublayer_for_ordinal(level->ordinal);
          bucket->owner = target;
          bucket->next = target->first;
          target->first = bucket;
        }
        bucket = next_bucket;
      }
      level->remove_if_empty();
      level = next;
    }
    ++structure_generation;
  }
  update_highest_layers(0x3);
  std::string message;
  format_selection_message(message, 0, count, false, false);
  set_status_text(message.c_str());
  full_redraw = true;
  return count;
}
