#pragma once
// The --rout-... options of camtool export: the rout output settings of the NC writers.

#include <ostream>
#include <string>

#include "formats/nc_writer_rout.h"
#include "tools/camtool.h"

namespace camtool {

// The lines of the usage text that list the rout options.
void rout_options_help(std::ostream& os);

// One --rout-... option at args[i] (with its value, which moves i on, also when it is bad) into the
// options; false for an unknown option or a bad value.
bool read_rout_option(const ARGS& args, size_t& i, ROUT_OUTPUT_OPTIONS& options);

}  // namespace camtool
