/*
 * Turns the keys and menu choices of the D-code table into changes of aperture records and of the
 * row selection. A key becomes a command id that goes to the open window, and
 * run_dcode_table_command carries an id out here or passes it to the hooks. The commands share
 * walk_aperture, which stands for the record at hand during a walk over the selected rows and is
 * set again before a dimension dialog. Dimensions are edited on a copy of the shape, written back
 * on confirmation. Since preparing a shape can also change the tool table, a snapshot of that
 * table accompanies the dimension edits.
 */
#include "edit/dcode_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "edit/nc_tools_setup.h"
#include "model/element_db.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/selection_filter.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"

// Null while no table is open, which dcode_table_key tests before it passes anything on.
DCODE_TABLE_WINDOW* open_dcode_table = nullptr;
DCODE_TABLE_HOOKS dcode_table_hooks;
// A program-wide switch flipped by ID_DCT_ROUNDED_ENDS_OK, so it does not belong to one list or
// selection.
bool rounded_ends_ok = false;

// An id does not identify one entry: ID_DCT_DIMENSIONS stands on the bar and again under Custom
// Apertures, and the separators share id 0. The two Round entries keep a "%s" in their path, for
// which round_item_text supplies the finished label.
const std::vector<DCODE_TABLE_ITEM>& dcode_table_items() {
  static const std::vector<DCODE_TABLE_ITEM> items = {
      {ID_DCT_INSERT, "&Edit>&Insert...", "Insert a new D Code", "Ins"},
      {ID_DCT_DELETE, "&Edit>&Delete", "Delete selected D Codes", "Del"},
      {ID_DCT_DELETE_UNUSED, "&Edit>Delete &Unused", "Delete all unused D Codes", "Ctrl+D"},
      {0, "&Edit>", "", ""},
      {ID_DCT_SELECT_ALL, "&Edit>&Select>&All", "Select all items", "Ctrl+A"},
      {ID_DCT_INVERT_SELECTION, "&Edit>&Select>&Invert Selection", "Invert the current selection", "Ctrl+I"},
      {ID_DCT_SELECT_USED, "&Edit>&Select>&Used", "Select D Codes that are being used", ""},
      {ID_DCT_SELECT_SAME_SHAPE, "&Edit>&Select>Of Same &Shape", "Select all D Codes that have same shape", ""},
      {ID_DCT_SIZE_SMALLEST, "&Edit>&Select>By Si&ze>&Smallest", "Select D Code of smallest size", ""},
      {ID_DCT_SIZE_PREVIOUS, "&Edit>&Select>By Si&ze>&Previous (smaller)",
       "Select largest D Code that is smaller than current", ""},
      {ID_DCT_SIZE_NEXT, "&Edit>&Select>By Si&ze>&Next (larger)", "Select smallest D Code that is larger than current",
       ""},
      {ID_DCT_SIZE_LARGEST, "&Edit>&Select>By Si&ze>&Largest", "Select D Code of largest size", ""},
      {ID_DCT_DIMENSIONS, "D&imensions...", "Change dimensions of selected D Codes", "F2"},
      {ID_DCT_LAYERS, "&Layers...", "Display layers for selected D Codes", ""},
      {ID_DCT_TRANSCODE, "&Operations>&Transcode...", "Transcode selection", ""},
      {ID_DCT_ROTATE, "&Operations>&Rotate...", "Rotate selected D Codes", ""},
      {ID_DCT_ROUND_MIL, "&Operations>Round to closest %s", "Round selected D Codes", ""},
      {ID_DCT_ROUND_TENTH, "&Operations>Round to closest %s", "Round selected D Codes", ""},
      {ID_DCT_REMOVE_HOLES, "&Operations>Remove &Holes", "Remove the holes from shapes that have holes", ""},
      {ID_DCT_SWELL, "&Operations>&Swell...", "Swell selection", ""},
      {ID_DCT_GROW, "&Operations>&Grow...", "Grow selected DCodes", ""},
      {ID_DCT_SCALE_DIM, "&Operations>Scale &Dim...", "Scale selected D Codes", ""},
      {ID_DCT_SCALE_AREA, "&Operations>Scale &Area...", "Scale selected D Codes using area method", ""},
      {ID_DCT_UNIQUE_SHAPES, "&Operations>&Unique Shapes...",
       "Transcode similar D Codes so that only unique D Codes are left", ""},
      {0, "&Operations>", "", ""},
      {ID_DCT_PRINT, "&Operations>&Print...", "Print the table", ""},
      {ID_DCT_SELECT_PADS_TRACES, "&Operations>Select Pads And Traces",
       "Select elements in database mapped to these D Codes", ""},
      {ID_DCT_NEXT_UNUSED, "&Goto>&Next Unused", "Pick next D Code which is unused", ""},
      {ID_DCT_CUSTOM_IMPORT, "&Custom Apertures>&Import From File",
       "Import custom aperture files from file names in D Code entries", ""},
      {ID_DCT_CUSTOM_EXPORT, "&Custom Apertures>&Export To File",
       "Export custom aperture files to file names in D Code entries", ""},
      {ID_DCT_DIMENSIONS, "&Custom Apertures>&Properties...", "Change dimensions of selected D Codes", ""},
      {ID_DCT_CUSTOM_VIEW_PRIMITIVES, "&Custom Apertures>View &GerberX Primitives", "View Extended Gerber code", ""},
      {ID_DCT_CUSTOM_SUBFIGURES, "&Custom Apertures>Replace With &Subfigures",
       "Expand MDA Subfigures in active layers inside frame", ""},
      {ID_DCT_CUSTOM_PRIMITIVES, "&Custom Apertures>Replace With P&rimitives",
       "Replace custom pads with primitive components", ""},
      {ID_DCT_ROUNDED_ENDS_OK, "&Custom Apertures>Rounded &Ends OK",
       "OK to replace square ended traces with rounded to avoid polygons", ""},
  };
  return items;
}

// The index is the position on the menu bar, matching the DCT_MENU_ constants. The two empty names
// hold the places of the plain Dimensions and Layers commands; without them Operations would not
// be at 4 nor Custom Apertures at 6.
const std::vector<std::string>& dcode_table_popups() {
  static const std::vector<std::string> popups = {"&Edit", "&Shape",           "", "", "&Operations",
                                                  "&Goto", "&Custom Apertures"};
  return popups;
}

// The ids fill ID_DCT_SHAPE_FIRST to ID_DCT_SHAPE_LAST without a gap, and run_dcode_table_command
// recognises a shape choice by that range. The next number, 32969, is already Select All, so the
// range cannot simply grow upwards. Letters must stay unique too, because the key lookup takes the
// first match.
const std::vector<SHAPE_ITEM>& shape_items() {
  static const std::vector<SHAPE_ITEM> items = {
      {32953, "Round (&C)", SHAPE_ROUND, 'C', "Round"},
      {32954, "&Square", SHAPE_SQUARE, 'S', "Square"},
      {32955, "&Rectangle", SHAPE_RECT, 'R', "Rectangle"},
      {32956, "&Obround", SHAPE_OBROUND, 'O', "Obround"},
      {32957, "Drawn Obround (&X)", SHAPE_OBROUND2, 'X', "Obround that will be exported as a trace"},
      {32958, "T&hermal", SHAPE_THERMAL, 'H', "Thermal"},
      {32959, "&Target", SHAPE_TARGET, 'T', "Target"},
      {32960, "&Diamond", SHAPE_DIAMOND, 'D', "Diamond"},
      {32961, "Rounded Rectangle (&Q)", SHAPE_ROUNDED_RECT, 'Q', "Rounded rectangle"},
      {32962, "Octagon (&E)", SHAPE_OCTAGON, 'E', "Octagon"},
      {32963, "&NC Tool", SHAPE_NC_TOOL, 'N', "NC tool"},
      {32964, "Custo&m", SHAPE_CUSTOM, 'M', "Custom aperture"},
      {32965, "Drawn Target (&Y)", SHAPE_CROSS, 'Y', "Target that will be exported as two traces (cross)"},
      {32966, "&Undefined (?)", SHAPE_UNDEFINED, 'U', "Undefined"},
      {32967, "&Blank/Unblank", SHAPE_BLANKED, 'B', "Toggles blanked state"},
      {32968, "Polygon Outline (&F)", SHAPE_POLYGON, 'F', "Polygon outline"},
  };
  return items;
}

// The pointer leads into the static table and stays valid; it is null for a type that has no
// entry.
const SHAPE_ITEM* shape_item_of_type(uint8_t type) {
  for (const SHAPE_ITEM& item : shape_items())
    if (item.type == type) return &item;
  return nullptr;
}

// Ctrl is looked at for A, D and I, and any other letter goes on to the shape letters with or
// without it. D is settled before that loop: Ctrl+D deletes the unused D codes, plain D chooses
// Diamond.
int dcode_table_key_command(int key, bool ctrl) {
  switch (key) {
    case DCT_KEY_SPACE: return DCT_SHAPE_POPUP;
    case DCT_KEY_INSERT: return ID_DCT_INSERT;
    case DCT_KEY_DELETE: return ID_DCT_DELETE;
    case DCT_KEY_F2: return ID_DCT_DIMENSIONS;
    default: break;
  }
  const char letter = static_cast<char>(std::toupper(key & 0xFF));
  // The letter was taken from the low byte alone, so larger key codes have to be refused here:
  // 0x141 would otherwise pass for 'A', whose code is 0x41.
  if (key > 0xFF || !std::isalpha(static_cast<unsigned char>(letter))) return 0;
  if (ctrl) {
    if (letter == 'A') return ID_DCT_SELECT_ALL;
    if (letter == 'D') return ID_DCT_DELETE_UNUSED;
    if (letter == 'I') return ID_DCT_INVERT_SELECTION;
  } else if (letter == 'D') {
    // The result is used without a null test, so shape_items must keep its diamond entry.
    return shape_item_of_type(SHAPE_DIAMOND)->id;
  }
  for (const SHAPE_ITEM& item : shape_items())
    if (item.letter == letter && item.type != SHAPE_DIAMOND) return item.id;
  return 0;
}

// False leaves the key to the caller, either because no table is open or because the key means
// nothing to it. The command itself is not run here but handed to the window.
bool dcode_table_key(int key, bool ctrl) {
  if (!open_dcode_table) return false;
  const int command = dcode_table_key_command(key, ctrl);
  if (command == 0) return false;
  if (command == DCT_SHAPE_POPUP) open_dcode_table->show_shape_popup(true);
  else open_dcode_table->post_command(command);
  return true;
}

// Any id other than ID_DCT_ROUND_MIL gets the wording of the finer-named "tenth" item, so call it
// for the two Round ids alone.
std::string round_item_text(int id, bool metric) {
  const char* unit = id == ID_DCT_ROUND_MIL ? (metric ? "0.01 mm" : "mil") : (metric ? "0.1 mm" : "0.1 mil");
  return str_printf("Round to closest %s", unit);
}

// The first selected record is copied to edited and later ones are compared with it by type, not
// by dimensions. A blanked shape counts as SHAPE_BLANKED whatever its base type, so it does not
// match an unblanked one. On a mismatch edited has already been overwritten, so use it only after
// a true result.
bool selected_share_type(DC_LIST_BASE& list, APERTURE_SHAPE& edited) {
  bool first = true;
  const bool shared = list.for_each_selected([&] {
    if (first) {
      edited = walk_aperture->shape;
      first = false;
      return true;
    }
    return walk_aperture->shape.type == edited.type;
  });
  // With nothing visited, first is still true, which turns an empty selection into false.
  return shared && !first;
}

// D codes without a record are passed over when types are compared. Round plus custom gives no
// shared type but leaves rounding enabled, since not all are custom; two customs disable rounding
// and enable the custom items, though not those for a single D code.
DCODE_MENU_STATE dcode_menu_state(const DC_LIST_BASE& list) {
  DCODE_MENU_STATE state;
  DCODES_LIST selection;
  state.rows_selected = list.selected_dcodes(selection, false);
  bool all_custom = true, one_type = true, first = true;
  selection.for_each([&](int32_t d) {
    const APERTURE* a = aperture_by_dcode(d);
    if (!a) return true;
    if (first) state.shared_type = a->shape.type;
    else if (a->shape.type != state.shared_type) one_type = false;
    first = false;
    all_custom = all_custom && a->shape.type == SHAPE_CUSTOM;
    return true;
  });
  // If first is still true, no selected D code had a record, so there is no type to share.
  if (!one_type || first) state.shared_type = SHAPE_NO_TYPE;
  state.round_enabled = state.rows_selected && !all_custom;
  state.custom_enabled = state.shared_type == SHAPE_CUSTOM;
  state.custom_single_enabled = state.custom_enabled && selection.count() == 1;
  return state;
}

int32_t insert_proposal(int32_t caret_dcode) {
  if (dcode_count >= APERTURE_COUNT) {
    show_error_number(7);
    return 0;
  }
  // With no D code to stand next to, the search starts at 10, the lowest aperture number Gerber
  // allows.
  if (dcode_count == 0 || caret_dcode == 0) return next_free_dcode(10);
  return neighbour_free_dcode(caret_dcode);
}

// The capacity is tested again because dcode need not come from insert_proposal. The row is then
// read back, and the selection moves only if that row really holds dcode.
bool insert_dcode(DC_LIST_BASE& list, int32_t dcode) {
  if (dcode_count >= APERTURE_COUNT) {
    show_error_number(7);
    return false;
  }
  const int row = list.row_for_code(dcode);
  if (list.dcode_at(row) != dcode) return false;
  list.select_only(row);
  return true;
}

// Expects the records to be removed to carry flag 2 already, as delete_unused_of sets it. The job
// is marked modified only if something went, whereas the undo history is cleared in either case,
// before the count is known.
int remove_flagged_apertures() {
  // Undo records name apertures by index; removing any makes the history unsafe to replay.
  if (model_hooks::undo_clear) model_hooks::undo_clear();
  const int removed = remove_apertures_by_flags(2, 2);
  show_count_status(removed, "D Code", "deleted");
  if (removed && model_hooks::set_job_modified) model_hooks::set_job_modified();
  return removed;
}

int delete_unused_of(const DCODES_LIST& list) {
  // Marks left by an earlier operation must go first, because the removal takes flagged records
  // without asking again whether they are used.
  clear_all_aperture_flags();
  list.for_each([](int32_t d) {
    if (APERTURE* a = aperture_by_dcode(d); a && !a->used()) a->flags |= 2;
    return true;
  });
  return remove_flagged_apertures();
}

// The whole selection is checked before anything is flagged, so a refusal leaves it intact: with
// 10, 11 and 12 selected and 11 in use, the message names D11 and 10 and 12 stay as well. True
// means the command was not refused, even if no record was removed.
bool delete_selected(DC_LIST_BASE& list) {
  DCODES_LIST selection;
  if (!list.selected_dcodes(selection, false)) return false;
  int32_t used = 0;
  selection.for_each([&](int32_t d) {
    const APERTURE* a = aperture_by_dcode(d);
    if (a && a->used()) used = d;
    return used == 0;
  });
  if (used) {
    show_error("D%d is being used. Can't delete!", used);
    return false;
  }
  if (delete_unused_of(selection) > 0) list.refresh(true);
  return true;
}

// Each row is set anew, so Used and Same Shape replace the old selection instead of adding to it.
// Rows without a record are deselected by these two but still flipped by Invert. The caret row is
// noted before the loop and put back after it, while redrawing is off.
void select_by_rule(DC_LIST_BASE& list, int id) {
  const int caret = list.caret_row();
  const APERTURE* reference = aperture_by_dcode(list.dcode_at(caret));
  const uint8_t reference_type = reference ? reference->shape.type : uint8_t{SHAPE_NO_TYPE};
  list.set_redraw(false);
  for (int row = list.default_row; row <= list.last_row(); ++row) {
    const APERTURE* a = aperture_by_dcode(list.dcode_at(row));
    switch (id) {
      case ID_DCT_INVERT_SELECTION: list.set_selected(row, !list.is_selected(row)); break;
      case ID_DCT_SELECT_USED: list.set_selected(row, a && a->used()); break;
      case ID_DCT_SELECT_SAME_SHAPE: list.set_selected(row, a && a->shape.type == reference_type); break;
      default: break;
    }
  }
  list.set_caret_row(caret);
  list.set_redraw(true);
  list.notify_preview();
}

// The size of a shape is the larger side of its extent, so 20 by 80 ranks with 80 by 80. A caret
// that is missing or undefined has no size to start from and gets the smallest entry.
APERTURE* dcode_by_size(const APERTURE* caret, int mode) {
  struct SIZED {
    int64_t size;
    APERTURE* record;
  };
  std::vector<SIZED> sized;
  DCODE_ITER it;
  while (it.next()) {
    const EXTENT e = it.record->shape.extent(true);
    sized.push_back({std::max(std::llabs(int64_t{e.w}), std::llabs(int64_t{e.h})), it.record});
  }
  if (sized.empty()) return nullptr;
  // Ties are ordered by D code, which gives equal sizes a fixed sequence that Next can step
  // through.
  std::stable_sort(sized.begin(), sized.end(), [](const SIZED& a, const SIZED& b) {
    return a.size != b.size ? a.size < b.size : a.record->dcode < b.record->dcode;
  });
  if (mode == 0 || !caret || caret->shape.type == SHAPE_UNDEFINED) return sized.front().record;
  if (mode == 3) return sized.back().record;
  const EXTENT ce = caret->shape.extent(true);
  const int64_t caret_size = std::max(std::llabs(int64_t{ce.w}), std::llabs(int64_t{ce.h}));
  auto not_smaller = std::find_if(sized.begin(), sized.end(), [&](const SIZED& s) { return s.size >= caret_size; });
  // Everything before not_smaller is strictly smaller, so Previous jumps over entries of the
  // caret's own size. With D10 and D11 at 50 and D12 at 80, Previous goes from D12 to D11, and
  // from D11 finds nothing.
  if (mode == 1) return not_smaller == sized.begin() ? nullptr : std::prev(not_smaller)->record;
  // Next steps past the caret's own place among equal sizes: taking the first equal entry again
  // would send Next back and forth between two D codes of one size.
  auto own = std::find_if(not_smaller, sized.end(), [&](const SIZED& s) { return s.record == caret; });
  // In the same example Next goes from D10 to D11 and then to D12. The first entry not smaller
  // than the caret is the fallback if the caret's record is not in the list.
  auto next = own != sized.end() ? std::next(own) : not_smaller;
  return next == sized.end() ? nullptr : next->record;
}

// An empty table beeps, while having no smaller or larger entry leaves the selection as it is
// without a sound.
void select_by_size(DC_LIST_BASE& list, int mode) {
  if (dcode_count == 0) {
    beep_warning();
    return;
  }
  const APERTURE* chosen = dcode_by_size(aperture_by_dcode(list.dcode_at(list.caret_row())), mode);
  if (!chosen) return;
  const int row = list.row_of_dcode(chosen->dcode);
  list.select_only(row < 0 ? list.default_row : row);
}

// Searches upwards from the D code after the caret's, then once more from the start, so the search
// wraps round. If the caret's own D code is the only unused one, the second pass finds it again:
// the warning sounds and its row is still selected. With every D code in use it only beeps.
void select_next_unused(DC_LIST_BASE& list) {
  const int32_t caret_dcode = list.dcode_at(list.caret_row());
  const APERTURE* found = nullptr;
  DCODE_ITER it;
  dcode_lower_bound(it, caret_dcode + 1);
  while (!found && it.next())
    if (!it.record->used()) found = it.record;
  DCODE_ITER again;
  while (!found && again.next())
    if (!again.record->used()) found = again.record;
  if (!found || found->dcode == caret_dcode) {
    beep_warning();
    if (!found) return;
  }
  const int row = list.row_of_dcode(found->dcode);
  list.select_only(row < 0 ? list.default_row : row);
}

namespace {
// Call this after the record has its new shape. A D code that no element uses has nothing drawn
// with it, so the job is not told.
void after_shape_change(const APERTURE& aperture) {
  if (aperture.used() && model_hooks::job_changed) model_hooks::job_changed(false, true);
}

// True means the record now has the type, even if nothing had to be done. A blanked shape whose
// base type is the wanted one is unblanked rather than converted; any other goes through set_type,
// which can refuse.
bool set_shape_type_of(APERTURE& aperture, uint8_t type) {
  APERTURE_SHAPE& shape = aperture.shape;
  if (shape.type == type) return true;
  if (shape.type == SHAPE_BLANKED && shape.base_type == type) {
    shape.toggle_blank();
    after_shape_change(aperture);
    return true;
  }
  if (!shape.set_type(type, false)) return false;
  after_shape_change(aperture);
  return true;
}

// Every selected record receives the whole edited shape, not just the dimension that was changed:
// rounds of 50 and 80 edited to 60 both end up as the same 60 round.
void apply_edited_shape(DC_LIST_BASE& list, const APERTURE_SHAPE& edited) {
  list.for_each_selected([&] {
    walk_aperture->set_shape(edited);
    after_shape_change(*walk_aperture);
    return true;
  });
  if (list.visited_count) list.refresh(true);
}

// The tool table as a shape choice found it. Preparing an NC-tool shape defines a free tool for its
// size, and the tool dialog can define more: a cancelled choice puts the table back.
class TOOL_TABLE_SNAPSHOT {
 public:
  // Take the snapshot before any set_type whose effect a cancel should undo, since it can put back
  // only what it saw. The member arrays must be at least as long as those of nc_tool_table,
  // because the copy writes as many entries as the source has.
  TOOL_TABLE_SNAPSHOT() {
    std::copy(std::begin(nc_tool_table.size), std::end(nc_tool_table.size), size_);
    std::copy(std::begin(nc_tool_table.type), std::end(nc_tool_table.type), type_);
  }
  void restore() const {
    for (int t = 1; t <= 255; ++t) {
      // Unchanged tools are skipped, so a cancel that follows no tool change neither resizes
      // registered D codes nor reports changed shapes.
      if (nc_tool_table.size[t] == size_[t] && nc_tool_table.type[t] == type_[t]) continue;
      // set also gives the tool's registered D codes their old size back; used ones are drawn again.
      nc_tool_table.set({t, static_cast<int32_t>(size_[t]), type_[t]});
      if (tool_usage_count(t) != 0) nc_tool_hooks::aperture_shapes_changed();
    }
  }

 private:
  uint32_t size_[256];
  uint8_t type_[256];
};

// Without a dimension dialog the prepared shape is taken as it is, so the table stays usable.
void edit_selected_dimensions(DC_LIST_BASE& list, APERTURE_SHAPE& edited, bool show_message,
                              const TOOL_TABLE_SNAPSHOT& tools_before) {
  // The walks made by the callers leave walk_aperture at some other record, so it is pointed at
  // the caret's before the dialog opens.
  walk_aperture = aperture_by_dcode(list.dcode_at(list.caret_row()));
  const bool single = list.selected_count() == 1;
  const bool confirmed = dcode_table_hooks.edit_shape_dimensions
                             ? dcode_table_hooks.edit_shape_dimensions(edited, show_message, single)
                             : true;
  // A cancel has no shape to put back, as edited is a copy; the tool table is the one thing
  // changed in place.
  if (confirmed) apply_edited_shape(list, edited);
  else tools_before.restore();
}
}  // namespace

// Each D code is toggled on its own, so in a mixed selection the blanked ones become visible and
// the others become blanked.
void toggle_blank_selected(DC_LIST_BASE& list) {
  list.for_each_selected([] {
    walk_aperture->shape.toggle_blank();
    after_shape_change(*walk_aperture);
    if (model_hooks::set_job_modified) model_hooks::set_job_modified();
    return true;
  });
  list.refresh(true);
}

// Blanking needs no dimensions and ends early. Several selected D codes are converted in their
// records first and then edited together, whereas a single one is prepared as a copy, so a cancel
// leaves its record untouched.
void choose_shape(DC_LIST_BASE& list, uint8_t type) {
  if (type == SHAPE_BLANKED) {
    toggle_blank_selected(list);
    return;
  }
  APERTURE_SHAPE edited;
  if (list.selected_count() > 1) {
    // The selected D codes take the type before the dimension step; a cancel there keeps it.
    list.for_each_selected([&] {
      if (!set_shape_type_of(*walk_aperture, type)) return false;
      // Overwritten for each record, so the dialog opens with the shape of the last one converted.
      edited = walk_aperture->shape;
      return true;
    });
    list.refresh(true);
    // This snapshot is taken after the conversion on purpose: the new types survive a cancel, and
    // so must the tools defined for them.
    edit_selected_dimensions(list, edited, false, TOOL_TABLE_SNAPSHOT());
    return;
  }
  walk_aperture = aperture_by_dcode(list.dcode_at(list.caret_row()));
  if (!walk_aperture) return;
  // Here the snapshot comes before set_type, so a cancel also removes a tool defined while the
  // copy was prepared.
  const TOOL_TABLE_SNAPSHOT tools_before;
  edited = walk_aperture->shape;
  // Choosing the type the D code already has skips the conversion and opens the dialog on its
  // present dimensions.
  if (edited.type != type) {
    if (edited.type == SHAPE_BLANKED && edited.base_type == type) edited.toggle_blank();
    else if (!edited.set_type(type, false)) return;
  }
  edit_selected_dimensions(list, edited, false, tools_before);
}

// An empty selection gets the same message, because selected_share_type is false for it too. No
// type is prepared here, so a snapshot taken at the call is early enough.
void edit_dimensions(DC_LIST_BASE& list) {
  APERTURE_SHAPE edited;
  if (!selected_share_type(list, edited)) {
    show_error("All picked D Codes must be of same type");
    return;
  }
  edit_selected_dimensions(list, edited, true, TOOL_TABLE_SNAPSHOT());
}

namespace {
// The aperture of the current D code (the selection filter's), made undefined when it has no record.
APERTURE* current_dcode_record() {
  return selection_filter.dcode ? aperture_by_dcode_checked(selection_filter.dcode) : nullptr;
}

void notify_current_shape_changed() {
  if (model_hooks::job_changed) model_hooks::job_changed(false, true);
}

// The dimension dialog on the edited shape of the current D code; applied when confirmed.
bool edit_current_shape(APERTURE& record, APERTURE_SHAPE& edited, const TOOL_TABLE_SNAPSHOT& tools_before) {
  walk_aperture = &record;
  const bool confirmed =
      dcode_table_hooks.edit_shape_dimensions ? dcode_table_hooks.edit_shape_dimensions(edited, true, true) : true;
  if (!confirmed) {
    tools_before.restore();
    return false;
  }
  record.set_shape(edited);
  after_shape_change(record);
  return true;
}
}  // namespace

uint8_t current_dcode_shape_type() {
  // Looks the record up without the checked variant, so merely asking for the type does not create
  // a record.
  const APERTURE* record = selection_filter.dcode ? aperture_by_dcode(selection_filter.dcode) : nullptr;
  return record ? record->shape.type : uint8_t(SHAPE_UNDEFINED);
}

// The conversion works on a copy, so both a refused type and a cancelled dialog return false with
// the record's shape as it was.
bool choose_current_dcode_shape(uint8_t type) {
  APERTURE* record = current_dcode_record();
  if (!record) return false;
  if (type == SHAPE_BLANKED) {
    record->shape.toggle_blank();
    after_shape_change(*record);
    if (model_hooks::set_job_modified) model_hooks::set_job_modified();
    return true;
  }
  const TOOL_TABLE_SNAPSHOT tools_before;
  APERTURE_SHAPE edited = record->shape;
  if (edited.type != type) {
    if (edited.type == SHAPE_BLANKED && edited.base_type == type) edited.toggle_blank();
    else if (!edited.set_type(type, false)) return false;
  }
  if (!edit_current_shape(*record, edited, tools_before)) return false;
  // Runs for an unused D code too, about which after_shape_change says nothing.
  notify_current_shape_changed();
  return true;
}

bool edit_current_dcode_dimensions() {
  APERTURE* record = current_dcode_record();
  if (!record) return false;
  APERTURE_SHAPE edited = record->shape;
  if (!edit_current_shape(*record, edited, TOOL_TABLE_SNAPSHOT())) return false;
  // With full_redraw off, the job hears of the edit only through after_shape_change, that is, only
  // if the D code is in use.
  if (full_redraw) notify_current_shape_changed();
  return true;
}

void run_dcode_table_command(DC_LIST_BASE& list, int id) {
  switch (id) {
    case ID_DCT_DELETE: delete_selected(list); return;
    case ID_DCT_DELETE_UNUSED:
      if (delete_unused_of(DCODES_LIST(0)) > 0) list.refresh(true);
      return;
    case ID_DCT_SELECT_ALL: list.select_all(); return;
    case ID_DCT_INVERT_SELECTION:
    case ID_DCT_SELECT_USED:
    case ID_DCT_SELECT_SAME_SHAPE: select_by_rule(list, id); return;
    case ID_DCT_SIZE_SMALLEST:
    case ID_DCT_SIZE_PREVIOUS:
    case ID_DCT_SIZE_NEXT:
    // The difference is the mode of dcode_by_size, for example 32994 - 32992 = 2 for Next, so the
    // four ids must stay consecutive and in this order.
    case ID_DCT_SIZE_LARGEST: select_by_size(list, id - ID_DCT_SIZE_SMALLEST); return;
    case ID_DCT_NEXT_UNUSED: select_next_unused(list); return;
    case ID_DCT_DIMENSIONS: edit_dimensions(list); return;
    case ID_DCT_ROUNDED_ENDS_OK: rounded_ends_ok = !rounded_ends_ok; return;
    case ID_DCT_CUSTOM_SUBFIGURES: list.refresh(true); return;
    default: break;
  }
  if (id >= ID_DCT_SHAPE_FIRST && id <= ID_DCT_SHAPE_LAST) {
    for (const SHAPE_ITEM& item : shape_items())
      if (item.id == id) choose_shape(list, item.type);
    return;
  }
  // Ids not handled above go to the hook, and without a hook they do nothing.
  if (dcode_table_hooks.run_operation) dcode_table_hooks.run_operation(id, list);
}
