// camtool netlist extract on job files made here: the net words in the listing, the refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/netlist_extraction.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"
#include "model/units.h"
#include "platform/pellworth/tests/generated_board.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"

namespace {

// Top and bottom pads joined by a plated hole, a lone top pad; drill layers as asked.
std::string write_board(const std::string& name, bool second_drill_layer) {
  clear_database(true, false);
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
  layer_attrs[3].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 6000));
  nc_tool_table.size[1] = 3000;
  nc_tool_table.type[1] = TOOL_PLATED;
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 3000);
  tool.second_size = 1;
  set_dcode_shape(20, tool);
  for (const auto& [layer, dcode, x] :
       {std::tuple{1, 10, 0}, std::tuple{1, 10, 40000}, std::tuple{2, 10, 0}, std::tuple{3, 20, 0}}) {
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
    add_pad_record(x, 0);
  }
  if (second_drill_layer) {
    layer_attrs[4].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_PTH};
    find_or_create_bucket({0, 4, 1}, EL_PAD, dcode_index(20));
    add_pad_record(40000, 0);
  }
  const std::string path = ::testing::TempDir() + name;
  EXPECT_TRUE(save_job_file(path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  nc_tool_table.size[1] = 0;
  nc_tool_table.type[1] = TOOL_UNDEFINED;
  return path;
}

}  // namespace

TEST(CamtoolNetlist, ExtractSetsTheNetWordsOfTheListing) {
  const std::string job = write_board("netlist_two_layers.job", false);
  const CAMTOOL_RESULT r = camtool_run({"netlist", "extract", job, "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The pads joined by the plated hole share one net; the lone pad is numbered first (region-tree
  // order) and marked not connected (0x20); every pad layer element carries 0x01.
  const std::string elements = r.out.substr(r.out.find("EL "));
  EXPECT_EQ(elements,
            "EL db=0 layer=1 level=1 PAD D10 0 0 net=12865\n"
            "EL db=0 layer=1 level=1 PAD D10 40000 0 net=12833\n"
            "EL db=0 layer=2 level=1 PAD D10 0 0 net=12865\n"
            "EL db=0 layer=3 level=1 PAD D20 0 0 net=12865\n");
}

TEST(CamtoolNetlist, TwoDrillLayersAreRefusedBeforeTheEngine) {
  const std::string job = write_board("netlist_two_drills.job", true);
  const CAMTOOL_RESULT r = camtool_run({"netlist", "extract", job});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("There is more than one drill layer: 3-4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Netlist extraction failed"), std::string::npos);
  EXPECT_EQ(camtool_run({"netlist", "compare", job}).status, 2);
  EXPECT_EQ(camtool_run({"netlist", "extract"}).status, 2);
}

// With the board layers combined the lowest copper board layer must be of type CPU and the highest of
// type CPL (each by its newest layer, the one with the highest layer number); a stack the engine would
// refuse is refused by number before it runs, and every stack it takes runs.
TEST(CamtoolNetlist, OuterCopperOfTheWrongTypeIsRefusedByNumber) {
  struct LAYER {
    int layer, board_layer, type;
    bool visible = true;
  };
  const auto top = [](int board_layer) {
    return "Error 42: The lowest numbered conductive board layer (board layer number " + std::to_string(board_layer) +
           ") is NOT of type CPU.";
  };
  const auto bottom = [](int board_layer) {
    return "Error 42: The highest numbered conductive board layer (board layer number " + std::to_string(board_layer) +
           ") is NOT of type CPL.";
  };
  struct CASE {
    std::vector<LAYER> layers;
    const char* macro;
    std::string refusal;  // empty: the extraction runs
  } cases[] = {
      {{{1, 1, LAYER_TYPE_SIG}}, "", top(1)},
      {{{1, 3, LAYER_TYPE_GD1}, {2, 4, LAYER_TYPE_CPL}}, "", top(3)},
      {{{1, 1, LAYER_TYPE_CPU}, {2, 2, LAYER_TYPE_SIG}}, "", bottom(2)},
      {{{1, 1, LAYER_TYPE_CPU}, {2, 1, LAYER_TYPE_SIG}, {3, 2, LAYER_TYPE_CPL}}, "", top(1)},
      {{{1, 1, LAYER_TYPE_CPU}, {2, 2, LAYER_TYPE_CPL}, {3, 2, LAYER_TYPE_SIG}}, "", bottom(2)},
      {{{1, 1, LAYER_TYPE_SIG}, {2, 1, LAYER_TYPE_CPU}, {3, 2, LAYER_TYPE_CPL}}, "", ""},
      {{{1, 2, LAYER_TYPE_CPL}, {2, 1, LAYER_TYPE_CPU}}, "", ""},
      {{{1, 1, LAYER_TYPE_CPU}}, "", ""},
      {{{1, 1, LAYER_TYPE_SIG, false}, {2, 2, LAYER_TYPE_CPU}, {3, 3, LAYER_TYPE_CPL}}, "", ""},
      {{{1, 1, LAYER_TYPE_SIG}, {2, 2, LAYER_TYPE_SIG}}, "Combine=False", ""},
      {{{1, 1, LAYER_TYPE_SIG}, {2, 2, LAYER_TYPE_SIG}}, "Combine=True", top(1)},
  };
  const std::string job = ::testing::TempDir() + "netlist_outer_types.job";
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.refusal + c.macro);
    clear_database(true, false);
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 6000));
    for (const LAYER& l : c.layers) {
      layer_attrs[l.layer].cfg = {static_cast<uint8_t>(l.visible ? LAYER_VISIBLE : 0),
                                  static_cast<uint8_t>(l.board_layer), static_cast<uint8_t>(l.type)};
      find_or_create_bucket({0, l.layer, 1}, EL_PAD, dcode_index(10));
      add_pad_record(0, 0);
    }
    ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    camtool::ARGS args = {"netlist", "extract", job};
    if (*c.macro) args.insert(args.end(), {"--macro", c.macro});
    const CAMTOOL_RESULT r = camtool_run(args);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    std::string printed = r.err;
    std::replace(printed.begin(), printed.end(), '\n', ' ');
    EXPECT_NE(printed.find(c.refusal), std::string::npos) << r.err;
  }
}

TEST(CamtoolNetlist, ABadMacroValueFailsTheExtraction) {
  const std::string job = write_board("netlist_macro.job", false);
  const CAMTOOL_RESULT r = camtool_run({"netlist", "extract", job, "--macro", "MinPlaneSize=x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Netlist extraction failed"), std::string::npos) << r.err;
}

// A key the options do not have, or a yes-or-no value that is neither, is refused before the job is
// read, as a value the engine cannot read fails the run: none is passed over or read as "no".
TEST(CamtoolNetlist, AMacroItemThatDoesNothingIsRefused) {
  const std::string job = write_board("netlist_macro_items.job", false);
  const struct {
    const char* macro;
    int status;
    const char* message;  // on standard error
  } cases[] = {
      {"Combine=Maybe", 2, "CombineLayers takes True or False"},
      {"Bogus=True", 2, "\"Bogus\" is no extraction option"},
      {"Format2=True, Formats=True", 2, "\"Formats\" is no extraction option"},
      {"NetCount=1", 2, "NetCountReport takes True or False"},
      {"IdentifyMidpoints=Sideways", 1, "Bad or missing IdentifyMidpoints property value in macro string"},
      {"Combine=no, NetCount=Yes, IdentifyMid=T, DrillMidAny=anything", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.macro);
    const CAMTOOL_RESULT r = camtool_run({"netlist", "extract", job, "--macro", c.macro});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(CamtoolNetlist, ExportWritesTheFilesTheMacroSelects) {
  const std::string job = write_board("netlist_export_board.job", false);
  const std::string base = ::testing::TempDir() + "netlist_export_board_out";
  std::remove((base + ".f02").c_str());
  std::remove((base + ".ipc").c_str());
  const CAMTOOL_RESULT r =
      camtool_run({"netlist", "export", job, "--macro", "Format2=True, IPC356A=False", "--base", base});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream f02(base + ".f02");
  std::vector<std::string> kinds;
  for (std::string line; std::getline(f02, line);) {
    EXPECT_EQ(line.size(), 80u) << line;
    kinds.push_back(line.substr(0, 3));
  }
  // The lone pad, then the plated hole under both pads as one record.
  EXPECT_EQ(kinds, (std::vector<std::string>{"327", "317"}));
  EXPECT_FALSE(std::ifstream(base + ".ipc").good());
  // export needs its options; --dump and --save belong to extract.
  for (const auto& args : {std::vector<std::string>{"netlist", "export", job},
                           std::vector<std::string>{"netlist", "export", job, "--macro", "Format2=True", "--dump"}})
    EXPECT_EQ(camtool_run(args).status, 2);
}

// Options that ask for files the export cannot write are refused with the reason, before the run,
// and nothing is written: step-and-repeat data needs an outside conversion the system does not
// have, an IPC-356A file holds the nets of the whole board, and options that name no netlist file
// would write nothing.
TEST(CamtoolNetlist, ExportRefusesFilesItCannotWrite) {
  const std::string job = write_board("netlist_refused_export.job", false);
  const std::string base = ::testing::TempDir() + "netlist_refused_export";
  struct CASE {
    const char* macro;
    const char* reason;
  };
  const CASE cases[] = {
      {"Format4=True, StepAndRepeat=True", "Error 40: Unimplemented: step-and-repeat netlist data"},
      {"IPC356A=True, Combine=False", "Error 40: Unimplemented: an IPC-356A file of board layers processed"},
      {"Format2=False, NetCount=True", "Error 42: The netlist options select no file to export."},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.macro);
    for (const char* extension : {".f02", ".f04", ".ipc", ".d00", ".d01", ".rep"})
      std::remove((base + extension).c_str());
    const CAMTOOL_RESULT r = camtool_run({"netlist", "export", job, "--macro", c.macro, "--base", base});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Netlist export failed"), std::string::npos) << r.err;
    for (const char* extension : {".f02", ".f04", ".ipc", ".d00", ".d01", ".rep"})
      EXPECT_FALSE(std::ifstream(base + extension).good()) << extension;
  }
}

// A base in a folder that does not exist: the folder is named before the extraction runs, not by an
// intermediate file that could not be opened at its end.
TEST(CamtoolNetlist, AMissingOutputFolderIsNamed) {
  const std::string job = write_board("netlist_missing_folder.job", false);
  const std::string folder = ::testing::TempDir() + "no_such_netlist_folder";
  for (const char* command : {"extract", "export"}) {
    SCOPED_TRACE(command);
    const CAMTOOL_RESULT r =
        camtool_run({"netlist", command, job, "--macro", "Format2=True", "--base", folder + "/board"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error 189: '" + folder + "' is not a valid directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("intermediate"), std::string::npos) << r.err;
  }
}

TEST(CamtoolNetlist, CompareAgainstTheJobsOwnNetlist) {
  const std::string board = write_board("netlist_compare_board.job", false);
  const std::string extracted = ::testing::TempDir() + "netlist_compare_extracted.job";
  const std::string report = ::testing::TempDir() + "netlist_compare.rep";
  std::remove(report.c_str());
  ASSERT_EQ(camtool_run({"netlist", "extract", board, "--save", extracted}).status, 0);
  const CAMTOOL_RESULT r = camtool_run({"netlist", "compare", extracted, extracted, "--report", report});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 errors\n");
  std::ifstream in(report, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("*** Mapped nets (NUT: REF) ***\r\n"), std::string::npos) << text;

  // A job without nets cannot be compared; a missing reference is an argument error.
  const CAMTOOL_RESULT no_nets = camtool_run({"netlist", "compare", board, extracted});
  EXPECT_EQ(no_nets.status, 1);
  EXPECT_NE(no_nets.err.find("No netlist info in NUT"), std::string::npos) << no_nets.err;
  EXPECT_EQ(camtool_run({"netlist", "compare", board}).status, 2);
}

namespace {

// The units, tables and job of a new job (a metric run leaves its units behind).
void reset_job() {
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
}

}  // namespace

// A plated hole through a ground and a power plane without antipads shorts the planes: extract and
// export say so and end with status 3, the Short Circuit Report lists the place in the job's unit
// (inches, or millimetres in a metric job).
TEST(CamtoolNetlist, PlaneShortsAreToldAndEndNonZero) {
  for (const bool metric : {false, true}) {
    SCOPED_TRACE(metric ? "metric" : "inch");
    reset_job();
    clear_database(true, false);
    if (metric) {
      set_unit_globals(UNIT_MM);
      display_unit = UNIT_MM;
    }
    const double per_inch = metric ? 2540000.0 : 1000000.0;
    auto u = [&](double inches) { return static_cast<int32_t>(std::lround(inches * per_inch)); };
    layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
    layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_GD1};
    layer_attrs[3].cfg = {LAYER_VISIBLE, 3, LAYER_TYPE_PW1};
    layer_attrs[4].cfg = {LAYER_VISIBLE, 4, LAYER_TYPE_CPL};
    layer_attrs[5].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, u(0.006)));
    nc_tool_table.size[1] = u(0.003);
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, u(0.003));
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    for (int layer : {2, 3}) {
      find_or_create_bucket({0, layer, 1}, EL_POLYGON, NO_APERTURE);
      lPOLYGROUP* plane = new lPOLYGROUP(lPOLY(lRECT{-u(1), -u(1), u(1), u(1)}));
      add_polygon_record(plane);
    }
    for (const auto& [layer, dcode] : {std::pair{1, 10}, std::pair{4, 10}, std::pair{5, 20}}) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
      add_pad_record(u(0.5), -u(0.25));
    }
    const std::string job = ::testing::TempDir() + "netlist_plane_short.job";
    ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    nc_tool_table.size[1] = 0;
    nc_tool_table.type[1] = TOOL_UNDEFINED;
    reset_job();

    const std::string base = ::testing::TempDir() + "netlist_plane_short_out";
    std::remove((base + ".sct").c_str());
    const std::string saved = ::testing::TempDir() + "netlist_plane_short_nets.job";
    const CAMTOOL_RESULT extract = camtool_run({"netlist", "extract", job, "--base", base, "--save", saved});
    EXPECT_EQ(extract.status, 3) << extract.err;
    EXPECT_NE(extract.err.find("Possible short circuits were detected."), std::string::npos) << extract.err;
    EXPECT_TRUE(std::ifstream(saved).good());  // the nets are saved all the same
    std::ifstream report(base + ".sct");
    const std::string text((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    // 0.5 inch is 12.7 mm; the columns keep their ten characters under the heading.
    const std::string place = metric ? "  12.70000    -6.35000" : "  0.500000   -0.250000";
    EXPECT_NE(text.find("\n" + place + "   direct   GD1, PW1\n"), std::string::npos) << text;

    const CAMTOOL_RESULT exported = camtool_run({"netlist", "export", job, "--macro", "Format2=True", "--base", base});
    EXPECT_EQ(exported.status, 3) << exported.err;
    EXPECT_NE(exported.err.find("Possible short circuits were detected."), std::string::npos);
    reset_job();
  }
  // A board without shorts stays at 0 with nothing said.
  const CAMTOOL_RESULT clean = camtool_run({"netlist", "extract", write_board("netlist_no_short.job", false)});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");
}

namespace {

// A small two-sided board as its CAD tool wrote it: an upright 0.02 x 0.06 inch pad row U1 at a
// pitch of 0.03 inch (given turned by 90 and 270 degrees in the netlist), test points, a plated hole
// J1 from top to bottom, and nets on surface pads only on both sides.
//   NET_A: U1-1 - TP1 on top           NET_B: U1-2 - J1 - R2-1 through the hole
//   NET_C: U1-3 - TP3 on top           NET_D: R2-2 - R3-1 on the bottom
struct FAULTS {
  bool open_a = false;     // NET_A's trace missing
  bool short_b_d = false;  // a bottom trace from R2-1 to R2-2
};

std::string write_compare_board(const std::string& name, const FAULTS& f) {
  clear_database(true, false);
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
  layer_attrs[3].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
  APERTURE_SHAPE row(SHAPE_RECT, 20000);
  row.second_size = 60000;
  set_dcode_shape(10, row);
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 20000));
  set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 24000));
  set_dcode_shape(13, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  nc_tool_table.size[1] = 12000;
  nc_tool_table.type[1] = TOOL_PLATED;
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 12000);
  tool.second_size = 1;
  set_dcode_shape(20, tool);
  auto pad = [](int layer, int dcode, int32_t x, int32_t y) {
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
    add_pad_record(x, y);
  };
  auto trace = [](int layer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    find_or_create_bucket({0, layer, 1}, EL_TRACE, dcode_index(13));
    add_trace_record(x1, y1, x2, y2);
  };
  for (int32_t x : {100000, 130000, 160000}) pad(1, 10, x, 100000);
  pad(1, 11, 100000, 300000);
  pad(1, 11, 160000, 300000);
  if (!f.open_a) trace(1, 100000, 100000, 100000, 300000);
  trace(1, 130000, 100000, 130000, 300000);
  trace(1, 160000, 100000, 160000, 300000);
  for (int layer : {1, 2}) pad(layer, 12, 130000, 300000);
  pad(3, 20, 130000, 300000);
  for (int32_t x : {130000, 190000, 250000}) pad(2, 11, x, 500000);
  trace(2, 130000, 300000, 130000, 500000);
  trace(2, 190000, 500000, 250000, 500000);
  if (f.short_b_d) trace(2, 130000, 500000, 190000, 500000);
  const std::string path = ::testing::TempDir() + name;
  EXPECT_TRUE(save_job_file(path, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  nc_tool_table.size[1] = 0;
  nc_tool_table.type[1] = TOOL_UNDEFINED;
  return path;
}

// One IPC-356A test record in its columns: net 4-17, reference 21-26, pin 28-31, hole 33-38,
// access 39-41, position 42-57 and size and rotation 58-71 (0.0001 inch).
std::string ipc_record(const char* code, const char* net, const char* ref, const char* pin, const char* hole,
                       const char* access, int x, int y, int width, int height, int rotation) {
  char line[96];
  std::snprintf(line, sizeof line, "%-3s%-14s   %-6s-%-4s %-6s%-3sX%+07dY%+07dX%04dY%04dR%03d", code, net, ref, pin,
                hole, access, x, y, width, height, rotation);
  return std::string(line) + "\n";
}

std::string write_compare_netlist() {
  const std::string text = std::string("C  IPC-D-356A netlist of the comparison board\n") +
                           "P  UNITS CUST 0\nP  DIM   N\n" +
                           ipc_record("327", "NET_A", "U1", "1", "", "A01", 1000, 1000, 600, 200, 270) +
                           ipc_record("327", "NET_B", "U1", "2", "", "A01", 1300, 1000, 600, 200, 270) +
                           ipc_record("327", "NET_C", "U1", "3", "", "A01", 1600, 1000, 600, 200, 90) +
                           ipc_record("327", "NET_A", "TP1", "1", "", "A01", 1000, 3000, 200, 0, 0) +
                           ipc_record("327", "NET_C", "TP3", "1", "", "A01", 1600, 3000, 200, 0, 0) +
                           ipc_record("317", "NET_B", "J1", "1", "D0120P", "A00", 1300, 3000, 240, 0, 0) +
                           ipc_record("327", "NET_B", "R2", "1", "", "A02", 1300, 5000, 200, 0, 0) +
                           ipc_record("327", "NET_D", "R2", "2", "", "A02", 1900, 5000, 200, 0, 0) +
                           ipc_record("327", "NET_D", "R3", "1", "", "A02", 2500, 5000, 200, 0, 0) + "999\n";
  const std::string path = ::testing::TempDir() + "compare_board.ipc";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

// The board against its own IPC-356A netlist: no error. With NET_A's trace missing, an open on a
// net of top surface pads only; with a bottom trace joining R2-1 to R2-2, a short whose possible
// cause is that trace. Upright pads given turned must not touch their neighbours.
TEST(CamtoolNetlist, CompareWithTheBoardsOwnIpcNetlist) {
  const std::string reference = ::testing::TempDir() + "compare_board_ref.job";
  const CAMTOOL_RESULT imported =
      camtool_run({"import", "--kind", "netlist", write_compare_netlist(), "--save", reference});
  ASSERT_EQ(imported.status, 0) << imported.err;
  struct CASE {
    const char* name;
    FAULTS faults;
    std::vector<std::string> lines;  // the answer, a net number as N
    const char* report_part;
  } cases[] = {
      {"intact", {}, {"0 errors"}, "*** Mapped nets (NUT: REF) ***"},
      {"open", {.open_a = true}, {"1 errors", "REF: 5-7", "0, Open, N, N, N"}, "Open(s) found"},
      {"short", {.short_b_d = true}, {"1 errors", "REF: 5-7", "0, Short, N, N, N"}, "Possible cause: "},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string board = write_compare_board(std::string("compare_board_") + c.name + ".job", c.faults);
    const std::string extracted = ::testing::TempDir() + "compare_board_" + c.name + "_nets.job";
    const std::string report = ::testing::TempDir() + "compare_board_" + c.name + ".rep";
    std::remove(report.c_str());
    ASSERT_EQ(camtool_run({"netlist", "extract", board, "--save", extracted}).status, 0);
    const CAMTOOL_RESULT r = camtool_run({"netlist", "compare", extracted, reference, "--report", report});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
      lines.push_back(line.rfind("0, ", 0) == 0 ? std::regex_replace(line, std::regex(", -?\\d+"), ", N") : line);
    EXPECT_EQ(lines, c.lines) << r.out;
    std::ifstream in(report, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.report_part), std::string::npos) << text;
    // The cause of the short is the bottom trace between the two pads of the shorted nets.
    if (c.faults.short_b_d) {
      EXPECT_NE(text.find("Possible cause: **Trace**"), std::string::npos) << text;
    }
  }
}

namespace {

// Top copper as a CAD tool draws it (inch, 2.4): pads of one net beside a round pad of another, the
// gaps 5 to 10 mils, each pad's box reaching into its neighbour: a round pad with a bar 0.1 x 0.02
// turned by 45 degrees (an aperture macro), an upright oval with a round pad off its corner, and a
// five-sided region pad (an outline macro) with a round pad off its cut corner. A trace takes every
// pad down to a round pad of its own, so that each net has two pads.
constexpr const char* NEIGHBOURS_GERBER =
    "%FSLAX24Y24*%\n%MOIN*%\n"
    "%AMBAR45*\n21,1,0.100,0.020,0,0,45*%\n"
    "%AMCUT*\n4,1,5,-0.030,-0.030,0.030,-0.030,0.030,0.000,0.000,0.030,-0.030,0.030,-0.030,-0.030,0*%\n"
    "%ADD10C,0.060*%\n%ADD11O,0.100X0.040*%\n%ADD12BAR45*%\n%ADD13CUT*%\n%ADD14C,0.010*%\n"
    "D10*\nX0Y0D03*\nD12*\nX0600Y0600D03*\nD11*\nX2000Y0500D03*\nD10*\nX2700Y0100D03*\n"
    "D13*\nX4000Y0D03*\nD10*\nX4430Y0430D03*\n"
    "D14*\nX0Y0D02*\nY-3000D01*\nX0600Y0600D02*\nY-2000D01*\nX2000Y0500D02*\nY3000D01*\n"
    "X2700Y0100D02*\nX3300D01*\nY-2000D01*\nX4000Y0D02*\nY-3000D01*\nX4430Y0430D02*\nX4800D01*\nY-2000D01*\n"
    "D10*\nX0Y-3000D03*\nX0600Y-2000D03*\nX2000Y3000D03*\nX3300Y-2000D03*\nX4000Y-3000D03*\nX4800Y-2000D03*\n"
    "M02*\n";

}  // namespace

// The board's IPC-356A export, read back as its reference, compares with the board without error:
// the turned bar and the region pad are written as the round feature about their centre that lies
// on their copper, where their boxes would touch the neighbour's round pad.
TEST(CamtoolNetlist, AnIpc356aExportComparesWithItsOwnBoard) {
  TEST_FOLDER folder;
  const std::string gerber = folder / "top.gbr";  // the name types the layer top copper
  write_test_file(gerber, NEIGHBOURS_GERBER);
  const std::string job = folder / "neighbours.job";
  ASSERT_EQ(camtool_run({"import", gerber, "--save", job}).status, 0);
  const std::string base = folder / "neighbours";
  const CAMTOOL_RESULT exported = camtool_run({"netlist", "export", job, "--macro", "IPC356A=True", "--base", base});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string records = read_test_file(base + ".ipc");
  EXPECT_NE(records.find("A01X+000600Y+000600X0200Y0000R000"), std::string::npos) << records;
  EXPECT_NE(records.find("A01X+004000Y+000000X0424Y0000R000"), std::string::npos) << records;
  const std::string reference = folder / "reference.job";
  ASSERT_EQ(
      camtool_run({"import", "--kind", "netlist", base + ".ipc", "--first-layer", "1", "--save", reference}).status, 0);
  const std::string extracted = folder / "extracted.job";
  ASSERT_EQ(camtool_run({"netlist", "extract", job, "--save", extracted}).status, 0);
  const CAMTOOL_RESULT compared = camtool_run({"netlist", "compare", extracted, reference});
  EXPECT_EQ(compared.status, 0) << compared.err;
  EXPECT_EQ(compared.out.rfind("0 errors\n", 0), 0u) << compared.out;
}

namespace {

class CamtoolNetlistGeneratedBoard : public JobTest {
 protected:
  void TearDown() override {
    for (int layer = 1; layer <= 12; ++layer) reset_layer_attr(layer);
    nc_tool_table.reset();
    JobTest::TearDown();
  }
  TEST_FOLDER folder;
};

}  // namespace

// A 10-layer board with two positive and two negative planes of two nets (clearances, solid joints
// and thermals), vias of either plane's net and signal vias, and non-plated holes in plane
// clearances: the extraction finishes without a short and its nets equal the generator's own
// IPC-356A netlist.
TEST_F(CamtoolNetlistGeneratedBoard, TenLayersWithPlanesMatchTheirOwnNetlist) {
  generated_board::NETS nets;
  int ground = -1, power = -1;
  generated_board::build(300, generated_board::TEN_LAYERS, &nets, &ground, &power);
  const std::string job = folder / "board.job";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const std::string netlist = folder / "board.ipc";
  std::ofstream(netlist, std::ios::binary) << nets.ipc_356(ground, power);

  const std::string extracted = folder / "extracted.job";
  const CAMTOOL_RESULT extract = camtool_run({"netlist", "extract", job, "--save", extracted});
  ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
  const std::string reference = folder / "reference.job";
  const CAMTOOL_RESULT imported = camtool_run({"import", "--kind", "netlist", netlist, "--save", reference});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const CAMTOOL_RESULT compared = camtool_run({"netlist", "compare", extracted, reference});
  EXPECT_EQ(compared.status, 0) << compared.err;
  EXPECT_EQ(compared.out.rfind("0 errors\n", 0), 0u) << compared.out << compared.err;
}

// The same board on the road of files a CAD tool writes: each copper layer an RS-274X file, the
// drill file without a header (tool sizes in comment lines, the 3.5 format with leading zeros omitted
// in the parameter file beside it), all imported as File > Import guesses them, the layers typed by
// the CAM engineer; its nets equal the netlist.
TEST_F(CamtoolNetlistGeneratedBoard, TenLayerFilesWithAParameterFileMatchTheirOwnNetlist) {
  generated_board::NETS nets;
  int ground = -1, power = -1;
  generated_board::build(300, generated_board::TEN_LAYERS, &nets, &ground, &power);
  const LAYER_CFG cfg[12] = {layer_attrs[1].cfg, layer_attrs[2].cfg,  layer_attrs[3].cfg,  layer_attrs[4].cfg,
                             layer_attrs[5].cfg, layer_attrs[6].cfg,  layer_attrs[7].cfg,  layer_attrs[8].cfg,
                             layer_attrs[9].cfg, layer_attrs[10].cfg, layer_attrs[11].cfg, layer_attrs[12].cfg};
  const std::string job = folder / "board.job";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);
  const std::string netlist = folder / "board.ipc";
  std::ofstream(netlist, std::ios::binary) << nets.ipc_356(ground, power);

  std::vector<std::string> files;
  for (int layer = 1; layer <= 10; ++layer) {
    files.push_back(folder / ("L" + std::to_string(layer) + ".art"));
    const CAMTOOL_RESULT r =
        camtool_run({"export", "--layers", std::to_string(layer), "--format", "extended", "--out", files.back(), job});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string program = folder / "program.drl";
  const CAMTOOL_RESULT drill =
      camtool_run({"export", "--layers", "11", "--format", "excellon", "--nc-digits", "3.5", "--nc-zeros", "leading",
                   "--nc-no-tool-table", "--nc-no-units-line", "--out", program, job});
  ASSERT_EQ(drill.status, 0) << drill.err;
  // The holes as the CAD tool writes them: its comment header, no unit statement.
  std::string holes = read_test_file(program);
  std::erase(holes, '\r');
  holes = std::regex_replace(holes, std::regex("M72\n"), "");
  files.push_back(folder / "board-1-10.drl");
  std::ofstream(files.back(), std::ios::binary)
      << ";LEADER: 12\r\n;HEADER:\r\n;CODE  : ASCII\r\n;FILE  : board-1-10.drl for ... layers TOP and BOTTOM\r\n"
      << ";T1 Holesize 1. = 12.000000 Tolerance = +0.000000/-0.000000 PLATED MILS Quantity = 1\r\n"
      << ";T2 Holesize 2. = 43.000000 Tolerance = +2.000000/-2.000000 NON_PLATED MILS Quantity = 1\r\n"
      << std::regex_replace(holes, std::regex("\n"), "\r\n");
  std::ofstream(folder / "nc_param.txt", std::ios::binary)
      << "FILE_TYPE=NC_PARAMETERS;\r\nFORMAT                 3.5\r\nCOORDINATES            ABSOLUTE\r\n"
         "OUTPUT-UNITS           ENGLISH\r\nSUPPRESS-LEAD-ZEROES   YES\r\nSUPPRESS-TRAIL-ZEROES  NO\r\n";

  const std::string imported = folder / "imported.job";
  camtool::ARGS import = {"import"};
  import.insert(import.end(), files.begin(), files.end());
  import.insert(import.end(), {"--save", imported});
  const CAMTOOL_RESULT r = camtool_run(import);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(load_job_file(imported, false));
  for (int layer = 1; layer <= 11; ++layer) {
    layer_attrs[layer].cfg.type = cfg[layer - 1].type;
    layer_attrs[layer].cfg.bnum = cfg[layer - 1].bnum;
  }
  ASSERT_TRUE(save_job_file(imported, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);

  const std::string extracted = folder / "extracted.job";
  const CAMTOOL_RESULT extract = camtool_run({"netlist", "extract", imported, "--save", extracted});
  ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
  const std::string reference = folder / "reference.job";
  ASSERT_EQ(camtool_run({"import", "--kind", "netlist", netlist, "--save", reference}).status, 0);
  const CAMTOOL_RESULT compared = camtool_run({"netlist", "compare", extracted, reference});
  EXPECT_EQ(compared.status, 0) << compared.err;
  EXPECT_EQ(compared.out.rfind("0 errors\n", 0), 0u) << compared.out << compared.err;
}

// ---- A real two-layer board against its own IPC-D-356 netlist ----------------------------------

namespace {

// The badge's copper (its CAD tool's Gerber files) and its vias drilled, imported as they come:
// layers 1 top, 2 bottom, 3 the drill file on board layer 3; the copper layers are typed as a CAM
// engineer types them. The reference is the intact board's netlist, written by our IPC-D-356 export
// and imported back as netlist layers. The injured board lacks one bottom trace, from a via's
// trace down to a connector pad.
class CamtoolNetlistBadge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TEST_FOLDER;
    const std::string intact = typed_board(copper("bottom"), "intact");
    ASSERT_EQ(
        camtool_run({"netlist", "export", intact, "--macro", "IPC356A=True", "--base", *folder_ / "badge"}).status, 0);
    const CAMTOOL_RESULT imported = camtool_run(
        {"import", "--kind", "netlist", *folder_ / "badge.ipc", "--first-layer", "1", "--save", reference()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    std::string bottom = read_test_file(copper("bottom"));
    const std::string trace = "X2182750D02*\r\nY1750242D01*\r\n";
    ASSERT_EQ(bottom.find(trace), bottom.rfind(trace));
    ASSERT_NE(bottom.find(trace), std::string::npos);
    bottom.replace(bottom.find(trace), trace.size(), "X2182750D02*\r\nY1750242D02*\r\n");
    write_test_file(*folder_ / "cut-bottom.gbr", bottom);
    typed_board(*folder_ / "cut-bottom.gbr", "cut");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string copper(const char* side) {
    return std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/haskell-badge-copper-" + side + ".gbr";
  }
  static std::string reference() { return *folder_ / "reference.job"; }
  // name.job: the board with the given bottom copper, its layers typed.
  static std::string typed_board(const std::string& bottom, const std::string& name) {
    const std::string imported = *folder_ / (name + "-imported.job");
    const std::string vias = std::string(CAMTOOL_TEST_DATA) + "/haskell_badge/haskell-badge-vias.drl";
    EXPECT_EQ(camtool_run({"import", copper("top"), bottom, vias, "--save", imported}).status, 0);
    const std::string job = *folder_ / (name + ".job");
    const std::string script = *folder_ / (name + "-types.txt");
    write_test_file(script, "SetLayerType, CPU, 1\nSetLayerType, CPL, 2\nSaveBinFile, " + job + ", All, False, 1-3\n");
    EXPECT_EQ(camtool_run({"run", "--job", imported, script}).status, 0);
    return job;
  }
  // name's nets extracted with the drill layer on the board layer given.
  static std::string extracted(const std::string& name, int drill_board) {
    std::string job = *folder_ / (name + ".job");
    if (drill_board != 3) {
      const std::string moved = *folder_ / (name + "-drill" + std::to_string(drill_board) + ".job");
      EXPECT_EQ(
          camtool_run({"edit", "move", "0,0", job, "--board", "3=" + std::to_string(drill_board), "--save", moved})
              .status,
          0);
      job = moved;
    }
    const std::string nets = *folder_ / (name + "-nets" + std::to_string(drill_board) + ".job");
    const CAMTOOL_RESULT r = camtool_run({"netlist", "extract", job, "--save", nets});
    EXPECT_EQ(r.status, 0) << r.err;
    return nets;
  }
  static bool is_one_open(const std::string& answer, const char* separator) {
    return std::regex_match(answer, std::regex(std::string("1 errors") + separator + "REF: 5-7" + separator +
                                               "0, Open, \\d+, \\d+, \\d+\n?"));
  }

  static TEST_FOLDER* folder_;
};

TEST_FOLDER* CamtoolNetlistBadge::folder_ = nullptr;

}  // namespace

// The holes join the comparison whatever board layer the drill file sits on: the intact board
// matches its netlist and the cut trace is one open, with the drill layer on board layer 3 as
// imported and on 0.
TEST_F(CamtoolNetlistBadge, TheBottomOpenIsFoundWhereverTheDrillLayerIs) {
  for (const int drill_board : {3, 0}) {
    SCOPED_TRACE(drill_board);
    const CAMTOOL_RESULT intact = camtool_run({"netlist", "compare", extracted("intact", drill_board), reference()});
    EXPECT_EQ(intact.status, 0) << intact.err;
    EXPECT_EQ(intact.out.rfind("0 errors\n", 0), 0u) << intact.out;
    const CAMTOOL_RESULT cut = camtool_run({"netlist", "compare", extracted("cut", drill_board), reference()});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_TRUE(is_one_open(cut.out.substr(0, cut.out.find('\n', cut.out.find("0, Open")) + 1), "\n")) << cut.out;
  }
}

// Through camtool run as the hosted control sends it: comparing again, with layers hidden, after a
// save and a load, gives the first answer; and so does camtool netlist compare with every element
// selected.
TEST_F(CamtoolNetlistBadge, EveryStateOfTheJobGivesTheFirstAnswer) {
  const std::string nets = extracted("cut", 3);
  const std::string compare = "NetCompare, " + reference() + "\n";
  const std::string saved = *folder_ / "saved.job";
  const std::string script = *folder_ / "states.txt";
  write_test_file(script, compare + compare + "SetLayerVisibility, Off, 2\n" + compare +
                              "SetLayerVisibility, Only, 5-7\n" + compare + "SaveBinFile, " + saved +
                              ", All, False, 1-255\nLoadBinFile, " + saved + "\n" + compare);
  const CAMTOOL_RESULT run = camtool_run({"run", "--job", nets, script});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> answers;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("| ", 0) == 0) answers.push_back(line.substr(2));
  ASSERT_EQ(answers.size(), 5u) << run.out;
  EXPECT_TRUE(is_one_open(answers[0], "; ")) << answers[0];
  for (size_t i = 1; i < answers.size(); ++i) EXPECT_EQ(answers[i], answers[0]) << "answer " << i;

  const std::string selected = *folder_ / "selected.job";
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", nets, "--select", "all", "--save", selected}).status, 0);
  const CAMTOOL_RESULT by_subcommand = camtool_run({"netlist", "compare", selected, reference()});
  EXPECT_EQ(by_subcommand.status, 0) << by_subcommand.err;
  std::string expected = answers[0];
  for (size_t at; (at = expected.find("; ")) != std::string::npos;) expected.replace(at, 2, "\n");
  EXPECT_EQ(by_subcommand.out.rfind(expected + "\n", 0), 0u) << by_subcommand.out;
}

// A reference that lies beside the board: the board has nets, so the refusal says that the two do
// not overlap.
TEST_F(CamtoolNetlistBadge, AReferenceBesideTheBoardSaysTheyDoNotOverlap) {
  const std::string beside = *folder_ / "beside.job";
  ASSERT_EQ(camtool_run({"edit", "move", "50000000,0", reference(), "--select", "all", "--save", beside}).status, 0);
  const CAMTOOL_RESULT r = camtool_run({"netlist", "compare", extracted("cut", 3), beside});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("NUT and REF do not overlap"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("No netlist info"), std::string::npos) << r.err;
}
