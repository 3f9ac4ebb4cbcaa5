// camtool netlist with each extraction and export option of the macro turned on alone, on an inch
// job and on a metric job of the same board.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    new_job();
    const auto u = [&](double inches) { return static_cast<int32_t>(std::lround(inches * per_inch())); };
    clear_database(true, false);
    if (metric()) {
      set_unit_globals(UNIT_MM);
      display_unit = UNIT_MM;
    }
    layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
    layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
    layer_attrs[3].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, u(0.06)));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, u(0.01)));
    nc_tool_table.size[1] = u(0.03);
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, u(0.03));
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    for (const auto& [layer, dcode, x] : {std::tuple{1, 10, 0.0}, std::tuple{1, 10, 0.2}, std::tuple{2, 10, 0.0},
                                          std::tuple{3, 20, 0.0}, std::tuple{1, 10, 0.26 + GAP}}) {
      find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
      add_pad_record(u(x), 0);
    }
    find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(11));
    add_trace_record(0, 0, u(0.2), 0);
    job = folder / "board.job";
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
      // The hole and the pads on it are one test point, marked as the net's midpoint.
      {"Format2=True, IdentifyMidpoints=True", {{".f02", {"317200                    -    MD", pad_b}, {}}}},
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
}

INSTANTIATE_TEST_SUITE_P(Jobs, CamtoolNetlistOptions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Metric" : "Inch"; });
