// camtool import with each Drill Option and each IPC-D-356 netlist option turned on alone, into an
// inch job and into a metric job: the holes and pads land where the option's reading of the numbers
// puts them, worked out here from the program's digits.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/units.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"

namespace {

// A length of the program: a number in inches or in millimetres.
struct LENGTH {
  double value;
  bool mm;
};
LENGTH in(double v) { return {v, false}; }
LENGTH mm(double v) { return {v, true}; }

// The length in database units of a job of the unit system (1,000,000 per inch, 100,000 per mm).
long db(LENGTH l, bool metric_job) {
  const double inches = l.mm ? l.value / 25.4 : l.value;
  return std::lround(metric_job ? inches * 2540000.0 : inches * 1000000.0);
}

struct HOLE {
  int layer;
  std::string dcode;
  long x, y;
};

// The pads of a dump, in its order.
std::vector<HOLE> dumped_pads(const std::string& dump) {
  std::vector<HOLE> found;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    int layer = 0;
    long x = 0, y = 0;
    char dcode[16];
    if (std::sscanf(line.c_str(), "EL db=0 layer=%d level=1 PAD %15s %ld %ld", &layer, dcode, &x, &y) == 4)
      found.push_back({layer, dcode, x, y});
  }
  return found;
}

std::string text(const std::vector<HOLE>& holes) {
  std::string s;
  for (const HOLE& h : holes)
    s += " " + std::to_string(h.layer) + ":" + h.dcode + ":" + std::to_string(h.x) + "," + std::to_string(h.y);
  return s;
}

// Every pad within one database unit of its expected place (a millimetre in an inch job rounds).
bool same_holes(const std::vector<HOLE>& got, const std::vector<HOLE>& want) {
  if (got.size() != want.size()) return false;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i].layer != want[i].layer || got[i].dcode != want[i].dcode || std::labs(got[i].x - want[i].x) > 1 ||
        std::labs(got[i].y - want[i].y) > 1)
      return false;
  return true;
}

// Each import starts from a new job of the unit system asked and leaves a new inch job.
class CamtoolImportOptions : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { new_job(); }
  void start_job() {
    new_job();
    if (metric()) set_unit_globals(UNIT_MM);
  }
  static void new_job() {
    for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  }
  bool metric() const { return GetParam(); }
  void expect_macro_box(void (*change)(IMPORT_SETTINGS&), const struct BOX& box);
  TEST_FOLDER folder;
};

}  // namespace

// A header-less program states nothing of its format: the settings' Drill Options (Excellon, trailing
// zeros omitted, 2.4 digits, inch, absolute, first D code 501) read it, and each option alone reads
// the same digits its own way.
TEST_P(CamtoolImportOptions, EachDrillOptionAloneReadsTheProgramItsWay) {
  const std::string plain = "T1C0.02\nX0125Y025\nX0125Y025\nM30\n";
  const std::string all_digits = "T1C0.02\nX012500Y025000\nM30\n";
  const std::string decimal = "T1C0.02\nX1.25Y2.5\nM30\n";
  const std::string zero_set = "T1C0.02\nG92X0010Y0010\nX0001Y0001\nM30\n";
  const std::string m00 = "T1C0.02\nX0001Y0001\nM00\nX0002Y0002\nM30\n";
  const std::string slash = "T1C0.02\nX0001Y0001\n/X0002Y0002\nM30\n";
  const std::string wessel = "M20T1\nM01X0125Y025\nM01X0250Y050\n";
  const std::string stated = "M48\nMETRIC,LZ\nT1C0.5\n%\nX0125Y025\nM30\n";
  struct PLACE {
    int layer;
    const char* dcode;
    LENGTH x, y;
  };
  const struct {
    const char* what;
    const std::string& program;
    camtool::ARGS options;
    std::vector<PLACE> holes;
    LENGTH tool;  // a negative size: the tool's size is not the point of the case
    int status = 0;
  } cases[] = {
      {"the settings", plain, {}, {{1, "D501", in(1.25), in(2.5)}, {1, "D501", in(1.25), in(2.5)}}, in(0.02)},
      {"leading zeros omitted",
       plain,
       {"--nc-zeros", "leading"},
       {{1, "D501", in(0.0125), in(0.0025)}, {1, "D501", in(0.0125), in(0.0025)}},
       in(0.02)},
      {"all digits", all_digits, {"--nc-zeros", "all"}, {{1, "D501", in(1.25), in(2.5)}}, in(0.02)},
      {"decimal point", decimal, {"--nc-zeros", "decimal"}, {{1, "D501", in(1.25), in(2.5)}}, in(0.02)},
      {"3.3 digits",
       plain,
       {"--nc-digits", "3.3"},
       {{1, "D501", in(12.5), in(25)}, {1, "D501", in(12.5), in(25)}},
       in(0.02)},
      {"metric",
       plain,
       {"--nc-units", "metric"},
       {{1, "D501", mm(1.25), mm(2.5)}, {1, "D501", mm(1.25), mm(2.5)}},
       mm(0.02)},
      {"incremental",
       plain,
       {"--nc-coordinates", "incremental"},
       {{1, "D501", in(1.25), in(2.5)}, {1, "D501", in(2.5), in(5)}},
       in(0.02)},
      {"tool sizes in the other unit",
       plain,
       {"--nc-tool-units-opposite"},
       {{1, "D501", in(1.25), in(2.5)}, {1, "D501", in(1.25), in(2.5)}},
       mm(0.02)},
      {"first new D code",
       plain,
       {"--nc-first-dcode", "600"},
       {{1, "D600", in(1.25), in(2.5)}, {1, "D600", in(1.25), in(2.5)}},
       in(0.02)},
      // G92 moves what follows by its point; ignored it moves nothing.
      {"zero set", zero_set, {}, {{1, "D501", in(0.11), in(0.11)}}, in(0.02)},
      {"zero set ignored", zero_set, {"--nc-ignore-zero-set"}, {{1, "D501", in(0.01), in(0.01)}}, in(0.02)},
      // M00 by the settings: an end of program, after which the data go to a new layer and the
      // first hole takes the next tool.
      {"M00 by the settings", m00, {}, {{1, "D501", in(0.01), in(0.01)}, {2, "D502", in(0.02), in(0.02)}}, in(0.02)},
      {"M00 increments the tool",
       m00,
       {"--nc-m00", "tool"},
       {{1, "D501", in(0.01), in(0.01)}, {1, "D502", in(0.02), in(0.02)}},
       in(0.02)},
      {"M00 ignored",
       m00,
       {"--nc-m00", "ignore"},
       {{1, "D501", in(0.01), in(0.01)}, {1, "D501", in(0.02), in(0.02)}},
       in(0.02)},
      {"Format 1 has no M00",
       m00,
       {"--nc-format", "1"},
       {{1, "D501", in(0.01), in(0.01)}, {1, "D501", in(0.02), in(0.02)}},
       in(0.02)},
      {"'/' blocks as BLKD says (none: deleted)", slash, {}, {{1, "D501", in(0.01), in(0.01)}}, in(0.02)},
      {"'/' blocks read",
       slash,
       {"--nc-block-delete", "read"},
       {{1, "D501", in(0.01), in(0.01)}, {1, "D501", in(0.02), in(0.02)}},
       in(0.02)},
      {"'/' blocks deleted", slash, {"--nc-block-delete", "delete"}, {{1, "D501", in(0.01), in(0.01)}}, in(0.02)},
      // The program's own METRIC,LZ rules unless the options are fixed; fixed, the coordinates keep
      // the options' format while the tool sizes keep the unit the program names.
      {"the program's statements", stated, {}, {{1, "D501", mm(1.25), mm(2.5)}}, mm(0.5)},
      {"fixed options", stated, {"--nc-fixed"}, {{1, "D501", in(1.25), in(2.5)}}, mm(0.5)},
      // A program the pre-scan does not place keeps the dialect of the options: read as Excellon
      // its M20 tool change is a block passed over, and the import fails.
      {"Wessel program as Excellon",
       wessel,
       {},
       {{1, "D501", in(1.25), in(2.5)}, {1, "D501", in(2.5), in(5)}},
       in(-1),
       1},
      {"Wessel dialect",
       wessel,
       {"--nc-dialect", "wessel"},
       {{1, "D501", in(1.25), in(2.5)}, {1, "D501", in(2.5), in(5)}},
       in(-1)},
      {"Sieb & Meyer dialect", wessel, {"--nc-dialect", "sieb-meyer"}, {}, in(-1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (metric() ? " into a metric job" : " into an inch job"));
    start_job();
    write_test_file(folder / "p.drl", c.program);
    camtool::ARGS args = {"import", "--kind", "drill", folder / "p.drl", "--dump"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(metric() ? "UNITS metric" : "UNITS inch"), std::string::npos) << r.out;
    std::vector<HOLE> want;
    for (const PLACE& p : c.holes) want.push_back({p.layer, p.dcode, db(p.x, metric()), db(p.y, metric())});
    const std::vector<HOLE> got = dumped_pads(r.out);
    EXPECT_TRUE(same_holes(got, want)) << "got" << text(got) << "\nwant" << text(want);
    if (c.tool.value < 0) continue;
    const long size = db(c.tool, metric());
    long got_size = -1;
    if (const size_t at = r.out.find("TOOL T1 size="); at != std::string::npos)
      got_size = std::stol(r.out.substr(at + 13));
    EXPECT_LE(std::labs(got_size - size), 1) << "tool T1 " << got_size << ", want " << size;
  }
}

namespace {

// The import settings changed by the function while it lives, as the option pages store them.
class SETTINGS_SCOPE {
 public:
  template <class CHANGE>
  explicit SETTINGS_SCOPE(CHANGE change) : saved_(import_settings()) {
    IMPORT_SETTINGS s = saved_;
    change(s);
    store_import_settings(s);
  }
  ~SETTINGS_SCOPE() { store_import_settings(saved_); }
  SETTINGS_SCOPE(const SETTINGS_SCOPE&) = delete;
  SETTINGS_SCOPE& operator=(const SETTINGS_SCOPE&) = delete;

 private:
  IMPORT_SETTINGS saved_;
};

// The traces of a dump as " layer:D:x1,y1-x2,y2".
std::string dumped_traces(const std::string& dump) {
  std::string found;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    int layer = 0;
    long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    char dcode[16];
    if (std::sscanf(line.c_str(), "EL db=0 layer=%d level=1 TRACE %15s %ld %ld %ld %ld", &layer, dcode, &x1, &y1, &x2,
                    &y2) == 6)
      found += " " + std::to_string(layer) + ":" + dcode + ":" + std::to_string(x1) + "," + std::to_string(y1) + "-" +
               std::to_string(x2) + "," + std::to_string(y2);
  }
  return found;
}

}  // namespace

// The File Interpretation options of the Gerber reader, each turned on (or to its other choice)
// alone against the same setting off, on a small inch file read into the job.
TEST_P(CamtoolImportOptions, EachGerberReaderOptionAloneReadsTheFileItsWay) {
  const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\n%ADD11C,0.020*%\nD10*\n";
  using CHANGE = void (*)(IMPORT_SETTINGS&);
  struct PLACE {
    int layer;
    const char* dcode;
    double x, y;
  };
  struct LINE {
    int layer;
    const char* dcode;
    double x1, y1, x2, y2;
  };
  const auto none = [](IMPORT_SETTINGS&) {};
  const struct {
    const char* what;
    std::string body;
    CHANGE change;
    std::vector<PLACE> pads;
    std::vector<LINE> traces;
    bool asks_d03 = false;  // the flash-following question is asked (a batch run answers it Yes)
  } cases[] = {
      {"isolated D01 ignored",
       "X10000Y10000D02*\nD01*\n",
       [](IMPORT_SETTINGS& s) { s.isolated_d01_draws = false; },
       {},
       {}},
      {"isolated D01 a zero-length draw",
       "X10000Y10000D02*\nD01*\n",
       [](IMPORT_SETTINGS& s) { s.isolated_d01_draws = true; },
       {{1, "D10", 1, 1}},
       {}},
      {"zero-length draws make pads", "X10000Y10000D02*\nX10000Y10000D01*\n", none, {{1, "D10", 1, 1}}, {}},
      {"zero-length draws ignored",
       "X10000Y10000D02*\nX10000Y10000D01*\n",
       [](IMPORT_SETTINGS& s) { s.zero_length_draws = 0; },
       {},
       {}},
      {"repeated flash once",
       "X10000Y10000D03*\nX10000Y10000D03*\n",
       [](IMPORT_SETTINGS& s) { s.keep_repeated_flashes = false; },
       {{1, "D10", 1, 1}},
       {}},
      {"repeated flash kept",
       "X10000Y10000D03*\nX10000Y10000D03*\n",
       [](IMPORT_SETTINGS& s) { s.keep_repeated_flashes = true; },
       {{1, "D10", 1, 1}, {1, "D10", 1, 1}},
       {}},
      // Not modal, the question is asked; a batch run answers it Yes and the block flashes.
      {"D03 not modal", "X10000Y10000D03*\nX20000Y20000*\n", none, {{1, "D10", 1, 1}, {1, "D10", 2, 2}}, {}, true},
      {"D03 modal",
       "X10000Y10000D03*\nX20000Y20000*\n",
       [](IMPORT_SETTINGS& s) { s.d03_modal = true; },
       {{1, "D10", 1, 1}, {1, "D10", 2, 2}},
       {}},
      {"D code change moves", "X10000Y10000D01*\nD11*\nX20000Y20000*\n", none, {}, {{1, "D10", 0, 0, 1, 1}}},
      {"D code change keeps the draw",
       "X10000Y10000D01*\nD11*\nX20000Y20000*\n",
       [](IMPORT_SETTINGS& s) { s.missing_d_is_move = 0; },
       {},
       {{1, "D10", 0, 0, 1, 1}, {1, "D11", 1, 1, 2, 2}}},
      {"data after M02 on a new layer",
       "X10000Y10000D03*\nM02*\nD10*\nX20000Y20000D03*\n",
       none,
       {{1, "D10", 1, 1}, {2, "D10", 2, 2}},
       {}},
      {"data after M02 on the same layer",
       "X10000Y10000D03*\nM02*\nD10*\nX20000Y20000D03*\n",
       [](IMPORT_SETTINGS& s) { s.end_of_program_mode = 1; },
       {{1, "D10", 1, 1}, {1, "D10", 2, 2}},
       {}},
      {"data after M02 discarded",
       "X10000Y10000D03*\nM02*\nD10*\nX20000Y20000D03*\n",
       [](IMPORT_SETTINGS& s) { s.end_of_program_mode = 2; },
       {{1, "D10", 1, 1}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (metric() ? " into a metric job" : " into an inch job"));
    start_job();
    const SETTINGS_SCOPE settings(c.change);
    write_test_file(folder / "p.gbr", head + c.body + "M02*\n");
    const CAMTOOL_RESULT r = camtool_run({"import", folder / "p.gbr", "--dump"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<HOLE> want;
    for (const PLACE& p : c.pads) want.push_back({p.layer, p.dcode, db(in(p.x), metric()), db(in(p.y), metric())});
    const std::vector<HOLE> got = dumped_pads(r.out);
    EXPECT_TRUE(same_holes(got, want)) << "got" << text(got) << "\nwant" << text(want) << "\n" << r.err;
    std::string traces;
    for (const LINE& l : c.traces)
      traces += " " + std::to_string(l.layer) + ":" + l.dcode + ":" + std::to_string(db(in(l.x1), metric())) + "," +
                std::to_string(db(in(l.y1), metric())) + "-" + std::to_string(db(in(l.x2), metric())) + "," +
                std::to_string(db(in(l.y2), metric()));
    EXPECT_EQ(dumped_traces(r.out), traces) << r.err;
    EXPECT_EQ(r.err.find("Following a flash, a block without a D command") != std::string::npos, c.asks_d03) << r.err;
  }
}

// The options that name layers, allow low D codes, treat inexact arcs and read files without a
// format statement, each alone against the same setting off: the listing has the lines asked.
TEST_P(CamtoolImportOptions, GerberOptionsOfNamesCodesArcsAndFormats) {
  const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\n";
  const auto x = [&](double inches) { return std::to_string(db(in(inches), metric())); };
  using CHANGE = void (*)(IMPORT_SETTINGS&);
  const auto none = [](IMPORT_SETTINGS&) {};
  // From (0, 0) counter-clockwise about (1, 0) to (2.01, 0): radii of 1 and 1.01 inch.
  const std::string inexact = head + "D10*\nG75*\nG03X20100Y0I10000J0D01*\nM02*\n";
  const std::string square = "X20000Y0D01*\nX20000Y20000D01*\nX0Y20000D01*\nX0Y0D01*\n";
  const std::string twice = head + "G36*\nX0Y0D02*\n" + square + square + "G37*\nM02*\n";
  const struct {
    const char* what;
    std::string file;
    CHANGE change;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"LN ignored",
       head + "%LNTOPCOPPER*%\nD10*\nX10000Y10000D03*\nM02*\n",
       [](IMPORT_SETTINGS& s) { s.ln_names_layer = false; },
       {"/p.gbr\" type="},
       {"TOPCOPPER"}},
      {"LN names the layer",
       head + "%LNTOPCOPPER*%\nD10*\nX10000Y10000D03*\nM02*\n",
       [](IMPORT_SETTINGS& s) { s.ln_names_layer = true; },
       {"LAYER 1 \"TOPCOPPER\""},
       {}},
      {"D05 refused",
       head + "%ADD05C,0.020*%\nD10*\nD05*\nX10000Y10000D03*\nM02*\n",
       [](IMPORT_SETTINGS& s) { s.d04_to_d09 = false; },
       {"PAD D10 " + x(1) + " " + x(1)},
       {"PAD D5 "}},
      {"D05 allowed",
       head + "%ADD05C,0.020*%\nD10*\nD05*\nX10000Y10000D03*\nM02*\n",
       [](IMPORT_SETTINGS& s) { s.d04_to_d09 = true; },
       {"PAD D5 " + x(1) + " " + x(1)},
       {"PAD D10"}},
      // A connector from the arc's end to the file's end point, or the centre moved to fit both.
      {"inexact arc with a connector",
       inexact,
       [](IMPORT_SETTINGS& s) { s.inexact_arcs_move_centre = false; },
       {"ARC D10 ", "TRACE D10 "},
       {}},
      {"inexact arc centre moved",
       inexact,
       [](IMPORT_SETTINGS& s) { s.inexact_arcs_move_centre = true; },
       {"ARC D10 centre=" + x(1.005) + ",", " r=" + x(1.01) + " "},
       {"TRACE"}},
      {"the settings", head + "D10*\nX10000Y10000D03*\nM02*\n", none, {"PAD D10 " + x(1) + " " + x(1)}, {}},
      // A square region run round twice: even-odd leaves nothing of it, non-zero the square.
      {"twice-wound region even-odd", twice, [](IMPORT_SETTINGS& s) { s.nonzero_fill = 0; }, {}, {"EL db=0"}},
      {"twice-wound region non-zero",
       twice,
       [](IMPORT_SETTINGS& s) { s.nonzero_fill = 1; },
       {"EL db=0 layer=1 level=1 POLY"},
       {}},
      {"layer named with the path",
       head + "D10*\nX10000Y10000D03*\nM02*\n",
       [](IMPORT_SETTINGS& s) { s.discard_path_in_layer_names = false; },
       {"/p.gbr\" type="},
       {"LAYER 1 \"p.gbr\""}},
      {"path discarded in layer names",
       head + "D10*\nX10000Y10000D03*\nM02*\n",
       [](IMPORT_SETTINGS& s) { s.discard_path_in_layer_names = true; },
       {"LAYER 1 \"p.gbr\""},
       {}},
      {"zero-length draw asked",
       head + "D10*\nX10000Y10000D02*\nX10000Y10000D01*\nM02*\n",
       [](IMPORT_SETTINGS& s) { s.zero_length_draws = 1; },
       {"PAD D10 " + x(1) + " " + x(1)},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (metric() ? " into a metric job" : " into an inch job"));
    start_job();
    const SETTINGS_SCOPE settings(c.change);
    write_test_file(folder / "p.gbr", c.file);
    const CAMTOOL_RESULT r = camtool_run({"import", folder / "p.gbr", "--dump"});
    // A definition refused is an error read past: the import fails, with the rest read.
    const bool refused = std::string(c.what) == "D05 refused";
    EXPECT_EQ(r.status, refused ? 1 : 0) << r.err;
    if (refused) {
      EXPECT_NE(r.err.find("Error 2: Invalid D code: ADD05C,0.020*"), std::string::npos) << r.err;
    }
    for (const std::string& text : c.has)
      EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out << r.err;
    for (const std::string& text : c.lacks)
      EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out << r.err;
  }
}

// The Netlist import options, each alone, on an IPC-D-356 file in inches and the same in
// millimetres, read into the job: a plated hole of 0.03 inch at the origin with a 0.06 inch feature
// and three 0.06 inch top pads at x = 0.2, 0.3 and 0.4 inch, the last two not connected (N/C).
TEST_P(CamtoolImportOptions, EachNetlistImportOptionAlone) {
  const auto record = [](const char* head, const char* net, const char* access, long x, long hole, long size) {
    std::string line = std::string(head) + net;
    line.resize(26, ' ');
    line += "-     ";
    line += hole ? "D" + std::string(4 - std::to_string(hole).size(), '0') + std::to_string(hole) + "PA00"
                 : std::string("      ") + access;
    const std::string xs = std::to_string(x), ss = std::to_string(size);
    line += "X+" + std::string(6 - xs.size(), '0') + xs + "Y+000000X" + std::string(4 - ss.size(), '0') + ss +
            "Y0000R000 S0\n";
    return line;
  };
  // The file in tenths of a mil (inch) or microns (SI).
  const auto file = [&](bool si) {
    const auto u = [&](double inches) { return std::lround(inches * (si ? 25400.0 : 10000.0)); };
    return std::string("P  UNITS ") + (si ? "SI" : "CUST") + "\n" + record("317", "NET1", "", 0, u(0.03), u(0.06)) +
           record("327", "NET1", "A01", u(0.2), 0, u(0.06)) + record("327", "N/C", "A01", u(0.3), 0, u(0.06)) +
           record("327", "N/C", "A01", u(0.4), 0, u(0.06)) + "999\n";
  };
  struct PLACE {
    int layer;
    const char* dcode;
    double x;
  };
  const std::vector<PLACE> plain = {{1, "D11", 0}, {2, "D12", 0.2}, {2, "D12", 0.3}, {2, "D12", 0.4}};
  const struct {
    const char* what;
    camtool::ARGS options;
    std::vector<PLACE> pads;
    bool nc_nets_apart;
  } cases[] = {
      {"the defaults", {}, plain, false},
      {"first layer",
       {"--first-layer", "5"},
       {{5, "D11", 0}, {6, "D12", 0.2}, {6, "D12", 0.3}, {6, "D12", 0.4}},
       false},
      {"feature pads added",
       {"--add-feature"},
       {{1, "D11", 0}, {1, "D12", 0}, {2, "D12", 0.2}, {2, "D12", 0.3}, {2, "D12", 0.4}},
       false},
      {"N/C nets renamed", {"--rename-nc"}, plain, true},
  };
  for (const bool si : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (si ? ", a file in millimetres" : ", a file in inches") +
                   (metric() ? " into a metric job" : " into an inch job"));
      start_job();
      write_test_file(folder / "n.ipc", file(si));
      camtool::ARGS args = {"import", "--kind", "netlist", folder / "n.ipc", "--dump"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const CAMTOOL_RESULT r = camtool_run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      // The listing's order is the database's: compared by place.
      const auto by_place = [](const HOLE& l, const HOLE& r) {
        return std::tie(l.layer, l.x, l.dcode) < std::tie(r.layer, r.x, r.dcode);
      };
      std::vector<HOLE> want;
      for (const PLACE& p : c.pads) want.push_back({p.layer, p.dcode, db(in(p.x), metric()), 0});
      std::vector<HOLE> got = dumped_pads(r.out);
      std::sort(want.begin(), want.end(), by_place);
      std::sort(got.begin(), got.end(), by_place);
      EXPECT_TRUE(same_holes(got, want)) << "got" << text(got) << "\nwant" << text(want);
      // The net words of the two N/C pads.
      std::string nc_nets[2];
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);)
        for (int i = 0; i < 2; ++i)
          if (line.find(" PAD D12 " + std::to_string(db(in(0.3 + 0.1 * i), metric())) + " 0 net=") != std::string::npos)
            nc_nets[i] = line.substr(line.find(" net="));
      ASSERT_FALSE(nc_nets[0].empty() || nc_nets[1].empty()) << r.out;
      EXPECT_EQ(nc_nets[0] != nc_nets[1], c.nc_nets_apart) << r.out;
    }
}

// The Data Format page reaches the files that File > Import > Gerber reads (not guessed): each
// choice alone reads the same file its way.
TEST_P(CamtoolImportOptions, TheGerberDataFormatOfTheSettingsReadsAFileWithoutOne) {
  const auto x = [&](double inches) { return std::to_string(db(in(inches), metric())); };
  using CHANGE = void (*)(IMPORT_SETTINGS&);
  const std::string asterisks = "%MOIN*%\n%ADD10C,0.010*%\nD10*\nX10000Y10000D03*\nM02*\n";
  const std::string lines = "%MOIN*%\n%ADD10C,0.010*%\nD10\nX10000Y10000D03\nX20000Y20000D03\nM02\n";
  // The asterisk file in EBCDIC: digits F0-F9, letters C1-C9, D1-D9, E2-E9, '%' 6C, '*' 5C, ',' 6B,
  // '.' 4B, line feed 25.
  std::string ebcdic;
  for (const char c : asterisks) {
    const auto u = static_cast<unsigned char>(c);
    if (c >= '0' && c <= '9') ebcdic += static_cast<char>(0xF0 + (c - '0'));
    else if (c >= 'A' && c <= 'I') ebcdic += static_cast<char>(0xC1 + (c - 'A'));
    else if (c >= 'J' && c <= 'R') ebcdic += static_cast<char>(0xD1 + (c - 'J'));
    else if (c >= 'S' && c <= 'Z') ebcdic += static_cast<char>(0xE2 + (c - 'S'));
    else ebcdic += static_cast<char>(u == '%' ? 0x6C : u == '*' ? 0x5C : u == ',' ? 0x6B : u == '.' ? 0x4B : 0x25);
  }
  const struct {
    const char* what;
    const std::string& file;
    CHANGE change;
    std::vector<std::string> pads;
  } cases[] = {
      {"2.4",
       asterisks,
       [](IMPORT_SETTINGS& s) {
         s.gerber_format = {CF_ABSOLUTE | CF_LEADING_ZEROS_OMITTED, 2, 4};
       },
       {x(1) + " " + x(1)}},
      {"3.3",
       asterisks,
       [](IMPORT_SETTINGS& s) {
         s.gerber_format = {CF_ABSOLUTE | CF_LEADING_ZEROS_OMITTED, 3, 3};
       },
       {x(10) + " " + x(10)}},
      // Trailing zeros omitted: "10000" is padded to 2.4 digits on the right, 10.000 inch.
      {"trailing zeros omitted",
       asterisks,
       [](IMPORT_SETTINGS& s) {
         s.gerber_format = {CF_ABSOLUTE, 2, 4};
       },
       {x(10) + " " + x(10)}},
      {"EBCDIC",
       ebcdic,
       [](IMPORT_SETTINGS& s) {
         s.gerber_format = {CF_ABSOLUTE | CF_LEADING_ZEROS_OMITTED, 2, 4};
         s.character_coding = 1;
       },
       {x(1) + " " + x(1)}},
      {"blocks end at line ends",
       lines,
       [](IMPORT_SETTINGS& s) {
         s.gerber_format = {CF_ABSOLUTE | CF_LEADING_ZEROS_OMITTED, 2, 4};
         s.end_of_block = 1;
       },
       {x(1) + " " + x(1), x(2) + " " + x(2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (metric() ? " into a metric job" : " into an inch job"));
    start_job();
    const SETTINGS_SCOPE settings(c.change);
    write_test_file(folder / "p.gbr", c.file);
    clear_database(true, false);
    {
      MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
      MESSAGE_SCOPE messages;
      ResetImportOptions(import_options, false);
      import_kind = IMPORT_GERBER;
      EXPECT_TRUE(import_file_by_name((folder / "p.gbr").c_str()));
    }
    std::vector<std::string> got;
    for (const HOLE& h : dumped_pads(dump_job())) got.push_back(std::to_string(h.x) + " " + std::to_string(h.y));
    EXPECT_EQ(got, c.pads);
    clear_database(true, false);
  }
}

// File > Import > From Layers with a layer named by a relative path: taken against the job's
// folder, or against the current folder when ""From Layers" Uses Current Directory" is on.
TEST_P(CamtoolImportOptions, FromLayersTakesRelativeNamesAgainstTheFolderTheOptionSays) {
  const std::string job_folder = folder / "job", current = folder / "current";
  std::filesystem::create_directories(job_folder);
  std::filesystem::create_directories(current);
  const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\n";
  write_test_file(job_folder + "/p.gbr", head + "X10000Y10000D03*\nM02*\n");
  write_test_file(current + "/p.gbr", head + "X20000Y20000D03*\nM02*\n");
  static std::string held_folder;
  static bool uses_current = false;
  held_folder = job_folder;
  const auto saved_folder = import_shell_hooks::job_folder;
  const auto saved_current = import_shell_hooks::from_layers_uses_current_directory;
  import_shell_hooks::job_folder = [] { return held_folder; };
  import_shell_hooks::from_layers_uses_current_directory = [] { return uses_current; };
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(current);
  for (const bool on : {false, true}) {
    SCOPED_TRACE(std::string(on ? "current folder" : "job's folder") + (metric() ? ", a metric job" : ", an inch job"));
    start_job();
    uses_current = on;
    clear_database(true, false);
    layer_attrs[1].name = "p.gbr";
    layer_attrs[1].cfg.state = LAYER_VISIBLE;
    {
      MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
      MESSAGE_SCOPE messages;
      EXPECT_TRUE(import_from_layers());
    }
    const double at = on ? 2 : 1;
    const std::vector<HOLE> got = dumped_pads(dump_job());
    EXPECT_TRUE(same_holes(got, {{1, "D10", db(in(at), metric()), db(in(at), metric())}})) << text(got);
    clear_database(true, false);
  }
  std::filesystem::current_path(working);
  import_shell_hooks::job_folder = saved_folder;
  import_shell_hooks::from_layers_uses_current_directory = saved_current;
}

// Two files that define D10 differently: with automatic transcoding the second one's D10 becomes
// D100 and both shapes stay; without it the second definition takes D10 for both layers.
TEST_P(CamtoolImportOptions, AutomaticTranscodingOfRedefinedDCodes) {
  const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n";
  write_test_file(folder / "a.gbr", head + "%ADD10C,0.010*%\nD10*\nX0Y0D03*\nM02*\n");
  write_test_file(folder / "b.gbr", head + "%ADD10R,0.020X0.020*%\nD10*\nX50000Y50000D03*\nM02*\n");
  const std::string five = std::to_string(db(in(5), metric()));
  const std::string round = "APERTURE D10 C size=" + std::to_string(db(in(0.01), metric())) + ",";
  const std::string square_size = " S size=" + std::to_string(db(in(0.02), metric())) + ",";
  for (const bool on : {true, false}) {
    SCOPED_TRACE(std::string(on ? "transcoded" : "not transcoded") +
                 (metric() ? " into a metric job" : " into an inch job"));
    start_job();
    const SETTINGS_SCOPE settings(on ? +[](IMPORT_SETTINGS& s) { s.autotranscode = true; }
                                     : +[](IMPORT_SETTINGS& s) { s.autotranscode = false; });
    const CAMTOOL_RESULT r = camtool_run({"import", folder / "a.gbr", folder / "b.gbr", "--dump"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> has =
        on ? std::vector<std::string>{round, "APERTURE D100" + square_size, "PAD D10 0 0",
                                      "PAD D100 " + five + " " + five}
           : std::vector<std::string>{"APERTURE D10" + square_size, "PAD D10 0 0", "PAD D10 " + five + " " + five};
    for (const std::string& text : has) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_EQ(r.out.find("D100") == std::string::npos, !on) << r.out;
    EXPECT_EQ(r.err.find("One D Code transcoded.") != std::string::npos, on) << r.err;
  }
}

namespace {

struct BOX {
  double x1, y1, x2, y2;
};

// A macro of one centre line 0.04 by 0.01 inch centred at (0.05, 0) and turned by 90 degrees,
// flashed at (1, 1): turned about the aperture's origin it stands at (1, 1.05), or (1, 0.95)
// clockwise; about its own centre at (1.05, 1).
const BOX ORIGIN_CCW{0.995, 1.03, 1.005, 1.07}, ORIGIN_CW{0.995, 0.93, 1.005, 0.97}, OWN{1.045, 0.98, 1.055, 1.02};

}  // namespace

// The copper box of the macro read with the settings changed, as camtool outline writes it, against
// the box expected.
void CamtoolImportOptions::expect_macro_box(void (*change)(IMPORT_SETTINGS&), const BOX& box) {
  write_test_file(folder / "m.gbr",
                  "%FSLAX24Y24*%\n%MOIN*%\n%AMBAR*\n21,1,0.04,0.01,0.05,0,90*%\n%ADD10BAR*%\nD10*\n"
                  "X10000Y10000D03*\nM02*\n");
  start_job();
  const SETTINGS_SCOPE settings(change);
  const std::string poly = folder / "m.poly";
  const CAMTOOL_RESULT r = camtool_run({"outline", "--layer", "1", "--out", poly, folder / "m.gbr"});
  ASSERT_EQ(r.status, 0) << r.err;
  long x1 = LONG_MAX, y1 = LONG_MAX, x2 = LONG_MIN, y2 = LONG_MIN;
  std::istringstream lines(read_test_file(poly));
  for (std::string line; std::getline(lines, line);) {
    long x = 0, y = 0;
    if (std::sscanf(line.c_str(), " P %ld %ld", &x, &y) != 2) continue;
    x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
  }
  const long got[] = {x1, y1, x2, y2};
  const long want[] = {db(in(box.x1), metric()), db(in(box.y1), metric()), db(in(box.x2), metric()),
                       db(in(box.y2), metric())};
  for (size_t k = 0; k < 4; ++k)
    EXPECT_LE(std::labs(got[k] - want[k]), 2) << k << ": " << got[k] << " want " << want[k];
}

// The rotation's sense and centre options alone move the macro's copper.
TEST_P(CamtoolImportOptions, MacroRotationSenseAndCentre) {
  const struct {
    const char* what;
    void (*change)(IMPORT_SETTINGS&);
    BOX box;
  } cases[] = {
      {"about the aperture's origin",
       [](IMPORT_SETTINGS& s) {
         s.macro_rotation_centre = ROTATION_CENTRE_APERTURE;
         s.macro_rotation_clockwise = false;
       },
       ORIGIN_CCW},
      {"clockwise",
       [](IMPORT_SETTINGS& s) {
         s.macro_rotation_centre = ROTATION_CENTRE_APERTURE;
         s.macro_rotation_clockwise = true;
       },
       ORIGIN_CW},
      {"about each primitive's centre",
       [](IMPORT_SETTINGS& s) {
         s.macro_rotation_centre = ROTATION_CENTRE_PRIMITIVE;
         s.macro_rotation_clockwise = false;
       },
       OWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (metric() ? " into a metric job" : " into an inch job"));
    expect_macro_box(c.change, c.box);
  }
}

// The automatic choice turns a centre line about the macro origin, as the current Gerber format
// rules and as the files of today's CAD tools expect; only the explicit choice of each primitive's
// centre turns it about itself.
TEST_P(CamtoolImportOptions, AutomaticRotationTurnsACentreLineAboutTheMacroOrigin) {
  expect_macro_box(
      [](IMPORT_SETTINGS& s) {
        s.macro_rotation_centre = ROTATION_CENTRE_AUTO;
        s.macro_rotation_clockwise = false;
      },
      ORIGIN_CCW);
}

// A negative image (IP NEG) with two pads of the polarities written: what a negative layer starts
// with keeps them (0), inverts them (1), or makes them relative to the file's first polarity (2).
// The listing shows each pad's level: odd levels are dark, even ones clear.
TEST_P(CamtoolImportOptions, WhatANegativeLayerStartsWith) {
  const auto file = [](const char* first, const char* second) {
    return std::string("%FSLAX24Y24*%\n%MOIN*%\n%IPNEG*%\n%ADD10C,0.010*%\n%LP") + first +
           "*%\nD10*\nX10000Y10000D03*\n%LP" + second + "*%\nX20000Y20000D03*\nM02*\n";
  };
  for (const bool dark_first : {true, false}) {
    const std::string text = dark_first ? file("D", "C") : file("C", "D");
    for (const int mode : {0, 1, 2}) {
      SCOPED_TRACE(std::string(dark_first ? "LPD first" : "LPC first") + ", mode " + std::to_string(mode) +
                   (metric() ? " into a metric job" : " into an inch job"));
      static uint8_t held;
      held = static_cast<uint8_t>(mode);
      start_job();
      const SETTINGS_SCOPE settings([](IMPORT_SETTINGS& s) { s.negative_layer_start = held; });
      write_test_file(folder / "n.gbr", text);
      const CAMTOOL_RESULT r = camtool_run({"import", folder / "n.gbr", "--dump"});
      ASSERT_EQ(r.status, 0) << r.err;
      // The polarities written, then as the mode takes them.
      bool dark[2] = {dark_first, !dark_first};
      if (mode == 1 || (mode == 2 && !dark_first))
        for (bool& d : dark) d = !d;
      std::string want, got;
      for (int k = 0; k < 2; ++k) want += dark[k] ? "dark " : "clear ";
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        int layer = 0, level = 0;
        if (std::sscanf(line.c_str(), "EL db=0 layer=%d level=%d PAD", &layer, &level) == 2)
          got += level % 2 ? "dark " : "clear ";
      }
      EXPECT_EQ(got, want) << r.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, CamtoolImportOptions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Metric" : "Inch"; });
