/*
 * Keeps the one global TLK_RUN that the netlist calls share, with the helpers that read and change
 * it. copy_params() brings in the caller's parameters; the port getters then choose the host's
 * ports from them, or else the platform's. Status text and progress steps reach the dialog once
 * run.progress_open is set, and release_run() and reset_run_state() take the state down again.
 */
#include "netlist_engine/run_state.h"

#include <algorithm>
#include <cmath>

#include "netlist_engine/adjacency.h"
#include "netlist_engine/pad_tree.h"
#include "netlist_engine/phase_nets.h"
#include "platform/cancel_port.h"
#include "platform/progress_dialog_port.h"
#include "platform/ui_port.h"
#include "utility/process_state.h"

TLK_RUN run;

namespace {

// A run holds pointers into its caller's job; a test must release it before it ends.
bool run_released() {
  return run.stack.conductive.empty() && run.stack.vias.empty() && !run.dcodes && !run.progress_open &&
         run.hole_index.empty() && run.net_map.empty() && run.drill_pads.empty();
}

// Registers during static initialization; run is defined above in the same file, so it is already
// constructed.
const bool run_state_registered = register_process_state("netlist engine run", run_released, reset_run_state);

}  // namespace

platform::UI_PORT& tlk_ui() {
  return run.params.ports && run.params.ports->ui ? *run.params.ports->ui : platform::ui_port();
}

platform::PROGRESS_DIALOG_PORT& tlk_progress() {
  return run.params.ports && run.params.ports->progress ? *run.params.ports->progress
                                                        : platform::progress_dialog_port();
}

platform::CANCEL_PORT& tlk_cancel() {
  return run.params.ports && run.params.ports->cancel ? *run.params.ports->cancel : platform::cancel_port();
}

std::time_t tlk_clock_now() {
  return run.params.ports && run.params.ports->clock ? run.params.ports->clock() : std::time(nullptr);
}

void show_fatal_message(const std::string& message) {
  tlk_ui().message_box(FATAL_ERROR_CAPTION, message, platform::BOX_OK | platform::BOX_ICON_STOP);
}

void throw_net_error(int code, const std::string& message) {
  show_fatal_message(message);
  throw NET_EXCEPTION{code};
}

void check_cancel() {
  platform::CANCEL_PORT& port = tlk_cancel();
  port.pump_messages();
  // Cancelling is sticky: after one Escape each later call throws again, until
  // open_progress_dialog() clears the flag.
  if (run.cancelled || port.escape_pressed()) {
    run.cancelled = true;
    throw NET_EXCEPTION{TLK_CANCELLED};
  }
}

const TLK_DCODE_TABLE& TLK_RUN::dcode_table() const {
  // Stands in while dcodes is null, so callers get a valid reference either way.
  static const TLK_DCODE_TABLE empty_table;
  return dcodes ? *dcodes : empty_table;
}

void copy_params(const KRX_APP_PARAMS& params) { run.params = params; }

void open_progress_dialog() {
  close_progress_dialog();
  const std::string& title = run.params.title;
  const size_t separator = title.find_last_of("/\\:");
  // Keeps what follows the last slash, backslash or colon: "C:\jobs\main" gives "main".
  const std::string name = separator == std::string::npos ? title : title.substr(separator + 1);
  const char* what = run.params.mode == 1 ? "Exporting Netlist Files" : "Extracting Netlist Data";
  tlk_progress().open(std::string(what) + " (" + name + ")", run.params.main_window);
  // The dialog starts with its bar at 0 of 100, until the stack builder gives the run's range.
  tlk_progress().set_range(100);
  tlk_progress().set_position(0);
  run.progress_open = true;
  run.cancelled = false;
}

void close_progress_dialog() {
  if (!run.progress_open) return;
  // The flag drops before close(), so a nested call returns at once.
  run.progress_open = false;
  tlk_progress().close();
}

void show_progress_text(const std::string& text) {
  if (run.progress_open) tlk_progress().set_text(text + "...");
}

void set_progress_range(int maximum) {
  if (run.progress_open) tlk_progress().set_range(std::min(maximum, 32767));
}

void advance_progress(int steps) {
  run.progress_position += steps;
  if (run.progress_open) tlk_progress().set_position(run.progress_position);
}

void release_run(bool with_dcode_table) {
  run.stack.release();
  run.hole_index.clear();
  // clear() alone would keep the vector's capacity.
  run.hole_index.shrink_to_fit();
  run.drill_pads = DRILL_PADS();
  close_progress_dialog();
  // The count arrays stay with the net map until here: later queries read them.
  run.net_map = {};
  run.trace_counts = {};
  run.element_counts = {};
  release_phase_nets();
  if (with_dcode_table) run.dcodes.reset();
}

// 250 gives 2 and 350 gives 4 in the default rounding mode.
int32_t convert_coordinate(int32_t value) { return static_cast<int32_t>(std::nearbyint(value / 100.0)); }

void reset_run_state() {
  // Must come before run is overwritten: closing needs progress_open and the host's port in
  // run.params, and a fresh TLK_RUN has neither.
  close_progress_dialog();
  release_phase_nets();
  release_adjacency();
  run = TLK_RUN();
}
