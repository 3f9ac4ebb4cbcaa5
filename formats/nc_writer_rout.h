#pragma once
// Where the routing paths of an NC file meet the drill writer: the paths of the layer set are
// collected with the step-and-repeat levels in force, grouped into runs of one tool, and each run
// is handed to the rout output of its dialect, which orders the paths and writes them (G00 ... M15
// ... M17 in Excellon, vertex lines and G45..G48 cycles in Sieb & Meyer). Wessel has no rout.

#include <cstdint>
#include <vector>

#include "formats/rout_order.h"
#include "model/chord_parameters.h"
#include "model/element_db.h"
#include "utility/layer_set.h"

// Option bits of the rout output.
enum : uint8_t {
  ROUT_DISPLACED = 0x01,        // the compensated outline with G40 instead of G41/G42 on the centre line
  ROUT_ARCS_TO_CHORDS = 0x02,   // arcs written as chords
  ROUT_RELOCATE_PLUNGE = 0x04,  // a plunge at a corner moves to the middle of the next edge
  ROUT_OPTION_BITS = ROUT_DISPLACED | ROUT_ARCS_TO_CHORDS | ROUT_RELOCATE_PLUNGE,
};

// The rout output options ("Rout Options") as the rout writer reads them.
struct ROUT_OUTPUT_OPTIONS {
  uint8_t options = 0;
  CHORD_PARAMETERS chords;  // how arcs become chords with ROUT_ARCS_TO_CHORDS
  bool operator==(const ROUT_OUTPUT_OPTIONS&) const = default;
};

// The options in force. The option bits live in settings byte 612 only, so that the settings file
// keeps them over a restart; the chords are the job's chord parameters, shared with the arcs-to-chords
// commands.
ROUT_OUTPUT_OPTIONS rout_output_options();
// Stores the bits in the settings block and the chords in the job's chord parameters.
void set_rout_output_options(const ROUT_OUTPUT_OPTIONS& options);

// Appends one entry per visible routing path of the layers of the set: layers ascending, the
// unselected and then the selected table (each while shown), step-and-repeat blocks entered with
// their level pushed on the entry's stack.
void collect_rout_paths(std::vector<EXPORT_PATH>& out, const LAYER_SET& set);

// The tool a path is cut with.
int rout_path_tool(const EXPORT_PATH& p);

// Writes one run of paths of one tool in the output dialect (NC_OUTPUT_EXCELLON or
// NC_OUTPUT_SIEB_MEYER) through nc_output_format and the data file, in cutting order. Step-and-repeat
// levels become repeat codes when the NC options ask for codes, else every copy is written.
void write_rout_run(int dialect, std::vector<EXPORT_PATH>& run);

// The Sieb & Meyer feed word value for a feed rate of the job (for tests of the unit rules).
double sieb_meyer_feed(double feed_rate, bool metric_output, int format_code);
// The Excellon feed value for a feed rate of the job.
double excellon_feed(double feed_rate, bool metric_output);
