#pragma once
// The import road between a user's command and the readers: the import options every reader
// consults, the list of input files of one import run, the per-file loop that gives each file a
// layer and runs its reader under one guard, and the commands that fill the list (one file by name,
// an environment file with its data files, the files named by the layers, several selected files).
// The readers call back through ImportStart before they add elements and through
// end_of_program_action at an end of program.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "formats/coord_format.h"
#include "model/layers.h"

// ---- Options -----------------------------------------------------------------------------------

// The kinds of file of an import run (also the global import kind that the import dialog and the type
// guess set).
enum : int32_t {
  IMPORT_GERBER = 0,
  IMPORT_NC = 1,
  IMPORT_HPGL = 2,
  IMPORT_DPF = 3,
  IMPORT_CONVERTER_GERBER = 4,
  IMPORT_BITMAP = 5,
  IMPORT_NC_EXCELLON = 6,
  IMPORT_NC_WESSEL = 7,
  IMPORT_NC_SIEB_MEYER = 8,
};
extern int32_t import_kind;

enum : uint32_t {
  IMPORT_MACRO_ROTATION_CW = 0x001,
  IMPORT_ISOLATED_D01_DRAWS = 0x002,
  IMPORT_KEEP_REPEATED_FLASHES = 0x004,
  IMPORT_D03_MODAL = 0x008,
  IMPORT_D04_TO_D09 = 0x010,
  IMPORT_INEXACT_ARCS_MOVE_CENTRE = 0x020,
  IMPORT_FORMAT_FIXED = 0x040,
  IMPORT_AUTO_APERTURES = 0x080,
  IMPORT_AUTO_TRANSCODE = 0x100,
  IMPORT_LN_NAMES_LAYER = 0x200,
  IMPORT_NAMES_FROM_CURRENT_DIR = 0x400,
  IMPORT_FILE_NAME_ONLY = 0x800,
};

struct NC_FORMAT {
  int8_t dialect = 0;  // 0 Excellon, 1 Wessel, 2 Sieb & Meyer (the NC reader's dialect table)
  uint8_t nc_flags = 0;  // 0x04 all digits, 0x08 explicit decimal point, 0x80 tool sizes in the other units
  COORD_FORMAT format{COORD_ABSOLUTE, 2, 4};
  int32_t first_new_dcode = 501;
  // Output fields, read by the NC writer only.
  uint8_t zero_set = 0;
  uint8_t modes_line = 1;
  int32_t top_m_code = 0;
  int32_t bottom_m_code = 0;
  uint8_t feed_on = 0;
  uint8_t excellon_format = 0;
  double feed_rate = 0;
  int32_t sieb_meyer_format = 0;
};
// The zero-suppression mode: 0 trailing omitted, 1 leading omitted, 2 all digits, 3 decimal point.
int nc_zero_mode(const NC_FORMAT& f);
void set_nc_zero_mode(NC_FORMAT& f, int mode);

struct IMPORT_OPTIONS {
  COORD_FORMAT coord_format{COORD_LEADING_OMITTED | COORD_ABSOLUTE, 2, 4};
  NC_FORMAT nc_format;
  uint32_t flags = IMPORT_KEEP_REPEATED_FLASHES | IMPORT_INEXACT_ARCS_MOVE_CENTRE | IMPORT_AUTO_TRANSCODE |
                   IMPORT_NAMES_FROM_CURRENT_DIR;
  int32_t end_of_program_mode = 0;   // after M02: 0 a new layer, 1 the same layer, 2 discarded
  uint8_t macro_rotation_centre = 2;  // 0 each primitive's centre, 1 the aperture's, 2 automatic
  uint8_t negative_layer_start = 2;   // 0 LPD, 1 LPC, 2 automatic
  uint8_t nc_m00 = 2;                 // 0 end of program, 1 ignored, 2 next tool
  uint8_t end_of_block = 0;           // 0 '*' or '$', 1 CR or LF, 2 automatic
  uint8_t nonzero_fill = 0;
  uint8_t missing_d_is_move = 1;
  int32_t zero_length_draws = 2;      // 2 make pads, 1 ask, 0 ignore
  uint8_t character_coding = 0;       // 0 ASCII, 1 EBCDIC, 2 EIA

  // From the import settings, or (factory) to the factory values keeping both formats; both clear
  // the flags IMPORT_FORMAT_FIXED and IMPORT_FILE_NAME_ONLY.
  void ResetImportOptions(bool factory);
};
extern IMPORT_OPTIONS import_options;

// The import settings of the settings block, as the option pages edit them.
struct IMPORT_SETTINGS {
  COORD_FORMAT gerber_format{COORD_LEADING_OMITTED | COORD_ABSOLUTE, 2, 4};
  uint8_t character_coding = 0;
  NC_FORMAT drill_format;
  bool macro_rotation_clockwise = false;
  bool isolated_d01_draws = false;
  bool keep_repeated_flashes = true;
  bool d03_modal = false;
  bool d04_to_d09 = false;
  bool inexact_arcs_move_centre = true;
  bool autoload_aperture_files = false;
  bool autotranscode = true;
  bool ln_names_layer = false;
  bool from_layers_uses_current_directory = true;
  int32_t end_of_program_mode = 0;
  uint8_t nc_m00 = 2;
  int32_t zero_length_draws = 2;
  bool discard_path_in_layer_names = false;
};
extern IMPORT_SETTINGS import_settings;

// ---- The files of an import run --------------------------------------------------------------------

struct FILE_NDESC {
  std::string path;
  std::string layer_name;  // the name a converter gives the file's layer
  int32_t layer = 0;       // the layer the file must go to; 0: the next free layer
  LAYER_CFG layer_cfg{LAYER_VISIBLE, 0, LAYER_TYPE_NONE};  // type LAYER_TYPE_NONE keeps the layer's type
  int32_t kind = IMPORT_GERBER;
  int32_t saved_layer = 0;  // the layer whose attributes were saved before the load; 0 none
  std::string saved_name;
  int8_t saved_colour = 1;
  LAYER_CFG saved_cfg;

  FILE_NDESC() = default;
  // A file by its path, with the global import kind and the layer type its name suggests.
  static FILE_NDESC from_path(const char* path);
  // The file that the layer names, with the layer's number and setup.
  static FILE_NDESC from_layer(int layer);
};
extern std::vector<FILE_NDESC> import_file_list;

// The file a reader opens.
struct IMPORT_FILE {
  std::string path;
  int32_t word = 0;  // where reading resumes (an include's parent); 0 from the start
  int32_t kind = IMPORT_GERBER;
  std::string display_name;
  uint8_t flag = 0;        // 0 an ordinary file
  uint8_t polarity[2] = {255, 255};
  uint8_t spare = 0;
};
extern IMPORT_FILE current_import_file;

// Per file: the layer converter files go to (0 for others) and the polarity level the sink hands to
// ImportStart.
extern int32_t import_layer;
extern int32_t import_polarity;

// The state of an import run.
struct IMPORT_RUN_STATE {
  int32_t layer_current = 0;   // the layer receiving the current file's elements
  int32_t polarity_word = -1;  // its polarity selector; -1 after every layer change
  int8_t new_layer_state = -1;  // -1 run start, 0 layer in use, 1 the next element goes to a new layer
  std::set<int> imported_layers;
  std::string pending_layer_name;  // an "LN" name waiting for the next element
  lPOINT start_point;
  int32_t rout_path_number = 0;
  size_t index = 0;  // the entry of import_file_list being loaded
  int32_t next_free_layer = 1;  // noted after the run
  bool nets_seen = false;
};
extern IMPORT_RUN_STATE import_run;

// ---- The run and its callbacks -------------------------------------------------------------------------

// One run over the files the layers of the set name, or (layers null) over the file whose path is
// held as the name of layer 0. True when every file was loaded.
bool run_import(int32_t start_x, int32_t start_y, const LAYER_SET* layers, bool show_result, double offset_x,
                double offset_y);
bool import_one_file_desc(double offset_x, double offset_y);
// Called before elements of one type are added: prepares the layer and selects the insertion bucket.
bool ImportStart(uint8_t element_type, int32_t polarity_word);
// Called by the readers at an end of program followed by data; true stops reading the file.
bool end_of_program_action();
// Loads current_import_file as Gerber with the factory options.
bool load_converter_gerber();
// The layer the next element would go to.
int next_import_layer();

// ---- Commands ------------------------------------------------------------------------------------------

// One file (or an environment file with its files) into the job with the global import kind.
bool import_file_by_name(const char* path);
bool import_data_or_env_file(const char* path, int32_t start_x, int32_t start_y);
// File > Import > From Layers.
bool import_from_layers();
// Several files selected at once: consecutive layers from the selected one.
bool import_selected_files(const std::vector<std::string>& paths);
// Layer names that hold paths become file names, or names relative to the job's folder.
void shorten_layer_names(const std::set<int>& layers);

// Calls into the application shell and the view; the defaults do nothing.
namespace import_hooks {
// The job's folder (relative layer names are taken against it); empty: the current directory.
extern std::string (*job_folder)();
extern void (*set_job_name)(const char* name);
// The document takes the job's name after a first import into an empty job.
extern void (*name_document_after_import)();
// Fit the view to the data and report the changed layers.
extern void (*refresh_after_import)(bool nets_seen);
void reset_all();
}  // namespace import_hooks

// Readers of the kinds other than Gerber are installed by their own code; an absent one makes its
// kind unknown (error 97).
namespace import_readers {
extern bool (*gerber)(bool (*end_of_program)(), double offset_x, double offset_y);
extern bool (*nc)(double offset_x, double offset_y);
extern bool (*hpgl)();
extern bool (*dpf)();
extern bool (*bitmap)(const char* path);
void reset_all();
}  // namespace import_readers
