// camtool edit's polygon OPs: F To Polygons, splitting traces at their crossings and the polygon
// conversion commands.

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "edit/contours_to_polygons.h"
#include "edit/polygon_commands.h"
#include "model/chord_parameters.h"
#include "model/settings_block.h"
#include "tools/arg_reader.h"
#include "tools/camtool.h"

namespace camtool {

namespace {

bool parse_int(const std::string& text, int32_t& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// "n" nest, "o" continue at overlap, "a" autoset the tolerance, a digit the holes mode; "-" none.
bool parse_f_flags(const std::string& text, F_TO_POLYGONS_OPTIONS& o) {
  o.nest_polygons = o.continue_at_overlap = o.autoset_tolerance = 0;
  o.holes_mode = 0;
  if (text == "-") return true;
  for (const char c : text) {
    if (c == 'n') o.nest_polygons = 1;
    else if (c == 'o') o.continue_at_overlap = 1;
    else if (c == 'a') o.autoset_tolerance = 1;
    else if (c >= '0' && c <= '2') o.holes_mode = c - '0';
    else return false;
  }
  return true;
}

}  // namespace

void edit_poly_help(std::ostream& os) {
  os << "  f-to-poly TOL FLAGS   selected F traces to polygons, gaps up to TOL (0 to 1000000000)\n"
        "                        bridged; FLAGS n nest, o continue at overlaps, a autoset the tolerance,\n"
        "                        0-2 holes mode, - none\n"
        "  split                 cut the selected traces at their crossings\n"
        "  poly-op N[,ARG]       polygon command N (1 to F, 2 well formed, 3 chords to arcs within ARG,\n"
        "                        4 arcs to chords, 5 strips, 6 separate holes, 7 group holes); for 2,\n"
        "                        ARG is the fill rule of crossing outlines: 0 even-odd, 1 non-zero; for 3\n"
        "                        it is 0 to 1000000000; 4 takes the chords' STEP as chords does\n"
        "                        (poly-op 4,length:L)\n";
}

int edit_poly_operand_count(const std::string& op) {
  if (op == "f-to-poly") return 2;
  if (op == "split") return 0;
  if (op == "poly-op") return 1;
  return -1;
}

int run_edit_poly_operation(const std::string& op, const std::vector<std::string>& args) {
  if (op == "split") return split_selected_traces_command() >= 0 ? 0 : 1;
  if (op == "f-to-poly") {
    F_TO_POLYGONS_OPTIONS& o = f_to_polygons_options;
    // The tolerance's range is the command's own check, the one the dialog's OK makes.
    if (!parse_int(args[0], o.tolerance)) refuse_argument(args[0], "a tolerance in database units");
    if (!parse_f_flags(args[1], o)) refuse_argument(args[1], "FLAGS of n, o, a and one of 0-2, or -");
    return polygon_operation(POLY_OP_F_TO_POLYGONS, 0) >= 0 ? 0 : 1;
  }
  if (op == "poly-op") {
    const size_t comma = args[0].find(',');
    if (args[0].rfind("4,", 0) == 0 && args[0].find(':') != std::string::npos) {
      if (!parse_chord_step(args[0].substr(2), chord_parameters))
        refuse_argument(args[0], "4,STEP with STEP angle:DEG, length:L or bounded:DEG,L");
      return polygon_operation(POLY_OP_ARCS_TO_CHORDS, 0) >= 0 ? 0 : 1;
    }
    int32_t n = 0, argument = 0;
    // The arc fit's tolerance is checked by the operation, as its question checks it.
    if (!parse_int(args[0].substr(0, comma), n) || n < 1 || n > 7 ||
        (comma != std::string::npos && !parse_int(args[0].substr(comma + 1), argument)) ||
        (argument < 0 && n != POLY_OP_CHORDS_TO_ARCS) || (n == POLY_OP_WELL_FORMED && argument > 1))
      refuse_argument(args[0], "N[,ARG] with N from 1 to 7 (2 takes 0 or 1)");
    if (n == POLY_OP_WELL_FORMED && comma != std::string::npos) {
      constexpr uint16_t SB_POLYGON_CORRECTION = 1224;
      settings_block.word(SB_POLYGON_CORRECTION) = argument;
    }
    return polygon_operation(n, argument) >= 0 ? 0 : 1;
  }
  return -1;
}

}  // namespace camtool
