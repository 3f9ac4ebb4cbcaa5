#pragma once
// The window-free half of File > Import: the table of import commands (title, filter, kinds, what
// the Options button does), what happens with the paths a dialog returns, and the option pages'
// values in the encodings the settings block stores (load from the import settings, store back on
// OK only), with the enabling rules of their controls.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/netlist_import.h"

// What the Options button of an import dialog does.
enum class IMPORT_OPTIONS_BUTTON : uint8_t {
  none,
  gerber_sheet,    // the "Gerber Options" sheet (command 33022)
  drill_sheet,     // the "Drill Options" sheet (command 33267)
  hpgl_sheet,      // "HPGL Options"
  from_dir,        // "From &Dir": import the folder the dialog shows
  bitmap_options,  // "Import Bitmap Options"
  job_options,     // "Import Job Options"
  netlist_options  // "Import Netlist Options"
};

enum : int {
  ID_IMPORT_GERBER = 32869,
  ID_IMPORT_DRILL = 32772,
  ID_IMPORT_HPGL = 32870,
  ID_IMPORT_DPF = 33244,
  ID_IMPORT_ODB = 33256,
  ID_IMPORT_BITMAP = 33293,
  ID_IMPORT_JOB = 33161,
  ID_IMPORT_NETLIST = 32774,
  ID_IMPORT_NET_INFO = 33180,
  ID_IMPORT_GUESS = 33402,
  ID_IMPORT_DIRECTORY = 33225,
  ID_IMPORT_ZIP = 33230,
  ID_GERBER_IMPORT_OPTIONS = 33022,
  ID_DRILL_IMPORT_OPTIONS = 33267,
};

constexpr int IMPORT_KIND_UNCHANGED = -1;

struct IMPORT_COMMAND {
  int command;
  const char* title;
  bool several_files;
  int import_kind;  // IMPORT_KIND_UNCHANGED or the kind the command sets
  IMPORT_OPTIONS_BUTTON options;
};

// The row of an import command that shows a file dialog; null for others (Directory, Zip, ...).
const IMPORT_COMMAND* find_import_command(int command);
// The dialog's filter string (build_filter_string form).
void import_command_filter(int command, std::string& out);

// What the import dialog's answer leads to.
enum class IMPORT_ACTION_KIND : uint8_t {
  nothing,
  merge_job,  // import_job_file(path, first_layer, ...)
  zip,        // import_zip(path)
  guess,      // guess_and_import(path) at first_layer (the current layer)
  netlist,    // the reference-netlist import from first_layer
  file_list,  // every path with the command's import kind
  folder,     // the folder the dialog showed, as a one-element file list
};

struct IMPORT_ACTION {
  IMPORT_ACTION_KIND kind = IMPORT_ACTION_KIND::nothing;
  std::vector<std::string> paths;
  int first_layer = 0;
};

struct IMPORT_ANSWER {
  bool confirmed = false;
  bool from_dir_pressed = false;
  std::vector<std::string> paths;
  std::string shown_folder;
};

// The action for the command's answer. is_job_file tells whether one path is a job file (tested
// only when one file was chosen); current_layer and import_first_layer are the job's.
IMPORT_ACTION plan_import(int command, const IMPORT_ANSWER& answer, int current_layer, int import_first_layer,
                          bool (*is_job_file)(const std::string& path));

// Carries the action out with the import routines; true when something was imported. The command's
// import kind is set first for a file list or folder.
bool run_import_action(int command, const IMPORT_ACTION& action);

// Whether the left and right digit combos of a number-format page are enabled. Import pages follow
// the zero choice (0 omit trailing, 1 omit leading, 2 all digits, 3 explicit decimal point); export
// pages keep both enabled.
struct DIGIT_ENABLING {
  bool left;
  bool right;
  bool operator==(const DIGIT_ENABLING&) const = default;
};
DIGIT_ENABLING digit_enabling(bool import_mode, int zero_choice);

// ---- The pages' values, in the stored encodings --------------------------------------------------

// One NC number-format record: dialect, flags, format, left and right digits.
struct NC_FORMAT_RECORD {
  uint8_t bytes[5] = {0, 0x00, 0x02, 2, 4};
  bool operator==(const NC_FORMAT_RECORD&) const = default;
};
// The zero choice of the record (0 trailing omitted, 1 leading omitted, 2 all digits, 3 decimal
// point) and storing one: 0x04 and 0x08 of byte 1 are cleared first.
int zero_choice(const NC_FORMAT_RECORD& r);
void store_zero_choice(NC_FORMAT_RECORD& r, int choice);

enum : uint8_t {
  GIF_D03_MODAL = 0x01,
  GIF_D04_D09_ALLOWED = 0x02,
  GIF_ISOLATED_D01_DRAWS = 0x04,
  GIF_KEEP_ALL_FLASHES = 0x20,
  GIF_INEXACT_ARC_MOVES_CENTRE = 0x40,
};
enum : uint8_t { AAF_SAME_UNITS = 0x01, AAF_GERBER_UNITS = 0x02, AAF_COMMENTS = 0x04 };
enum : uint8_t { GENERAL_AUTOTRANSCODE = 0x08 };

struct IMPORT_PAGE_VALUES {
  uint8_t gerber_import_format[3] = {0x0B, 2, 3};
  uint8_t gerber_import_coding = 0;  // shared by the Gerber and the NC format pages
  uint8_t gerber_interpret_flags = GIF_ISOLATED_D01_DRAWS;
  uint8_t zero_length_draws = 0;  // 0 make pads, 1 ask, 2 ignore
  uint8_t end_of_block = 0;
  uint8_t missing_d_assume_d2 = 1;
  uint32_t data_after_m02 = 0;
  uint8_t rs274x_import_flags = 0;  // 0x01 clockwise, 0x02 LN names the layer
  uint8_t am_rotate_around = 2;
  uint8_t negative_layer_start = 2;
  uint8_t aperture_auto_flags = AAF_SAME_UNITS;
  uint8_t autoload_apertures = 0;
  uint8_t general_flags = 0x1A;
  NC_FORMAT_RECORD nc_import_format;
  uint32_t drill_first_dcode = 501;
  uint8_t drill_ignore_zero_set = 0;
  uint8_t excellon_block_delete = 0;
  uint8_t excellon_m00 = 0;
  uint8_t excellon_format2 = 1;
  uint32_t hpgl_first_dcode = 101;
  uint8_t hpgl_flags = 0x1A;
  uint8_t netlist_import_flags = 0x01;
  uint8_t bitmap_import_flags = 0;
  double bitmap_white_threshold = 20.0;
  int32_t import_first_layer = 1;
  bool operator==(const IMPORT_PAGE_VALUES&) const = default;
};

// The values as the import settings hold them now, and storing them back (the OK of a sheet).
IMPORT_PAGE_VALUES load_import_page_values();
void store_import_page_values(const IMPORT_PAGE_VALUES& v);

// The HPGL and bitmap import options are read from live copies beside their readers
// (hpgl_import_options, bitmap_import_options) whose home is the settings block: the settings file's
// load fills them from the block, the option pages store into them, and the settings file's save
// writes them back into the block first.
void reader_options_from_block();
void reader_options_into_block();

// The job-level first layer of a job or netlist import (the pages' "Layers Start At") and the
// netlist options live with the netlist import: formats/netlist_import.h.

// Ranges the pages check before they store.
constexpr int DRILL_FIRST_DCODE_MIN = 10, DRILL_FIRST_DCODE_MAX = 9999;
constexpr int HPGL_FIRST_DCODE_MIN = 10, HPGL_FIRST_DCODE_MAX = 9899;
constexpr double WHITE_THRESHOLD_MIN = 0.0, WHITE_THRESHOLD_MAX = 100.0;
