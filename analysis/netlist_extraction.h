#pragma once
// The program's side of a netlist extraction: the D codes in use, the NC tools and every board
// layer's copper regions (each element numbered with the region under it) handed to the netlist
// engine in the order it requires, and the engine's results mapped to success or failure.

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/trellick_library.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "utility/layer_set.h"

class LAYER_POLY_SET;
struct APERTURE;

// Aperture flag bits of a run: used by an element, blanked for the run.
enum : uint32_t { APERTURE_USED_IN_RUN = 0x20, APERTURE_BLANKED_FOR_RUN = 0x80 };

// The job's file name without its extension.
std::string job_title();

// The one drill layer of the job (0: none), set by check_single_drill_layer.
extern int32_t netlist_drill_layer;
// True when at most one of the layers is a drill layer (PAD, DRI or PTH); else error 184 naming them.
bool check_single_drill_layer(const LAYER_SET& layers);

// One KRX_DCODE_DATA per aperture marked used, in D-code order, handed to the sink; false on the
// first sink result other than expected, or after error 192 (unmapped D code) or 193 (unmapped tool).
using DCODE_SINK = int (*)(const KRX_DCODE_DATA*);
bool send_dcode_table(DCODE_SINK sink, int expected, bool keep_outlines);
// The kind a used aperture reaches the engine with, and the record filled for it (outline built when
// keep_outline); -1 after error 192 or 193.
int fill_dcode_data(const APERTURE& aperture, uint32_t index, KRX_DCODE_DATA& data, bool keep_outline);

// Zero-size used apertures (and, when asked, used non-plated NC tools) do not conduct during a run:
// blanked and marked for the run, unblanked when the guard ends.
class NETLIST_APERTURE_GUARD {
 public:
  explicit NETLIST_APERTURE_GUARD(bool blank_nonplated);
  ~NETLIST_APERTURE_GUARD();
  NETLIST_APERTURE_GUARD(const NETLIST_APERTURE_GUARD&) = delete;
  NETLIST_APERTURE_GUARD& operator=(const NETLIST_APERTURE_GUARD&) = delete;
};

// The board layer's copper regions built into the set (the extra layers composed in too) and
// numbered 1, 2, ... in the set's tree order; with drop_empty_holes a hole that encloses no other
// region is closed. False when the build failed or was cancelled (the reason shown).
bool number_board_layer_regions(LAYER_POLY_SET& set, int board_layer, const LAYER_SET* extra, bool drop_empty_holes);
// Every element of the layer (both databases, paint levels) takes the whole value word of the region
// under it; an element over no region keeps its word. progress is called for every eighth element.
void number_layer_elements(LAYER_POLY_SET& regions, int layer, void (*progress)(uint32_t count));

// Elements in step-and-repeat blocks and groups take no part in a netlist: the engine walks the
// layers' own lists, and a block's record is one element drawn many times, which one net word cannot
// describe. Warning 72 names each of the layers that hold such elements, with their count and the
// place of the first; true when there were some.
bool warn_of_elements_in_blocks(const LAYER_SET& layers);

// False after error 40 when the export's options ask for what it cannot write: step-and-repeat
// netlist data (the outside conversion is not part of the system), or an IPC-356A file of board
// layers processed individually; after error 42 when they select no netlist file at all. options:
// the effective options text; block: as tlk_init left it.
bool export_writable(const std::string& options, const TLK_PARAM_BLOCK& block);

// One extraction. The layer states it changes come back when it ends.
class NETLIST_EXTRACTOR {
 public:
  NETLIST_EXTRACTOR(const TRELLICK_API& api, uint8_t outline_mode);
  ~NETLIST_EXTRACTOR();
  NETLIST_EXTRACTOR(const NETLIST_EXTRACTOR&) = delete;
  NETLIST_EXTRACTOR& operator=(const NETLIST_EXTRACTOR&) = delete;

  // With keep_for_export the run is reopened after a successful extraction for an export (mode 1,
  // the D codes and tools sent again) before it is released.
  bool extract(bool combine, bool midpoints_by_mask, bool keep_for_export = false);
  // Extracts, keeps the run and writes the netlist files the options ask for: the export's result
  // (TLK_OK), or -1 when the extraction itself failed.
  int extract_and_export(bool combine);

  // The base of the engine's file names (the job's path without extension when empty).
  void set_title(const std::string& title) { title_ = title; }
  // Option text in place of the driver's own (a script's choice of options).
  void set_macro(const std::string& macro) { macro_ = macro; }
  // The program's option sheet: without a macro text of the caller's, the user settles the options
  // there (extract's own choices then do not apply); a sheet that ends without OK ends the run.
  void set_option_sheet(TRELLICK_SHEET_VIEW* sheet) { option_sheet_ = sheet; }
  // The board numbers the job gave its layers (0..255), where the caller numbered some apart for the
  // run: the reports name these.
  void set_job_board_numbers(const uint8_t* numbers) { job_board_numbers_ = numbers; }
  // The extraction's message ("Possible short circuits were detected." when it found any); empty
  // after a clean run.
  const std::string& message_out() const { return message_out_; }
  const std::string& options_out() const { return options_out_; }
  const TLK_PARAM_BLOCK& block() const { return block_; }

 private:
  struct CONTOUR_SLOT {
    std::unique_ptr<pkPOLY[]> array;
    int32_t count = 0;
  };
  using PASS_FILTER = bool (*)(int layer);

  bool run(KRX_APP_PARAMS& params);
  bool reopen_for_export(KRX_APP_PARAMS& params);
  bool run_pass(PASS_FILTER filter, bool number_elements, bool drop_empty_holes);
  static bool prepare_board_layer_callback(void* self);
  bool prepare_board_layer();
  bool collect_board_layer(LAYER_POLY_SET& set);
  // Moves the set's regions into a new array, prepared; returns their number.
  static int32_t take_prepared_regions(LAYER_POLY_SET& set, std::unique_ptr<pkPOLY[]>& array);
  void number_board_layer_elements(LAYER_POLY_SET& set);

  const TRELLICK_API& api_;
  uint8_t outline_mode_;
  LAYER_CFG saved_cfgs_[255];
  LAYER_SET prepared_;
  LAYER_SET drill_through_;
  CONTOUR_SLOT slots_[256];
  bool number_elements_ = false;
  bool drop_empty_holes_ = false;
  bool failed_call_ = false;
  bool export_files_ = false;
  int export_result_ = -1;
  TLK_PARAM_BLOCK block_;
  std::string title_;
  std::string macro_;
  TRELLICK_SHEET_VIEW* option_sheet_ = nullptr;
  const uint8_t* job_board_numbers_ = nullptr;
  std::string message_out_;
  std::string options_out_;
};
