// camtool edit: every option of the edit commands, turned on alone, changes the job as it says, on an
// inch job and on the same job switched to millimetres, with every length given in the job's unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tests/camtool_edit_support.h"
#include "utility/process_state.h"

namespace {

// Layer 1: a rectangular pad, an L of traces with a branch at its corner, a quarter arc of its own
// D code, a square region and, far above, two traces with a gap and a T whose stem overshoots.
// Layer 2: a region under part of layer 1 and a round pad. Layer 3: a square region and two
// overlapping ones inside it, and two round pads of another size to the right. Inch, 0.0001 inch to
// the step: 1000 is 100000 database units.
const char* const layer1_gerber =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\n%ADD11R,0.0200X0.0100*%\n%ADD13C,0.0050*%\n%ADD14C,0.0080*%\n"
    "G01*\nD11*\nX1000Y1000D03*\n"
    "D10*\nX2000Y1000D02*\nX3000Y1000D01*\nX3000Y2000D01*\nX3000Y1000D02*\nX4000Y1000D01*\n"
    "D13*\nX9000Y1000D02*\nG75*\nG03*\nX8000Y2000I-1000J0D01*\nG01*\n"
    "G36*\nX10000Y3000D02*\nX12000Y3000D01*\nX12000Y5000D01*\nX10000Y5000D01*\nX10000Y3000D01*\nG37*\n"
    "D14*\nX0Y10000D02*\nX1000Y10000D01*\nX1200Y10000D02*\nX2000Y10000D01*\n"
    "X0Y15000D02*\nX2000Y15000D01*\nX1000Y14500D02*\nX1000Y17000D01*\n"
    "M02*\n";
const char* const layer2_gerber =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0300*%\nG01*\n"
    "G36*\nX0Y0D02*\nX2500Y0D01*\nX2500Y4000D01*\nX0Y4000D01*\nX0Y0D01*\nG37*\n"
    "D10*\nX6000Y6000D03*\nM02*\n";
const char* const layer3_gerber =
    "%FSLAX24Y24*%\n%MOIN*%\nG01*\n"
    "G36*\nX20000Y0D02*\nX24000Y0D01*\nX24000Y4000D01*\nX20000Y4000D01*\nX20000Y0D01*\nG37*\n"
    "G36*\nX20500Y1000D02*\nX22000Y1000D01*\nX22000Y3000D01*\nX20500Y3000D01*\nX20500Y1000D01*\nG37*\n"
    "G36*\nX21500Y1000D02*\nX23500Y1000D01*\nX23500Y3000D01*\nX21500Y3000D01*\nX21500Y1000D01*\nG37*\n"
    "%ADD10C,0.0500*%\nD10*\nX25000Y5000D03*\nX25000Y-1000D03*\nM02*\n";

// A metric job read or switched to leaves the process in its units: each command starts from a new
// inch job (one reset may disturb a state checked before it, hence the second pass).
void new_inch_job() {
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
}

struct UNIT_JOB {
  std::string job;
  double k;     // database units of the job per database unit of the inch job
  bool metric;  // the display unit is the millimetre
};

// "{N}": N database units of the inch job in this job's units; "{u:X}": X inches in the display unit;
// "{unit}": the display unit's name.
std::string in_job_units(const std::string& text, const UNIT_JOB& j) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t open = text.find('{', i);
    if (open == std::string::npos) return out + text.substr(i);
    const size_t close = text.find('}', open);
    out += text.substr(i, open - i);
    const std::string token = text.substr(open + 1, close - open - 1);
    if (token == "unit") {
      out += j.metric ? "mm" : "inch";
    } else if (token.rfind("u:", 0) == 0) {
      char buffer[32];
      // As the status line writes lengths here: no trailing zeros.
      std::snprintf(buffer, sizeof buffer, "%.5f", std::stod(token.substr(2)) * (j.metric ? 25.4 : 1.0));
      std::string number = buffer;
      number.erase(number.find_last_not_of('0') + 1);
      if (number.back() == '.') number.pop_back();
      out += number;
    } else {
      out += std::to_string(std::llround(std::stod(token) * j.k));
    }
    i = close + 1;
  }
  return out;
}

// The points ("X,Y" words) of the first line holding the part.
size_t points_on_line(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return 0;
  const size_t begin = text.rfind('\n', at) + 1, end = text.find('\n', at);
  std::istringstream words(text.substr(begin, end - begin));
  size_t n = 0;
  for (std::string word; words >> word;) n += word.find(',') != std::string::npos;
  return n;
}

size_t lines_holding(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  size_t n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
  return n;
}

struct OPTION_CASE {
  const char* what;
  std::vector<std::vector<const char*>> prepare;  // first commands on the whole job, when the case needs them
  const char* select;
  std::vector<const char*> op;
  // Each a part of the status line or of the listing afterwards: "!PART" must not be there, "#N PART"
  // is on exactly N lines, "~N PART": the first line holding it lists N points.
  std::vector<const char*> expect;
  int status = 0;  // 1: the command refuses, with its message among the expected parts
};

struct INPUT_FILE {
  const char* name;
  const char* text;
};
const std::vector<INPUT_FILE> three_layers = {
    {"one.gbr", layer1_gerber}, {"two.gbr", layer2_gerber}, {"three.gbr", layer3_gerber}};

// The cases on the job of the files (its layers then set up by the script's commands), in inch and
// switched to millimetres.
void run_option_cases(const std::vector<OPTION_CASE>& cases, const std::vector<INPUT_FILE>& files = three_layers,
                      const std::string& set_up = "") {
  TEST_FOLDER folder;
  std::vector<std::string> paths;
  for (const INPUT_FILE& f : files) paths.push_back(write_text_file(folder / f.name, f.text));
  const std::string imported = make_job(folder, paths), inch = folder / "inch.bin", metric = folder / "metric.bin";
  for (const auto& [target, units] : {std::pair{inch, ""}, std::pair{metric, "SetUnits, mm\n"}}) {
    const CAMTOOL_RESULT r = camtool_run(
        {"run", write_text_file(folder / "set_up.txt", "LoadBinFile, " + imported + "\n" + set_up + units +
                                                           "SaveBinFile, " + target + ", All, False, All\n")});
    new_inch_job();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  for (const UNIT_JOB& j : {UNIT_JOB{inch, 1.0, false}, UNIT_JOB{metric, 2.54, true}}) {
    for (const OPTION_CASE& c : cases) {
      std::string job = j.job;
      for (size_t step = 0; step < c.prepare.size(); ++step) {
        camtool::ARGS prepare;
        for (const char* a : c.prepare[step]) prepare.push_back(in_job_units(a, j));
        const std::string prepared = folder / ("prepared" + std::to_string(step) + ".bin");
        // A step selects everything unless it says what itself.
        const bool selects = std::find(prepare.begin(), prepare.end(), "--select") != prepare.end();
        const CAMTOOL_RESULT r = run_edit(prepare, job, selects ? "" : "all", prepared);
        new_inch_job();
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.out << r.err;
        job = prepared;
      }
      camtool::ARGS args{"edit"};
      for (const char* a : c.op) args.push_back(in_job_units(a, j));
      args.push_back(job);
      if (*c.select) args.insert(args.end(), {"--select", in_job_units(c.select, j)});
      args.push_back("--dump");
      const CAMTOOL_RESULT r = camtool_run(args);
      new_inch_job();
      std::string command;
      for (const std::string& a : args) command += a + " ";
      SCOPED_TRACE(std::string(c.what) + (j.metric ? " (metric): " : " (inch): ") + command);
      EXPECT_EQ(r.status, c.status) << r.err;
      const std::string said = r.out + r.err;
      for (const char* e : c.expect) {
        const std::string expect = in_job_units(e, j);
        if (expect[0] == '!') {
          EXPECT_EQ(said.find(expect.substr(1)), std::string::npos) << expect << "\n" << said;
        } else if (expect[0] == '~') {
          const size_t space = expect.find(' ');
          EXPECT_EQ(points_on_line(said, expect.substr(space + 1)), std::stoul(expect.substr(1, space - 1)))
              << expect << "\n"
              << said;
        } else if (expect[0] == '#') {
          const size_t space = expect.find(' ');
          EXPECT_EQ(lines_holding(said, expect.substr(space + 1)), std::stoul(expect.substr(1, space - 1)))
              << expect << "\n"
              << said;
        } else {
          EXPECT_NE(said.find(expect), std::string::npos) << expect << "\n" << said;
        }
      }
    }
  }
}

const char* const pad = "pick:{100000},{100000}";
const char* const gap_pair = "window:{-10000},{990000},{210000},{1010000}";
const char* const corner = "window:{50000},{50000},{450000},{250000}";
const char* const tee = "window:{-10000},{1440000},{210000},{1710000}";

// Displacements, alignment modes, stretch, rotate and mirror, chains, clipping.
TEST(CamtoolEditOptions, PlacementOptions) {
  run_option_cases({
      {"move", {}, pad, {"move", "{100000},{-50000}"}, {"PAD D11 {200000} {50000} "}},
      {"copy", {}, pad, {"copy", "{0},{50000}"}, {"PAD D11 {100000} {100000} ", "PAD D11 {100000} {150000} "}},
      {"centre in the frame", {}, pad, {"center"}, {"PAD D11 {10000000} {8000000} "}},
      {"replicate",
       {},
       pad,
       {"replicate", "5"},
       {"layer=5 level=1 PAD D11 {100000} {100000} ", "layer=1 level=1 PAD D11 {100000} {100000} "}},
      {"transfer",
       {},
       pad,
       {"transfer", "5"},
       {"layer=5 level=1 PAD D11 {100000} {100000} ", "!layer=1 level=1 PAD D11 "}},
      {"align top", {}, pad, {"align", "0", "{1100000},{400000}"}, {"PAD D11 {100000} {495000} "}},
      {"align v-centre", {}, pad, {"align", "1", "{1100000},{400000}"}, {"PAD D11 {100000} {400000} "}},
      {"align bottom", {}, pad, {"align", "2", "{1100000},{400000}"}, {"PAD D11 {100000} {305000} "}},
      {"align left", {}, pad, {"align", "3", "{1100000},{400000}"}, {"PAD D11 {1010000} {100000} "}},
      {"align h-centre", {}, pad, {"align", "4", "{1100000},{400000}"}, {"PAD D11 {1100000} {100000} "}},
      {"align right", {}, pad, {"align", "5", "{1100000},{400000}"}, {"PAD D11 {1190000} {100000} "}},
      // The vertical trace has one end in the window: stretched; the others stay.
      {"stretch",
       {},
       "all",
       {"stretch", "{0},{100000}", "{290000},{190000},{310000},{210000}"},
       {"TRACE D10 {300000} {100000} {300000} {300000} ", "TRACE D10 {200000} {100000} {300000} {100000} "}},
      {"rotate", {}, pad, {"rotate", "{0},{0}", "90"}, {"PAD D", " {-100000} {100000} ", "R size={10000},{20000} "}},
      {"mirror x", {}, pad, {"mirror", "x", "{0},{0}"}, {"PAD D11 {-100000} {100000} "}},
      {"mirror y", {}, pad, {"mirror", "y", "{0},{0}"}, {"PAD D11 {100000} {-100000} "}},
      {"chain plain", {}, "", {"chain", "{200000},{100000}", "plain"}, {"Chain length = {u:0.1} ", "(one trace)"}},
      {"chain branching",
       {},
       "",
       {"chain", "{200000},{100000}", "branching"},
       {"Chain length = {u:0.3} ", "(3 traces)"}},
      // The window is grown by half the trace's width where it cuts a trace, shrunk by it where the
      // inside parts are replaced.
      {"clip",
       {},
       "",
       {"clip", "{250000},{50000},{350000},{150000}"},
       {"TRACE D10 {200000} {100000} {245000} {100000} ",
        "db=1 layer=1 level=1 TRACE D10 {245000} {100000} {300000} {100000} ", "!S size="}},
      // Outside: the window shrunk by half the trace's width; what lies outside it becomes selected.
      {"clip outside",
       {},
       "",
       {"clip", "{250000},{50000},{350000},{150000}", "--outside"},
       {"db=1 layer=1 level=1 TRACE D10 {200000} {100000} {255000} {100000} ",
        "db=0 layer=1 level=1 TRACE D10 {255000} {100000} {300000} {100000} ", "db=1 layer=1 level=1 PAD D11 "}},
      {"clip-replace",
       {},
       "",
       {"clip-replace", "{250000},{50000},{350000},{150000}"},
       {"S size={100000},0 ", "PAD D12 {300000} {100000} ", "!TRACE D10 {255000} {100000} {300000} {100000} "}},
      // Layer 1 cut along layer 2's region, its right edge at 0.25 inch, shrunk by the margin.
      {"clip-poly no margin",
       {},
       "",
       {"clip-poly", "1", "2", "4", "0", "1"},
       {"db=0 layer=4 level=1 POLY closed {250000},{95000} {250000},{105000} ", "db=0 layer=4 level=1 PAD D11 "}},
      {"clip-poly, the outside unselected",
       {},
       "",
       {"clip-poly", "1", "2", "4", "0", "0"},
       {"db=1 layer=4 level=1 POLY closed {250000},{95000} {250000},{105000} ", "db=1 layer=4 level=1 PAD D11 ",
        "db=0 layer=4 level=1 POLY closed {250000},{95000} A("}},
      {"clip-poly margin",
       {},
       "",
       {"clip-poly", "1", "2", "4", "{20000}", "1"},
       {"layer=4 level=1 POLY closed {230000},{95000} {230000},{105000} "}},
  });
}

// Chords, swell, scale, trim, step and repeat, chamfers and the polygon commands.
TEST(CamtoolEditOptions, ShapeOptions) {
  // The pads of layers 1 and 2 each made a block of two, 0.05 inch apart.
  const std::vector<std::vector<const char*>> two_blocks = {
      {"sr-new", "2,1", "{50000},{0}", "steps", "blocks", "--select", pad},
      {"sr-new", "2,1", "{50000},{0}", "steps", "blocks", "--select", "pick:{600000},{600000}"}};
  run_option_cases({
      // A quarter arc of radius 0.1 inch: 90 / step chords, rounded.
      {"chords angle", {}, "all", {"chords", "angle:30"}, {"#3 TRACE D13 ", "!ARC D13"}},
      {"chords length", {}, "all", {"chords", "length:{50000}"}, {"#3 TRACE D13 "}},
      {"chords length short", {}, "all", {"chords", "length:{20000}"}, {"#8 TRACE D13 "}},
      {"chords bounded, angle wins", {}, "all", {"chords", "bounded:45,{20000}"}, {"#2 TRACE D13 "}},
      {"chords bounded, length wins", {}, "all", {"chords", "bounded:10,{50000}"}, {"#3 TRACE D13 "}},
      {"convert-arcs", {}, "", {"convert-arcs", "length:{20000}"}, {"#8 TRACE D13 "}},
      // The arc lies inside the job frame.
      {"convert-arcs outside",
       {},
       "",
       {"convert-arcs", "length:{20000}", "--outside"},
       {"No arcs converted", "#0 TRACE D13 ", "ARC D13 "}},
      // Only the pad uses D11: it is swelled in place.
      {"swell",
       {},
       pad,
       {"swell", "{5000}", "200-250"},
       {"One element swelled by {u:0.005}", "D11 R size={25000},{15000} ", "PAD D11 "}},
      // D10 is shared with traces left unselected: the swelled one gets the range's first free code.
      {"swell, shared D code",
       {},
       "pick:{250000},{100000}",
       {"swell", "{2000}", "25-30"},
       {"D10 C size={10000},0 ", "D25 C size={12000},0 ", "db=1 layer=1 level=1 TRACE D25 {200000} {100000} "}},
      {"swell region",
       {},
       "pick:{1100000},{400000}",
       {"swell", "{10000}", "200-250"},
       {"POLY closed A({1000000},{300000},{5000},ccw) "}},
      {"swell, transcode all",
       {},
       pad,
       {"swell", "{5000}", "200-250", "--transcode-all"},
       {"D11 R size={20000},{10000} ", "D200 R size={25000},{15000} ", "PAD D200 "}},
      {"swell region, sharp corners",
       {},
       "pick:{1100000},{400000}",
       {"swell", "{10000}", "200-250", "--avoid-rounded-corners"},
       {"POLY closed {995000},{295000} {1205000},{295000} {1205000},{505000} {995000},{505000} net"}},
      {"scale from centre",
       {},
       pad,
       {"scale", "2,2", "center", "keep"},
       {"PAD D11 {100000} {100000} ", "D11 R size={20000},{10000} "}},
      {"scale from origin", {}, pad, {"scale", "2,2", "origin", "keep"}, {"PAD D11 {200000} {200000} "}},
      {"scale from a point", {}, pad, {"scale", "2,2", "{0},{100000}", "keep"}, {"PAD D11 {200000} {100000} "}},
      {"scale with D codes", {}, pad, {"scale", "2,2", "origin", "200-250"}, {"D11 R size={40000},{20000} "}},
      // Two traces 0.02 inch apart in line: joined by a new trace within the connect distance only.
      {"trim connect",
       {},
       gap_pair,
       {"trim", "{30000}", "0", "0"},
       {"TRACE D14 {120000} {1000000} {100000} {1000000} "}},
      {"trim connect short",
       {},
       gap_pair,
       {"trim", "{10000}", "0", "0"},
       {"!TRACE D14 {120000} {1000000} {100000} {1000000} "}},
      // The stem overshoots the bar by 0.05 inch, a fifth of its length.
      {"trim clip", {}, tee, {"trim", "0", "{60000}", "30"}, {"TRACE D14 {100000} {1500000} {100000} {1700000} "}},
      {"trim clip short",
       {},
       tee,
       {"trim", "0", "{40000}", "30"},
       {"TRACE D14 {100000} {1450000} {100000} {1700000} "}},
      {"trim clip percent",
       {},
       tee,
       {"trim", "0", "{60000}", "10"},
       {"TRACE D14 {100000} {1450000} {100000} {1700000} "}},
      // The pad and the traces of the L: 0.3 by 0.1 inch between centre lines, 0.315 by 0.11 with the
      // apertures.
      {"sr steps", {}, corner, {"sr-new", "2,2", "{50000},{20000}", "steps", "blocks"}, {"sr[2x2 {50000},{20000} "}},
      {"sr edges", {}, corner, {"sr-new", "2,2", "{50000},{20000}", "edges", "blocks"}, {"sr[2x2 {365000},{130000} "}},
      {"sr centres",
       {},
       corner,
       {"sr-new", "2,2", "{50000},{20000}", "centres", "blocks"},
       {"sr[2x2 {350000},{120000} "}},
      {"sr copies",
       {},
       pad,
       {"sr-new", "2,1", "{50000},{0}", "steps", "copies"},
       {"PAD D11 {100000} {100000} ", "PAD D11 {150000} {100000} ", "!sr["}},
      {"sr change",
       {{"sr-new", "2,1", "{50000},{0}", "steps", "blocks", "--select", pad}},
       pad,
       {"sr-change", "3,1", "{30000},{0}"},
       {"sr[3x1 {30000},"}},
      {"one-up selected",
       two_blocks,
       pad,
       {"one-up", "selected"},
       {"layer=1 level=1 PAD D11 {100000} {100000} ", "!layer=1 level=1 sr[", "layer=2 level=1 sr[2x1 {50000},"}},
      {"one-up all", two_blocks, pad, {"one-up", "all"}, {"layer=2 level=1 PAD D100 {600000} {600000} ", "!sr["}},
      {"ungroup selected",
       two_blocks,
       pad,
       {"ungroup", "selected"},
       {"PAD D11 {150000} {100000} ", "layer=2 level=1 sr[2x1 {50000},"}},
      {"ungroup all",
       two_blocks,
       pad,
       {"ungroup", "all"},
       {"PAD D11 {150000} {100000} ", "layer=2 level=1 PAD D100 {650000} {600000} ", "!sr["}},
      {"recent", {}, pad, {"recent", "2 X 1, {u:0.5}, {u:0.25}"}, {"sr[2x1 {500000},{250000} "}},
      // A chamfer dragged 0.02 inch back from the corner of the L: straight, or an arc tangent to both.
      {"insert chamfer",
       {},
       "",
       {"tool", "24", "{290000},{100000}", "{280000},{100000}"},
       {"TRACE D10 {300000} {120000} {280000} {100000} ", "!ARC D10 "}},
      {"insert arc chamfer",
       {},
       "",
       {"tool", "24", "{290000},{100000}", "{280000},{100000}", "--arc-chamfer"},
       {"ARC D10 centre={280000},{120000} r={20000} ", "!TRACE D10 {300000} {120000} {280000} {100000} "}},
      {"chamfer of radius", {}, "", {"tool", "26:{20000}", "{300000},{100000}"}, {"r={20000} "}},
      // The region with its corners rounded, to chords (10 degrees) and back to arcs.
      // The region with its corners rounded (radius 0.005 inch) to chords: 90 / step chords a corner.
      {"polygon arcs to chords, default angle",
       {{"swell", "{10000}", "200-250"}},
       "pick:{1100000},{400000}",
       {"poly-op", "4"},
       {"~40 db=1 layer=1 level=1 POLY closed"}},
      {"polygon arcs to chords by angle",
       {{"swell", "{10000}", "200-250"}},
       "pick:{1100000},{400000}",
       {"poly-op", "4,angle:30"},
       {"~16 db=1 layer=1 level=1 POLY closed", "!db=1 layer=1 level=1 POLY closed A("}},
      {"polygon arcs to chords by length",
       {{"swell", "{10000}", "200-250"}},
       "pick:{1100000},{400000}",
       {"poly-op", "4,length:{2000}"},
       {"~20 db=1 layer=1 level=1 POLY closed"}},
      {"polygon arcs to chords, bounded",
       {{"swell", "{10000}", "200-250"}},
       "pick:{1100000},{400000}",
       {"poly-op", "4,bounded:45,{2000}"},
       {"~12 db=1 layer=1 level=1 POLY closed"}},
      {"chords to arcs",
       {{"swell", "{10000}", "200-250"}, {"poly-op", "4"}},
       "pick:{1100000},{400000}",
       {"poly-op", "3,{1000}"},
       {"One polygon changed", "POLY closed A("}},
      {"chords to arcs, tight",
       {{"swell", "{10000}", "200-250"}, {"poly-op", "4"}},
       "pick:{1100000},{400000}",
       {"poly-op", "3,{1}"},
       {"No polygon", "!POLY closed A("}},
  });
}

// Layer moves: the job frame's centre is at (10, 8) inches; each layer's box is taken with its
// apertures, its midpoint truncated.
TEST(CamtoolEditOptions, LayerMoveOptions) {
  const std::vector<std::vector<const char*>> sort_job = {{"copy", "{300000},{300000}"}, {"copy", "{300000},{0}"}};
  run_option_cases({
      {"move layers",
       {},
       "",
       {"move-layers", "{100000},{0}", "2"},
       {"Layer 2 moved by ({u:0.1} 0)", "layer=2 level=1 PAD D100 {700000} {600000} ",
        "layer=1 level=1 PAD D11 {100000} {100000} "}},
      // Layer 2 spans (0, 0) to (0.615, 0.615): its pad goes to 10 - 0.3075 + 0.6.
      {"centre individually",
       {},
       "",
       {"center-layers", "individually"},
       {"3 layers moved", "layer=2 level=1 PAD D100 {10292500} {8292500} "}},
      // All three span (-0.004, -0.125) to (2.525, 1.704).
      {"centre together",
       {},
       "",
       {"center-layers", "together"},
       {"3 layers moved by ({u:8.7395} {u:7.2105})", "layer=2 level=1 PAD D100 {9339500} {7810500} "}},
      // Layer 3 spans (2, -0.125) to (2.525, 0.525), the others (-0.004, 0) to (1.2, 1.704).
      {"centre the current layer",
       {},
       "",
       {"center-layers", "current"},
       {"Layer 3 moved by ({u:-1.6645} {u:0.652})", "layer=2 level=1 PAD D100 {600000} {600000} "}},
      // Layer 2's pad and region copied by (0.3, 0.3) and then by (0.3, 0): stored in the order of
      // the copies, they are visited along the diagonals; sorted, along the sides of a square.
      {"sort by distance",
       sort_job,
       "layers:2",
       {"sort", "distance"},
       {"Path lengths: Old=", ", New={u:1.8} {unit} Improved by 22%"}},
      {"sort by max(x, y)", sort_job, "layers:2", {"sort", "max"}, {"Could not find a better reordering!"}},
      // No corner pad is shared: the current layer's (layer 3) is the target.
      {"align by the upper-right pad",
       {},
       "",
       {"align-layers", "0,0,0"},
       {"2 layers moved", "layer=2 level=1 PAD D100 {2500000} {500000} ",
        "layer=1 level=1 PAD D11 {2500000} {500000} "}},
      {"align by the lower-right pad",
       {},
       "",
       {"align-layers", "0,1,0"},
       {"2 layers moved", "layer=2 level=1 PAD D100 {2500000} {-100000} "}},
      {"align by traces", {}, "", {"align-layers", "1,0,0"}, {"needs one reference trace per layer"}, 1},
      {"align by the selected elements",
       {},
       "window:{-10000},{-10000},{660000},{660000}",
       {"align-layers", "2,0,0"},
       {"More than one element is selected in layer 1"},
       1},
      // The guide is layer 2's pad (round, 0.03 inch); layer 3's pads are round, 0.05 inch.
      {"align to the guide by D code",
       {},
       "pick:{600000},{600000}",
       {"align-layers", "3,0,0"},
       {"No layers moved", "layer=3 level=1 PAD D101 {2500000} {500000} "},
       1},
      {"align to the guide by shape",
       {},
       "pick:{600000},{600000}",
       {"align-layers", "3,0,1"},
       {"layer=3 level=1 PAD D101 {600000} {600000} "}},
      {"align to the guide by shape and size",
       {},
       "pick:{600000},{600000}",
       {"align-layers", "3,0,2"},
       {"No layers moved", "layer=3 level=1 PAD D101 {2500000} {500000} "},
       1},
  });
}

// Auto-Align Drill Layers: layer 3's two pads and a drill layer whose hits are 0.0005 inch off to the
// right, the upper one also 0.0008 inch high.
TEST(CamtoolEditOptions, AutoAlignTolerance) {
  const char* const drill = "M48\nINCH,TZ\nT1C0.0200\n%\nT1\nX2.5005Y-0.1\nX2.5005Y0.5008\nM30\n";
  run_option_cases(
      {{"within the tolerance",
        {},
        "",
        {"auto-align", "{1000}"},
        {"Layer 2 (1_drill.drl) moved by {u:-0.0005} 0", "layer=2 level=1 PAD D", " {2500000} {-100000} "}},
       {"beyond the tolerance",
        {},
        "",
        {"auto-align", "{500}"},
        {"Cannot automatically align layer 2 (1_drill.drl) to layer 1.",
         "Closest match at {u:2.5005} {u:0.5008} is off by {u:0.0008}", " {2500500} {-100000} "}}},
      {{"three.gbr", layer3_gerber}, {"drill.drl", drill}}, "SetLayer, 1, 1, top, CPU\n");
}

// F To Polygons: the region of layer 1 as F traces with a gap of 0.02 inch cut into its lower edge,
// and layer 3's regions as F traces.
TEST(CamtoolEditOptions, FToPolygonsOptions) {
  const std::vector<std::vector<const char*>> open_square = {{"poly-op", "1"},
                                                             {"clip-replace", "{1090000},{290000},{1110000},{310000}"}};
  run_option_cases({
      {"tolerance bridges the gap",
       open_square,
       "layers:1",
       {"f-to-poly", "{30000}", "-"},
       {"5 traces converted into one polygon", "layer=1 level=1 POLY closed", "!Open found"}},
      {"tolerance short of the gap",
       open_square,
       "layers:1",
       {"f-to-poly", "{15000}", "-"},
       {"No polygons found. Open found at {u:1.09} {u:0.3} (gap={u:0.02})", "!layer=1 level=1 POLY"}},
      {"no nesting",
       {{"poly-op", "1"}},
       "layers:3",
       {"f-to-poly", "0", "-"},
       {"12 traces converted into 3 polygons", "#3 layer=3 level=1 POLY closed", "!|"}},
      // Cut where they cross, the two inner outlines turn at the crossings: the outline of both and
      // the square they share.
      {"continue at overlaps",
       {{"poly-op", "1"}},
       "layers:3",
       {"f-to-poly", "0", "o"},
       {"POLY closed {2050000},{300000} {2050000},{100000} {2350000},{100000} {2350000},{300000} net",
        "POLY closed {2200000},{100000} {2200000},{300000} {2150000},{300000} {2150000},{100000} net"}},
      {"nesting, holes cannot overlap",
       {{"poly-op", "1"}},
       "layers:3",
       {"f-to-poly", "0", "n0"},
       {"POLY closed {2000000},0 {2400000},0 {2400000},{400000} {2000000},{400000} | closed {2050000},{100000} "
        "{2200000},{100000} "
        "{2200000},{300000} {2050000},{300000} net",
        "POLY closed {2150000},{100000} {2350000},{100000} {2350000},{300000} {2150000},{300000} net"}},
      {"nesting, overlapping holes merged",
       {{"poly-op", "1"}},
       "layers:3",
       {"f-to-poly", "0", "n1"},
       {"12 traces converted into one polygon",
        "| closed {2050000},{100000} {2350000},{100000} {2350000},{300000} "
        "{2050000},{300000} net"}},
      // Even-odd: where the two holes overlap the square is dark again.
      {"nesting, overlapping holes kept",
       {{"poly-op", "1"}},
       "layers:3",
       {"f-to-poly", "0", "n2"},
       {"12 traces converted into 2 polygons", "| closed {2050000},{100000} {2350000},{100000} ",
        "POLY closed {2200000},{100000} {2200000},{300000} {2150000},{300000} {2150000},{100000} net"}},
  });
}

}  // namespace
