#pragma once
// The state of one netlist run, kept between the exported calls, with the library's exception, its
// fatal-error box and its progress and cancel helpers, all reaching the host through its ports.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "netlist_engine/dcode_table.h"
#include "netlist_engine/intermediate_files.h"
#include "netlist_engine/layer_stack.h"
#include "netlist_engine/options.h"
#include "netlist_engine/pads.h"
#include "netlist_engine/trellick.h"

// The library's exception: thrown by value after its message (if any) was shown once.
struct NET_EXCEPTION {
  int code = TLK_DATA_ERROR;
};

constexpr const char* FATAL_ERROR_CAPTION = "Trellick Netlist Fatal Error";

// Shows the message in the fatal-error box, then throws NET_EXCEPTION with the code.
[[noreturn]] void throw_net_error(int code, const std::string& message);
void show_fatal_message(const std::string& message);
// Throws NET_EXCEPTION 5 (no message) when Cancel was pressed; pending events are handled first.
void check_cancel();

platform::UI_PORT& tlk_ui();
platform::PROGRESS_DIALOG_PORT& tlk_progress();
platform::CANCEL_PORT& tlk_cancel();
// The host's clock when it gave one, else the system's.
std::time_t tlk_clock_now();

// One (net, board node) pair of the drill-hole index.
struct HOLE_NET {
  int32_t net = 0;
  BOARD_NODE* node = nullptr;
};

// Run-wide net numbering: N is the next number to give.
struct NET_NUMBERING {
  int32_t next_net = 1;
  int32_t first_non_plane_net = 0;
  bool first_layer_pending = true;
  bool first_non_plane_pending = true;
  bool plane_nets_from_1 = false;
};

struct TLK_RUN {
  KRX_APP_PARAMS params;  // the run's copy; its pointers reach the caller's job
  TLK_PARAM_BLOCK* block = nullptr;
  const NC_TOOL_TABLE* tools = nullptr;
  std::unique_ptr<TLK_DCODE_TABLE> dcodes;
  std::string base_filename;
  std::string step_and_repeat_text;
  uint8_t saved_outside_conversions = 0;
  bool export_requested = false;
  bool extraction_done = false;
  int64_t start_time = 0;
  UNIT_LIMITS limits;
  BOARD_STACK stack;
  NET_NUMBERING numbering;
  std::vector<std::vector<HOLE_NET>> hole_index;  // one entry per drill hole, in walk order
  DRILL_PADS drill_pads;
  TEMP_FILE_TABLE temp_files;
  std::vector<int32_t> net_map;
  std::vector<int32_t> trace_counts;
  std::vector<uint8_t> element_counts;
  int32_t short_circuits = 0;
  int32_t last_plane_net = 0;
  int32_t first_after_plane_nets = 0;
  int32_t last_net = 0;
  bool progress_open = false;
  int32_t progress_position = 0;
  bool cancelled = false;

  const TLK_DCODE_TABLE& dcode_table() const;
  // The run copy's job: the two databases and the layer table.
  ELEMENT_DB* databases() const { return params.element_dbs; }
  const LAYER_ATTR* layers() const { return params.layer_attrs; }
};

extern TLK_RUN run;

// Copies the caller's record into the run, field by field.
void copy_params(const KRX_APP_PARAMS& params);
void open_progress_dialog();
void close_progress_dialog();
// The library's own status texts get "..." appended.
void show_progress_text(const std::string& text);
// The bar's range (at most 32767) and steps; without an open dialog only the position moves.
void set_progress_range(int maximum);
void advance_progress(int steps);
// Frees what a run holds (lists, trees, net tables, hole index, dialog); with the D-code table too.
void release_run(bool with_dcode_table);
// Database units to the netlist files' unit: /100, halves to even.
int32_t convert_coordinate(int32_t value);
// Back to the state of a freshly loaded library (tests).
void reset_run_state();
