#pragma once
// The Gerber reader: one RS-274-D / RS-274X file (and the files it includes) into flashes, traces,
// arcs and polygons of the current import layer. It scans blocks with the data-file layer's block
// scanner, keeps the plotter's modal state, hands parameter blocks and G04 comments to the
// aperture-definition reader, and queues every element in the reader element sink.
//
// An error inside a file unwinds to the reader's entry (OPERATION_ABORT), which reports it by
// number; the read then fails, the sink's queue is discarded and the file's staged elements are
// dropped, so a failed file leaves the job as it was. A successful read leaves its elements in the
// staging tables for the import loop to commit.

#include <cstdint>
#include <string>

#include "formats/import_options.h"
#include "geometry/affine.h"

// The input transform of the Gerber, aperture and NC readers: scale from file numbers to database
// units (unit), size scale (factor, database units per file unit), scale factors, mirror, quarter
// turns and offset.
extern QuarterTurnXform input_transform;

// Reads the file named by current_import_file and the files it includes. The callback runs at M02
// (true ends the file); the offsets are subtracted from every transformed point. True on success.
bool ReadGerberFile(bool (*end_of_program_callback)(), double offset_x, double offset_y);

void SetCoordinateFormat(const COORD_FORMAT& format);
// The NC reader's entry: sets or clears the metric bit and makes the format current.
void set_nc_coordinate_format(COORD_FORMAT format, bool metric);
void compute_input_scale(QuarterTurnXform& transform, const COORD_FORMAT& format);
// The reader's current coordinate format.
const COORD_FORMAT& current_coord_format();

// Opens the record's path through the data-file layer (kind 0: Gerber block ends from the import
// options); false after error 25.
bool open_reader_file(IMPORT_FILE& file, int kind);
// The character coding to read a data file in: the coding asked for, but a file whose bytes are
// Gerber or NC data in EBCDIC or EIA (as our writers write them) is read in its own coding when
// plain ASCII was asked for, which no such file can be read in.
int data_file_coding(const std::string& path, int asked);
// The text after a ":---QTR:" marker at the start of a line (case ignored), else null.
const char* marker_payload(const char* line);
// D lies in 10..9999, or 4..9999 when the option allows D04 - D09 apertures.
bool is_aperture_dcode(int32_t dcode);

// Frees the scanner buffers and closes the file; the full form also ends the program in progress,
// frees the include stack, the step-and-repeat levels and the macros, and settles the apertures
// redefined during the read. False when settling ran out of D codes or tools (the error is shown and
// the file's staged elements are dropped).
bool finish_gerber_read(IMPORT_FILE& record, bool full);

// ---- Services of the reader to the aperture-definition reader ------------------------------------

// The G word of the block being parsed (a comment run ends at a block with another G code).
void set_parsed_g(int g);
bool parsed_g_pending();
// Closes an open contour and flushes the sink (a polarity, image or layer change); the next flash
// is never taken for a repeat of one before.
void end_program();
// The next flash is not a repeat of the last one (a new step-and-repeat block starts).
void forget_last_flash();
// The reader's position returns to the start point of the import run.
void reset_reader_position();
// The current file and database positions become the offset (OF).
void set_reader_offset(const lPOINT& offset);
// The current position in database units (M64 and OF).
lPOINT reader_position();
// Pushes the current file on the include stack with its resume offset and makes path the file to
// read next; false when the path cannot be opened (error reported).
bool include_file(const std::string& path);
// The include depth: nested includes beyond it are refused.
constexpr int MAX_INCLUDE_DEPTH = 16;
// The message name of the file being read (empty for converter files).
const std::string& reader_message_name();
// Notes a parameter the reader does not interpret (reported once per file as a warning).
void note_unread_parameter(const std::string& name);
// Called before a definition changes the D code's record: a failed read restores it.
void note_aperture_change(int32_t dcode);
