// camtool netlist export of a small hand-made board with known nets: the combined files (Format 2,
// Format 4, IPC-356A, Net Count Report) and the per-layer files of Format 2 and of Format 4 byte for
// byte, and the same bytes under a German locale; the comment records of per-layer Format 4 files.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/clock.h"
#include "utility/layer_set.h"
#include "utility/testing/comma_locale.h"
#include "utility/testing/test_files.h"
#include "version.h"

namespace {

constexpr int32_t INCH = 1000000;
constexpr int32_t MIL = 1000;
constexpr std::time_t REPORT_TIME = 1773500966;

constexpr const char* COMBINED_MACRO =
    "Combine=True, ExportFiles=True, Format2=True, Format4=True, IPC356A=True, AddTestPointsAlso=True, "
    "IdentifyMidpoints=True, "
    "NetCount=True, Adjacency=False, PhaseTest=False";
constexpr const char* PER_LAYER_MACRO =
    "Combine=False, ExportFiles=True, Format2=True, AddTestPointsAlso=True, IdentifyMidpoints=True";
// Both formats per layer: each layer's file is the Format 4 one, written second.
constexpr const char* PER_LAYER_FORMAT4_MACRO =
    "Combine=False, ExportFiles=True, Format2=True, Format4=True, AddTestPointsAlso=True, IdentifyMidpoints=True";

int32_t at(double inches) { return static_cast<int32_t>(inches * INCH); }

class CamtoolNetlistOutputs : public JobTest {
 protected:
  void TearDown() override {
    for (int tool : {1, 2}) {
      nc_tool_table.size[tool] = 0;
      nc_tool_table.type[tool] = TOOL_UNDEFINED;
    }
    JobTest::TearDown();
  }

  static void layer(int number, int board_layer, uint8_t type, const char* name) {
    layer_attrs[number].cfg = {LAYER_VISIBLE, static_cast<uint8_t>(board_layer), type};
    layer_attrs[number].name = name;
  }
  static uint32_t tool_aperture(int32_t dcode, int tool, uint8_t kind, int32_t size) {
    nc_tool_table.size[tool] = size;
    nc_tool_table.type[tool] = kind;
    APERTURE_SHAPE shape(SHAPE_NC_TOOL, size);
    shape.second_size = tool;
    set_dcode_shape(dcode, shape);
    return dcode_index(dcode);
  }

  // Copper CPU (1), SIG (2), plane P01 (3) and CPL (4), drill, mask and paste layers and a blind
  // via layer L1-L2. Nets: the plane net (pads and two holes in the plane square at (1,1)); a top
  // run (2,1)-(2.5,1)-(3,1) going down at (3,1), along the inner layer and up again at (3,2); a top
  // pad at (2,2.5) over the blind via, an inner stub and a top trace to the paste point at (2,2);
  // and a lone top pad at (4,3). The middle pad at (2.5,1) and the blind via's pad are under the
  // mask.
  std::string save_board() {
    layer(1, 1, 5, "top");
    layer(2, 2, 0, "inner");
    layer(3, 3, 36, "ground");
    layer(4, 4, 6, "bottom");
    layer(5, 0, 2, "drill");
    layer(6, 5, 9, "top mask");
    layer(7, 6, 10, "bottom mask");
    layer(8, 0, 11, "test points");
    layer(9, 0, 3, "L1-L2");
    const uint32_t land = round_aperture(10, 60 * MIL);
    const uint32_t line = round_aperture(11, 10 * MIL);
    set_dcode_shape(12, shape(SHAPE_SQUARE, 70 * MIL));
    const uint32_t square = dcode_index(12);
    const uint32_t opening = round_aperture(13, 80 * MIL);
    set_dcode_shape(14, shape(SHAPE_SQUARE, INCH));
    const uint32_t plane = dcode_index(14);
    const uint32_t via_land = round_aperture(15, 20 * MIL);
    const uint32_t probe = round_aperture(16, 40 * MIL);
    const uint32_t hole = tool_aperture(20, 1, TOOL_PLATED, 30 * MIL);

    add_pad(0, 3, 1, plane, at(1), at(1));
    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {3.0, 1.0}, {3.0, 2.0}}) {
      add_pad(0, 1, 1, land, at(x), at(y));
      add_pad(0, 4, 1, land, at(x), at(y));
      add_pad(0, 5, 1, hole, at(x), at(y));
    }
    add_pad(0, 4, 1, land, at(1.25), at(1.25));
    add_pad(0, 5, 1, hole, at(1.25), at(1.25));

    add_pad(0, 1, 1, square, at(2), at(1));
    add_pad(0, 1, 1, land, at(2.5), at(1));
    add_trace(0, 1, 1, line, at(2), at(1), at(3), at(1));
    add_trace(0, 2, 1, line, at(3), at(1), at(3), at(2));

    add_pad(0, 1, 1, land, at(2), at(2.5));
    add_pad(0, 9, 1, via_land, at(2), at(2.5));
    add_trace(0, 2, 1, line, at(2), at(2.5), at(2.5), at(2.5));
    add_trace(0, 1, 1, line, at(2), at(2.5), at(2), at(2));
    add_pad(0, 8, 1, probe, at(2), at(2));

    add_pad(0, 1, 1, square, at(4), at(3));

    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0}, {4.0, 3.0}, {2.0, 2.0}})
      add_pad(0, 6, 1, opening, at(x), at(y));
    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {3.0, 1.0}, {3.0, 2.0}}) add_pad(0, 7, 1, opening, at(x), at(y));

    const std::string job = folder / "board.job";
    EXPECT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
    clear_database(true, false);
    return job;
  }

  // Runs the export into folder/out/board.*; the files' texts by extension.
  std::vector<std::pair<std::string, std::string>> export_files(const std::string& job, const char* macro,
                                                                const std::vector<std::string>& extensions) {
    std::filesystem::create_directories(folder / "out");
    const std::string base = (std::filesystem::path(folder / "out") / "board").string();
    const CAMTOOL_RESULT r = camtool_run({"netlist", "export", job, "--macro", macro, "--base", base});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& extension : extensions) {
      std::string text = read_test_file(base + "." + extension);
      // The IPC-356A file names the base, which is this test's folder.
      if (const size_t found = text.find(base); found != std::string::npos) text.replace(found, base.size(), "@BASE@");
      texts.emplace_back(extension, text);
    }
    return texts;
  }

  // The report's library version is the build's.
  static std::string golden(const std::string& extension) {
    std::string text = read_test_file(std::string(CAMTOOL_TEST_DATA) + "/netlist_board/board." + extension);
    if (const size_t found = text.find("@VERSION@"); found != std::string::npos)
      text.replace(found, 9, LUMORA_VERSION_TEXT);
    return text;
  }

  void expect_golden_files() {
    const std::string job = save_board();
    ENV_SCOPE utc("TZ", "UTC");
    tzset();
    FIXED_CLOCK_SCOPE clock(REPORT_TIME);
    for (const auto& [extension, text] : export_files(job, COMBINED_MACRO, {"f02", "f04", "ipc", "rep"}))
      EXPECT_EQ(text, golden(extension)) << extension;
    for (const auto& [extension, text] : export_files(job, PER_LAYER_MACRO, {"d01", "d02", "d03", "d04", "d00"}))
      EXPECT_EQ(text, golden(extension)) << extension;
    for (const auto& [extension, text] :
         export_files(job, PER_LAYER_FORMAT4_MACRO, {"d01", "d02", "d03", "d04", "d00"}))
      EXPECT_EQ(text, golden("f4." + extension)) << "Format 4 " << extension;
    tzset();
  }

  TEST_FOLDER folder;
};

// Nets, midpoints (the middle pad of the top run, the top pad whose hole goes on into the inner
// run, and that hole), soldermask codes (a square pad not inside its round opening is covered),
// the blind via's record, the paste point, the plane net's holes and the report's counts.
TEST_F(CamtoolNetlistOutputs, FilesOfTheHandMadeBoard) { expect_golden_files(); }

// The comment records of a Format 4 file by kind and board layer: "C$410 L02" for a polygon of the
// layer of sequence 2, "C$T 1" and "C$V 2" for a trace or a pad with that sequence; others by their
// first word.
std::vector<std::string> comment_kinds(const std::string& text) {
  std::vector<std::string> kinds;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("C$410", 0) == 0) {
      kinds.push_back("C$410 " + line.substr(line.find(" L", 5) + 1, 3));
    } else if (line.rfind("C$T", 0) == 0 || line.rfind("C$V", 0) == 0) {
      const size_t sequence = line.find(':') + 1;
      kinds.push_back(line.substr(0, 3) + " " + line.substr(sequence, line.find(':', sequence) - sequence));
    } else if (line[0] == 'C' && line.rfind("C$SOLDM", 0) != 0) {
      kinds.push_back(line.substr(0, line.find_first_of(" :")));
    }
  }
  return kinds;
}

// Per-layer Format 4 of a board whose three copper layers each hold a trace in a copper square and
// the inner one a pad: each layer's file holds that layer's traces, inner pads and polygons, the
// final file every layer's polygons, and none the combined file's CAD block.
TEST_F(CamtoolNetlistOutputs, PerLayerFormat4HoldsThePassesOwnComments) {
  layer(1, 1, 5, "top");
  layer(2, 2, 0, "inner");
  layer(3, 3, 6, "bottom");
  const uint32_t line = round_aperture(11, 10 * MIL);
  const uint32_t land = round_aperture(10, 60 * MIL);
  for (int copper = 1; copper <= 3; ++copper) {
    const double left = copper;
    find_or_create_bucket({0, copper, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* square = box_group(at(left), at(1), at(left + 0.5), at(1.5));
    add_polygon_record(square);
    add_trace(0, copper, 1, line, at(left + 0.1), at(1.25), at(left + 0.4), at(1.25));
  }
  add_pad(0, 2, 1, land, at(2.25), at(1.25));
  const std::string job = folder / "board.job";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);

  using KINDS = std::vector<std::string>;
  const std::map<std::string, KINDS> expected{
      {"d01", {"C$4", "C$T 1", "C$410 L01"}},
      {"d02", {"C$4", "C$T 2", "C$V 2", "C$410 L02"}},
      {"d03", {"C$4", "C$T 3", "C$410 L03"}},
      {"d00", {"C$4", "C$410 L01", "C$410 L02", "C$410 L03"}},
  };
  for (const auto& [extension, text] :
       export_files(job, "Combine=False, ExportFiles=True, Format4=True", {"d01", "d02", "d03", "d00"})) {
    KINDS kinds = comment_kinds(text);
    std::sort(kinds.begin(), kinds.end());
    KINDS wanted = expected.at(extension);
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(kinds, wanted) << extension << ":\n" << text;
  }
}

// The hole records of a per-layer file by position: the net field (columns 4-17) of each "317".
std::map<std::string, std::string> hole_nets(const std::string& text) {
  std::map<std::string, std::string> nets;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("317", 0) == 0) nets[line.substr(41, 16)] = line.substr(3, line.find(' ', 3) - 3);
  return nets;
}

// A plane with a clearance round one of its two holes. The plane's file gives the hole in the
// clearance no net of its own (the hole alone is no copper of the plane), and the final file lists
// every hole, none with a net.
TEST_F(CamtoolNetlistOutputs, PerLayerFilesWriteEveryHoleWithTheCopperItMeets) {
  layer(1, 1, 5, "top");
  layer(2, 2, 36, "ground");
  layer(3, 3, 6, "bottom");
  layer(4, 0, 2, "drill");
  const uint32_t land = round_aperture(10, 60 * MIL);
  const uint32_t clearance = round_aperture(11, 80 * MIL);
  set_dcode_shape(14, shape(SHAPE_SQUARE, INCH));
  const uint32_t hole = tool_aperture(20, 1, TOOL_PLATED, 30 * MIL);
  add_pad(0, 2, 1, dcode_index(14), at(1), at(1));
  add_pad(0, 2, 2, clearance, at(1.25), at(1.25));
  for (const double xy : {1.0, 1.25}) {
    for (int copper : {1, 3}) add_pad(0, copper, 1, land, at(xy), at(xy));
    add_pad(0, 4, 1, hole, at(xy), at(xy));
  }
  const std::string job = folder / "board.job";
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);

  const auto files = export_files(job, "Combine=False, ExportFiles=True, Format2=True", {"d02", "d00"});
  const std::map<std::string, std::string> plane = hole_nets(files[0].second);
  ASSERT_EQ(plane.size(), 2u) << files[0].second;
  EXPECT_NE(plane.at("X+010000Y+010000"), "N/C") << files[0].second;
  EXPECT_EQ(plane.at("X+012500Y+012500"), "N/C") << files[0].second;
  const std::map<std::string, std::string> final_file = hole_nets(files[1].second);
  EXPECT_EQ(final_file, (std::map<std::string, std::string>{{"X+010000Y+010000", "N/C"}, {"X+012500Y+012500", "N/C"}}))
      << files[1].second;
}

// The whole locale German, numbers with a decimal comma: not a byte changes.
TEST_F(CamtoolNetlistOutputs, SameBytesUnderAGermanLocale) {
  const std::string& folder_of_locale = comma_locale_detail::built_locale_folder();
  std::optional<ENV_SCOPE> locpath;
  if (!folder_of_locale.empty()) locpath.emplace("LOCPATH", folder_of_locale.c_str());
  struct LOCALE_RESTORE {
    std::string saved = std::setlocale(LC_ALL, nullptr);
    ~LOCALE_RESTORE() { std::setlocale(LC_ALL, saved.c_str()); }
  } restore;
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale could be built";
  ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
  expect_golden_files();
}

}  // namespace

namespace {

// The test records of an IPC-D-356 file: the position field (columns 42-57) and the net name
// (columns 4-17, trimmed).
std::map<std::string, std::string> test_points(const std::string& text) {
  std::map<std::string, std::string> points;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 57 || (line[0] != '3' && line[0] != '0') || line[2] != '7') continue;
    std::string net = line.substr(3, 14);
    net.erase(net.find_last_not_of(' ') + 1);
    points[line.substr(41, 16)] = net;
  }
  return points;
}

class CamtoolNetlistPeer : public JobTest, public ::testing::WithParamInterface<const char*> {
 protected:
  TEST_FOLDER folder;
};

// Boards drawn in pcb-rnd and exported there as Gerber, Excellon and IPC-D-356: every test point of
// its file is one of ours, and two of them share a net in our file exactly when they share one in
// its file (its unconnected points, "N/C", share a net with no other point).
TEST_P(CamtoolNetlistPeer, TestPointsGroupAsThePeersNetlist) {
  const std::string data = std::string(CAMTOOL_TEST_DATA) + "/peer_pcb_rnd/" + GetParam();
  const std::string job = folder / "peer.job";
  const CAMTOOL_RESULT imported =
      camtool_run({"import", data + ".top.gbr", data + ".bottom.gbr", data + ".drl", "--save", job});
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_TRUE(load_job_file(job, false));
  layer_attrs[1].cfg.type = 5;  // CPU
  layer_attrs[2].cfg.type = 6;  // CPL
  layer_attrs[3].cfg.bnum = 0;
  ASSERT_TRUE(save_job_file(job, -JOB_FILE_VERSION, SAVE_KEEP_BLOCKS, LAYER_SET(true), 1));
  clear_database(true, false);

  const std::string base = (std::filesystem::path(folder.path()) / "peer").string();
  const CAMTOOL_RESULT exported =
      camtool_run({"netlist", "export", job, "--macro",
                   "Combine=True, ExportFiles=True, IPC356A=True, IdentifyMidpoints=False", "--base", base});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::map<std::string, std::string> ours = test_points(read_test_file(base + ".ipc"));
  const std::map<std::string, std::string> theirs = test_points(read_test_file(data + ".ipc"));
  ASSERT_FALSE(theirs.empty());
  for (const auto& [position, net] : theirs) ASSERT_EQ(ours.count(position), 1u) << position;
  for (const auto& [a, net_a] : theirs)
    for (const auto& [b, net_b] : theirs) {
      if (a >= b) continue;
      const bool same_theirs = net_a == net_b && net_a != "N/C";
      EXPECT_EQ(ours.at(a) == ours.at(b), same_theirs) << a << " (" << net_a << ") and " << b << " (" << net_b << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, CamtoolNetlistPeer, ::testing::Values("peer1", "peer2"));

}  // namespace
