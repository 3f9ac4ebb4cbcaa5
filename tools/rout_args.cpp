/*
 * Turns the --rout-... words of a command line into rout output settings, in two stages.
 * read_rout_option takes one option at a time and moves the caller's index onto its value, with
 * read_chords parsing the chord method. Lengths stay in millimetres until rout_options_for_job
 * scales them, so that call has to come after the job is open.
 */
#include "tools/rout_args.h"

#include <cmath>
#include <cstdlib>

#include "geometry/point.h"
#include "utility/text_units.h"

namespace camtool {

namespace {

// A number that is the whole text, and above zero.
bool positive_number(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // Comparing end with the end of the text refuses trailing characters, as in "5mm". The upper
  // bound refuses "inf", and "nan" fails both comparisons.
  return end == text.c_str() + text.size() && out > 0 && out < 1e9;
}

// length:L (mm), angle:DEGREES or bounded:DEGREES,MIN (MIN in mm).
bool read_chords(const std::string& v, ROUT_ARGUMENTS& a) {
  ROUT_OUTPUT_OPTIONS& o = a.options;
  const size_t colon = v.find(':');
  if (colon == std::string::npos) return false;
  const std::string method = v.substr(0, colon), value = v.substr(colon + 1);
  double number = 0;
  if (method == "length" && positive_number(value, number)) {
    o.chords.method = CHORD_BY_LENGTH;
    // Kept beside the options, not in them: rout_options_for_job fills in options.chords.length
    // from it.
    a.chord_length_mm = number;
    return true;
  }
  if (method == "angle" && positive_number(value, number) && number <= 90) {
    o.chords.method = CHORD_BY_ANGLE;
    o.chords.angle = number;
    return true;
  }
  const size_t comma = value.find(',');
  double min_length = 0;
  // "bounded:10,0.5" splits at the first comma into 10 degrees and a least length of 0.5 mm.
  if (method == "bounded" && comma != std::string::npos && positive_number(value.substr(0, comma), number) &&
      number <= 90 && positive_number(value.substr(comma + 1), min_length)) {
    o.chords.method = CHORD_BOUNDED_ANGLE;
    o.chords.angle = number;
    a.chord_length_mm = min_length;
    return true;
  }
  return false;
}

}  // namespace

void rout_options_help(std::ostream& os) {
  os << "Rout options (the rout output settings of excellon and sieb-meyer):\n"
        "  --rout-displaced               cut the compensated outline itself with G40, not the centre line\n"
        "                                 with G41/G42\n"
        "  --rout-relocate-plunge         a plunge at a corner moves to the middle of the next edge\n"
        "  --rout-chords length:L|angle:A|bounded:A,MIN\n"
        "                                 arcs as chords at most L mm long, of A degrees, or of A degrees\n"
        "                                 but at least MIN mm long\n";
}

bool read_rout_option(const ARGS& args, size_t& i, ROUT_ARGUMENTS& arguments) {
  ROUT_OUTPUT_OPTIONS& options = arguments.options;
  const std::string& a = args[i];
  if (a == "--rout-displaced") {
    options.options |= ROUT_DISPLACED;
    return true;
  }
  if (a == "--rout-relocate-plunge") {
    options.options |= ROUT_RELOCATE_PLUNGE;
    return true;
  }
  if (a == "--rout-chords" && i + 1 < args.size()) {
    arguments.chords_argument = a + " " + args[i + 1];
    // The flag is set only after the value has parsed, so a bad value does not turn chords on.
    if (!read_chords(args[++i], arguments)) return false;
    options.options |= ROUT_ARCS_TO_CHORDS;
    return true;
  }
  return false;
}

bool rout_options_for_job(const ROUT_ARGUMENTS& arguments, ROUT_OUTPUT_OPTIONS& options) {
  options = arguments.options;
  // Chords by angle alone carry no length, so there is nothing to scale.
  if (arguments.chord_length_mm <= 0) return true;
  // db_units_per follows the units of the job open now: 100000 to the millimetre in a metric job.
  const double units = std::rint(arguments.chord_length_mm * db_units_per(UNIT_MM));
  // In a metric job 0.25 mm gives 25000 units, while 0.000004 mm rounds to 0 and is refused. The
  // range is tested on the double, before the narrowing cast.
  if (!(units >= 1 && units <= COORD_LIMIT)) return false;
  options.chords.length = static_cast<int32_t>(units);
  return true;
}

}  // namespace camtool
