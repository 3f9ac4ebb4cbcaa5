#pragma once
// The NC drill writer: the drill data of a set of layers as one Excellon, Wessel or Sieb & Meyer
// file. An optional header with the tool table, then unit by unit (a tool on the lowest layer that
// uses it) the holes, slots, drilled circles and canned text, step-and-repeat blocks as dialect
// codes or expanded copies, the routing paths of the same layers through the rout output, then the
// trailer. The output is byte-exact: the same job and options give the same bytes (apart from the
// optional time stamp lines).
//
// WriteNCFile writes into the data file the export driver opened; export_nc_file opens the target
// itself through the data-file layer (a temporary file that replaces the target only after a clean
// close) and is the entry point for callers without the driver.

#include <cstdint>
#include <string>

#include "formats/import_options.h"
#include "formats/output_format.h"
#include "utility/layer_set.h"

class SETTINGS_BLOCK;

// Output dialect numbers: the index of the NC dialect table plus 6. Other numbers (the table's
// entries 3 and 4, which only a settings file can hold) write bare data without header, tools,
// routing or trailer.
enum : int {
  NC_OUTPUT_EXCELLON = 6,
  NC_OUTPUT_WESSEL = 7,
  NC_OUTPUT_SIEB_MEYER = 8,
};

// Option bits of the export NC format (NC_FORMAT::nc_flags of the export instance), beside the
// number-format bits NC_BOTH_COORDINATES, NC_ALL_DIGITS and NC_DECIMAL_POINT of output_format.h.
enum : uint8_t {
  NCO_TOOL_PARAMETERS = 0x01,  // tool table in the header (Excellon) or trailer (Sieb & Meyer)
  NCO_SR_CODES = 0x10,         // step-and-repeat blocks as codes (otherwise expanded)
  NCO_TIME_STAMP = 0x20,       // time stamp lines before the Sieb & Meyer header
  NCO_UNITS_LINE = 0x40,       // the Excellon INCH/METRIC line
  NCO_NO_R_REPEATS = 0x80,     // Excellon repeats one copy per line instead of "R" counts
};

// The NC output options of the job settings (the export instance of NC_FORMAT), starting from the
// settings block's defaults so that a run without a settings file (camtool, a test) writes what the
// desktop writes. The Sieb & Meyer header may set its integer digits to 2 and stores its format code
// in sieb_meyer_format; both stay after the run.
extern NC_FORMAT nc_output_options;

// The NC output options record as the settings block holds it (sieb_meyer_format is not kept there).
NC_FORMAT nc_output_options_from_block(const SETTINGS_BLOCK& block);
void nc_output_options_into_block(const NC_FORMAT& nc, SETTINGS_BLOCK& block);
// How many NC files were written without a drill or rout unit (the layers held no NC tool and no
// routing path; the user was told). Callers that must fail on such a file clear it first.
extern int nc_empty_outputs;
// The number format record of the NC writer and the rout output (separate from the Gerber one).
extern OUTPUT_FORMAT nc_output_format;

// The Sieb & Meyer format code of a coordinate format before the character-coding and zero-set
// additions (0 for a format the dialect has no code for); sets two_integer_digits when the code
// wants the inch format written with two integer digits.
int sieb_meyer_base_code(const COORD_FORMAT& format, bool decimal_point, bool& two_integer_digits);

// Error 195 for a point outside the output range; ends the export with OPERATION_ABORT.
[[noreturn]] void report_nc_overflow(int64_t x, int64_t y);

// Writes the whole NC file for the layers of the set into the open data file. False when the user
// declined warning 26 for an unmapped tool (the error number -1 is then recorded). Declined warnings
// 21 and 22 and overflowing coordinates unwind with OPERATION_ABORT; numbers that do not fit the
// format throw QTR_EXCEPTION. The path only feeds the progress text.
bool WriteNCFile(const std::string& path, const LAYER_SET& set);

// Opens path through the data-file layer with the export's character coding, writes the NC file and
// replaces the target only when everything succeeded; on any failure the old file stays as it was
// and the reason has been shown. True when the file was written.
bool export_nc_file(const std::string& path, const LAYER_SET& set);
