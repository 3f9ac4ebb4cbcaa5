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

#include "formats/import_options.h"
#include "model/layers.h"

// ---- Options -----------------------------------------------------------------------------------
// The option block, the coordinate and NC formats, the file being read and the import kinds 0 to 5
// are in import_options.h, shared with the readers.

// The NC kinds whose dialect a guess fixed.
enum : int32_t {
  IMPORT_NC_EXCELLON = 6,
  IMPORT_NC_WESSEL = 7,
  IMPORT_NC_SIEB_MEYER = 8,
};

// The zero-suppression mode of an NC format: 0 trailing omitted, 1 leading omitted, 2 all digits,
// 3 decimal point.
int nc_zero_mode(const NC_FORMAT& f);
void set_nc_zero_mode(NC_FORMAT& f, int mode);

// From the import settings, or (factory) to the factory values keeping both formats; both clear the
// flags IMPF_FORMAT_FIXED and IMPF_FILE_NAME_ONLY.
void ResetImportOptions(IMPORT_OPTIONS& options, bool factory);

// The import settings, decoded from the settings block, which is their only home: the option pages,
// the File Path Options toggles, job files and the settings file all read and write them there, so a
// confirmed page is kept across a restart and a job saves what the next import will use. The
// encodings of the pages (zero-length draws: 2 make pads, 1 ask, 0 ignore) are those of the options.
struct IMPORT_SETTINGS {
  COORD_FORMAT gerber_format;
  uint8_t character_coding = 0;
  NC_FORMAT drill_format;
  bool macro_rotation_clockwise = false;
  bool isolated_d01_draws = false;
  bool keep_repeated_flashes = false;
  bool d03_modal = false;
  bool d04_to_d09 = false;
  bool inexact_arcs_move_centre = false;
  bool autoload_aperture_files = false;
  bool autotranscode = false;
  bool ln_names_layer = false;
  int32_t end_of_program_mode = 0;
  uint8_t nc_m00 = 0;
  int32_t zero_length_draws = 2;
  bool discard_path_in_layer_names = false;
  uint8_t end_of_block = END_OF_BLOCK_ASTERISK;
  uint8_t missing_d_is_move = 1;
  uint8_t macro_rotation_centre = ROTATION_CENTRE_AUTO;
  uint8_t negative_layer_start = 2;  // 0 LPD, 1 LPC, 2 automatic
  uint8_t aperture_auto_flags = 0x01;
  uint8_t drill_ignore_zero_set = 0;
  uint8_t excellon_block_delete = 0;  // 0 follow BLKD, 1 always read, 2 always delete
  uint8_t excellon_format2 = 1;
  uint8_t nonzero_fill = 0;  // Setup > Self-intersecting Polygon Correction: 1 non-zero fill, 0 even-odd
};
// The settings as the block holds them now, and storing them into it (every field above).
IMPORT_SETTINGS import_settings();
void store_import_settings(const IMPORT_SETTINGS& s);

// ---- The files of an import run --------------------------------------------------------------------

struct FILE_NDESC {
  std::string path;
  std::string layer_name;                                  // the name a converter gives the file's layer
  int32_t layer = 0;                                       // the layer the file must go to; 0: the next free layer
  LAYER_CFG layer_cfg{LAYER_VISIBLE, 0, LAYER_TYPE_NONE};  // type LAYER_TYPE_NONE keeps the layer's type
  int32_t kind = IMPORT_GERBER;
  int32_t saved_layer = 0;  // the layer whose attributes were saved before the load; 0 none
  std::string saved_name;
  int8_t saved_colour = 1;
  LAYER_CFG saved_cfg;

  FILE_NDESC() = default;
  // A file by its path, with the global import kind and the layer type its name suggests.
  static FILE_NDESC from_path(const char* path);
  // The file that the layer names, with the layer's number and setup. A relative name is taken
  // against folder when one is given, else as the import options say.
  static FILE_NDESC from_layer(int layer, const char* folder = nullptr);
};
extern std::vector<FILE_NDESC> import_file_list;

// The path of the file that the layer names, as from_layer takes it.
std::string layer_file_path(int layer, const char* folder = nullptr);

// The state of an import run.
struct IMPORT_RUN_STATE {
  int32_t polarity_word = -1;   // the import layer's polarity selector; -1 after every layer change
  int8_t new_layer_state = -1;  // -1 run start, 0 layer in use, 1 the next element goes to a new layer
  std::set<int> imported_layers;
  int32_t rout_path_number = 0;
  size_t index = 0;             // the entry of import_file_list being loaded
  int32_t next_free_layer = 1;  // noted after the run
  bool nets_seen = false;
};
extern IMPORT_RUN_STATE import_run;

// ---- The run and its callbacks -------------------------------------------------------------------------

// One run over the files the layers of the set name, or (layers null) over the file whose path is
// held as the name of layer 0. True when every file was loaded. layer_files_folder, when given, is
// where the layers' relative file names lie (the folder of an environment file).
bool run_import(int32_t start_x, int32_t start_y, const LAYER_SET* layers, bool show_result, double offset_x,
                double offset_y, const char* layer_files_folder = nullptr);
bool import_one_file_desc(double offset_x, double offset_y);
// Installs the loop's callbacks for the readers (ImportStart and the layer choice, import_options.h)
// and the transcoding and comment-extension services the readers call. run_import installs them.
void install_import_hooks();
// The drill options page's "First New D Code" (10..9999), which tool-change transcoding and the tool
// apertures of routing paths start from; the constructed 501 when the setting is out of range.
int32_t drill_first_new_dcode();
// Called by the readers at an end of program followed by data; true stops reading the file.
bool end_of_program_action();
// Loads current_import_file as Gerber with the factory options.
bool load_converter_gerber();

// ---- Commands ------------------------------------------------------------------------------------------

// One file (or an environment file with its files) into the job with the global import kind. The
// data files an environment's layers name are taken from the environment's folder; the working
// folder stays where it was (paths the user gave elsewhere are taken from there).
bool import_file_by_name(const char* path);
bool import_data_or_env_file(const char* path, int32_t start_x, int32_t start_y);
// File > Import > From Layers.
bool import_from_layers();
// Several files selected at once: consecutive layers from the selected one. With Current Directory
// Is Set On Import the folder of the first file becomes the current directory after a success.
bool import_selected_files(const std::vector<std::string>& paths);
// Layer names that hold paths become file names, or names relative to the job's folder.
void shorten_layer_names(const std::set<int>& layers);

// Calls into the application shell and the view; the defaults do nothing.
namespace import_shell_hooks {
// The job's folder (relative layer names are taken against it); empty: the current directory.
extern std::string (*job_folder)();
// File > Import > File Path Options > "From Layers" Uses Current Directory, kept in the shell's
// profile (its only home); the default is the profile's default, off.
extern bool (*from_layers_uses_current_directory)();
// File > Open of an environment file: the shell makes its folder the current one (the default: the
// working folder stays).
extern void (*environment_opened)(const char* path);
// The job's file name with its extension; empty for a job without a name.
extern std::string (*job_file_name)();
// The job as the title bar names it: its file name, or the document's title while it has none (the
// default: the file name).
extern std::string (*job_title)();
extern void (*set_job_name)(const char* name);
// The document takes the job's name after a first import into an empty job.
extern void (*name_document_after_import)();
// The document is named after the folder or archive a first import into an empty job read, as when
// the command line opens it: the title bar shows its name, and a save asks where the job goes.
extern void (*name_document_after_folder)(const char* path);
// Fit the view to the data and report the changed layers.
extern void (*refresh_after_import)(bool nets_seen);
// The text of a component list just imported, kept by the document for View > Info > Components Text.
extern void (*keep_components_text)(const std::string& text);
void reset_all();
}  // namespace import_shell_hooks

// The Gerber reader can be replaced (tests put their own in its place); every other kind goes to its
// reader directly.
namespace import_readers {
extern bool (*gerber)(bool (*end_of_program)(), double offset_x, double offset_y);
void reset_all();
}  // namespace import_readers
