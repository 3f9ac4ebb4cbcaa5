// camtool netlist with each extraction and export option of the macro turned on alone, on an inch
// job and on a metric job of the same board.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layer_types.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/units.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"
#include "utility/process_state.h"
#include "utility/testing/test_files.h"

namespace {

void new_job() {
  for (int pass = 0; pass < 2; ++pass) check_and_reset_process_states();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The board in the job's units: net A is a top and a bottom pad of 0.06 inch joined by a plated hole
// of 0.03 inch at the origin, with a 0.01 inch trace on top to a second top pad at (0.2, 0); net B is
// a lone top pad at (0.2 + 0.06 + GAP, 0), GAP inch from A's second pad, edge to edge.
constexpr double GAP = 0.04;

class CamtoolNetlistOptions : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    write_job([&] { add_board(); });
  }
  // The board of the tests: nets A and B and the lone pad, in the job being built.
  void add_board() {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, u(0.06)));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, u(0.01)));
    for (const auto& [layer, dcode, x] : {std::tuple{1, 10, 0.0}, std::tuple{1, 10, 0.2}, std::tuple{2, 10, 0.0},
                                          std::tuple{3, 20, 0.0}, std::tuple{1, 10, 0.26 + GAP}}) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
      add_pad_record(u(x), 0);
    }
    find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(11));
    add_trace_record(0, 0, u(0.2), 0);
  }
  // The length in database units of the job.
  int32_t u(double inches) const { return static_cast<int32_t>(std::lround(inches * per_inch())); }
  // A job of the test's units with top (1), bottom (2) and drill (3) layers and plated tool 1 of
  // 0.03 inch as D20, and the elements the function adds, saved as the test's job.
  template <class ADD>
  void write_job(ADD add) {
    new_job();
    clear_database(true, false);
    if (metric()) {
      set_unit_globals(UNIT_MM);
      display_unit = UNIT_MM;
    }
    layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
    layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
    layer_attrs[3].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
    nc_tool_table.size[1] = u(0.03);
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, u(0.03));
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    add();
    job = folder / ("board" + std::to_string(++runs) + ".job");
    ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_NETS | SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    nc_tool_table.size[1] = 0;
    nc_tool_table.type[1] = TOOL_UNDEFINED;
    new_job();
  }
  void TearDown() override { new_job(); }
  bool metric() const { return GetParam(); }
  double per_inch() const { return metric() ? 2540000.0 : 1000000.0; }
  // The files an export with the macro wrote, by extension, after the exit status.
  std::vector<std::pair<std::string, std::string>> exported(const std::string& macro, int& status) {
    const std::string out = folder / ("out" + std::to_string(++runs));
    std::filesystem::create_directory(out);
    const CAMTOOL_RESULT r = camtool_run({"netlist", "export", job, "--macro", macro, "--base", out + "/b"});
    new_job();
    status = r.status;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(out))
      files.emplace_back(entry.path().extension().string(), read_file(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
  }
  // The export with the macro writes one file, holding every text of has and none of lacks.
  void expect_one_file(const std::string& macro, const std::vector<std::string>& has,
                       const std::vector<std::string>& lacks) {
    SCOPED_TRACE(macro + (metric() ? " on a metric job" : " on an inch job"));
    int status = -1;
    const auto files = exported(macro, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(files.size(), 1u);
    for (const std::string& text : has)
      EXPECT_NE(files[0].second.find(text), std::string::npos) << text << "\n" << files[0].second;
    for (const std::string& text : lacks)
      EXPECT_EQ(files[0].second.find(text), std::string::npos) << text << "\n" << files[0].second;
  }
  TEST_FOLDER folder;
  std::string job;
  int runs = 0;
};

}  // namespace

// Each option of the macro turned on alone beside the file it needs: the files written and the
// records in them, with lengths in the job's output units (tenths of a mil or microns) and the
// separation in the unit the job shows it in (mils or microns).
TEST_P(CamtoolNetlistOptions, EachOptionAloneChangesTheFilesItsWay) {
  const auto o = [&](double inches) { return std::lround(inches * (metric() ? 25400.0 : 10000.0)); };
  const auto digits = [](long v, int width) {
    std::string t = std::to_string(v);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(t.size()))), '0') + t;
  };
  const std::string size = "X" + digits(o(0.06), 4) + "Y0000R000 S0";
  const std::string hole = "317200                    -     D" + digits(o(0.03), 4) + "PA00X+000000Y+000000" + size;
  const std::string pad_a = "327200                    -           A01X+" + digits(o(0.2), 6) + "Y+000000" + size;
  const std::string pad_b =
      "327201                    -           A01X+" + digits(o(0.26 + GAP), 6) + "Y+000000" + size;
  const std::string trace = "C$T200:1:11:C:X0Y0:X" + std::to_string(o(0.2)) + "Y0:" + std::to_string(o(0.01)) + ":";
  const std::string adjacent = "C$A200,201," + std::to_string(o(GAP)) + "\n";
  // The separation as the job shows it: mils in an inch job, microns in a metric one; the default is
  // 50 mils or 1000 microns.
  const auto shown = [&](double inches) { return std::lround(metric() ? inches * 25400.0 : inches * 1000.0); };
  const double default_separation = metric() ? 1000.0 / 25400.0 : 0.05;
  const long above = shown(GAP * 1.1), below = shown(GAP * 0.9);
  const auto held = [&](long value) { return "C$J" + std::to_string(metric() ? value : value * 10) + "\n"; };
  struct FILE_TEXT {
    std::string extension;
    std::vector<std::string> has, lacks;
  };
  const struct {
    std::string macro;
    std::vector<FILE_TEXT> files;
  } cases[] = {
      {"Format2=True", {{".f02", {hole, pad_a, pad_b}, {"-    M"}}}},
      {"Format4=True", {{".f04", {hole, pad_a, pad_b, trace}, {"$A", "C$J"}}}},
      {"IPC356A=True",
       {{".ipc", {hole, pad_a, pad_b, "378200            L01 X" + std::to_string(o(0.01)), "999"}, {}}}},
      // Each board layer to files of its own, the holes without copper to PATH.d00.
      {"Format2=True, CombineLayers=False",
       {{".d00", {"317N/C"}, {}}, {".d01", {"3271 "}, {}}, {".d02", {"0173"}, {}}}},
      {"Format2=True, NetCountReport=True",
       {{".f02", {hole}, {}}, {".rep", {"Net Count Report", "Net adjacency data generated: no"}, {}}}},
      {"Format4=True, AdjacencyData=True", {{".f04", {trace, held(metric() ? 1000 : 50)}, {}}}},
      {"Format4=True, AdjacencyData=True, MinNetSeparation=" + std::to_string(above),
       {{".f04", {held(above), adjacent}, {}}}},
      {"Format4=True, AdjacencyData=True, MinNetSeparation=" + std::to_string(below),
       {{".f04", {held(below)}, {"$A"}}}},
      // The Net Count Report names the separation in the unit the job shows it in.
      {"Format4=True, NetCountReport=True, AdjacencyData=True, MinNetSeparation=" + std::to_string(above),
       {{".f04", {adjacent}, {}},
        {".rep",
         {"Net adjacency data generated: yes\nMinimum net separation:       " + std::to_string(above) + ".0 " +
          (metric() ? "microns" : "mils") + "\n"},
         {}}}},
      // The hole and the pads on it are one test point, marked as the net's midpoint.
      {"Format2=True, IdentifyMidpoints=True", {{".f02", {"317200                    -    MD", pad_b}, {}}}},
      // With the bottom pad an end point, the hole and both pads are end points, written as one feature.
      {"Format2=True, IdentifyMidpoints=True, PadstackMidpoint=True", {{".f02", {hole, pad_a}, {"-    M", "017200"}}}},
      {"IPC356A=True, AddTestPointsAlso=False", {{".ipc", {"378200"}, {"317200", "327200", "327201"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.macro + (metric() ? " on a metric job" : " on an inch job"));
    int status = -1;
    const auto files = exported(c.macro, status);
    EXPECT_EQ(status, 0);
    std::string extensions, wanted;
    for (const auto& f : files) extensions += f.first;
    for (const auto& f : c.files) wanted += f.extension;
    EXPECT_EQ(extensions, wanted);
    for (const auto& want : c.files)
      for (const auto& [extension, body] : files) {
        if (extension != want.extension) continue;
        for (const std::string& text : want.has)
          EXPECT_NE(body.find(text), std::string::npos) << text << " in\n" << body;
        for (const std::string& text : want.lacks)
          EXPECT_EQ(body.find(text), std::string::npos) << text << " in\n" << body;
      }
  }
  // The default separation reaches the gap in an inch job (50 mils) but not in a metric one (1 mm).
  int status = -1;
  const auto files = exported("Format4=True, AdjacencyData=True", status);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].second.find(adjacent) != std::string::npos, GAP < default_separation) << files[0].second;
  // BaseFilename names the files in place of --base.
  const std::string named = folder / "named";
  EXPECT_TRUE(exported("Format2=True, BaseFilename=" + named + ".txt", status).empty());
  EXPECT_EQ(status, 0);
  EXPECT_NE(read_file(named + ".f02").find(hole), std::string::npos);
}

// The record of a flash at x inch in an export file: its kind and net, the hole or the access, the
// position and the feature's sizes in output units.
std::string digits(long v, int width) {
  std::string t = std::to_string(v);
  return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(t.size()))), '0') + t;
}

// A padstack of a 0.06 inch top pad and a 0.05 inch bottom pad on a plated hole, and a lone
// 0.08 x 0.02 inch obround on top; the padstack and midpoint options alone on them.
TEST_P(CamtoolNetlistOptions, PadstackAndObroundOptions) {
  write_job([&] {
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, u(0.06)));
    set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, u(0.05)));
    APERTURE_SHAPE oval(SHAPE_OBROUND, u(0.08));
    oval.second_size = u(0.02);
    set_dcode_shape(13, oval);
    for (const auto& [layer, dcode, x] :
         {std::tuple{1, 10, 0.0}, std::tuple{2, 12, 0.0}, std::tuple{3, 20, 0.0}, std::tuple{1, 13, 0.5}}) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
      add_pad_record(u(x), 0);
    }
  });
  const auto o = [&](double inches) { return std::lround(inches * (metric() ? 25400.0 : 10000.0)); };
  const auto sizes = [&](double x, double y) {
    return "X" + digits(o(x), 4) + "Y" + (y == 0 ? std::string("0000") : digits(o(y), 4)) + "R000 S0";
  };
  const std::string hole = "317201                    -     D" + digits(o(0.03), 4) + "PA00X+000000Y+000000";
  const std::string oval = "327200                    -           A01X+" + digits(o(0.5), 6) + "Y+000000";
  // Inside, an obround is its inside rectangle, L = 0.06 by W = 0.02, or a circle of W when the
  // rectangle is smaller than that circle's square times pi.
  const double length = 0.08 - 0.02, width = 0.02;
  const std::string inside = length * width < M_PI * width * width ? sizes(width, 0) : sizes(length, width);
  const struct {
    const char* macro;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"IPC356A=True",
       {hole + "               S0", "017201                    -           A01X+000000Y+000000" + sizes(0.06, 0),
        "017201                    -           A02X+000000Y+000000" + sizes(0.05, 0), oval + inside},
       {}},
      {"IPC356A=True, Obrounds=Outside", {oval + sizes(0.08, 0.02)}, {oval + inside}},
      // The covers of unequal sizes become one feature of the smallest.
      {"IPC356A=True, PadstackRound=True", {hole + sizes(0.05, 0)}, {"017201"}},
  };
  for (const auto& c : cases) expect_one_file(c.macro, c.has, c.lacks);
}

// A 0.5 inch square plane on a power layer with a plated hole at its centre and one an inch away:
// the minimum plane size (mils or microns, as the job shows lengths) decides whether it is a plane
// net, and the phase test data name the plane net each hole reaches.
TEST_P(CamtoolNetlistOptions, PlaneOptions) {
  write_job([&] {
    layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_PW1};
    layer_attrs[4].cfg = {LAYER_VISIBLE, 3, LAYER_TYPE_CPL};
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, u(0.06)));
    find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* plane = new lPOLYGROUP(lPOLY(lRECT{u(-0.25), u(-0.25), u(0.25), u(0.25)}));
    add_polygon_record(plane);
    for (const auto& [layer, dcode, x] : {std::tuple{1, 10, 0.0}, std::tuple{4, 10, 0.0}, std::tuple{3, 20, 0.0},
                                          std::tuple{1, 10, 1.0}, std::tuple{4, 10, 1.0}, std::tuple{3, 20, 1.0}}) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
      add_pad_record(u(x), 0);
    }
  });
  const auto shown = [&](double inches) {
    return std::to_string(std::lround(metric() ? inches * 25400.0 : inches * 1000.0));
  };
  // The hole at the centre as a plane net (1) or as a net of its own (200).
  const std::string at_centre =
      "-     D" + digits(std::lround(0.03 * (metric() ? 25400.0 : 10000.0)), 4) + "PA00X+000000Y+000000";
  const std::string plane_hole = "3171                      " + at_centre,
                    net_hole = "317200                    " + at_centre;
  const struct {
    std::string macro;
    std::vector<std::string> has, lacks;
  } cases[] = {
      // The defaults (300 mils or 6000 microns) are below the plane's side.
      {"Format4=True", {plane_hole, "C$4101 "}, {":P"}},
      {"Format4=True, MinPlaneSize=" + shown(0.4), {plane_hole}, {net_hole}},
      {"Format4=True, MinPlaneSize=" + shown(0.6), {net_hole}, {plane_hole}},
      // The hole in the plane reaches plane net 1, the other none.
      {"Format4=True, PhaseTestData=True", {":T1:C:0:16:0:P1\n", ":T1:C:0:16:0:P0\n"}, {}},
  };
  for (const auto& c : cases) expect_one_file(c.macro, c.has, c.lacks);
}

// The automation line ExtractNetlist with its mask-midpoints argument and its path, each alone: the
// end-point pads of the top and bottom layers listed in the job's display unit, and the job with
// its nets written to the path.
TEST_P(CamtoolNetlistOptions, TheAutomationLineByArgument) {
  const auto shown = [&](double inches) {
    std::ostringstream s;
    s << (metric() ? inches * 25.4 : inches);
    return s.str();
  };
  std::vector<std::string> end_points = {"1, " + shown(0.2) + ", 0", "1, " + shown(0.26 + GAP) + ", 0", "2, 0, 0"};
  std::sort(end_points.begin(), end_points.end());
  const std::string saved = folder / "nets.job";
  const struct {
    std::string arguments;
    std::vector<std::string> lines;
    bool writes;
  } cases[] = {
      {"False", {}, false},
      {"True", end_points, false},
      {"False, " + saved, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments + (metric() ? " on a metric job" : " on an inch job"));
    std::filesystem::remove(saved);
    const std::string script =
        write_text_file(folder / "s.txt", "LoadBinFile, " + job + "\nExtractNetlist, " + c.arguments + "\n");
    const CAMTOOL_RESULT r = camtool_run({"run", script});
    new_job();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines = transcript_results(r.out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, c.lines) << r.out;
    EXPECT_EQ(std::filesystem::exists(saved), c.writes);
  }
  // The written job holds the nets: it compares with itself without an error.
  const CAMTOOL_RESULT compared = camtool_run({"netlist", "compare", saved, saved});
  new_job();
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
  EXPECT_EQ(compared.out.substr(0, compared.out.find('\n')), "0 errors") << compared.out;
}

// The board with a top solder mask opening of 0.07 inch over net A's second pad only: midpoints by
// the mask make the lone pad of net B, under the mask, a midpoint.
TEST_P(CamtoolNetlistOptions, MidpointsByTheSolderMask) {
  write_job([&] {
    layer_attrs[4].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_MSU};
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, u(0.06)));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, u(0.01)));
    set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, u(0.07)));
    for (const auto& [layer, dcode, x] :
         {std::tuple{1, 10, 0.0}, std::tuple{1, 10, 0.2}, std::tuple{2, 10, 0.0}, std::tuple{3, 20, 0.0},
          std::tuple{1, 10, 0.26 + GAP}, std::tuple{4, 12, 0.2}}) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
      add_pad_record(u(x), 0);
    }
    find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(11));
    add_trace_record(0, 0, u(0.2), 0);
  });
  const auto o = [&](double inches) { return std::lround(inches * (metric() ? 25400.0 : 10000.0)); };
  const std::string pad_b = "327201                    -    ";
  const std::string at_b = "A01X+" + digits(o(0.26 + GAP), 6) + "Y+000000";
  // The mask opening over the pad at 0.2 inch, by its size and D code.
  const std::string opening = "C$SOLDM:X" + std::to_string(o(0.07)) + "Y0:D12:U\n";
  const struct {
    const char* macro;
    std::vector<std::string> has;
  } cases[] = {
      {"Format2=True", {opening, pad_b + "       " + at_b}},
      {"Format2=True, IdentifyMidpoints=True", {opening, pad_b + "       " + at_b}},
      {"Format2=True, IdentifyMidpoints=Mask", {opening, pad_b + "M      " + at_b}},
  };
  for (const auto& c : cases) expect_one_file(c.macro, c.has, {});
}

// The board with a 0.01 inch trace of a third net across the gap between nets A and B, at x = 0.25
// inch from y = -0.2 to 0.2: A and B stay adjacent, and the shielded choices mark that pair as
// shielded by the trace's net and drop it from the reported pairs.
TEST_P(CamtoolNetlistOptions, ShieldedAdjacency) {
  write_job([&] {
    add_board();
    add_trace_record(u(0.25), u(-0.2), u(0.25), u(0.2));
  });
  const auto o = [&](double inches) { return std::to_string(std::lround(inches * (metric() ? 25400.0 : 10000.0))); };
  // A separation just above the gap, in mils or microns.
  const std::string separation =
      ", MinNetSeparation=" + std::to_string(std::lround(GAP * 1.1 * (metric() ? 25400.0 : 1000.0)));
  // The shield (net 200) lies 0.015 inch from each pad; A (201) and B (202) are the gap apart.
  const std::string shield_pairs = "\nC$A200,201," + o(0.015) + "\nCCC$A200,202,-1," + o(0.015) + ",L1\nC$A200,202,";
  const std::string reported = "\nC$A201,202," + o(GAP) + "\n";
  const std::string shielded = "\nCCC$A201,202,200," + o(GAP) + ",L1,SHIELDED\n";
  const struct {
    std::string macro;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"Format4=True, AdjacencyData=True" + separation, {shield_pairs, reported}, {"SHIELDED"}},
      {"Format4=True, AdjacencyData=ShieldedAll" + separation, {shield_pairs, shielded}, {reported}},
      {"Format4=True, AdjacencyData=ShieldedNoBlobs" + separation, {shield_pairs, shielded}, {reported}},
  };
  for (const auto& c : cases) expect_one_file(c.macro, c.has, c.lacks);
}

INSTANTIATE_TEST_SUITE_P(Jobs, CamtoolNetlistOptions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Metric" : "Inch"; });
