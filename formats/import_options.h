#pragma once
// What every reader of an import run consults: the import option block, the coordinate format of
// the Gerber, aperture and NC readers, the file being read and the per-file context of the import
// loop, and the calls a reader makes back into the import loop when it is about to add elements.
//
// The import commands own the loop; until they install their own, the defaults below put every
// element on the import layer (layer 1 unless set), which is what a reader and its tests need.

#include <cstdint>
#include <string>

#include "geometry/point.h"

// ---- Coordinate format ------------------------------------------------------------------------

enum : uint8_t {
  CF_LEADING_ZEROS_OMITTED = 0x01,  // digits count from the right, the last dec_digits are decimals
  CF_ABSOLUTE = 0x02,
  CF_METRIC = 0x04,
  CF_ALL_QUADRANT = 0x08,  // arcs start in G75 mode
};

// The three bytes {flags, integer digits, decimal digits} shared by the Gerber, aperture and NC
// readers and, as the output format, by the writers.
struct COORD_FORMAT {
  uint8_t flags = CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE;
  uint8_t int_digits = 2;
  uint8_t dec_digits = 4;
  bool operator==(const COORD_FORMAT&) const = default;
};

// ---- NC format ---------------------------------------------------------------------------------

struct NC_FORMAT {
  int8_t dialect = 0;    // 0 Excellon, 1 Wessel, 2 Sieb & Meyer
  uint8_t nc_flags = 0;  // 0x04 all digits present, 0x08 explicit decimal point, 0x80 tool sizes in the other unit
  COORD_FORMAT format{CF_ABSOLUTE, 2, 4};
  int32_t first_new_dcode = 501;
  // Read only by the NC writer.
  uint8_t zero_set = 0;
  uint8_t modes_line = 1;
  int32_t top_m_code = 0;
  int32_t bottom_m_code = 0;
  uint8_t feed_on = 0;
  uint8_t excellon_format = 0;
  double feed_rate = 0;
  int32_t sieb_meyer_format = 0;
};

// ---- Import options ----------------------------------------------------------------------------

enum : uint32_t {
  IMPF_MACRO_ROTATION_CW = 0x001,
  IMPF_ISOLATED_D01_IS_DRAW = 0x002,
  IMPF_KEEP_REPEATED_FLASHES = 0x004,
  IMPF_D03_MODAL = 0x008,
  IMPF_LOW_DCODES_ALLOWED = 0x010,
  IMPF_INEXACT_ARC_MOVES_CENTRE = 0x020,
  IMPF_FORMAT_FIXED = 0x040,
  IMPF_AUTO_APERTURES = 0x080,
  IMPF_AUTO_TRANSCODE = 0x100,
  IMPF_LN_NAMES_LAYER = 0x200,
  IMPF_FROM_LAYERS_CURRENT_DIR = 0x400,
  IMPF_FILE_NAME_ONLY = 0x800,
};

enum : int32_t { ZERO_LENGTH_IGNORE = 0, ZERO_LENGTH_ASK = 1, ZERO_LENGTH_MAKE_PADS = 2 };
enum : uint8_t { END_OF_BLOCK_ASTERISK = 0, END_OF_BLOCK_NEWLINE = 1, END_OF_BLOCK_AUTO = 2 };
enum : uint8_t { ROTATION_CENTRE_PRIMITIVE = 0, ROTATION_CENTRE_APERTURE = 1, ROTATION_CENTRE_AUTO = 2 };

// Constructed with the factory values (the Gerber data format above, ASCII).
struct IMPORT_OPTIONS {
  COORD_FORMAT coord_format;
  NC_FORMAT nc_format;
  uint32_t flags =
      IMPF_KEEP_REPEATED_FLASHES | IMPF_INEXACT_ARC_MOVES_CENTRE | IMPF_AUTO_TRANSCODE | IMPF_FROM_LAYERS_CURRENT_DIR;
  int32_t end_of_program_mode = 0;  // after M02: 0 a new layer, 1 the same layer, 2 discarded
  uint8_t macro_rotation_centre = ROTATION_CENTRE_AUTO;
  uint8_t negative_layer_start = 2;  // 0 LPD, 1 LPC, 2 automatic
  uint8_t nc_m00 = 2;
  uint8_t end_of_block = END_OF_BLOCK_ASTERISK;
  uint8_t nonzero_fill = 0;
  uint8_t missing_d_is_move = 1;
  int32_t zero_length_draws = ZERO_LENGTH_MAKE_PADS;
  uint8_t character_coding = 0;
};

extern IMPORT_OPTIONS import_options;

// Restores import_options when it goes out of scope (also on exceptions).
class IMPORT_OPTIONS_SCOPE {
 public:
  IMPORT_OPTIONS_SCOPE() : saved_(import_options) {}
  ~IMPORT_OPTIONS_SCOPE() { import_options = saved_; }
  IMPORT_OPTIONS_SCOPE(const IMPORT_OPTIONS_SCOPE&) = delete;
  IMPORT_OPTIONS_SCOPE& operator=(const IMPORT_OPTIONS_SCOPE&) = delete;

 private:
  IMPORT_OPTIONS saved_;
};

// ---- The file being read -----------------------------------------------------------------------

// File kinds of an import run.
enum : int32_t {
  IMPORT_GERBER = 0,
  IMPORT_NC = 1,
  IMPORT_HPGL = 2,
  IMPORT_DPF = 3,
  IMPORT_CONVERTER_GERBER = 4,
  IMPORT_BITMAP = 5,
};

struct IMPORT_FILE {
  std::string path;
  int32_t offset = 0;  // where reading resumes; 0 from the start with a full reset
  int32_t kind = IMPORT_GERBER;
  std::string display_name;
  uint8_t converter = 0;         // not 0: a file an outside converter wrote
  uint8_t first_polarity = 255;  // 255 not yet, 1 clear, 0 dark: the polarity of the file's first LP
  uint8_t negative_image = 255;  // set by IP: 1 negative
  uint8_t format_seen = 0;       // set by an accepted FS
};

extern IMPORT_FILE current_import_file;

// The global import kind: what the next import reads (IMPORT_GERBER, ...).
extern int32_t import_kind;
// The layer the converter's files go to (0 for other files), and the polarity level the sink hands
// to import_start: 0 at the start of a file, -1 dark, -2 clear.
extern int32_t import_layer;
extern int32_t import_polarity;
// The layer that receives the current file's elements.
extern int32_t import_layer_current;
// The point the readers start from, which is also the offset of their input transform.
extern lPOINT import_start_point;
// The name an "LN" parameter of the file gave.
extern std::string pending_layer_name;

// ---- Calls back into the import loop -----------------------------------------------------------

namespace import_hooks {

// Before elements of one type are added: prepares the layer and makes the insertion bucket of the
// current element handle (type, aperture, import layer, polarity level) the cursor bucket.
// element_type 0 flash, 1 trace, 2 arc, 3 polygon, 4 routing path, 6 text.
extern bool (*import_start)(int element_type, int32_t polarity_word);
// Prepares the next layer of the run for a new image polarity level; false when that fails.
extern bool (*prepare_next_layer)();
// The layer the next element would go to (used in messages).
extern int (*next_import_layer)();

void reset_all();

}  // namespace import_hooks

// The level parity that holds elements of a reader's polarity (-1 dark, -2 clear; 0 keeps the
// current level) on a layer: the file's polarity says what its elements are, the layer's scratch
// attribute which of its levels are clear, so on a scratch layer clear elements take the odd levels.
int32_t polarity_level_on_layer(int layer, int32_t polarity);

// The call the readers and the sink make (through the hook above).
inline bool ImportStart(int element_type, int32_t polarity_word) {
  return import_hooks::import_start(element_type, polarity_word);
}
