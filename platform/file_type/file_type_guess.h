#pragma once
// The file-type guess of the import: what kind of data a file holds and, where its content says so,
// the coordinate format (integer and decimal digits, zero suppression, absolute or incremental),
// the units, the arc mode, the character coding and whether '*' ends its blocks. Only the first
// GUESS_PREFIX_BYTES of a file are read. Also the listing of a folder's files with their guesses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_type/zip_archive.h"

// The kinds the import dispatcher tells apart.
enum : int32_t {
  GUESS_UNKNOWN = -1,       // listed in a folder, but of no known kind
  GUESS_ENVIRONMENT = 0,    // environment file
  GUESS_APERTURE_LIST = 1,  // aperture list without data
  GUESS_HPGL = 2,
  GUESS_GERBER_X = 3,  // RS-274X
  GUESS_EXCELLON = 4,
  GUESS_WESSEL = 5,
  GUESS_SIEB_MEYER = 6,
  GUESS_NC_NEEDS_TOOLS = 7,  // NC data whose tools come from an aperture conversion
  GUESS_GERBER_D = 8,        // RS-274-D, apertures not in the file
  GUESS_GERBER_MDA = 9,      // Gerber with an embedded aperture list or a parameter section
  GUESS_FOLDER = 10,
  GUESS_ZIP = 11,
  GUESS_JOB = 15,  // the system's job file
  GUESS_DPF = 18,
  GUESS_BITMAP = 19,
  GUESS_DRC_ERRORS = 20,  // the design-rules check's errors file
  GUESS_QUOTE = 21,
  GUESS_IPC_D_356 = 22,  // a netlist: not importable on its own
  GUESS_CONVERTER_GERBER = 34,
};

// Zero suppression of the guessed format.
enum : int32_t {
  GUESS_TRAILING_OMITTED = 0,
  GUESS_LEADING_OMITTED = 1,
  GUESS_ALL_DIGITS = 2,
  GUESS_DECIMAL_POINT = 3,
};

constexpr size_t GUESS_PREFIX_BYTES = 64 * 1024;

// One file's guess. The defaults are what a caller sees for anything the content does not tell.
struct GUESS_RESULT {
  std::string path;
  int32_t kind = 0;
  int8_t layer = -1;         // layer suggested for the file; -1 none
  std::string second_name;   // the aperture file or converted output; empty
  uint8_t inch = 1;          // 1 inch, 0 metric
  uint8_t absolute = 1;      // 1 absolute, 0 incremental
  uint8_t format_known = 0;  // the file states its coordinate format
  int32_t integer_digits = 2;
  int32_t decimal_digits = 4;
  int32_t all_quadrant = 0;  // multi-quadrant arcs (G75)
  int32_t zeros = GUESS_LEADING_OMITTED;
  int32_t coding = 0;                  // 0 ASCII, 1 EBCDIC, 2 EIA
  double extents[4] = {0, 0, 0, 0};    // xmin, ymin, xmax, ymax in file units (Gerber, Excellon, Wessel)
  uint8_t asterisk_ends_block = 1;     // 0: line ends end blocks
  uint8_t nc_tool_units_opposite = 0;  // NC tool diameters in the other unit system
  uint8_t needs_offset = 0;            // the data lies beyond the coordinate range
};

// What the import hands to the guess: the path, one word, and the result to fill.
struct IMPORT_GUESSFILE {
  std::string path;
  int32_t word = 0;
  GUESS_RESULT result;
};

// Fills record->result for the file record->path. Returns a short name of the kind, or null when the
// file cannot be read or its kind is not recognised. verbose, text and product_id are accepted as
// the callers pass them; the guess shows nothing.
const char* GuessFileType(IMPORT_GUESSFILE* record, int verbose, const char* text, int product_id);

// The guess of the first bytes of a file (at most GUESS_PREFIX_BYTES are looked at); null when the
// kind is not recognised. result.path is left as it is.
const char* guess_file_content(std::string_view prefix, GUESS_RESULT& result);

// A listing request: the folder, or "Directory=" followed by the folder, or "Zip=" followed by the
// path of a zip archive.
struct IMPORT_DIR_INFO {
  std::string request;
  int32_t product_id = 0;
  uint32_t options = 0;
  ZIP_LIMITS zip_limits;              // what one archive may unpack
  std::vector<GUESS_RESULT> entries;  // out: one per file, kind GUESS_UNKNOWN when not recognised
  // out, archives only: the private folder the files were unpacked into (the caller removes it with
  // delete_temp_folder when the import is done), the entries left out ("name: reason") and why the
  // archive could not be read to its end.
  std::string unpacked_folder;
  std::vector<std::string> refused;
  std::string error;
};

// A folder: the regular files directly in it (hidden ones left out), in name order. An archive: its
// files unpacked (zip_archive.h), in name order. Each file with its guess. Returns their names joined
// with ", "; empty when there is nothing to import.
std::string GetImportDirectoryInformation(IMPORT_DIR_INFO* info);
