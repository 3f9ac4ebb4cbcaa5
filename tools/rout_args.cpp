#include "tools/rout_args.h"

#include <cmath>
#include <cstdlib>

#include "utility/text_units.h"

namespace camtool {

namespace {

// A number that is the whole text, and above zero.
bool positive_number(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && out > 0 && out < 1e9;
}

int32_t millimetres_to_db(double mm) { return static_cast<int32_t>(std::llround(mm * db_units_per(UNIT_MM))); }

// length:L (mm), angle:DEGREES or bounded:DEGREES,MIN (MIN in mm).
bool read_chords(const std::string& v, ROUT_OUTPUT_OPTIONS& o) {
  const size_t colon = v.find(':');
  if (colon == std::string::npos) return false;
  const std::string method = v.substr(0, colon), value = v.substr(colon + 1);
  double number = 0;
  if (method == "length" && positive_number(value, number)) {
    o.chords.method = CHORD_BY_LENGTH;
    o.chords.length = millimetres_to_db(number);
    return o.chords.length > 0;
  }
  if (method == "angle" && positive_number(value, number) && number <= 90) {
    o.chords.method = CHORD_BY_ANGLE;
    o.chords.angle = number;
    return true;
  }
  const size_t comma = value.find(',');
  double min_length = 0;
  if (method == "bounded" && comma != std::string::npos && positive_number(value.substr(0, comma), number) &&
      number <= 90 && positive_number(value.substr(comma + 1), min_length)) {
    o.chords.method = CHORD_BOUNDED_ANGLE;
    o.chords.angle = number;
    o.chords.length = millimetres_to_db(min_length);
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

bool read_rout_option(const ARGS& args, size_t& i, ROUT_OUTPUT_OPTIONS& options) {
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
    if (!read_chords(args[++i], options)) return false;
    options.options |= ROUT_ARCS_TO_CHORDS;
    return true;
  }
  return false;
}

}  // namespace camtool
