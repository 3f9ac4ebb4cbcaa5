#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/drc_run.h"
#include "formats/import_commands.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "model/units.h"
#include "platform/pellworth/vector_drc.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/temp_files.h"
#include "utility/testing/test_files.h"

namespace {

constexpr int32_t MIL = 1000;

class CamtoolDrc : public JobTest {
 protected:
  void SetUp() override { folder_ = make_temp_folder("camdrc"); }
  void TearDown() override {
    delete_temp_folder(folder_.c_str());
    install_pellworth_port(PELLWORTH_PORT{});
    settings_block.reset_defaults();
    for (int layer : {1, 3, 4, 5}) reset_layer_attr(layer);
    nc_tool_table.reset();
    drc_violations = DRC_VIOLATION_ARRAY{};
    drc_from_vector_check = false;
    JobTest::TearDown();
  }
  // Two traces 4 mil apart and a 0.040" plated hole in a 0.050" pad, on an outer layer.
  static void board() {
    layer_attrs[1].cfg.type = 0;
    layer_attrs[3].cfg.type = 2;
    const uint32_t trace = round_aperture(10, 10 * MIL);
    add_trace(0, 1, 1, trace, 0, 0, 100 * MIL, 0);
    add_trace(0, 1, 1, trace, 0, 14 * MIL, 100 * MIL, 14 * MIL);
    add_pad(0, 1, 1, round_aperture(11, 50 * MIL), 300 * MIL, 300 * MIL);
    nc_tool_table.size[1] = 40 * MIL;
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, 40 * MIL);
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    add_pad(0, 3, 1, dcode_index(20), 300 * MIL, 300 * MIL);
  }
  // Crossing traces, a soldermask opening 1 mil wider than the pad all round and silkscreen on it.
  static void other_layers() {
    const uint32_t trace = round_aperture(12, 10 * MIL);
    add_trace(0, 1, 1, trace, 500 * MIL, 0, 600 * MIL, 100 * MIL);
    add_trace(0, 1, 1, trace, 500 * MIL, 100 * MIL, 600 * MIL, 0);
    layer_attrs[4].cfg.type = 9;
    add_pad(0, 4, 1, round_aperture(13, 52 * MIL), 300 * MIL, 300 * MIL);
    layer_attrs[5].cfg.type = 7;
    add_trace(0, 5, 1, round_aperture(14, 5 * MIL), 250 * MIL, 320 * MIL, 350 * MIL, 320 * MIL);
    for (int layer : {4, 5}) layer_attrs[layer].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
  }
  std::string folder_;
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
};

const camtool::ARGS RULES = {"--options", "0x0082", "--rule", "0=5000", "--rule", "8=6000"};
const std::string EXPECTED = "1, 1, 4000, 100000, 5000, 100000, 9000\n";

camtool::ARGS with_rules(camtool::ARGS args) {
  args.insert(args.end(), RULES.begin(), RULES.end());
  return args;
}

}  // namespace

TEST_F(CamtoolDrc, JobFileRunPrintsAndSavesTheViolations) {
  board();
  const std::string job = folder_ + "/board.job";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const std::string errors = folder_ + "/errs.txt";
  const CAMTOOL_RESULT r = camtool_run(with_rules({"drc", job, "--layers", "1", "--errors", errors}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(EXPECTED, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n5, 1, "), std::string::npos) << "the thin ring: " << r.out;
  EXPECT_NE(r.out.find("2 errors found\n"), std::string::npos) << r.out;
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<Begin>\r\n1) 1, 1, 0.004, 0.1, 0.005, 0.1, 0.009\r\n"), std::string::npos) << text.str();
  EXPECT_TRUE(settings_block == SETTINGS_BLOCK()) << "the rules last only for the command";
}

// --histogram runs the histogram after the check: the violations are printed and saved all the same,
// and the histogram is printed and written beside the job when no --report names its file.
TEST_F(CamtoolDrc, HistogramFollowsTheCheckAndIsWritten) {
  board();
  const std::string job = folder_ + "/board.bin", errors = folder_ + "/errs.txt";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const CAMTOOL_RESULT r = camtool_run(with_rules({"drc", job, "--layers", "1", "--histogram", "--errors", errors}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(EXPECTED, 0), 0u) << r.out;
  const std::string histogram = read_test_file(folder_ + "/board.dst");
  // The 4 mil gap of the two traces falls into the ninth of ten bins up to the 5 mil rule.
  EXPECT_NE(histogram.find("Gap, Count\r\n500, 0\r\n"), std::string::npos) << histogram;
  EXPECT_NE(histogram.find("\r\n4500, 1\r\n"), std::string::npos) << histogram;
  std::string printed = histogram;
  std::erase(printed, '\r');
  EXPECT_NE(r.out.find("2 errors found\n" + printed), std::string::npos) << r.out;
  EXPECT_NE(read_test_file(errors).find("1) 1, 1, 0.004, 0.1, 0.005, 0.1, 0.009\r\n"), std::string::npos);
}

// The errors file names the job as it was opened, whatever its extension, as the desktop program
// names the job opened there, so that it loads into that job without the different-job warning.
TEST_F(CamtoolDrc, ErrorsFileNamesTheJob) {
  board();
  const char* const names[] = {"board.bin", "db.job"};
  for (const char* name : names)
    ASSERT_TRUE(
        save_job_file(folder_ + "/" + name, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string job = folder_ + "/" + name;
    const std::string errors = folder_ + "/errs.txt";
    const CAMTOOL_RESULT r = camtool_run(with_rules({"drc", job, "--layers", "1", "--errors", errors}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\r\nJob: " + job + "\r\n"), std::string::npos) << text.str();
    static std::string elsewhere;
    elsewhere = std::string("/elsewhere/") + name;
    import_shell_hooks::job_file_name = [] { return elsewhere; };
    last_message_code = 0;
    EXPECT_TRUE(read_drc_errors_file(errors.c_str(), false));
    EXPECT_NE(last_message_code, 10014) << "the different-job warning";
    EXPECT_EQ(drc_violations.records.size(), 2u);
    import_shell_hooks::job_file_name = [] { return std::string(); };
  }
}

// What the window says of a run camtool says too: a report, histogram or errors file that cannot be
// written is error 25 after the answer and fails the command; a check stopped by its error limit says
// so with the count; an outline check without a board outline is refused by number before it runs.
TEST_F(CamtoolDrc, SaysWhatTheWindowSaysOfTheRun) {
  board();
  const std::string job = folder_ + "/board.bin", gone = folder_ + "/gone";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const struct {
    const char* what;
    camtool::ARGS args;
    int status;
    std::string out, err;  // found in standard output and error; out empty: nothing printed
  } cases[] = {
      {"text report",
       {"--options", "0x0482", "--report", gone + "/r.txt"},
       1,
       "2 errors found\n",
       "Error 25: Can't write file '" + gone + "/r.txt'"},
      {"report name without the report",
       {"--options", "0x0082", "--report", gone + "/r.txt"},
       0,
       "2 errors found\n",
       ""},
      {"histogram",
       {"--options", "0x0082", "--histogram", "--report", gone + "/r.txt"},
       1,
       "",
       "Error 25: Can't write file '" + gone + "/r.dst'"},
      {"errors file",
       {"--options", "0x0082", "--errors", gone + "/e.txt"},
       1,
       "2 errors found\n",
       "Error 25: Can't write file '" + gone + "/e.txt'"},
      {"error limit",
       {"--options", "0x0082", "--rule", "11=1"},
       0,
       "\nOne error found: the error limit (1) was reached and the check stopped\n",
       ""},
      {"error limit not reached", {"--options", "0x0082", "--rule", "11=3"}, 0, "\n2 errors found\n", ""},
      {"no outline", {"--options", "0x0202"}, 1, "", "Error 42: No closed board outline on the marked layers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camtool::ARGS args = {"drc", job, "--layers", "1", "--rule", "0=5000", "--rule", "8=6000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    std::string printed = r.err;
    std::replace(printed.begin(), printed.end(), '\n', ' ');
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(printed.find(c.err), std::string::npos) << r.err;
    }
  }
}

// The rings and gaps, then the checks between layers and of single elements.
TEST_F(CamtoolDrc, ExchangeFilesRunEqualsTheInMemoryRun) {
  const struct {
    const char* options;
    size_t errors;
  } cases[] = {{"0x0082", 2}, {"0x2163", 12}, {"0x0882", 2}};
  for (const auto& c : cases) {
    board();
    other_layers();
    layer_attrs[1].cfg.state = LAYER_VISIBLE | LAYER_MARKED;
    const uint32_t options = uint32_t(std::stoul(c.options, nullptr, 16));
    settings_block.word(SB_DRC_RULES + 4 * DRC_W_OPTIONS) = int32_t(options);
    settings_block.word(SB_DRC_RULES + 4 * DRC_W_TRACE_TRACE) = 5000;
    settings_block.word(SB_DRC_RULES + 4 * DRC_W_DRILL_OUTER) = 6000;
    install_pellworth_port(pellworth_vector_port());
    ASSERT_TRUE(run_design_rules_check(1)) << c.options;
    std::ostringstream in_memory;
    for (const CDRCViolation& v : drc_violations.records)
      in_memory << v.code << ", " << v.board_layer << ", " << v.distance << ", " << v.x1 << ", " << v.y1 << ", " << v.x2
                << ", " << v.y2 << "\n";
    if (options == 0x0082) {
      EXPECT_EQ(in_memory.str().rfind(EXPECTED, 0), 0u) << in_memory.str();
    }
    EXPECT_EQ(drc_violations.records.size(), c.errors) << in_memory.str();
    const std::string stem = folder_ + "/k4170drc";
    ASSERT_TRUE(write_drc_exchange_files(stem, options & DRC_FRAME_ONLY, "DRC", drc_exchange_layers(options)));
    clear_database(true, false);
    settings_block.reset_defaults();
    camtool::ARGS args = with_rules({"drc", "--ini", stem + ".ini"});
    args[4] = c.options;
    const CAMTOOL_RESULT r = camtool_run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, in_memory.str() + std::to_string(c.errors) + " errors found\n") << c.options;
    clear_database(true, false);
  }
}

namespace {

// Copper as CAD exporters write it: leading zeros omitted in 2.4 or 2.5 inch, short diagonal stubs
// (a D02 then a D01 2 mil away each way) lying inside the round ends of the traces they join, drawn
// either way round, zero-length D01 dots on pads, and one trace 12 mil from a pad of another piece.
// Coordinates in 0.1 mil.
std::string exporter_copper(int decimals) {
  const int scale = decimals == 5 ? 10 : 1;
  std::ostringstream g;
  g << "G04 exported copper*\n%FSLAX2" << decimals << "Y2" << decimals << "*%\n%MOIN*%\n"
    << "%ADD10C,0.00800*%\n%ADD11C,0.01000*%\n%ADD12C,0.00600*%\n%ADD13C,0.01200*%\n"
    << "%ADD14R,0.06000X0.05000*%\n%ADD15C,0.02000*%\n%ADD16C,0.06000*%\n%LPD*%\n";
  auto at = [&](int x, int y, int op) { g << "X" << x * scale << "Y" << y * scale << "D0" << op << "*\n"; };
  auto pad = [&](int dcode, int x, int y) {
    g << "D" << dcode << "*\n";
    at(x, y, 3);
  };
  auto trace = [&](int dcode, int x1, int y1, int x2, int y2) {
    g << "D" << dcode << "*\n";
    at(x1, y1, 2);
    at(x2, y2, 1);
  };
  pad(15, 16000, 22679);
  pad(15, 16481, 23200);
  trace(10, 16000, 22679, 16461, 22679);
  trace(12, 16461, 22679, 16481, 22699);  // the stub
  trace(11, 16481, 22699, 16481, 23200);
  pad(15, 17500, 22679);
  pad(15, 17981, 23200);
  trace(13, 17500, 22679, 17961, 22679);
  trace(10, 17981, 22699, 17961, 22679);  // the stub, drawn backwards
  trace(13, 17981, 22699, 17981, 23200);
  pad(15, 16751, 22700);  // the neighbour: its pads 12 mil from the trace at x 16481
  pad(15, 16751, 23000);
  trace(11, 16751, 22700, 16751, 23000);
  pad(14, 19000, 23000);
  trace(11, 19000, 23000, 19000, 23000);  // a dot at the pad's centre
  pad(16, 20000, 23000);
  trace(12, 20000, 23000, 20000, 23000);
  trace(10, 20100, 23050, 20100, 23050);  // a dot off the centre, inside
  g << "M02*\n";
  return g.str();
}

}  // namespace

// Such copper is five pieces, and every check with every rule on finds the one 12-mil gap, never a
// gap of 0 between a stub or a dot and what it lies on.
TEST_F(CamtoolDrc, ExporterStubsAndDotsGiveNoZeroGap) {
  for (int decimals : {4, 5}) {
    SCOPED_TRACE(decimals);
    const std::string copper = folder_ + "/copper.gbr";
    std::ofstream(copper, std::ios::binary) << exporter_copper(decimals);
    const CAMTOOL_RESULT outline = camtool_run({"outline", "--layer", "1", copper});
    EXPECT_EQ(outline.out, "groups 5\nholes 0\n") << outline.err;
    // Every rule but the frame-only, the board outline and the rings (there is neither outline nor hole).
    const CAMTOOL_RESULT drc = camtool_run({"drc", copper, "--layers", "1", "--options", "0x657f", "--rule", "0=15000",
                                            "--rule", "1=15000", "--rule", "2=15000"});
    ASSERT_EQ(drc.status, 0) << drc.err;
    EXPECT_EQ(drc.out, "3, 1, 12000, 1653100, 2300000, 1665100, 2300000\nOne error found\n");
    const std::string script = folder_ + "/spacing.txt";
    std::ofstream(script) << "MinimumSpacing, 0.002, 0.015, 1\nGetMinimumSpacing, 1\n";
    const CAMTOOL_RESULT spacing = camtool_run({"run", copper, script});
    ASSERT_EQ(spacing.status, 0) << spacing.out << spacing.err;
    EXPECT_NE(spacing.out.find("\n| Error, 1, 1.6531, 2.3, 1.6651, 2.3\n> GetMinimumSpacing, 1\n= Yes\n"
                               "| 1, 1.6531, 2.3, 1.6651, 2.3\n"),
              std::string::npos)
        << spacing.out;
  }
}

// The check measures every copy of a step-and-repeat block and every primitive of a custom pad: a
// block of a million copies of a macro of a thousand circles (a 22 KB file) is refused at once,
// naming the bound, where it would be checked for hours; four copies are checked.
TEST_F(CamtoolDrc, CopiesOfHeavyMacrosAreBoundedByTheirOutlines) {
  const std::string many = folder_ + "/many.gbr", few = folder_ + "/few.gbr";
  write_test_file(many, step_repeat_gerber(1000, 1000, 1000, true));
  write_test_file(few, step_repeat_gerber(2, 2, 1000, true));
  const CAMTOOL_RESULT refused = camtool_run({"drc", many, "--layers", "1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Error 42: The layers to check hold more than 1000000 element outlines"),
            std::string::npos)
      << refused.err;
  const CAMTOOL_RESULT checked = camtool_run({"drc", few, "--layers", "1"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find("No errors found"), std::string::npos) << checked.out;
}

// camtool takes the window's road from the set-up sheet's OK: a rule outside the range its page takes
// is refused by number with the page's message, the ring check needs a visible drill layer with holes
// (error 99), and a rule at either end of its range runs.
TEST_F(CamtoolDrc, RulesOutsideTheirRangesAndRingsWithoutHolesAreRefusedByNumber) {
  board();
  const std::string job = folder_ + "/board.bin", copper = folder_ + "/copper.bin";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  ASSERT_TRUE(save_job_file(copper, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS,
                            LAYER_SET([](int layer) { return layer == 1; }), 1));
  clear_database(true, false);
  const std::string length = " is not a valid dimension. Enter a value between 0 and 1000";
  const struct {
    int word;
    const char* label;
  } rules[] = {{0, "Trace to trace gap"},
               {1, "Trace to pad gap"},
               {2, "Pad to pad gap"},
               {3, "Outline to copper area"},
               {4, "Drill to other layers"},
               {5, "Drill to plane layers"},
               {6, "Pad to mask"},
               {7, "Trace to mask"},
               {8, "Drill to outer layers"},
               {9, "Drill to thermal"},
               {11, "Maximum errors before aborting DRC"},
               {13, "Silkscreen to pad gap"},
               {15, "Mask to mask"}};
  struct CASE {
    std::string job, options, rule, refusal;  // refusal empty: the check runs
  };
  std::vector<CASE> cases = {
      {copper, "0x0080", "8=6000", "Error 99: Annular ring check selected and no DRI layer"},
      {copper, "0x0082", "0=5000", "Error 99: Annular ring check selected and no DRI layer"},
      {job, "0x0080", "8=6000", ""},
      {copper, "0x0002", "0=5000", ""},
  };
  for (const auto& r : rules) {
    const bool errors = r.word == DRC_W_MAX_ERRORS;
    const std::string w = std::to_string(r.word) + "=", label = std::string("Error 42: ") + r.label + ": ";
    const std::string past_low = errors ? "-1 Please enter an integer between 0 and 100000." : "-1e-06" + length;
    const std::string past_high =
        errors ? "100001 Please enter an integer between 0 and 100000." : "1000.000001" + length;
    cases.push_back({job, "0x008E", w + "0", ""});
    cases.push_back({job, "0x008E", w + (errors ? "100000" : "1000000000"), ""});
    cases.push_back({job, "0x008E", w + "-1", label + past_low});
    cases.push_back({job, "0x008E", w + (errors ? "100001" : "1000000001"), label + past_high});
  }
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.options + " " + c.rule);
    const CAMTOOL_RESULT r = camtool_run({"drc", c.job, "--layers", "1", "--options", c.options, "--rule", c.rule});
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(" found\n"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "no answer for a check that did not run";
    std::string printed = r.err;
    std::replace(printed.begin(), printed.end(), '\n', ' ');
    EXPECT_NE(printed.find(c.refusal), std::string::npos) << r.err;
  }
  // The run on exchange files gives the library only rules a run would give it.
  const CAMTOOL_RESULT ini = camtool_run({"drc", "--ini", folder_ + "/k4170drc.ini", "--rule", "11=-1"});
  EXPECT_EQ(ini.status, 1);
  EXPECT_NE(ini.err.find("Error 42: Maximum errors before aborting DRC: -1"), std::string::npos) << ini.err;
}

TEST_F(CamtoolDrc, RefusesBadArguments) {
  const camtool::ARGS bad[] = {{"drc"},
                               {"drc", "a.job"},
                               {"drc", "a.job", "--layers", "1", "--ini", "x.ini"},
                               {"drc", "--ini", "x.ini", "--histogram"},
                               {"drc", "a.job", "--layers", "1", "--rule", "16=1"},
                               {"drc", "a.job", "--layers", "1", "--rule", "3"}};
  for (const camtool::ARGS& args : bad) EXPECT_EQ(camtool_run(args).status, 2) << args.size();
  const CAMTOOL_RESULT help = camtool_run({"drc", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: camtool drc"), std::string::npos);
}

namespace {

// Blocks of 8 x 8 full circles drawn as CAD tools write them (a G75 arc from a point round to the
// same point) with a 1 mil pen, 15 mil across and 10 mil apart: each block is one piece of copper
// with holes in and between its rings. The blocks stand in 6 columns and 6 rows, their copper
// apart by the gaps listed between neighbouring columns and rows (in mil).
constexpr int BLOCKS = 6, RINGS = 8;
constexpr int32_t GAP_X[BLOCKS - 1] = {2, 6, 3, 8, 4}, GAP_Y[BLOCKS - 1] = {4, 7, 2, 9, 3};

// The ring centres of the first ring of each column (or row), in mil: a block's copper reaches 8 mil
// past its outer ring centres.
std::vector<int32_t> block_starts(const int32_t* gaps) {
  std::vector<int32_t> at{0};
  for (int k = 0; k + 1 < BLOCKS; ++k) at.push_back(at.back() + 10 * (RINGS - 1) + 16 + gaps[k]);
  return at;
}

std::string ring_blocks_gerber() {
  std::ostringstream g;
  g << "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0010*%\nD10*\nG75*\n";
  for (int32_t bx : block_starts(GAP_X))
    for (int32_t by : block_starts(GAP_Y))
      for (int i = 0; i < RINGS; ++i)
        for (int j = 0; j < RINGS; ++j) {
          const int32_t x = 10 * (bx + 10 * i), y = 10 * (by + 10 * j);  // 0.1 mil
          g << "X" << x + 75 << "Y" << y << "D02*\nG03X" << x + 75 << "Y" << y << "I-75J0D01*\n";
        }
  g << "M02*\n";
  return g.str();
}

}  // namespace

// A layer of 2304 overlapping rings in blocks: the check finds exactly the gaps under the rule
// between neighbouring blocks, one per pair of blocks, each across the facing rings of one row or
// column at the gap's width; the holes in the rings are no gaps.
TEST_F(CamtoolDrc, OverlappingRingsGiveTheGapsBetweenTheirBlocks) {
  const std::string copper = folder_ + "/rings.gbr";
  write_test_file(copper, ring_blocks_gerber());
  const CAMTOOL_RESULT outline = camtool_run({"outline", "--layer", "1", copper});
  EXPECT_EQ(outline.out.rfind("groups 36\n", 0), 0u) << outline.out << outline.err;
  const CAMTOOL_RESULT r = camtool_run({"drc", copper, "--layers", "1", "--options", "0x0002", "--rule", "0=5000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int32_t> xs = block_starts(GAP_X), ys = block_starts(GAP_Y);
  // The facing pair of blocks a gap lies between: {across columns, the boundary, the other index}.
  std::multiset<std::tuple<bool, int, int>> found, expected;
  for (int k = 0; k + 1 < BLOCKS; ++k)
    for (int other = 0; other < BLOCKS; ++other) {
      if (GAP_X[k] < 5) expected.insert({true, k, other});
      if (GAP_Y[k] < 5) expected.insert({false, k, other});
    }
  // The boundary whose facing block edges the two coordinates are, and the block row or column a
  // ring centre line at `along` runs through; -1 for none.
  auto boundary = [](const std::vector<int32_t>& starts, int32_t a, int32_t b) {
    for (int k = 0; k + 1 < BLOCKS; ++k)
      if (std::min(a, b) == (starts[k] + 78) * MIL && std::max(a, b) == (starts[k + 1] - 8) * MIL) return k;
    return -1;
  };
  auto block_of = [](const std::vector<int32_t>& starts, int32_t along) {
    for (int k = 0; k < BLOCKS; ++k) {
      const int32_t offset = along - starts[k] * MIL;
      if (offset >= 0 && offset <= 70 * MIL && offset % (10 * MIL) == 0) return k;
    }
    return -1;
  };
  std::istringstream lines(r.out);
  std::string line;
  size_t printed = 0;
  while (std::getline(lines, line) && line.find("error") == std::string::npos) {
    ++printed;
    int code = 0, layer = 0;
    int32_t d = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d, %d, %d, %d, %d, %d, %d", &code, &layer, &d, &x1, &y1, &x2, &y2), 7)
        << line;
    EXPECT_EQ(code, 1) << line;
    EXPECT_EQ(layer, 1) << line;
    const bool across_columns = y1 == y2;
    const int k = across_columns ? boundary(xs, x1, x2) : boundary(ys, y1, y2);
    const int other = across_columns ? block_of(ys, y1) : block_of(xs, x1);
    ASSERT_TRUE(k >= 0 && other >= 0 && (across_columns || x1 == x2)) << line;
    EXPECT_EQ(d, (across_columns ? GAP_X : GAP_Y)[k] * MIL) << line;
    found.insert({across_columns, k, other});
  }
  EXPECT_EQ(printed, expected.size()) << r.out;
  EXPECT_EQ(found, expected) << r.out;
  EXPECT_NE(r.out.find("\n36 errors found\n"), std::string::npos) << r.out;
}

namespace {

// A three-layer board (CPU, SIG, CPL) with its drill, upper mask, upper silkscreen and outline
// layers, holding one fault for each check, in mil scaled to the job's database units.
class CamtoolDrcOptions : public JobTest {
 protected:
  void TearDown() override {
    for (int layer = 1; layer <= 7; ++layer) reset_layer_attr(layer);
    nc_tool_table.reset();
    job_display = JOB_DISPLAY_STATE{};
    JobTest::TearDown();
  }

  // The job file of the board in the unit, with the job frame given in mil.
  std::string board_job(bool metric, const lRECT& frame_mil, const std::string& name) {
    // The empty job switched: the rules of the settings that the job file keeps take the unit too.
    set_units(metric ? UNIT_MM : UNIT_INCH, false);
    mil_ = metric ? 2540 : 1000;
    const uint8_t types[] = {5, 0, 6, 2, 9, 7, 34};
    for (int layer = 1; layer <= 7; ++layer) {
      layer_attrs[layer].cfg.type = types[layer - 1];
      layer_attrs[layer].cfg.state = LAYER_VISIBLE;
    }
    const uint32_t trace = round_aperture(10, m(10)), pad = round_aperture(11, m(20));
    auto add_line = [&](int layer, uint32_t aperture, int x1, int y1, int x2, int y2) {
      add_trace(0, layer, 1, aperture, m(x1), m(y1), m(x2), m(y2));
    };
    auto add_flash = [&](int layer, uint32_t aperture, int x, int y) { add_pad(0, layer, 1, aperture, m(x), m(y)); };
    add_line(1, trace, 100, 100, 200, 100);  // two traces 4 mil apart
    add_line(1, trace, 100, 114, 200, 114);
    add_flash(1, pad, 300, 100);  // a trace 4 mil from a pad
    add_line(1, trace, 300, 119, 400, 119);
    add_flash(1, pad, 500, 100);  // two pads 4 mil apart
    add_flash(1, pad, 524, 100);
    add_flash(1, pad, 100, 300);  // a trace whose copper reaches a pad its centre line misses
    add_line(1, trace, 113, 300, 200, 300);
    add_flash(1, pad, 300, 300);  // two pads overlapping
    add_flash(1, pad, 315, 300);
    add_line(1, trace, 500, 250, 600, 350);  // crossing traces
    add_line(1, trace, 500, 350, 600, 250);
    add_flash(1, pad, 13, 500);  // a pad 3 mil from the outline
    // Two traces of one net 4 mil apart.
    for (int y : {600, 614}) {
      add_line(1, trace, 100, y, 200, y);
      *element_net_field(EL_TRACE, static_cast<EL_REC*>(current_element.record)) = net_word_of(200);
    }
    // A pad 1 mil inside its mask opening, with silkscreen 7.5 mil from it.
    add_flash(1, pad, 700, 100);
    add_flash(5, round_aperture(12, m(22)), 700, 100);
    add_line(6, round_aperture(13, m(5)), 680, 120, 720, 120);
    // A 40 mil plated hole with a 3 mil ring on the upper layer, 5 mil on the inner, 10 mil below.
    add_flash(1, round_aperture(14, m(46)), 800, 800);
    add_flash(2, round_aperture(15, m(50)), 800, 800);
    add_flash(3, round_aperture(16, m(60)), 800, 800);
    nc_tool_table.size[1] = m(40);
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, m(40));
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    add_flash(4, dcode_index(20), 800, 800);
    // The board outline, an inch square.
    const uint32_t edge = round_aperture(17, m(1));
    add_line(7, edge, 0, 0, 1000, 0);
    add_line(7, edge, 1000, 0, 1000, 1000);
    add_line(7, edge, 1000, 1000, 0, 1000);
    add_line(7, edge, 0, 1000, 0, 0);
    job_display.frame = {m(frame_mil.xmin), m(frame_mil.ymin), m(frame_mil.xmax), m(frame_mil.ymax)};
    const std::string job = folder_ / name;
    EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    fresh_process();
    return job;
  }

  // camtool opens the job as a program just started would: inch settings, converted for a metric job.
  static void fresh_process() {
    for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
  }

  // The violation codes and distances a check of the job prints, and its last line.
  struct FOUND {
    std::multiset<int> codes;
    std::vector<int32_t> distances;
    std::string count;
  };
  FOUND check(const std::string& job, const char* options, const std::string& report = "") {
    camtool::ARGS args = {"drc",       job,
                          "--layers",  "1,2,3,5,6,7",
                          "--options", options,
                          "--rule",    "4=" + std::to_string(m(6)),
                          "--rule",    "8=" + std::to_string(m(4))};
    if (!report.empty()) args.insert(args.end(), {"--report", report});
    const CAMTOOL_RESULT r = camtool_run(args);
    fresh_process();
    EXPECT_EQ(r.status, 0) << options << ": " << r.err;
    FOUND found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      int code = 0, layer = 0;
      int32_t distance = 0;
      if (std::sscanf(line.c_str(), "%d, %d, %d,", &code, &layer, &distance) == 3) {
        found.codes.insert(code);
        found.distances.push_back(distance);
      } else {
        found.count = line;
      }
    }
    return found;
  }

  int32_t m(int32_t mils) const { return mils * mil_; }
  static int32_t hundreds(int32_t units) { return (units + 50) / 100 * 100; }

  TEST_FOLDER folder_;
  int32_t mil_ = 1000;
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
};

}  // namespace

// Each check bit alone finds its own kind of fault and no other, in an inch and in a metric job;
// the rings are held to the rule of their layer: the outer ring of 3 mil fails the outer 4 mil rule,
// the inner one of 5 mil the 6 mil rule of the other layers. The gap of two traces of one net is
// checked only with the same-net option; the histogram bits change nothing in a check.
TEST_F(CamtoolDrcOptions, EachCheckAloneFindsItsFault) {
  const struct {
    const char* options;
    std::set<int> kinds;
    size_t lines;  // 0: any number
  } cases[] = {
      {"0x0000", {}, 0},   {"0x0001", {15}, 0}, {"0x0002", {1}, 1},  {"0x0004", {3}, 1},    {"0x0008", {2}, 1},
      {"0x0010", {17}, 1}, {"0x0020", {14}, 1}, {"0x0040", {10}, 1}, {"0x0080", {5, 6}, 2}, {"0x0100", {16}, 1},
      {"0x0200", {13}, 1}, {"0x2000", {4}, 1},  {"0x4002", {1}, 2},  {"0x1002", {1}, 1},    {"0x8002", {1}, 1},
  };
  for (bool metric : {false, true}) {
    SCOPED_TRACE(metric ? "metric" : "inch");
    const std::string job = board_job(metric, {-100, -100, 1100, 1100}, "board.bin");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.options);
      const FOUND found = check(job, c.options);
      EXPECT_EQ(std::set<int>(found.codes.begin(), found.codes.end()), c.kinds);
      if (c.lines) {
        EXPECT_EQ(found.codes.size(), c.lines);
      }
      if (c.kinds.empty()) {
        EXPECT_EQ(found.count, "No errors found");
      }
    }
    // The distances in the job's units, to the check's 1/100: the gap of 4 mil, the rings of 3 and 5.
    EXPECT_EQ(check(job, "0x0002").distances, std::vector<int32_t>{hundreds(m(4))});
    EXPECT_EQ(check(job, "0x0080").distances, (std::vector<int32_t>{hundreds(m(3)), hundreds(m(5))}));
  }
}

// Only data inside the frame: a frame round the whole board checks it all; a frame round the first
// pair of traces keeps only their gap. The text report is written only when asked for.
TEST_F(CamtoolDrcOptions, FrameAndReportOptions) {
  for (bool metric : {false, true}) {
    SCOPED_TRACE(metric ? "metric" : "inch");
    const std::string whole = board_job(metric, {-100, -100, 1100, 1100}, "whole.bin");
    const std::string part = board_job(metric, {50, 50, 250, 150}, "part.bin");
    const std::multiset<int> gaps = check(whole, "0x000E").codes;
    EXPECT_EQ(gaps, (std::multiset<int>{1, 2, 3}));
    EXPECT_EQ(check(whole, "0x080E").codes, gaps);
    EXPECT_EQ(check(part, "0x000E").codes, gaps);
    EXPECT_EQ(check(part, "0x080E").codes, std::multiset<int>{1});
    const std::string report = folder_ / "report.txt";
    check(whole, "0x0002", report);
    EXPECT_FALSE(std::filesystem::exists(report));
    check(whole, "0x0402", report);
    EXPECT_NE(read_test_file(report).find("Vector DRC report\r\nTrace to trace gap, layer 1, " +
                                          std::to_string(hundreds(m(4)))),
              std::string::npos)
        << read_test_file(report);
    std::filesystem::remove(report);
  }
}

namespace {

// Elements that meet exactly in a Gerber file: what each element check finds of them, in the
// file's unit and imported into a job of the other unit, where rounding moves every point by up to
// half a database unit.
struct JOINT_CASE {
  const char* what;
  const char* units;  // "MM" or "IN"
  const char* body;   // after the format and the apertures
  const char* options;
  std::multiset<int> codes;
};

const char* const JOINT_APERTURES = "%ADD10C,0.127*%\n%ADD11C,0.2*%\n%ADD12C,1.1*%\n";
const char* const JOINT_APERTURES_INCH = "%ADD10C,0.005*%\n%ADD11C,0.008*%\n%ADD12C,0.040*%\n";

// The first trace ends on the second's slanted centre line (x + y = 35.8).
const char* const T_ON_A_SLANT =
    "D10*\nX28000000Y7192000D02*\nX28608000Y7192000D01*\n"
    "D11*\nX28450000Y7350000D02*\nX28830000Y6970000D01*\n";
// An arc of radius 5 about (10, 10) over the top, from (15, 10) to (5, 10); a trace ends on it at
// (13, 14), another crosses it at (7, 14).
const char* const T_ON_AN_ARC =
    "G75*\nD11*\nX15000000Y10000000D02*\nG03X5000000Y10000000I-5000000J0D01*\nG01*\n"
    "D10*\nX13000000Y18000000D02*\nX13000000Y14000000D01*\n"
    "X7000000Y16000000D02*\nX7000000Y12000000D01*\n";
// Traces whose ends lie on the edge of another's copper, 0.1 mm from its centre line (3-4-5 slant).
const char* const END_ON_AN_EDGE =
    "D11*\nX0Y0D02*\nX3000000Y4000000D01*\n"
    "D10*\nX1420000Y2060000D02*\nX620000Y2660000D01*\nX520000Y860000D02*\nX-280000Y1460000D01*\n";
// A trace from a point on a 1.1 mm pad's rim, and two such pads touching on a 3-4-5 slant.
const char* const END_ON_A_RIM = "D12*\nX20027300Y0D03*\nD10*\nX20357300Y440000D02*\nX21257300Y1640000D01*\n";
const char* const PADS_TOUCHING = "D12*\nX30057200Y0D03*\nX30717200Y880000D03*\n";
// Touches away from the ends: a trace on the tangent at the top of an arc of radius 5 about (10, 10),
// and an arc of radius 3 about (30, 18) on the top of one of radius 5 about (30, 10).
const char* const TANGENTS =
    "G75*\nD11*\nX15000000Y10000000D02*\nG03X5000000Y10000000I-5000000J0D01*\nG01*\n"
    "X8000000Y15000000D02*\nX12000000Y15000000D01*\n"
    "X35000000Y10000000D02*\nG03X25000000Y10000000I-5000000J0D01*\n"
    "X33000000Y18000000D02*\nG02X27000000Y18000000I-3000000J0D01*\nG01*\n";
// Inch: a trace ends on a slanted line, another meets an arc's middle (radius 0.5 about (1, 1)).
const char* const JOINTS_INCH =
    "G75*\nD11*\nX0Y0D02*\nX300000Y400000D01*\nD10*\nX150003Y200004D02*\n"
    "X150003Y600000D01*\nD11*\nX1500000Y1000000D02*\n"
    "G03X500000Y1000000I-500000J0D01*\nG01*\nD10*\nX1300000Y1400000D02*\n"
    "X1300000Y1800000D01*\n";

}  // namespace

// Joints are no faults: a trace ending on another's centre line (on a slant, on an arc) is no
// crossing, an end on another's copper edge or on a pad's rim is no loose end; pads that touch are in
// contact, centre lines that touch away from their ends meet once; and a crossing next to a joint is
// still one. Each file gives the same answer in a job of
// its own unit and of the other.
TEST_F(CamtoolDrcOptions, ElementsThatMeetExactlyGiveTheSameAnswerInEitherUnit) {
  const JOINT_CASE cases[] = {
      {"T on a slant", "MM", T_ON_A_SLANT, "0x0100", {}},
      // The second trace's first end is loose, but its copper reaches the first trace's.
      {"T on a slant", "MM", T_ON_A_SLANT, "0x0011", {15, 15, 15, 17}},
      {"T on an arc", "MM", T_ON_AN_ARC, "0x0100", {16}},
      {"T on an arc", "MM", T_ON_AN_ARC, "0x0011", {15, 15, 15, 15, 15}},
      {"end on an edge", "MM", END_ON_AN_EDGE, "0x0101", {15, 15, 15, 15}},
      {"end on an edge", "MM", END_ON_AN_EDGE, "0x0010", {17, 17}},
      {"end on a rim", "MM", END_ON_A_RIM, "0x0011", {15}},
      {"pads touching", "MM", PADS_TOUCHING, "0x0020", {14}},
      {"tangents", "MM", TANGENTS, "0x0100", {16, 16}},
      {"joints in inch", "IN", JOINTS_INCH, "0x0100", {}},
      {"joints in inch", "IN", JOINTS_INCH, "0x0011", {15, 15, 15, 15, 15, 15}},
  };
  for (const JOINT_CASE& c : cases) {
    const bool metric_file = std::string(c.units) == "MM";
    const std::string gerber = std::string(metric_file ? "%FSLAX46Y46*%\n" : "%FSLAX26Y26*%\n") + "%MO" + c.units +
                               "*%\n" + (metric_file ? JOINT_APERTURES : JOINT_APERTURES_INCH) + c.body + "M02*\n";
    const std::string file = folder_ / "joints.gbr";
    write_test_file(file, gerber);
    for (bool metric_job : {metric_file, !metric_file}) {
      SCOPED_TRACE(std::string(c.what) + " " + c.options + (metric_job ? " in a metric job" : " in an inch job"));
      clear_database(true, false);
      set_units(metric_job ? UNIT_MM : UNIT_INCH, false);
      ASSERT_TRUE(import_file_by_name(file.c_str()));
      const std::string job = folder_ / "joints.bin";
      ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
      fresh_process();
      const CAMTOOL_RESULT r = camtool_run({"drc", job, "--layers", "1", "--options", c.options});
      ASSERT_EQ(r.status, 0) << r.err;
      std::multiset<int> codes;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        int code = 0, layer = 0, distance = 0;
        if (std::sscanf(line.c_str(), "%d, %d, %d,", &code, &layer, &distance) == 3) codes.insert(code);
      }
      EXPECT_EQ(codes, c.codes) << r.out;
    }
  }
}

// A real four-layer board typed CPU, SIG, SIG, CPL with its plated holes, checked with 4 mil for
// the outer layers and 6 mil for the others: the inner rings of 5.9 mil are reported on the two
// inner board layers as rings of the other layers, and no outer ring is.
TEST(CamtoolDrcBoard, InnerRingsMeetTheRuleOfTheOtherLayers) {
  TEST_FOLDER folder;
  const char* const files[] = {"ESP32-PoE_Rev_M-F_Cu.gbr", "ESP32-PoE_Rev_M-In1_Cu.gbr", "ESP32-PoE_Rev_M-In2_Cu.gbr",
                               "ESP32-PoE_Rev_M-B_Cu.gbr", "ESP32-PoE_Rev_M-PTH.drl"};
  // The import writes its report beside the files: they are read from a copy.
  camtool::ARGS args = {"run"};
  for (const char* name : files) {
    std::filesystem::copy_file(std::string(CAMTOOL_TEST_DATA) + "/esp32-poe-rev-m/" + name, folder / name);
    args.push_back(folder / name);
  }
  const std::string job = folder / "board.bin";
  args.push_back(write_text_file(folder / "types.txt",
                                 "SetLayerType, CPU, 1\nSetLayerType, SIG, 2-3\n"
                                 "SetLayerType, CPL, 4\nSetLayerType, DRI, 5\n"
                                 "SaveBinFile, " +
                                     job + ", All, False, All\n"));
  const CAMTOOL_RESULT saved = camtool_run(args);
  ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
  const CAMTOOL_RESULT r =
      camtool_run({"drc", job, "--layers", "1-4", "--options", "0x0080", "--rule", "8=4000", "--rule", "4=6000"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::pair<int, int>, int> found;  // {code, board layer} -> count
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    int code = 0, layer = 0, distance = 0;
    if (std::sscanf(line.c_str(), "%d, %d, %d,", &code, &layer, &distance) != 3) continue;
    ++found[{code, layer}];
    EXPECT_TRUE(distance >= 5000 && distance < 6000) << line;
  }
  EXPECT_EQ(found, (std::map<std::pair<int, int>, int>{{{6, 2}, 156}, {{6, 3}, 210}})) << r.out;
  EXPECT_NE(r.out.find("\n366 errors found\n"), std::string::npos);
}
