#pragma once
// The NC reader: one drill or rout program in the Excellon, Wessel or Sieb & Meyer dialect into
// elements of the current import layer. A hole is a flash of the NC-tool aperture of its tool, a
// slot (G85) a trace, a drilled circle (G84) a full-circle arc, canned text (M97, M98) a text block
// in the "4X7" or "5X7" dot font, a routed contour (G00 ... M15 ... M16, Sieb & Meyer G01 to G03, the
// canned circles and rectangles) a routing path with its tool, cutter side and number.
//
// A file that fails (a numbered error shown, a No to a bad-block question, a cancel) leaves the job
// as it was: its staged elements are dropped, the apertures it made are removed and the NC tool table
// is restored.

#include <cstdint>

// The dialect table shared with the NC writer (whose dialect number is the index plus 6).
constexpr int NC_DIALECT_COUNT = 5;
const char* nc_dialect_name(int index);

// Besides the import options' NC format, the reader follows the Drill Options the import settings
// hold (import_commands.h): the Excellon format and block-delete choices and Ignore Zero Set.
//
// Reads current_import_file (kind NC) into the staging tables; the offset (database units) is
// subtracted from every absolute coordinate. True when the file was read; false after a reported
// error, a refused question or a dialect that cannot be read.
bool ReadNCFile(double offset_x, double offset_y);

// At the start of an import run of NC files: the routing paths of the run are numbered on from the
// next ten above the job's highest path number (from 1 in a job without tools).
void compute_rout_path_number_base();
