#pragma once
// The --rout-... options of camtool export: the rout output settings of the NC writers.

#include <ostream>
#include <string>

#include "formats/nc_writer_rout.h"
#include "tools/camtool.h"

namespace camtool {

// The lines of the usage text that list the rout options.
void rout_options_help(std::ostream& os);

// The rout options as given. Their lengths are kept in millimetres as typed: what they are in
// database units depends on the job they act on, known only once it is open.
struct ROUT_ARGUMENTS {
  ROUT_OUTPUT_OPTIONS options;
  double chord_length_mm = 0;   // of length: or bounded:; 0 when not given
  std::string chords_argument;  // "--rout-chords VALUE" as given, to refuse it by
};

// One --rout-... option at args[i] (with its value, which moves i on, also when it is bad) into the
// arguments; false for an unknown option or a bad value.
bool read_rout_option(const ARGS& args, size_t& i, ROUT_ARGUMENTS& arguments);

// The options with their lengths in the database units of the job now open; false when a length
// comes to less than one unit or more than the coordinate range.
bool rout_options_for_job(const ROUT_ARGUMENTS& arguments, ROUT_OUTPUT_OPTIONS& options);

}  // namespace camtool
