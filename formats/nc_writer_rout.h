#pragma once
// Where the routing paths of an NC file meet the drill writer: the paths of the layer set are
// collected with the step-and-repeat levels in force, grouped into runs of one tool, and each run
// is handed to the rout output of its dialect, which orders the paths and writes them (G00 ... M15
// ... M17 in Excellon, vertex lines and G45..G48 cycles in Sieb & Meyer).
//
// The rout output itself is not built yet: write_rout_run refuses a run with a message, so an
// export never drops routing paths without saying so.

#include <vector>

#include "formats/rout_order.h"
#include "model/element_db.h"
#include "utility/layer_set.h"

// Appends one entry per visible routing path of the layers of the set: layers ascending, the
// unselected and then the selected table (each while shown), step-and-repeat blocks entered with
// their level pushed on the entry's stack.
void collect_rout_paths(std::vector<EXPORT_PATH>& out, const LAYER_SET& set);

// The tool a path is cut with.
int rout_path_tool(const EXPORT_PATH& p);

// Writes one run of paths of one tool in the output dialect (NC_OUTPUT_EXCELLON or
// NC_OUTPUT_SIEB_MEYER) through nc_output_format and the data file.
void write_rout_run(int dialect, std::vector<EXPORT_PATH>& run);
