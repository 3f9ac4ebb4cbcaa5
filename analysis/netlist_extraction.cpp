/*
 * Drives one netlist extraction through the engine's function table and holds the checks and D
 * code table that the run needs. After init, run() starts the engine, sends the D codes and tool
 * table, then feeds board layers in three passes before asking for the nets; an export reopens the
 * run and sends the tables again. Each pass reaches prepare_board_layer through a callback that
 * composes the copper, numbers elements from it and hands over the regions. netlist_drill_layer
 * must be set by check_single_drill_layer beforehand, and file-level pointers carry context to
 * plain callbacks, so runs must not overlap.
 */
#include "analysis/netlist_extraction.h"

#include <algorithm>
#include <vector>

#include "analysis/automation.h"
#include "edit/edit_engine.h"
#include "formats/import_commands.h"
#include "geometry/boolean_engine.h"
#include "geometry/layer_poly_set.h"
#include "model/aperture_outlines.h"
#include "model/board_layer_walk.h"
#include "model/commit.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/element_outlines.h"
#include "model/layer_outlines.h"
#include "model/nc_tools.h"
#include "netlist_engine/options.h"
#include "platform/cancel_port.h"
#include "platform/progress_dialog_port.h"
#include "platform/ui_port.h"
#include "utility/clock.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

// The first drill layer that check_single_drill_layer found, or 0 for none. collect_board_layer
// reads it to work out which drill layers pass through a board layer.
int32_t netlist_drill_layer = 0;

namespace {

const bool drill_layer_registered = register_process_state(
    "netlist drill layer", [] { return netlist_drill_layer == 0; }, [] { netlist_drill_layer = 0; });

// The run in progress (one at a time): the engine its progress texts go to.
const TRELLICK_API* running_api = nullptr;

bool is_drill_type(int type) { return type == LAYER_TYPE_PAD || type == LAYER_TYPE_DRI || type == LAYER_TYPE_PTH; }
int layer_type(int layer) { return layer_attrs[layer].cfg.type; }

// The range tests rely on the type constants of each family being consecutive.
bool is_plane_type(int type) {
  return (type >= LAYER_TYPE_GD1 && type <= LAYER_TYPE_GD5) || (type >= LAYER_TYPE_PW1 && type <= LAYER_TYPE_PW5) ||
         (type >= LAYER_TYPE_P01 && type <= LAYER_TYPE_P99);
}

bool plane_pass_filter(int layer) { return is_plane_type(layer_type(layer)); }

// Masks are built as positive copper: a negative mask layer is taken as drawn.
bool mask_pass_filter(int layer) {
  const int type = layer_type(layer);
  // The filter changes the layer it is asked about. The bit stays cleared until the extractor's
  // destructor restores the saved configurations.
  if (type == LAYER_TYPE_MSU || type == LAYER_TYPE_MSL) set_layer_state_bits(layer, false, LAYER_NEGATIVE);
  return type == LAYER_TYPE_SKU || type == LAYER_TYPE_SKL || type == LAYER_TYPE_MSU || type == LAYER_TYPE_MSL;
}

bool signal_pass_filter(int layer) {
  const int type = layer_type(layer);
  return type == LAYER_TYPE_SIG || type == LAYER_TYPE_CPU || type == LAYER_TYPE_CPL;
}

// The engine's progress dialog: its Cancel reaches the run as the user's cancel.
void extraction_progress(const char* text) {
  // A zero answer from the engine's dialog becomes an exception, so a cancel deep inside the
  // geometry code unwinds through the guards that release the engine. With no run in progress the
  // text is dropped.
  if (running_api && !running_api->progress_message(text)) throw USER_CANCEL_EXCEPTION();
}

void numbering_progress(uint32_t count) {
  extraction_progress(str_printf("Computing net numbers in board layer %d: %u", current_board_layer, count).c_str());
}

// Marks what send_dcode_table will later send. The comparison relies on the order of the element
// type constants: types up to EL_ARC are the ones whose bucket aperture is looked up.
bool mark_used_aperture(EL_BUCKET* bucket, void*) {
  if (bucket->type <= EL_ARC) aperture_at(bucket->aperture).flags |= APERTURE_USED_IN_RUN;
  return true;
}

// Set only while number_board_layer_elements runs, and null otherwise. It points into the
// extractor, so it must not outlive that call.
const LAYER_SET* current_drill_through = nullptr;

// Chooses the layers whose elements take nets from the current board layer: its own layers that
// are neither negative nor scratch, plus the drill layers that pass through it. Membership in the
// drill set is enough, whatever the layer's state bits.
bool net_numbering_layer_filter(int layer) {
  return (is_current_board_layer(layer) && !(layer_attrs[layer].cfg.state & (LAYER_NEGATIVE | LAYER_SCRATCH))) ||
         (current_drill_through && current_drill_through->contains(layer));
}

// The engine's release call is owed from a successful tlk_init on, whatever way the run ends.
class RELEASE_GUARD {
 public:
  explicit RELEASE_GUARD(const TRELLICK_API& api) : api_(api) {}
  // The entry that computes the nets when given parameters is the release call when given null.
  ~RELEASE_GUARD() { api_.extract_nets(nullptr); }
  RELEASE_GUARD(const RELEASE_GUARD&) = delete;
  RELEASE_GUARD& operator=(const RELEASE_GUARD&) = delete;

 private:
  const TRELLICK_API& api_;
};

// Puts the previous pointer back instead of null, so progress texts return to whichever engine had
// them before.
class RUNNING_API_SCOPE {
 public:
  explicit RUNNING_API_SCOPE(const TRELLICK_API& api) : saved_(running_api) { running_api = &api; }
  ~RUNNING_API_SCOPE() { running_api = saved_; }
  RUNNING_API_SCOPE(const RUNNING_API_SCOPE&) = delete;
  RUNNING_API_SCOPE& operator=(const RUNNING_API_SCOPE&) = delete;

 private:
  const TRELLICK_API* saved_;
};

}  // namespace

// Cuts the extension only when the last dot follows the last slash: "jobs/board.job" gives
// "jobs/board", while "rev.2/board" stays whole. Only the last extension goes, so "a.b.job" gives
// "a.b". Without the hook the title is empty.
std::string job_title() {
  std::string name = import_shell_hooks::job_file_name ? import_shell_hooks::job_file_name() : std::string();
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name;
}

// Besides answering, this sets netlist_drill_layer for the run that follows. With drill layers 3
// and 7 it leaves 3 there, names both in error 184 and returns false; with none it leaves 0 and
// returns true.
bool check_single_drill_layer(const LAYER_SET& layers) {
  netlist_drill_layer = 0;
  LAYER_SET drills(false);
  int found = 0;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layers.contains(layer) && is_drill_type(layer_type(layer))) {
      if (!netlist_drill_layer) netlist_drill_layer = layer;
      drills.set(layer, true);
      ++found;
    }
  if (found <= 1) return true;
  std::string names;
  show_error_number(184, drills.text(names).c_str());
  return false;
}

// Returns the kind stored in data, or -1 after showing an error. The early returns leave the
// fields not yet reached at their cleared values, so an outline or probe point is present only
// when the whole path was taken.
int fill_dcode_data(const APERTURE& aperture, uint32_t index, KRX_DCODE_DATA& data, bool keep_outline) {
  data = KRX_DCODE_DATA{};
  const APERTURE_SHAPE& shape = aperture.shape;
  const EXTENT extent = shape.extent(true);
  data.number = static_cast<uint32_t>(aperture.dcode);
  data.index = static_cast<int32_t>(index);
  data.size_x = extent.w;
  data.size_y = extent.h;
  data.shape = shape.type;
  if (shape.type == SHAPE_UNDEFINED) {
    show_error_number(192, aperture.dcode);
    return -1;
  }
  // One zero dimension is enough: an extent of 50 by 0 has no shape to flash. This comes before
  // the flash count, so such an aperture is DCODE_NO_SHAPE even when it is unused.
  if (shape.type == SHAPE_BLANKED || std::min(extent.w, extent.h) == 0) return data.kind = DCODE_NO_SHAPE;
  // A tool that only cuts slots is never flashed, yet the engine needs its number to tell a plated
  // slot from another.
  if (shape.type == SHAPE_NC_TOOL) data.extra = static_cast<uint32_t>(shape.tool_number());
  if (aperture.pad_count == 0) return data.kind = DCODE_UNUSED;
  data.kind = DCODE_APERTURE;
  if (shape.type == SHAPE_NC_TOOL) {
    switch (shape.effective_tool_type()) {
      case TOOL_PLATED:
      case TOOL_ROUT: data.kind = DCODE_PLATED; break;
      case TOOL_NON_PLATED: data.kind = DCODE_NON_PLATED; break;
      case TOOL_TOOLING: data.kind = DCODE_TOOLING; break;
      case TOOL_VIA: data.kind = DCODE_VIA; break;
      default: show_error_number(193, shape.tool_number()); return -1;
    }
  }
  // The result arrives in the shared flash_outline_result and flash_inner_point, so both must be
  // read before another outline is built. A failure here replaces the kind the tool type gave
  // above.
  if (!flash_outline(shape)) return data.kind = DCODE_NO_SHAPE;
  data.probe_x = flash_inner_point.x;
  data.probe_y = flash_inner_point.y;
  if (keep_outline) {
    data.outline = flash_outline_result.first;
    // The outline now belongs to data; clearing the shared pointer keeps a single owner.
    flash_outline_result.first = nullptr;
  } else {
    free_polygroup_list(flash_outline_result.first);
    flash_outline_result.first = nullptr;
  }
  if (shape.type == SHAPE_CUSTOM) {
    const lPOINT centre = primitive_list_centre(shape);
    data.offset_x = centre.x;
    data.offset_y = centre.y;
  }
  return data.kind;
}

// expected is the value the sink returns on success, and the first other answer ends the table.
// Each record lives for one turn of the loop, so the sink cannot keep its address.
bool send_dcode_table(DCODE_SINK sink, int expected, bool keep_outlines) {
  DCODE_ITER it;
  while (it.next_with_flags(APERTURE_USED_IN_RUN)) {
    KRX_DCODE_DATA data;
    if (fill_dcode_data(*it.record, dcode_index(it.record->dcode), data, keep_outlines) < 0) return false;
    if (sink(&data) != expected) return false;
  }
  return true;
}

NETLIST_EXTRACTOR::NETLIST_EXTRACTOR(const TRELLICK_API& api, uint8_t outline_mode)
    : api_(api), outline_mode_(outline_mode), prepared_(false), drill_through_(false) {
  // The passes clear negative and scratch bits on the job's real layers, so their configurations
  // are saved before a run can touch them.
  save_layer_cfgs(saved_cfgs_);
  prepared_.first = -1;
}

NETLIST_EXTRACTOR::~NETLIST_EXTRACTOR() { restore_layer_cfgs(saved_cfgs_); }

// Returns TLK_OK, the engine's own code from a failed export, or -1 when the run ended before the
// export was reached.
int NETLIST_EXTRACTOR::extract_and_export(bool combine) {
  export_files_ = true;
  export_result_ = -1;
  const bool ok = extract(combine, false, true);
  export_files_ = false;
  return ok ? TLK_OK : export_result_;
}

bool NETLIST_EXTRACTOR::extract(bool combine, bool midpoints_by_mask, bool keep_for_export) {
  const std::string macro =
      str_printf("Combine=%s, Export=False, NetCount=False, IdentifyMidpoints=%s, Adjacency=False, PhaseTest=False",
                 combine ? "True" : "False", midpoints_by_mask ? "Mask" : "False");
  KRX_APP_PARAMS params;
  params.element_dbs = element_dbs;
  params.layer_attrs = layer_attrs;
  params.units = job_metric ? 1 : 0;
  params.title = title_.empty() ? job_title() : title_;
  // A macro set by the caller wins, and combine and midpoints_by_mask then have no effect. With an
  // option sheet but no macro, null is passed; otherwise the macro built above applies.
  params.macro = !macro_.empty() ? macro_.c_str() : option_sheet_ ? nullptr : macro.c_str();
  // The engine has its own copy of the platform layer: boxes, progress, cancel and the option sheet
  // must reach ours.
  const TLK_HOST_PORTS ports{&platform::ui_port(), &platform::progress_dialog_port(), &platform::cancel_port(),
                             option_sheet_, &clock_now};
  // params holds plain pointers to ports and macro. Both are declared outside the block below, so
  // they outlive the release call made at its end.
  params.ports = &ports;
  params.job_board_numbers = job_board_numbers_;
  // Marks left by an earlier run would put apertures into the table that this run does not use.
  clear_aperture_flags(APERTURE_USED_IN_RUN | APERTURE_BLANKED_FOR_RUN);
  visit_both_databases(false, true, mark_used_aperture, nullptr);
  params.mode = 0;
  block_ = TLK_PARAM_BLOCK{};
  if (api_.init(&params, &block_) != TLK_OK) return false;
  bool ok = false;
  {
    RELEASE_GUARD release(api_);
    // The effective options are known once init has filled them in, so an export that cannot be
    // written is refused before the costly passes. The guard above still releases the engine.
    if (export_files_ && !export_writable(params.options_out, block_)) return false;
    ok = run(params);
    // Reopening the run for the export empties the extraction's message: read it first.
    message_out_ = params.message_out;
    if (ok && keep_for_export) ok = reopen_for_export(params);
    if (ok && export_files_) {
      export_result_ = api_.export_net_list();
      ok = export_result_ == TLK_OK;
    }
  }
  options_out_ = params.options_out;
  return ok;
}

namespace {

// The records of a block's list and of the blocks within it; the first one's start point.
void count_block_records(const BUCKET_HEAD* head, int& count, lPOINT& first) {
  // The count runs on through the recursion, and nested blocks come before a bucket's own records.
  // A bucket with 2 records whose block holds 3 gives 5, and the first point comes from the block.
  for (EL_BUCKET* b = head->first; b; b = b->next) {
    if (b->block) count_block_records(b->block, count, first);
    for (EL_REC* r = b->first; r; r = r->next)
      if (count++ == 0) dbp_start_point(DBP{b, r}, first);
  }
}

}  // namespace

// Returns whether a warning was shown; it does not stop the run. Elements of both databases are
// counted together, and a layer whose blocks hold no records gets no line.
bool warn_of_elements_in_blocks(const LAYER_SET& layers) {
  std::vector<std::string> details;
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    if (!layers.contains(layer)) continue;
    int count = 0;
    lPOINT first{0, 0};
    for (int db = UNSELECTED_DATABASE; db <= SELECTED_DATABASE; ++db)
      for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (b->block) count_block_records(b->block, count, first);
    if (count == 0) continue;
    details.push_back(
        str_printf("Layer %d: %d element(s), the first at %s", layer, count, format_result_point(first).c_str()));
  }
  if (details.empty()) return false;
  // A box lists the layers below the warning; the status line holds one line at a time, so there each
  // layer's line follows the warning as a text of its own.
  if (messages_mode >= MESSAGES_INTERACTIVE) {
    std::string lines;
    for (const std::string& detail : details) lines += "\n" + detail;
    warning_number(72, WARN_INFO, lines.c_str());
    return true;
  }
  warning_number(72, WARN_INFO, "");
  for (const std::string& detail : details) show_info_text(detail.c_str());
  return true;
}

bool export_writable(const std::string& options, const TLK_PARAM_BLOCK& block) {
  // The effective options still ask for what the engine set aside without the outside conversions.
  TLK_PARAM_BLOCK asked{};
  std::string base;
  parse_macro_string(options.c_str(), asked, UNIT_LIMITS::for_units(job_metric ? 1 : 0), base);
  if (asked.export_word & TLK_EXP_STEP_AND_REPEAT) {
    show_error_number(40,
                      "step-and-repeat netlist data (StepAndRepeat=True).\nThe outside step-and-repeat conversion is "
                      "not part of this system");
    return false;
  }
  // An export that writes nothing is no success: the options must name a netlist file.
  if (!(block.export_word & (TLK_EXP_FORMAT2 | TLK_EXP_FORMAT4 | TLK_EXP_IPC356A))) {
    show_error_number(42,
                      "The netlist options select no file to export.\nChoose Format2, Format4 or IPC356A "
                      "(Format2=True, Format4=True or IPC356A=True)");
    return false;
  }
  if ((block.export_word & TLK_EXP_IPC356A) && (block.options & TLK_OPT_INDIVIDUAL_LAYERS)) {
    show_error_number(40,
                      "an IPC-356A file of board layers processed individually (IPC356A=True with "
                      "Combine=False).\nThe file holds the nets of the whole board");
    return false;
  }
  return true;
}

bool NETLIST_EXTRACTOR::run(KRX_APP_PARAMS& params) {
  RUNNING_API_SCOPE running(api_);
  board_layers::clear_net_data();
  // Held until the run returns, so the D code table and all three passes see the apertures in the
  // same state.
  NETLIST_APERTURE_GUARD guard(true);
  show_progress("Extracting netlist");
  // The text stands for the run while it lasts; a message the run left ("Aborted") stays.
  struct PROGRESS_TEXT_SCOPE {
    ~PROGRESS_TEXT_SCOPE() { show_progress(nullptr); }
  } progress_text;
  if (api_.start(&params, &block_) != TLK_OK) return false;
  if (!send_dcode_table(api_.put_dcode_data, TLK_OK, true)) return false;
  api_.put_NC_data(&nc_tool_table);
  if (api_.ready_for_board_data() != TLK_OK) return false;
  // The old numbers are cleared only once the engine is ready for board data. A failure or cancel
  // from here on leaves the elements without their earlier nets.
  clear_net_numbers(LAYER_SET([](int layer) { return layer_has_elements(layer); }));
  GEOMETRY_SESSION session(extraction_progress, true);
  // The order of the passes matters: a board layer that two filters pick is composed by the
  // earlier pass alone, with that pass's switches. Masks are neither numbered nor given drill
  // layers, and the signal pass keeps empty holes when midpoints are wanted.
  if (!run_pass(plane_pass_filter, true, true)) return false;
  if (!run_pass(mask_pass_filter, false, false)) return false;
  if (!run_pass(signal_pass_filter, true, !(block_.options & TLK_OPT_MIDPOINTS))) return false;
  return api_.extract_nets(&params) == TLK_OK;
}

bool NETLIST_EXTRACTOR::reopen_for_export(KRX_APP_PARAMS& params) {
  // The export sees the D codes as the extraction did: the same apertures blanked again.
  NETLIST_APERTURE_GUARD guard(true);
  // Mode 1 opens the run for export. The tables are sent again, but no board layers are.
  params.mode = 1;
  if (api_.init(&params, &block_) != TLK_OK || api_.start(&params, &block_) != TLK_OK) return false;
  if (!send_dcode_table(api_.put_dcode_data, TLK_OK, true)) return false;
  api_.put_NC_data(&nc_tool_table);
  return true;
}

// The walk's callback receives only the extractor, so the switches travel in members. A negative
// answer from the walk is a failure; a pass that finds no board layers succeeds.
bool NETLIST_EXTRACTOR::run_pass(PASS_FILTER filter, bool number_elements, bool drop_empty_holes) {
  number_elements_ = number_elements;
  drop_empty_holes_ = drop_empty_holes;
  return board_layers::for_each_board_layer(prepare_board_layer_callback, this, filter) >= 0;
}

bool NETLIST_EXTRACTOR::prepare_board_layer_callback(void* self) {
  return static_cast<NETLIST_EXTRACTOR*>(self)->prepare_board_layer();
}

bool NETLIST_EXTRACTOR::prepare_board_layer() {
  const int board = current_board_layer;
  LAYER_POLY_SET set(0, true);
  if (!collect_board_layer(set)) return false;
  // Also the way out for a board layer that an earlier pass composed: collect_board_layer then
  // succeeds and leaves the set empty.
  if (set.is_empty()) return true;
  // Numbering must come first, because taking the regions below empties the set it searches.
  if (number_elements_) number_board_layer_elements(set);
  // The engine gets a bare pointer to the array, while the slot keeps ownership under the board
  // number for as long as the extractor lives or until the slot is refilled.
  CONTOUR_SLOT& slot = slots_[board];
  slot.count = take_prepared_regions(set, slot.array);
  if (slot.count == 0) return true;
  return api_.build_layer_data(board, slot.array.get(), slot.count) == TLK_OK;
}

int32_t NETLIST_EXTRACTOR::take_prepared_regions(LAYER_POLY_SET& set, std::unique_ptr<pkPOLY[]>& array) {
  int32_t count = 0;
  // The tree is taken directly only when no groups wait in the list; otherwise both are brought
  // into one list first.
  if (set.root && !set.groups.first) {
    // The regions leave the tree with the caches that building and numbering them prepared, in the
    // order a list made from the tree would have (the reverse of the walk).
    pg_node::for_each(set.root, [&](PG_ENTRY& entry) { count += entry.item.group ? 1 : 0; });
    if (count == 0) return 0;
    array = std::make_unique<pkPOLY[]>(static_cast<size_t>(count));
    // The array fills from the back: with 3 regions, the first one walked goes to index 2 and the
    // last to 0. Both walks skip entries without a group, so the index ends exactly at 0.
    int32_t next = count;
    pg_node::for_each(set.root, [&](PG_ENTRY& entry) {
      if (entry.item.group) array[--next] = std::move(entry.item);
    });
  } else {
    set.tree_to_list();
    for (lPOLYGROUP* g = set.groups.first; g; g = g->next) ++count;
    if (count == 0) return 0;
    array = std::make_unique<pkPOLY[]>(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) array[i].set_group(set.groups.pop_front());
  }
  for (int32_t i = 0; i < count; ++i) array[i].prepare(true);
  return count;
}

bool NETLIST_EXTRACTOR::collect_board_layer(LAYER_POLY_SET& set) {
  const int board = current_board_layer;
  if (prepared_.contains(board)) return true;
  // Marked before composing, so a board layer is not tried again even if composing it fails.
  prepared_.set(board, true);
  // The set belongs to one board layer. Emptying it here keeps the drills of the previous one out,
  // also in the mask pass, which does not refill it.
  drill_through_ = LAYER_SET(false);
  if (number_elements_) {
    drill_layers_through(drill_through_, board, netlist_drill_layer);
    for (int layer = 1; layer <= MAX_LAYER; ++layer)
      if (drill_through_.contains(layer)) set_layer_state_bits(layer, false, LAYER_NEGATIVE | LAYER_SCRATCH);
  }
  const uint32_t saved_options = outline_options;
  // Only the selected-only bit comes from outline_mode_; the other options stay as they are. With
  // an outline mode of 0 the bit is cleared, so the run is not limited to selected elements.
  outline_options = (outline_options & ~OUTLINE_MODE_SELECTED_ONLY) | (outline_mode_ & OUTLINE_MODE_SELECTED_ONLY);
  const bool ok =
      number_board_layer_regions(set, board, number_elements_ ? &drill_through_ : nullptr, drop_empty_holes_);
  outline_options = saved_options;
  return ok;
}

// Gives the elements their nets from the composed regions in set. It depends on
// collect_board_layer having just filled drill_through_ for this same board layer.
void NETLIST_EXTRACTOR::number_board_layer_elements(LAYER_POLY_SET& set) {
  OPERATION_SCOPE operation;
  OUTLINE_SCOPE outlines;
  // The layer filter is a plain function without a context argument, so the drill set reaches it
  // through this pointer. The reset below clears it even when a cancel is thrown during numbering.
  current_drill_through = &drill_through_;
  struct DRILL_THROUGH_RESET {
    ~DRILL_THROUGH_RESET() { current_drill_through = nullptr; }
  } reset;
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (net_numbering_layer_filter(layer)) number_layer_elements(set, layer, numbering_progress);
}
