// The options of the board analyses, the clip and the job commands that take lengths, through
// camtool run: each limit, layer set and error-limit setting, turned on alone, changes what the
// command lists the way the command promises, in an inch job and in the same job switched to mil,
// mm and cm. Lengths are given and expected in the
// job's display unit; the expectations are computed here from the board's inch figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/tests/camtool_test_support.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"
#include "utility/text_units.h"

namespace {

// Layer 1, copper: 0.05 inch pads 0.004, 0.006 and 0.005 inch apart, a 0.052 pad at (0.5, 0.5), and
// traces of 0.0044, 0.004 and 0.0042 inch from y 0.2 to 0.6 at x 0.7, 0.8 and 0.9.
const char* const COPPER =
    "%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.05*%\n%ADD11C,0.004*%\n%ADD12C,0.0044*%\n%ADD13C,0.0042*%\n"
    "%ADD14C,0.052*%\n"
    "D10*\nX200000Y200000D03*\nX254000Y200000D03*\nX200000Y600000D03*\nX256000Y600000D03*\n"
    "X200000Y800000D03*\nX255000Y800000D03*\nD14*\nX500000Y500000D03*\n"
    "D12*\nX700000Y200000D02*\nX700000Y600000D01*\nD11*\nX800000Y200000D02*\nX800000Y600000D01*\n"
    "D13*\nX900000Y200000D02*\nX900000Y600000D01*\nM02*\n";
// Layer 2, drill: plated 0.040 holes in the pads at (0.2, 0.2) (ring 0.005) and (0.5, 0.5) (ring
// 0.006); a non-plated 0.020 hole 0.002 from the big pad; two non-plated 0.030 holes in the plane's
// clearances.
const char* const HOLES =
    "M48\nINCH,TZ\nT1C0.040 PLATED\nT2C0.020 NON_PLATED\nT3C0.030 NON_PLATED\n%\nG90\n"
    "T1\nX0.2Y0.2\nX0.5Y0.5\nT2\nX0.5Y0.538\nT3\nX2.0Y2.0\nX2.4Y2.0\nM30\n";
// Layer 3: the board outline, a one inch square drawn with a thin aperture.
const char* const OUTLINE =
    "%FSLAX26Y26*%\n%MOIN*%\n%ADD11C,0.001*%\n"
    "D11*\nX0Y0D02*\nX1000000Y0D01*\nX1000000Y1000000D01*\nX0Y1000000D01*\nX0Y0D01*\nM02*\n";
// Layer 4: a plane outside the board with clearances of 0.0308 and 0.0312 inch round the 0.030 holes:
// a void 0.0004 from the first hole (within the void distance of 0.0005 inch) and 0.0006 from the
// second.
const char* const PLANE =
    "%FSLAX26Y26*%\n%MOIN*%\n%ADD12C,0.0308*%\n%ADD13C,0.0312*%\n%LPD*%\n"
    "G36*\nX1800000Y1800000D02*\nX2600000Y1800000D01*\nX2600000Y2200000D01*\nX1800000Y2200000D01*\n"
    "X1800000Y1800000D01*\nG37*\n%LPC*%\nD12*\nX2000000Y2000000D03*\nD13*\nX2400000Y2000000D03*\nM02*\n";

// Layer 5: a window over the two pads 0.004 apart, for the clip.
const char* const WINDOW =
    "%FSLAX26Y26*%\n%MOIN*%\nG36*\nX150000Y150000D02*\nX350000Y150000D01*\nX350000Y350000D01*\n"
    "X150000Y350000D01*\nX150000Y150000D01*\nG37*\nM02*\n";

// Layer 6: plated 0.040 holes off the pads at (0.2, 0.2) and (0.5, 0.5) by 0.001 and 0.0015 inch.
const char* const OFF_HOLES = "M48\nINCH,TZ\nT1C0.040 PLATED\n%\nG90\nT1\nX0.201Y0.2\nX0.5015Y0.5\nM30\n";

// Layer 7: a closed round rout path of 0.125 inch drawn with a 0.010 inch tool.
const char* const ROUND_PATH =
    "M48\nINCH,TZ\nT1C0.010\n%\nG90\nT1\nG00X0.5Y0.4375\nM15\nG03X0.5Y0.5625A0.0625\nG03X0.5Y0.4375A0.0625\n"
    "M16\nM30\n";

struct UNIT {
  const char* word;
  double per_inch;        // display units per inch
  double db_per_inch;     // database units per inch once the job is in this unit
  double db_per_display;  // database units per display unit
  int decimals;
};
const UNIT UNITS[] = {
    {"inch", 1, 1000000, 1000000, 6},
    {"mil", 1000, 1000000, 1000, 3},
    {"mm", 25.4, 2540000, 100000, 5},
    {"cm", 2.54, 2540000, 1000000, 6},
};

// The text with each {v} (a length in inches) given in the unit: in a script as a plain number, in
// a result as the command writes it (the length in database units, in the display unit with the
// unit's decimals, trailing zeros removed). {r:v} is rounded to steps of 5 database units, as the
// drill report rounds its distances; {a:v} is an area in square inches, given in the unit squared.
std::string in_unit(const std::string& text, const UNIT& u, bool result) {
  std::string out;
  size_t at = 0;
  for (size_t open; (open = text.find('{', at)) != std::string::npos;) {
    const size_t close = text.find('}', open);
    out += text.substr(at, open - at);
    std::string field = text.substr(open + 1, close - open - 1);
    const bool rounded = field.rfind("r:", 0) == 0;
    const bool area = field.rfind("a:", 0) == 0;
    const double inches = std::stod(rounded || area ? field.substr(2) : field);
    if (area) {
      out += ftoa_trim(inches * u.per_inch * u.per_inch, 12);
    } else if (!result) {
      out += ftoa_trim(inches * u.per_inch, 12);
    } else {
      double db = std::nearbyint(inches * u.db_per_inch);
      if (rounded) db = 5 * std::nearbyint(db / 5);
      out += ftoa_trim(db / u.db_per_display, u.decimals);
    }
    at = close + 1;
  }
  return out + text.substr(at);
}

// A hole pair line ("size, x, y, size, x, y") names its two holes in the order their records lie
// in memory: the holes are put in a fixed order to compare.
std::string ordered_pair(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t at = 0;;) {
    const size_t comma = line.find(", ", at);
    fields.push_back(line.substr(at, comma - at));
    if (comma == std::string::npos) break;
    at = comma + 2;
  }
  if (fields.size() != 6) return line;
  const std::string a = fields[0] + ", " + fields[1] + ", " + fields[2];
  const std::string b = fields[3] + ", " + fields[4] + ", " + fields[5];
  return std::min(a, b) + ", " + std::max(a, b);
}

// One setting of an option: the script lines before the command (settings, one command a line), the command, and the
// result lines in inches. lines < 0: exactly the expected lines, in any order; otherwise that many
// of the expected lines (an error limit ends the list where the search order decides). A field
// ending in '*' matches any field that begins with the rest.
struct SETTING {
  std::string before;
  std::string command;
  std::vector<std::string> expected;
  int lines = -1;
  bool pairs = false;
  const char* answer = "Yes";
};

struct OPTION {
  const char* what;
  SETTING off, on;
};

const char* const RESET = "StopAfterXErrors, 50, False\n";

const OPTION OPTIONS[] = {
    // Spacing: every gap below the report limit is listed; a gap below the count limit counts
    // against the error limit, and the line that meets it is the last.
    {"MinimumSpacing report limit",
     {"", "MinimumSpacing, {0.002}, {0.0035}, 1", {}},
     {"",
      "MinimumSpacing, {0.002}, {0.0055}, 1",
      {"Error, 1, {0.225}, {0.2}, {0.229}, {0.2}", "Error, 1, {0.225}, {0.8}, {0.23}, {0.8}"}}},
    {"MinimumSpacing count limit",
     {"StopAfterXErrors, 1, False\n",
      "MinimumSpacing, {0.002}, {0.007}, 1",
      {"Error, 1, {0.225}, {0.2}, {0.229}, {0.2}", "Error, 1, {0.225}, {0.6}, {0.231}, {0.6}",
       "Error, 1, {0.225}, {0.8}, {0.23}, {0.8}"}},
     {"StopAfterXErrors, 1, False\n",
      "MinimumSpacing, {0.0065}, {0.007}, 1",
      {"Error, 1, {0.225}, {0.2}, {0.229}, {0.2}", "Error, 1, {0.225}, {0.6}, {0.231}, {0.6}",
       "Error, 1, {0.225}, {0.8}, {0.23}, {0.8}"},
      2}},
    {"GetMinimumSpacing layers",
     {"", "GetMinimumSpacing, 4", {"4, 0,0,0,0"}},
     {"", "GetMinimumSpacing, 1", {"1, {0.225}, {0.2}, {0.229}, {0.2}"}}},
    // Trace width: one line per narrow trace; the count limit as for the spacing.
    {"MinimumTraceWidth report limit",
     {"", "MinimumTraceWidth, {0.002}, {0.0039}, 1", {}},
     {"",
      "MinimumTraceWidth, {0.002}, {0.0043}, 1",
      {"Error, 1, {0.802}, {0.4}, {0.798}, {0.4}", "Error, 1, {0.9021}, {0.4}, {0.8979}, {0.4}"}}},
    {"MinimumTraceWidth count limit",
     {"StopAfterXErrors, 1, False\n",
      "MinimumTraceWidth, {0.002}, {0.005}, 1",
      {"Error, 1, {0.7022}, {0.4}, {0.6978}, {0.4}", "Error, 1, {0.802}, {0.4}, {0.798}, {0.4}",
       "Error, 1, {0.9021}, {0.4}, {0.8979}, {0.4}"}},
     {"StopAfterXErrors, 1, False\n",
      "MinimumTraceWidth, {0.0045}, {0.005}, 1",
      {"Error, 1, {0.7022}, {0.4}, {0.6978}, {0.4}", "Error, 1, {0.802}, {0.4}, {0.798}, {0.4}",
       "Error, 1, {0.9021}, {0.4}, {0.8979}, {0.4}"},
      2}},
    // Below the narrowest width the library's narrowest place is written (at an end of the
    // narrowest trace); above it the search's, across the trace.
    {"GetMinimumTraceWidth limit",
     {"", "GetMinimumTraceWidth, {0.003}, 1", {"1, {0.802}, *, {0.798}, *"}},
     {"", "GetMinimumTraceWidth, {0.005}, 1", {"1, {0.802}, {0.4}, {0.798}, {0.4}"}}},
    // Drill regions: CD below the report limit, PD below the count limit (distances rounded to 5
    // database units), each kind at most error-limit lines, per layer with continue-at-limit.
    {"MinimumDrillRegions report limit",
     {"", "MinimumDrillRegions, 2, {0.001}, {0.004}, 1", {}},
     {"",
      "MinimumDrillRegions, 2, {0.010}, {0.004}, 1",
      {"1, CD, 2, {r:0.002}, {0.02}, {0.5}, {0.538}, {0.5}, {0.526}, {0.5}, {0.528}"}}},
    {"MinimumDrillRegions count limit",
     {"", "MinimumDrillRegions, 2, {0.001}, {0.004}, 1", {}},
     {"",
      "MinimumDrillRegions, 2, {0.001}, {0.007}, 1",
      {"1, PD, 1, {r:0.005}, {0.04}, {0.2}, {0.2}, {0.2}, {0.225}, {0.2}, {0.22}",
       "1, PD, 1, {r:0.006}, {0.04}, {0.5}, {0.5}, {0.5}, {0.526}, {0.5}, {0.52}"}}},
    {"MinimumDrillRegions error limit",
     {"",
      "MinimumDrillRegions, 2, {0.010}, {0.007}, 1",
      {"1, CD, 2, {r:0.002}, {0.02}, {0.5}, {0.538}, {0.5}, {0.526}, {0.5}, {0.528}",
       "1, PD, 1, {r:0.005}, {0.04}, {0.2}, {0.2}, {0.2}, {0.225}, {0.2}, {0.22}",
       "1, PD, 1, {r:0.006}, {0.04}, {0.5}, {0.5}, {0.5}, {0.526}, {0.5}, {0.52}"}},
     {"StopAfterXErrors, 1, False\n",
      "MinimumDrillRegions, 2, {0.010}, {0.007}, 1",
      {"1, CD, 2, {r:0.002}, {0.02}, {0.5}, {0.538}, {0.5}, {0.526}, {0.5}, {0.528}",
       "1, PD, 1, {r:0.005}, {0.04}, {0.2}, {0.2}, {0.2}, {0.225}, {0.2}, {0.22}",
       "1, PD, 1, {r:0.006}, {0.04}, {0.5}, {0.5}, {0.5}, {0.526}, {0.5}, {0.52}"},
      2}},
    {"MinimumDrillRegions continue at limit",
     {"StopAfterXErrors, 1, False\n",
      "MinimumDrillRegions, 2, {0.010}, {0.004}, 1, 4",
      {"1, CD, 2, {r:0.002}, {0.02}, {0.5}, {0.538}, {0.5}, {0.526}, {0.5}, {0.528}",
       "4, CVD, 3, 0, {0.03}, {2}, {2}"}},
     {"StopAfterXErrors, 1, True\n",
      "MinimumDrillRegions, 2, {0.010}, {0.004}, 1, 4",
      {"1, CD, 2, {r:0.002}, {0.02}, {0.5}, {0.538}, {0.5}, {0.526}, {0.5}, {0.528}",
       "4, CD, 3, {r:0.0006}, {0.03}, {2.4}, {2}, {2.4156}, {2}, {2.415}, {2}", "4, CVD, 3, 0, {0.03}, {2}, {2}"}}},
    // The void distance is 0.0005 inch in either unit system: the clearance 0.0004 from its hole
    // is a void, the one 0.0006 away is copper too close.
    {"GetMinimumDrillRegions layers",
     {"",
      "GetMinimumDrillRegions, 2, 1",
      {"1, PD, 1, {0.005}, {0.04}, {0.2}, {0.2}", "1, CD, 2, {0.002}, {0.02}, {0.5}, {0.538}"}},
     {"", "GetMinimumDrillRegions, 2, 4", {"4, CD, 3, {0.0004}, {0.03}, {2}, {2}"}}},
    // Hole pairs: holes below the maximum size against every hole, edges within the spacing.
    {"HoleSpacing spacing",
     {"", "HoleSpacing, 2, {0.05}, {0.007}", {}},
     {"", "HoleSpacing, 2, {0.05}, {0.009}", {"{0.04}, {0.5}, {0.5}, {0.02}, {0.5}, {0.538}"}, -1, true}},
    {"HoleSpacing maximum size",
     {"", "HoleSpacing, 2, {0.015}, {0.009}", {}},
     {"", "HoleSpacing, 2, {0.05}, {0.009}", {"{0.04}, {0.5}, {0.5}, {0.02}, {0.5}, {0.538}"}, -1, true}},
    {"GetHoleSpacing",
     {"", "GetHoleSpacing, 2", {"{0.04}, {0.5}, {0.5}, {0.02}, {0.5}, {0.538}"}, -1, true},
     {"", "GetHoleSpacing, 2", {"{0.04}, {0.5}, {0.5}, {0.02}, {0.5}, {0.538}"}, -1, true}},
    // Edge clearance: copper nearer the outline than the limit, and copper outside it.
    {"MinimumEdgeClearance limit",
     {"", "MinimumEdgeClearance, 3, {0.05}, 1", {}},
     {"", "MinimumEdgeClearance, 3, {0.15}, 1", {"1, {1}, {0.2}, {0.9021}, {0.2}"}}},
    // The first layer's copper nearer than the limit is listed up to the error limit; with
    // continue-at-limit the count starts again at the plane, which lies outside the board.
    {"MinimumEdgeClearance continue at limit",
     {"StopAfterXErrors, 1, False\n", "MinimumEdgeClearance, 3, {0.3}, 1, 4", {"1, *, *, *, *"}},
     {"StopAfterXErrors, 1, True\n",
      "MinimumEdgeClearance, 3, {0.3}, 1, 4",
      {"1, *, *, *, *", "4, {1}, {1}, {1.8}, {1.8}"}}},
    {"GetMinimumEdgeClearance layers",
     {"", "GetMinimumEdgeClearance, 3, 1", {"1, {1}, {0.2}, {0.9021}, {0.2}"}},
     {"", "GetMinimumEdgeClearance, 3, 4", {"4, {1}, {1}, {1.8}, {1.8}"}}},
    // Swollen pads: the two pads 0.004 apart meet each other from a swell above 0.002, and each
    // meets the other's copper from a swell above 0.004.
    {"ValidateSwollenPads swell",
     {"", "ValidateSwollenPads, 1, {0.001}, pads.txt", {}},
     {"",
      "ValidateSwollenPads, 1, {0.003}, pads.txt",
      {"ToPad, {0.2}, {0.2}, {0.254}, {0.2}", "ToPad, {0.254}, {0.2}, {0.2}, {0.2}"}}},
    {"ValidateSwollenPads swell to the copper",
     {"",
      "ValidateSwollenPads, 1, {0.003}, pads.txt",
      {"ToPad, {0.2}, {0.2}, {0.254}, {0.2}", "ToPad, {0.254}, {0.2}, {0.2}, {0.2}"}},
     {"",
      "ValidateSwollenPads, 1, {0.005}, pads.txt",
      {"ToBlob, {0.2}, {0.2}, {0.229}, {0.2}", "ToBlob, {0.254}, {0.2}, {0.225}, {0.2}",
       "ToPad, {0.2}, {0.2}, {0.254}, {0.2}", "ToPad, {0.254}, {0.2}, {0.2}, {0.2}"}}},
    // Clip: the window takes the copper whole; shrunk by the margin it cuts the two pads in it into
    // polygon pieces.
    {"ClipToPoly margin",
     {"DeleteData, 9\nClipToPoly, True, {0}, 5, 1, 9\n",
      "GetElementCounts, False, False, 9",
      {"L9: Pads=7, Straights=3, Arcs=0, Polygons=0, Paths=0"}},
     {"DeleteData, 9\nClipToPoly, True, {0.03}, 5, 1, 9\n",
      "GetElementCounts, False, False, 9",
      {"L9: Pads=5, Straights=3, Arcs=0, Polygons=*, Paths=0"}}},
    // The job commands that take lengths, last as they change the job. The alignment moves the
    // holes by the first one's offset when the second then lies within the tolerance of its pad.
    {"AlignDrillLayer tolerance",
     {"", "AlignDrillLayer, 6, 1, {0.0004}", {"No"}, -1, false, "5"},
     {"", "AlignDrillLayer, 6, 1, {0.0006}", {"Yes"}}},
    {"DeleteHoles size",
     {"DeleteHoles, {0.03}, 6, holes.txt\n",
      "GetDimensions, 6, All, Centerline, True",
      {"6, {0.2}, {0.2}, {0.5005}, {0.5}"}},
     {"DeleteHoles, {0.04}, 6, holes.txt\n",
      "GetDimensions, 6, All, Centerline, True",
      {"6, {0.5005}, {0.5}, {0.5005}, {0.5}"}}},
    {"MoveLayers offset",
     {"MoveLayers, 0, 0, 6\n", "GetDimensions, 6, All, Centerline, True", {"6, {0.5005}, {0.5}, {0.5005}, {0.5}"}},
     {"MoveLayers, {0.1}, {0.2}, 6\n",
      "GetDimensions, 6, All, Centerline, True",
      {"6, {0.6005}, {0.7}, {0.6005}, {0.7}"}}},
    {"SetToolDiameter size",
     {"SetToolDiameter, 1, {0.04}\n", "GetDrillInfo, 6", {"T1, {0.04}, 1, Plated"}},
     {"SetToolDiameter, 1, {0.03}\n", "GetDrillInfo, 6", {"T1, {0.03}, 1, Plated"}}},
    // The frame round the positive data of the visible layers (the outline's stroke to the plane's
    // far corner) grown by the margin, drawn as traces of the width.
    {"SetFrameFromData margin",
     {"DeleteData, 8\nSetFrameFromData, {0}\nInsertFrameSizedContour, 8, {0.01}\n",
      "GetDimensions, 8, All, Centerline, True",
      {"8, {-0.0005}, {-0.0005}, {2.6}, {2.2}"}},
     {"DeleteData, 8\nSetFrameFromData, {0.1}\nInsertFrameSizedContour, 8, {0.01}\n",
      "GetDimensions, 8, All, Centerline, True",
      {"8, {-0.1005}, {-0.1005}, {2.7}, {2.3}"}}},
    {"InsertFrameSizedContour width",
     {"DeleteData, 8\nInsertFrameSizedContour, 8, {0.01}\n",
      "GetDimensions, 8, All, Outline, True",
      {"8, {-0.1055}, {-0.1055}, {2.705}, {2.305}"}},
     {"DeleteData, 8\nInsertFrameSizedContour, 8, {0.02}\n",
      "GetDimensions, 8, All, Outline, True",
      {"8, {-0.1105}, {-0.1105}, {2.71}, {2.31}"}}},
    // Shapes within the tolerance (relative to the first shape's size) merge: the 0.0042 trace
    // takes the 0.004 aperture, the 0.0044 one (10 per cent off) keeps its own.
    {"UniqueShapes tolerance",
     {"UniqueShapes, True, True, {0}\n",
      "GetDimensions, 1, All, Outline, True",
      {"1, {0.175}, {0.175}, {0.9021}, {0.825}"}},
     {"UniqueShapes, True, True, {0.0003}\n",
      "GetDimensions, 1, All, Outline, True",
      {"1, {0.175}, {0.175}, {0.902}, {0.825}"}}},
    // A round path no larger than the largest size becomes a hole of its diameter and the tool's.
    {"PathsToHoles largest size",
     {"PathsToHoles, {0.001}, {0.1}, Plated, 7\n", "GetDrillInfo, 7", {}},
     {"PathsToHoles, {0.001}, {0.2}, Plated, 7\n", "GetDrillInfo, 7", {"T*, {0.135}, 1, Plated"}}},
    // Routed with the 0.010 rout tool inside the window, each corner keeps a piece of
    // 0.005^2 (1 - pi / 4) square inches that the tool cannot reach; pieces above the minimum area are
    // told at the centre of their largest circle, 0.005 (sqrt 2 - 1) / (sqrt 2 + 1) inch from the
    // corner's sides.
    {"ConvertDataToRoutPaths minimum area",
     {"DeleteData, 10\nCopyLayer, 10, 5\n", "ConvertDataToRoutPaths, 10, ClockWise, Right, {a:0.00001}, {0.01}", {}},
     {"DeleteData, 10\nCopyLayer, 10, 5\n",
      "ConvertDataToRoutPaths, 10, ClockWise, Right, {a:0.000002}, {0.01}",
      {"Warning, 10, {0.150857864}, {0.150857864}, {0.150857864}, {0.150857864}",
       "Warning, 10, {0.150857864}, {0.349142136}, {0.150857864}, {0.349142136}",
       "Warning, 10, {0.349142136}, {0.349142136}, {0.349142136}, {0.349142136}",
       "Warning, 10, {0.349142136}, {0.150857864}, {0.349142136}, {0.150857864}"}}},
    // Inserted elements take their sizes and points in the job's unit.
    {"InsertElements sizes",
     {"DeleteData, 11\nInsertElements, insert_a.txt\n",
      "GetDimensions, 11, All, Outline, True",
      {"11, {0.095}, {0.095}, {0.405}, {0.325}"}},
     {"DeleteData, 11\nInsertElements, insert_b.txt\n",
      "GetDimensions, 11, All, Outline, True",
      {"11, {0.095}, {0.095}, {0.405}, {0.33}"}}},
    {"SetFrame corners",
     {"SetFrame, {0}, {0}, {1}, {1}\nDeleteData, 12\nInsertFrameSizedContour, 12, 0\n",
      "GetDimensions, 12, All, Centerline, True",
      {"12, {0}, {0}, {1}, {1}"}},
     {"SetFrame, {0.1}, {0.2}, {1.1}, {1.2}\nDeleteData, 12\nInsertFrameSizedContour, 12, 0\n",
      "GetDimensions, 12, All, Centerline, True",
      {"12, {0.1}, {0.2}, {1.1}, {1.2}"}}},
};

bool field_matches(const std::string& expected, const std::string& actual) {
  if (expected.find('*') == std::string::npos) return expected == actual;
  size_t e = 0, a = 0;
  while (e < expected.size()) {
    const size_t e_end = std::min(expected.find(", ", e), expected.size());
    const size_t a_end = std::min(actual.find(", ", a), actual.size());
    if (a >= actual.size() + 1) return false;
    const std::string want = expected.substr(e, e_end - e);
    const std::string got = actual.substr(a, a_end - a);
    if (want.back() == '*' ? got.rfind(want.substr(0, want.size() - 1), 0) != 0 : want != got) return false;
    e = e_end + 2;
    a = a_end + 2;
  }
  return a >= actual.size();
}

// Each command of a transcript, in order ("> " opens a command, "= " is its answer, "| " a result).
struct ANSWERED {
  std::string answer;
  std::vector<std::string> results;
};
std::vector<ANSWERED> results_by_command(const std::string& transcript) {
  std::vector<ANSWERED> out;
  size_t at = 0;
  while (at < transcript.size()) {
    size_t end = transcript.find('\n', at);
    if (end == std::string::npos) end = transcript.size();
    const std::string line = transcript.substr(at, end - at);
    if (line.rfind("> ", 0) == 0) out.emplace_back();
    else if (line.rfind("= ", 0) == 0 && !out.empty()) out.back().answer = line.substr(2);
    else if (line.rfind("| ", 0) == 0 && !out.empty()) out.back().results.push_back(line.substr(2));
    at = end + 1;
  }
  return out;
}

// Checks one setting's lines; the lines as given, for the comparison of the two settings.
std::vector<std::string> check_setting(const SETTING& s, const UNIT& u, std::vector<std::string> actual) {
  std::vector<std::string> expected;
  for (const std::string& line : s.expected) expected.push_back(in_unit(line, u, true));
  if (s.pairs) {
    for (std::string& line : expected) line = ordered_pair(line);
    for (std::string& line : actual) line = ordered_pair(line);
  }
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  const std::string context = in_unit(s.command, u, false);
  auto listed = [&](const std::string& line) {
    return std::any_of(expected.begin(), expected.end(), [&](const std::string& e) { return field_matches(e, line); });
  };
  if (s.lines < 0) {
    EXPECT_EQ(actual.size(), expected.size()) << context << "\n" << ::testing::PrintToString(actual);
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
      EXPECT_TRUE(field_matches(expected[i], actual[i])) << context << ": " << actual[i] << " for " << expected[i];
  } else {
    EXPECT_EQ(actual.size(), static_cast<size_t>(s.lines)) << context << "\n" << ::testing::PrintToString(actual);
    for (const std::string& line : actual) EXPECT_TRUE(listed(line)) << context << ": " << line;
  }
  return actual;
}

}  // namespace

TEST(CamtoolAnalysisOptions, EachOptionChangesTheListAsItSaysInEveryUnit) {
  for (const UNIT& u : UNITS) {
    SCOPED_TRACE(u.word);
    TEST_FOLDER folder;
    const std::string copper = write_text_file(folder / "copper.gbr", COPPER);
    const std::string holes = write_text_file(folder / "holes.drl", HOLES);
    const std::string outline = write_text_file(folder / "outline.gbr", OUTLINE);
    const std::string plane = write_text_file(folder / "plane.gbr", PLANE);
    const std::string window = write_text_file(folder / "window.gbr", WINDOW);
    const std::string off_holes = write_text_file(folder / "off_holes.drl", OFF_HOLES);
    const std::string round_path = write_text_file(folder / "round.rout", ROUND_PATH);
    write_text_file(folder / "holes.txt", in_unit("X{0.2}, Y{0.2}\n", u, false));
    for (const char* pad : {"0.05", "0.06"}) {
      write_text_file(
          folder / (pad == std::string("0.05") ? "insert_a.txt" : "insert_b.txt"),
          in_unit(std::string("Pad, False, {") + pad +
                      "}, X{0.3}, Y{0.3}, 11\nStraight, False, {0.01}, X{0.1}, Y{0.1}, X{0.4}, Y{0.1}, 11\n",
                  u, false));
    }
    // The pad list of ValidateSwollenPads gives its diameters and points in the job's unit too.
    write_text_file(folder / "pads.txt",
                    in_unit("Pad, True, {0.05}, X{0.2}, Y{0.2}\nPad, True, {0.05}, X{0.254}, Y{0.2}\n", u, false));
    std::string script = std::string("SetUnits, ") + u.word + "\n";
    for (const OPTION& o : OPTIONS)
      for (const SETTING* s : {&o.off, &o.on}) script += in_unit(s->before + s->command, u, false) + "\n" + RESET;
    const std::string path = write_text_file(folder / "script.txt", script);
    const CAMTOOL_RESULT r = camtool_run({"run", copper, holes, outline, plane, window, off_holes, round_path, path});
    for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
    // One alignment is refused (status 5), so the run ends with 1.
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const std::vector<ANSWERED> results = results_by_command(r.out);
    size_t command = 1;  // after SetUnits
    for (const OPTION& o : OPTIONS) {
      SCOPED_TRACE(o.what);
      std::vector<std::string> lines[2];
      int which = 0;
      for (const SETTING* s : {&o.off, &o.on}) {
        const auto settings = static_cast<size_t>(std::count(s->before.begin(), s->before.end(), '\n'));
        ASSERT_LT(command + settings, results.size()) << r.out;
        for (size_t i = 0; i < settings; ++i) EXPECT_EQ(results[command++].answer, "Yes") << s->before;
        EXPECT_EQ(results[command].answer, s->answer) << in_unit(s->command, u, false) << "\n" << r.out;
        lines[which++] = check_setting(*s, u, results[command].results);
        command += 2;  // the command and the reset
      }
      // The option changes the list (a command without options is listed for its lengths only).
      if (o.off.command != o.on.command || o.off.before != o.on.before) {
        EXPECT_NE(lines[0], lines[1]);
      }
    }
  }
}
