// The nine exports: each turns what its work throws into a result code and releases the run after a
// failure, so that the caller's only further call is the release.

#include <cstdio>
#include <ctime>
#include <new>
#include <stdexcept>

#include "netlist_engine/contour_tree.h"
#include "netlist_engine/extraction_passes.h"
#include "netlist_engine/intermediate_files.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/netlist_export.h"
#include "netlist_engine/run_state.h"
#include "platform/cancel_port.h"
#include "platform/outside_netlist/ravensill.h"
#include "platform/outside_netlist/tressamund.h"
#include "platform/progress_dialog_port.h"
#include "platform/ui_port.h"

namespace {

// Carries one netlist run through the shared `run` state, which outlives the single calls. The
// init call settles the options from a sheet or a macro string, and the start call resets the
// run's tables. D codes, tools and layer contours are then handed in before the extraction passes
// read them. Exporting needs a finished extraction, and in mode 1 the start call reuses the layer
// stack that an earlier mode 0 call built.
constexpr const char* OUT_OF_MEMORY_TEXT = "Out of memory.";

// An empty path means there is nothing to delete. The result of the removal is ignored, so a file
// that does not exist is no failure.
void delete_run_file(const char* extension) {
  const std::string path = intermediate_path(extension);
  if (!path.empty()) std::remove(path.c_str());
}

// The release that follows every failure and the null-argument call.
void release_all() {
  release_run(true);
  remove_intermediate_files();
}

// Runs `work` and returns its code. The two flags choose whether exhausted memory and a range
// error become result codes or are thrown on to the caller.
template <class WORK>
int guarded(WORK work, bool catch_bad_alloc, bool catch_range) {
  int result = TLK_OK;
  try {
    result = work();
  } catch (const NET_EXCEPTION& e) {
    // No box is shown for this exception; only its code goes back.
    result = e.code;
  } catch (const std::bad_alloc&) {
    if (!catch_bad_alloc) throw;
    show_fatal_message(OUT_OF_MEMORY_TEXT);
    result = TLK_OUT_OF_MEMORY;
  } catch (const std::out_of_range&) {
    if (!catch_range) throw;
    show_fatal_message("System error");
    result = TLK_DATA_ERROR;
  }
  // A failure code that `work` returns normally releases the run just as a thrown one does, for
  // instance TLK_NOTHING_TO_DO from tlk_start.
  if (result != TLK_OK) release_all();
  return result;
}

bool conductive_layers_present() { return !run.stack.conductive.empty(); }

// Outside conversions: the converter must start, and a step-and-repeat run needs its text; each adds
// its choices to the effective options.
bool start_outside_conversions(KRX_APP_PARAMS& params, const TLK_PARAM_BLOCK& block) {
  RAVENSILL_INIT_RECORD init{params.macro, nullptr};
  if (!InitializeZazadIruziNetlist(&init)) return false;
  // Null and empty text both add nothing, so no stray separator is left behind.
  if (init.text && *init.text) params.options_out += std::string(", ") + init.text;
  if (!(block.export_word & TLK_EXP_STEP_AND_REPEAT)) return true;
  const char* step_repeat = netlist_step_repeat_menu(params.macro);
  // Null ends the start as a failure, while an empty string is accepted and merely adds nothing to
  // the options.
  if (!step_repeat) return false;
  run.step_and_repeat_text = step_repeat;
  if (*step_repeat) params.options_out += std::string(", ") + step_repeat;
  return true;
}

}  // namespace

extern "C" {

int tlk_init(KRX_APP_PARAMS* params, TLK_PARAM_BLOCK* block) {
  if (!params || !block) return TLK_BAD_ARGUMENT;
  params->message_out.clear();
  copy_params(*params);
  run.block = block;
  if (params->mode == 1) {
    if (run.extraction_done) return TLK_OK;
    show_fatal_message(
        "You must first extract the netlist data before you may export it.\n"
        "Please extract the netlist data, then re-select this option.");
    return TLK_NOTHING_TO_DO;
  }
  if (params->mode != 0) return TLK_BAD_ARGUMENT;
  const bool outside = params->outside_conversions != 0;
  run.limits = UNIT_LIMITS::for_units(params->units);
  // Mode 1 returns before this line, so the value stays that of the last mode 0 call, and
  // tlk_start puts it back for the export.
  run.saved_outside_conversions = params->outside_conversions;
  run.export_requested = true;
  complete_defaults(*block, run.limits, outside);
  if (!params->macro) {
    // Applied before the sheet loads, so that it starts from the overridden values. The macro
    // branch applies them after parsing, so that they act on the parsed values.
    apply_outside_overrides(*block, outside);
    TRELLICK_SHEET sheet;
    sheet.load(*block, run.limits, run.base_filename, params->title, outside);
    TRELLICK_SHEET_VIEW* view = params->ports ? params->ports->option_sheet : nullptr;
    if (!view || !view->run_modal(sheet)) return TLK_CANCELLED;
    // Reached only when the sheet was accepted; a cancelled sheet leaves its edits out of the
    // block.
    sheet.save(*block, run.base_filename, params->options_out);
  } else {
    run.base_filename = without_extension(params->title);
    params->options_out = params->macro;
    const MACRO_RESULT parsed = parse_macro_string(params->macro, *block, run.limits, run.base_filename);
    if (!parsed.accepted) {
      show_fatal_message("Bad or missing " + parsed.rejected_key + " property value in macro string");
      return TLK_BAD_ARGUMENT;
    }
    apply_outside_overrides(*block, outside);
    run.export_requested = block->export_word & TLK_EXP_REQUESTED;
  }
  // Text from an earlier run must not survive when this one does not ask for step and repeat.
  run.step_and_repeat_text.clear();
  if (outside && !start_outside_conversions(*params, *block)) return TLK_CANCELLED;
  // A file format bit counts only if an export was requested. In a macro run, export word 0x00A0
  // holds the request and IPC356A bits, so options 0x0010 become 0x0030. With 0x0020 alone the
  // request is missing, and 0x0030 falls back to 0x0010.
  const bool files =
      run.export_requested && (block->export_word & (TLK_EXP_FORMAT4 | TLK_EXP_FORMAT2 | TLK_EXP_IPC356A));
  block->options =
      files ? (block->options | TLK_OPT_WRITE_EXPORT_FILES) : (block->options & ~TLK_OPT_WRITE_EXPORT_FILES);
  return TLK_OK;
}

int tlk_start(KRX_APP_PARAMS* params, TLK_PARAM_BLOCK* block) {
  if (!params || !block) return TLK_BAD_ARGUMENT;
  copy_params(*params);
  run.start_time = static_cast<int64_t>(tlk_clock_now());
  run.block = block;
  if (params->mode == 1) run.params.outside_conversions = run.saved_outside_conversions;
  else if (params->mode != 0) return TLK_BAD_ARGUMENT;
  return guarded(
      [&] {
        params->message_out.clear();
        open_progress_dialog();
        // The old table is freed before the new one is allocated, so the two never take up memory
        // together.
        run.dcodes.reset();
        run.dcodes = std::make_unique<TLK_DCODE_TABLE>();
        run.progress_position = 0;
        run.numbering = {};
        run.short_circuits = 0;
        if (params->mode == 0) {
          run.stack.build(run.params, block->options);
          set_progress_range(run.stack.progress_range);
        }
        // Checked in both modes; in mode 1 it tests the stack kept from the extraction.
        if (!conductive_layers_present()) {
          show_fatal_message("No board layers contain data.");
          return static_cast<int>(TLK_NOTHING_TO_DO);
        }
        if (params->mode == 0) {
          delete_run_file("rep");
          delete_run_file("sct");
        }
        return static_cast<int>(TLK_OK);
      },
      true, false);
}

int tlk_put_dcode_data(const KRX_DCODE_DATA* data) {
  if (!data) return TLK_BAD_ARGUMENT;
  return guarded(
      [&] {
        // Lets D codes arrive when no table exists yet.
        if (!run.dcodes) run.dcodes = std::make_unique<TLK_DCODE_TABLE>();
        run.dcodes->put(*data, run.params.mode == 1);
        return static_cast<int>(TLK_OK);
      },
      false, false);
}

// Only the pointer is kept, so the caller's table must stay valid for as long as the run reads it.
void tlk_put_NC_data(const NC_TOOL_TABLE* tools) { run.tools = tools; }

int tlk_ready_for_board_data() {
  return guarded(
      [] {
        prepare_drill_data();
        return static_cast<int>(TLK_OK);
      },
      true, false);
}

int tlk_build_layer_data(int board_layer, pkPOLY* contours, int count) {
  return guarded(
      [&] {
        take_layer_contours(board_layer, contours, count);
        return static_cast<int>(TLK_OK);
      },
      true, true);
}

int tlk_extract_nets(KRX_APP_PARAMS* params) {
  if (!params) {
    // A null argument still ends the run: everything is released and the call reports a
    // cancellation.
    release_all();
    return TLK_CANCELLED;
  }
  return guarded(
      [&] {
        run_extraction_passes();
        // The net map and the count arrays stay until release: later queries read them.
        run.hole_index = {};
        close_progress_dialog();
        // Short circuits are only a warning, and the result stays TLK_OK.
        if (run.short_circuits > 0) params->message_out = "Possible short circuits were detected.";
        return static_cast<int>(TLK_OK);
      },
      true, false);
}

bool tlk_progress_message(const char* text) {
  // Waiting messages are handled first, so that a cancel or Escape among them can be seen by the
  // test below.
  tlk_cancel().pump_messages();
  if (!run.progress_open || run.cancelled || tlk_cancel().escape_pressed()) return false;
  tlk_progress().set_text(text ? text : "");
  return true;
}

// Has its own handlers instead of `guarded`, whose release would also remove the intermediate
// files. Success and handled failures both end in the same partial release, so another export
// needs a new extraction first.
int tlk_export_net_list() {
  int result = TLK_OK;
  try {
    if (!run.extraction_done || !run.block) {
      result = TLK_NOTHING_TO_DO;
    } else if (run.block->options & TLK_OPT_INDIVIDUAL_LAYERS) {
      export_layer_netlists();
    } else {
      export_combined_netlist();
    }
  } catch (const NET_EXCEPTION& e) {
    result = e.code;
  } catch (const std::bad_alloc&) {
    show_fatal_message(OUT_OF_MEMORY_TEXT);
    result = TLK_OUT_OF_MEMORY;
  }
  // The D codes and the intermediate files stay for the host's next call, as after an extraction.
  release_run(false);
  // The released run holds nothing to export again.
  run.extraction_done = false;
  return result;
}

}  // extern "C"
