/*
 * Turns an import command and its dialog's answer into an action, carries the action out, and
 * translates the import settings to and from the encodings of the option pages. plan_import only
 * decides, and run_import_action then calls the import routine for the planned kind.
 * load_import_page_values builds a detached copy of the settings and store_import_page_values
 * writes it back, so edits to the copy have no effect until stored. The HPGL and bitmap options
 * also move between their live copies and the settings block, which has to be refreshed from them
 * before it is saved.
 */
#include "formats/import_options_pages.h"

#include <algorithm>

#include "formats/bitmap_import.h"
#include "formats/hpgl_reader.h"
#include "formats/import_commands.h"
#include "formats/import_dispatcher.h"
#include "formats/netlist_import.h"
#include "model/el_handle.h"
#include "model/job_load_save.h"
#include "model/settings_block.h"
#include "utility/file_dialogs.h"
#include "utility/paths.h"
#include "utility/process_state.h"

namespace {

using B = IMPORT_OPTIONS_BUTTON;
constexpr int UNCHANGED = IMPORT_KIND_UNCHANGED;
// Rows marked UNCHANGED leave the global import_kind alone. A command without a row gets an empty
// plan from plan_import, so a new dialog command needs a row here as well as a case in
// import_command_filter.
const IMPORT_COMMAND import_commands[] = {
    {ID_IMPORT_GERBER, "Import Gerber Files", true, IMPORT_GERBER, B::gerber_sheet},
    {ID_IMPORT_DRILL, "Import Drill/Rout Files", true, IMPORT_NC, B::drill_sheet},
    {ID_IMPORT_HPGL, "Import HPGL Files", true, IMPORT_HPGL, B::hpgl_sheet},
    {ID_IMPORT_DPF, "Import Barco DPF Files", true, IMPORT_DPF, B::none},
    {ID_IMPORT_ODB, "Import Valor ODB++ Files", true, IMPORT_CONVERTER_GERBER, B::from_dir},
    {ID_IMPORT_BITMAP, "Import Bitmap File", false, IMPORT_BITMAP, B::bitmap_options},
    {ID_IMPORT_JOB, "Import Job File", false, UNCHANGED, B::job_options},
    {ID_IMPORT_NETLIST, "Import Net File", false, UNCHANGED, B::netlist_options},
    {ID_IMPORT_NET_INFO, "Import Net Info From File", false, UNCHANGED, B::none},
    {ID_IMPORT_GUESS, "Guess and Import File", false, UNCHANGED, B::none},
};

uint8_t with_bit(uint8_t flags, uint8_t bit, bool on) { return static_cast<uint8_t>(on ? flags | bit : flags & ~bit); }

}  // namespace

const IMPORT_COMMAND* find_import_command(int command) {
  for (const IMPORT_COMMAND& c : import_commands)
    if (c.command == command) return &c;
  return nullptr;
}

// A command without a case leaves the string empty, whatever it held before.
void import_command_filter(int command, std::string& out) {
  out.clear();
  switch (command) {
    case ID_IMPORT_GERBER:
      build_filter_string(out, 1, {{"Gerber Files", "gb?;ge?;pho"}, {"Morvast Env", "env"}});
      break;
    case ID_IMPORT_DRILL: build_filter_string(out, 1, {{"NC Files", "dr?;rou;s&m"}}); break;
    case ID_IMPORT_HPGL: build_filter_string(out, 1, {{"HPGL Files", "hp*;plt"}}); break;
    case ID_IMPORT_DPF: build_filter_string(out, 1, {{"Barco DPF files", "dpf"}}); break;
    case ID_IMPORT_ODB: build_filter_string(out, -1, {{"Valor ODB++ files", "tgz;tar"}}); break;
    case ID_IMPORT_BITMAP: bitmap_file_filter(out); break;
    case ID_IMPORT_JOB: build_filter_string(out, 0, {{"Job Files", "bin"}}); break;
    case ID_IMPORT_NETLIST:
    case ID_IMPORT_NET_INFO: build_filter_string(out, 1, {{"Net Files", "f0*;ipc;net"}}); break;
    case ID_IMPORT_GUESS: build_filter_string(out, 1, {}); break;
    default: break;
  }
}

// The switch settles job, guess and netlist commands before the job-file test, so a netlist import
// is not turned into a merge when a job file is picked. Job and netlist commands start at
// first_layer, whereas a job file picked in a dialog such as the Gerber one is merged at
// current_layer.
IMPORT_ACTION plan_import(int command, const IMPORT_ANSWER& answer, int current_layer, int first_layer,
                          bool (*is_job_file)(const std::string& path)) {
  IMPORT_ACTION action;
  const IMPORT_COMMAND* row = find_import_command(command);
  if (!row) return action;
  if (!answer.confirmed) {
    // "From Dir" closes the dialog as cancelled; the folder it showed is the import.
    if (row->options == B::from_dir && answer.from_dir_pressed && !answer.shown_folder.empty()) {
      action.kind = IMPORT_ACTION_KIND::folder;
      action.paths = {answer.shown_folder};
    }
    return action;
  }
  if (answer.paths.empty()) return action;
  action.paths = answer.paths;
  const std::string& path = answer.paths.front();
  switch (command) {
    case ID_IMPORT_JOB: {
      // The job is merged under its own extension whatever name was typed.
      std::string job_path;
      with_extension(job_path, path.c_str(), "bin");
      action.kind = IMPORT_ACTION_KIND::merge_job;
      action.paths = {job_path};
      action.first_layer = first_layer;
      return action;
    }
    case ID_IMPORT_GUESS:
      action.kind = has_extension(path.c_str(), "zip") ? IMPORT_ACTION_KIND::zip : IMPORT_ACTION_KIND::guess;
      action.first_layer = current_layer;
      return action;
    case ID_IMPORT_NETLIST:
      action.kind = IMPORT_ACTION_KIND::netlist;
      action.first_layer = first_layer;
      return action;
    case ID_IMPORT_NET_INFO: action.paths.clear(); return action;
    default: break;
  }
  // One job file chosen in any other dialog is merged as a job rather than read in the dialog's format.
  if (answer.paths.size() == 1 && is_job_file && is_job_file(path)) {
    action.kind = IMPORT_ACTION_KIND::merge_job;
    action.first_layer = current_layer;
    return action;
  }
  action.kind = IMPORT_ACTION_KIND::file_list;
  return action;
}

bool run_import_action(int command, const IMPORT_ACTION& action) {
  // The path test must come before front(), which needs at least one element.
  if (action.kind == IMPORT_ACTION_KIND::nothing || action.paths.empty()) return false;
  const std::string& path = action.paths.front();
  switch (action.kind) {
    case IMPORT_ACTION_KIND::merge_job:
      return import_job_file(path, action.first_layer, current_flash_position.x, current_flash_position.y, true, false);
    case IMPORT_ACTION_KIND::zip: {
      std::string imported;
      return import_zip(imported, path.c_str());
    }
    case IMPORT_ACTION_KIND::guess: return import_listed_file(path.c_str(), action.first_layer);
    case IMPORT_ACTION_KIND::netlist: return import_reference_netlist(path, action.first_layer, netlist_import_flags);
    case IMPORT_ACTION_KIND::file_list:
    case IMPORT_ACTION_KIND::folder:
      // The kind has to be in place before import_selected_files starts. A folder taken from the
      // ODB++ dialog thus sets IMPORT_CONVERTER_GERBER, and the value is not put back here
      // afterwards.
      if (const IMPORT_COMMAND* row = find_import_command(command); row && row->import_kind != UNCHANGED)
        import_kind = row->import_kind;
      return import_selected_files(action.paths);
    default: return false;
  }
}

// With trailing zeros omitted, digits count from the left and the integer digits place the decimal
// point: 015 with two integer digits is 1.5. With leading zeros omitted they count from the right,
// so the decimal digits decide: 015 with four decimals is 0.0015. An explicit point needs neither.
DIGIT_ENABLING digit_enabling(bool import_mode, int zero_choice) {
  if (!import_mode) return {true, true};
  switch (zero_choice) {
    case 0: return {true, false};
    case 1: return {false, true};
    case 2: return {true, true};
    default: return {false, false};
  }
}

// Bit 0x04 is tested first and wins if 0x08 is set too. Only when both are clear does the
// leading-zero bit of byte 2 decide; the default record has it clear and gives 0.
int zero_choice(const NC_FORMAT_RECORD& r) {
  if (r.bytes[1] & 0x04) return 2;
  if (r.bytes[1] & 0x08) return 3;
  return (r.bytes[2] & 0x01) ? 1 : 0;
}

// The other bits of byte 1 survive: 0x88 with choice 2 becomes 0x84, while byte 2 goes from 0x02
// to 0x03. Choice 3 leaves byte 2 as it was, because zero_choice does not look at it then. A
// choice outside 0 to 3 only clears the two bits.
void store_zero_choice(NC_FORMAT_RECORD& r, int choice) {
  r.bytes[1] = static_cast<uint8_t>(r.bytes[1] & ~0x0C);
  switch (choice) {
    case 0: r.bytes[2] = with_bit(r.bytes[2], 0x01, false); break;
    case 1: r.bytes[2] = with_bit(r.bytes[2], 0x01, true); break;
    case 2:
      r.bytes[1] |= 0x04;
      r.bytes[2] |= 0x01;
      break;
    case 3: r.bytes[1] |= 0x08; break;
    default: break;
  }
}

IMPORT_PAGE_VALUES load_import_page_values() {
  const IMPORT_SETTINGS s = import_settings();
  IMPORT_PAGE_VALUES v;
  v.gerber_import_format[0] = s.gerber_format.flags;
  v.gerber_import_format[1] = s.gerber_format.int_digits;
  v.gerber_import_format[2] = s.gerber_format.dec_digits;
  v.gerber_import_coding = s.character_coding;
  uint8_t f = 0;
  f = with_bit(f, GIF_D03_MODAL, s.d03_modal);
  f = with_bit(f, GIF_D04_D09_ALLOWED, s.d04_to_d09);
  f = with_bit(f, GIF_ISOLATED_D01_DRAWS, s.isolated_d01_draws);
  f = with_bit(f, GIF_KEEP_ALL_FLASHES, s.keep_repeated_flashes);
  f = with_bit(f, GIF_INEXACT_ARC_MOVES_CENTRE, s.inexact_arcs_move_centre);
  v.gerber_interpret_flags = f;
  // The readers count the choices the other way round (0 ignore .. 2 make pads).
  v.zero_length_draws = static_cast<uint8_t>(2 - std::clamp(s.zero_length_draws, 0, 2));
  v.end_of_block = s.end_of_block;
  v.missing_d_assume_d2 = s.missing_d_is_move;
  v.data_after_m02 = static_cast<uint32_t>(s.end_of_program_mode);
  v.rs274x_import_flags = with_bit(with_bit(0, 0x01, s.macro_rotation_clockwise), 0x02, s.ln_names_layer);
  v.am_rotate_around = s.macro_rotation_centre;
  v.negative_layer_start = s.negative_layer_start;
  v.aperture_auto_flags = s.aperture_auto_flags;
  v.autoload_apertures = s.autoload_aperture_files ? 1 : 0;
  // Only bit 0x08 reflects a setting; the rest of the default 0x1A stays, so autotranscode off
  // gives 0x12.
  v.general_flags = with_bit(v.general_flags, GENERAL_AUTOTRANSCODE, s.autotranscode);
  const NC_FORMAT& d = s.drill_format;
  // The byte order is dialect, NC flags, format flags, integer digits, decimal digits, and
  // store_import_page_values must read it back the same way.
  v.nc_import_format.bytes[0] = static_cast<uint8_t>(d.dialect);
  v.nc_import_format.bytes[1] = d.nc_flags;
  v.nc_import_format.bytes[2] = d.format.flags;
  v.nc_import_format.bytes[3] = d.format.int_digits;
  v.nc_import_format.bytes[4] = d.format.dec_digits;
  v.drill_first_dcode = static_cast<uint32_t>(d.first_new_dcode);
  v.drill_ignore_zero_set = s.drill_ignore_zero_set;
  v.excellon_block_delete = s.excellon_block_delete;
  v.excellon_m00 = s.nc_m00;
  v.excellon_format2 = s.excellon_format2;
  v.hpgl_first_dcode = static_cast<uint32_t>(hpgl_import_options.first_dcode);
  v.hpgl_flags = hpgl_import_options.flags;
  v.netlist_import_flags = netlist_import_flags;
  v.bitmap_import_flags = bitmap_import_options.flags;
  v.bitmap_white_threshold = bitmap_import_options.threshold;
  v.import_first_layer = import_first_layer;
  return v;
}

// Starts from the current settings and overwrites only what the pages hold, so NC_FORMAT fields
// the pages lack, such as feed_rate, keep their values.
void store_import_page_values(const IMPORT_PAGE_VALUES& v) {
  IMPORT_SETTINGS s = import_settings();
  s.gerber_format = {v.gerber_import_format[0], v.gerber_import_format[1], v.gerber_import_format[2]};
  s.character_coding = v.gerber_import_coding;
  const uint8_t f = v.gerber_interpret_flags;
  s.d03_modal = f & GIF_D03_MODAL;
  s.d04_to_d09 = f & GIF_D04_D09_ALLOWED;
  s.isolated_d01_draws = f & GIF_ISOLATED_D01_DRAWS;
  s.keep_repeated_flashes = f & GIF_KEEP_ALL_FLASHES;
  s.inexact_arcs_move_centre = f & GIF_INEXACT_ARC_MOVES_CENTRE;
  // Undoes the reversal made on loading: 0 (make pads) becomes 2 and 2 (ignore) becomes 0. The
  // limit keeps the result from going negative, so a byte of 5 counts as 2 and gives 0.
  s.zero_length_draws = 2 - std::min<int>(v.zero_length_draws, 2);
  s.end_of_block = v.end_of_block;
  s.missing_d_is_move = v.missing_d_assume_d2;
  s.end_of_program_mode = static_cast<int32_t>(v.data_after_m02);
  s.macro_rotation_clockwise = v.rs274x_import_flags & 0x01;
  s.ln_names_layer = v.rs274x_import_flags & 0x02;
  s.macro_rotation_centre = v.am_rotate_around;
  s.negative_layer_start = v.negative_layer_start;
  s.aperture_auto_flags = v.aperture_auto_flags;
  s.autoload_aperture_files = v.autoload_apertures != 0;
  s.autotranscode = v.general_flags & GENERAL_AUTOTRANSCODE;
  NC_FORMAT& d = s.drill_format;
  d.dialect = static_cast<int8_t>(v.nc_import_format.bytes[0]);
  d.nc_flags = v.nc_import_format.bytes[1];
  d.format = {v.nc_import_format.bytes[2], v.nc_import_format.bytes[3], v.nc_import_format.bytes[4]};
  d.first_new_dcode = static_cast<int32_t>(v.drill_first_dcode);
  s.drill_ignore_zero_set = v.drill_ignore_zero_set;
  s.excellon_block_delete = v.excellon_block_delete;
  s.nc_m00 = v.excellon_m00;
  s.excellon_format2 = v.excellon_format2;
  // Up to this call only the local copy has changed; d refers into it, so the drill format has to
  // be complete by now.
  store_import_settings(s);
  // From here on the live options are written directly. The page's pen-aperture bit is masked out
  // and the live one kept: page flags 0x1A with live flags 0x02 store 0x0A.
  hpgl_import_options.first_dcode = static_cast<int32_t>(v.hpgl_first_dcode);
  // Pen apertures (0x10) are the reader's own bit, not the page's.
  hpgl_import_options.flags = static_cast<uint8_t>((v.hpgl_flags & ~HPGL_DEFINE_PEN_APERTURES) |
                                                   (hpgl_import_options.flags & HPGL_DEFINE_PEN_APERTURES));
  netlist_import_flags = v.netlist_import_flags;
  bitmap_import_options.flags = v.bitmap_import_flags;
  bitmap_import_options.threshold = v.bitmap_white_threshold;
  import_first_layer = v.import_first_layer;
}

namespace {
// Where the settings block keeps the HPGL and bitmap import options.
enum : uint16_t { SB_HPGL_FIRST_DCODE = 192, SB_HPGL_FLAGS = 196, SB_BITMAP_FLAGS = 556, SB_BITMAP_WHITE = 568 };
}  // namespace

// Overwrites the live options, so it belongs right after the block is filled; changes not yet put
// into the block are lost. Each flag word is cut to its low byte.
void reader_options_from_block() {
  hpgl_import_options.first_dcode = settings_block.word(SB_HPGL_FIRST_DCODE);
  hpgl_import_options.flags = static_cast<uint8_t>(settings_block.word(SB_HPGL_FLAGS));
  bitmap_import_options.flags = static_cast<uint8_t>(settings_block.word(SB_BITMAP_FLAGS));
  bitmap_import_options.threshold = settings_block.real(SB_BITMAP_WHITE);
}

// Has to run before the block is written out, or the block still holds its earlier values and
// misses what the pages stored. It uses the same four places as reader_options_from_block, so the
// values survive a round trip.
void reader_options_into_block() {
  settings_block.word(SB_HPGL_FIRST_DCODE) = hpgl_import_options.first_dcode;
  settings_block.word(SB_HPGL_FLAGS) = hpgl_import_options.flags;
  settings_block.word(SB_BITMAP_FLAGS) = bitmap_import_options.flags;
  settings_block.real(SB_BITMAP_WHITE) = bitmap_import_options.threshold;
}
