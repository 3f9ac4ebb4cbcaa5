#pragma once
// The import of files whose kind nobody stated: each file's type and data format are guessed
// (platform/file_type), the import kind and options are set from the guess, and the import loop
// runs. Also the file lists of the import commands, folders and zip archives, and the pre-scan of
// NC files for their dialect.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_type/file_type_guess.h"

// The names chosen together in a file dialog or dropped together, in order.
struct CFile_List {
  std::vector<std::string> names;

  // Calls fn with each name in order; false at the first false.
  template <class FN>
  bool for_each(FN fn) const {
    for (const std::string& n : names)
      if (!fn(n)) return false;
    return true;
  }
  // Layers first, first+1, ... (at most 255) take the names, relative to the folder; returns the
  // layer after the last one named.
  int name_layers(int first_layer, const char* folder) const;
};

// The guess's verbose mode by the messages mode: 1 for Background and Batch, 2 for Detailed, else 0.
int guess_verbosity();
// Shows "Guessing" while the file's type is guessed; true when a kind was recognised.
bool guess_file_type(IMPORT_GUESSFILE& record, const char* path, int verbose);

// The import options from a Gerber guess (import kind 0, options reset, the format fixed).
void set_guessed_gerber_options(const GUESS_RESULT& result);
// The import options from an NC guess; dialect_code 6 Excellon, 7 Wessel, 8 Sieb & Meyer.
void set_guessed_nc_options(const GUESS_RESULT& result, int dialect_code);

// File > Open of anything that is not a job file: guess, then import by the kind.
bool import_guessed_file(const char* path);
// Imports the file with the kind (the options reset first unless a Gerber or NC guess set them) and
// shows "Data loaded from '%s'".
bool start_guessed_import(int32_t kind, const char* path);

// One guessed file of a list or folder into the layer: 1 done, 0 failed or cancelled, -1 not
// importable, GUESS_RECORD_PASSED_OVER failed with its message shown, the other files unharmed.
// out_layer receives the layer the file suggested.
constexpr int GUESS_RECORD_PASSED_OVER = 2;
int import_guess_record(const GUESS_RESULT& result, const char* folder, int& out_layer, int layer, bool file_name_only);
// File > Import of one file into the layer.
bool import_listed_file(const char* path, int layer);
// A list of files (dropped, chosen together, or named on a command line) on consecutive free layers
// from the selected one; a folder or zip archive among them brings all of its files. True when
// every file was imported; a name that does not exist fails the list (error 25), and so does a list
// of which nothing was imported.
bool import_file_list_guessed(const CFile_List& list);
// A folder or a zip archive: every file of it is imported; result receives the names of the files
// imported, empty when nothing was.
std::string& import_directory_files(std::string& result, const char* folder_or_zip, bool is_zip);
// The folder (normalised first when asked) or the zip archive.
bool import_directory(std::string& result, bool normalise, const char* path);
bool import_zip(std::string& result, const char* path);

// The automatic aperture conversion: the conversion service writes an environment file (a private
// temporary file, removed afterwards in every case) that is then loaded, or imported with its data
// files when it is a whole job setting. With a macro text the macro file is converted instead.
bool run_aperture_conversion(const std::string& settings, const char* macro_text, int layer);
// An ".env" file is loaded directly; any other file is converted as an aperture list.
bool convert_aperture_file(const char* path, int layer);
// Whether a Gerber file needs apertures from elsewhere: false for one that defines its own (RS-274X
// aperture definitions, or an aperture list or parameter section in its comments).
bool needs_aperture_file(const char* path);

// The dialect an NC file's first lines declare: 8 "%%" and a number of 1000 or more, 6 "M48",
// 7 "M20" with an X, 9 "[Singulation Data]" or "[Tab]", 12 none. The file is rewound.
int prescan_nc_dialect(FILE* file);
// The same for the text of a file already read (and translated from its character coding).
int prescan_nc_dialect_text(const std::string& text);

// The offset chosen for data beyond the coordinate range; lives for one folder or list import.
struct GUESS_OFFSET {
  bool chosen = false;
  double x = 0, y = 0;  // database units
};
extern GUESS_OFFSET guess_offset;
