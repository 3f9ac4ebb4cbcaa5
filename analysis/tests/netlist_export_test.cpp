// The netlist files of an extraction kept for export, through the real engine: a hand-derived
// board's Format 2 and IPC-356A files byte for byte, and an export that cannot write its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/netlist_extraction.h"
#include "analysis/trellick_library.h"
#include "formats/ipc_netinfo.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "platform/headless/headless_ui.h"

namespace {

constexpr int32_t INCH = 1000000;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class NetlistExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests side by side.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              (std::string("netlist_export_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    nc_tool_table.type[1] = TOOL_UNDEFINED;
    nc_tool_table.size[1] = 0;
    clear_database(true, false);
    platform::headless_ui().reset();
    netlist_drill_layer = 0;
    std::filesystem::remove_all(folder_);
  }
  static uint32_t round_aperture(int32_t dcode, int32_t size) {
    set_dcode_shape(dcode, APERTURE_SHAPE(SHAPE_ROUND, size));
    return dcode_index(dcode);
  }
  static void pad(int layer, uint32_t aperture, int32_t x, int32_t y) {
    find_or_create_bucket({0, layer, 1}, EL_PAD, aperture);
    add_pad_record(x, y);
  }
  // The net number of every pad and trace of the layers, in walk order.
  static std::vector<int32_t> element_nets(const std::vector<int>& layers) {
    std::vector<int32_t> nets;
    for (int layer : layers)
      for (SUBLAYER* level = element_dbs[0].layers[layer].first; level; level = level->next)
        for (EL_BUCKET* bucket = level->first; bucket; bucket = bucket->next)
          for (EL_REC* r = bucket->first; r; r = r->next) {
            if (bucket->type == EL_PAD) nets.push_back(static_cast<PAD_REC*>(r)->net >> 6);
            if (bucket->type == EL_TRACE) nets.push_back(static_cast<TRACE_REC*>(r)->net >> 6);
          }
    return nets;
  }
  // Whether two element lists group the elements alike, every element with a net.
  static void expect_same_partition(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_GE(b[i], 0) << "element " << i << " took no net";
      for (size_t j = 0; j < i; ++j) EXPECT_EQ(a[i] == a[j], b[i] == b[j]) << "elements " << j << " and " << i;
    }
  }

  // L1 CPU, L2 GD1 plane, L3 CPL, L4 MSU, L5 the via layer L1-L2. D10 pads at (1,1) on L1 over a
  // D12 via, at (2,1) on L1 under a D13 opening, at (3,1) on L3; a D14 plane pad at (6,6) on L2; a
  // D11 trace (1,1)-(2,1).
  static void build_three_layer_board() {
    layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
    layer_attrs[2].cfg = {LAYER_VISIBLE, 2, 13};
    layer_attrs[3].cfg = {LAYER_VISIBLE, 3, LAYER_TYPE_CPL};
    layer_attrs[4].cfg = {LAYER_VISIBLE, 4, 9};
    layer_attrs[5].cfg = {LAYER_VISIBLE, 10, 3};
    const char* const names[] = {"", "top", "plane", "bottom", "mask", "L1-L2"};
    for (int layer = 1; layer <= 5; ++layer) layer_attrs[layer].name = names[layer];
    const uint32_t land = round_aperture(10, 60000);
    pad(1, land, INCH, INCH);
    pad(2, round_aperture(14, 2 * INCH), 6 * INCH, 6 * INCH);
    pad(5, round_aperture(12, 20000), INCH, INCH);
    pad(1, land, 2 * INCH, INCH);
    pad(4, round_aperture(13, 80000), 2 * INCH, INCH);
    pad(3, land, 3 * INCH, INCH);
    find_or_create_bucket({0, 1, 1}, EL_TRACE, round_aperture(11, 10000));
    add_trace_record(INCH, INCH, 2 * INCH, INCH);
  }

  // Inch job: L1 CPU, L2 CPL, L3 drill; D10 round 0.060", D11 round 0.010", T1 plated 0.030";
  // D10 at (1,1) on both sides and at (2,1) on L1, joined by a D11 trace; T1 at (1,1).
  static void build_golden_board() {
    layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
    layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
    layer_attrs[3].cfg = {LAYER_VISIBLE, 0, LAYER_TYPE_DRI};
    const uint32_t land = round_aperture(10, 60000);
    const uint32_t line = round_aperture(11, 10000);
    pad(1, land, INCH, INCH);
    pad(2, land, INCH, INCH);
    pad(1, land, 2 * INCH, INCH);
    find_or_create_bucket({0, 1, 1}, EL_TRACE, line);
    add_trace_record(INCH, INCH, 2 * INCH, INCH);
    nc_tool_table.size[1] = 30000;
    nc_tool_table.type[1] = TOOL_PLATED;
    APERTURE_SHAPE tool(SHAPE_NC_TOOL, 30000);
    tool.second_size = 1;
    set_dcode_shape(20, tool);
    pad(3, dcode_index(20), INCH, INCH);
  }
  // Extracts with the macro, keeps the run and exports; the export's result.
  static constexpr const char* GOLDEN_MACRO =
      "Combine=True, ExportFiles=True, Format2=True, IPC356A=True, AddTestPointsAlso=True, "
      "IdentifyMidpoints=False, NetCount=False, Adjacency=False, PhaseTest=False";
  int extract_and_export(const std::string& base, const std::string& macro = GOLDEN_MACRO) {
    std::string error;
    library_ = TRELLICK_LIBRARY::open(trellick_library_path(), error);
    EXPECT_NE(library_, nullptr) << error;
    if (!library_) return -1;
    EXPECT_TRUE(check_single_drill_layer(LAYER_SET([](int l) { return layer_has_elements(l); })));
    NETLIST_EXTRACTOR extractor(library_->api(), 0);
    extractor.set_title(base);
    extractor.set_macro(macro);
    return extractor.extract_and_export(true);
  }

  std::filesystem::path folder_;
  std::unique_ptr<TRELLICK_LIBRARY> library_;
};

TEST_F(NetlistExport, HandDerivedBoardGivesTheGoldenFiles) {
  build_golden_board();
  const std::string base = (folder_ / "golden").string();
  ASSERT_EQ(extract_and_export(base), 0);
  const std::string records =
      "317200                    -     D0300PA00X+010000Y+010000X0600Y0000R000 S0      \n"
      "327200                    -           A01X+020000Y+010000X0600Y0000R000 S0      \n";
  EXPECT_EQ(read_text(base + ".f02"), records);
  EXPECT_EQ(read_text(base + ".ipc"), "P  JOB   " + base +
                                          "\nP  CODE  01\nP  UNITS CUST\nP  TITLE STANDARD\nP  NUM   1000\n"
                                          "P  VER   IPC-D-356A\n" +
                                          records + "378200            L01 X100 X10000Y10000 X20000\n999\n");
}

TEST_F(NetlistExport, HandDerivedBoardGivesTheGoldenFormat4File) {
  build_golden_board();
  layer_attrs[1].name = "top";
  layer_attrs[2].name = "bottom";
  layer_attrs[3].name = "drill";
  const std::string base = (folder_ / "golden").string();
  ASSERT_EQ(extract_and_export(base,
                               "Combine=True, ExportFiles=True, Format4=True, AddTestPointsAlso=True, "
                               "IdentifyMidpoints=False, NetCount=False, Adjacency=False, PhaseTest=False"),
            0);
  EXPECT_EQ(read_text(base + ".f04"),
            "C$4\nP  UNITS CUST\n"
            "317200                    -     D0300PA00X+010000Y+010000X0600Y0000R000 S0      :T1:C:0:16:0\n"
            "327200                    -           A01X+020000Y+010000X0600Y0000R000 S0      :D10:C:1:1:1\n"
            "C$T200:1:11:C:X10000Y10000:X20000Y10000:100:0:1:1\n"
            "C$BL\nC Primary DRI A0 drill\nC Layer 1 CPU A1 top\nC Layer 2 CPL A2 bottom\nC$EE\n");
  EXPECT_FALSE(std::filesystem::exists(base + ".f02"));
}

TEST_F(NetlistExport, ThreeLayerBoardFormat4CarriesInnerPadsViasMaskAndPlane) {
  build_three_layer_board();
  const std::string base = (folder_ / "three").string();
  ASSERT_EQ(extract_and_export(base,
                               "Combine=True, ExportFiles=True, Format4=True, AddTestPointsAlso=True, "
                               "IdentifyMidpoints=False, NetCount=False, Adjacency=False, PhaseTest=False"),
            0);
  EXPECT_EQ(read_text(base + ".f04"),
            "C$4\nP  UNITS CUST\n"
            "327200                    -           A01X+020000Y+010000X0600Y0000R000 S0      :D10:C:1:1:1\n"
            "C$SOLDM:X800Y0:D13:U\n"
            "307200                    -     D0200 A01X+010000Y+010000               S1L01L02:D12:C:1:32:1\n"
            "027200                    -           A01X+010000Y+010000X0600Y0000R000 S1      :D10:C:1:1:1\n"
            "327201                    -           A03X+030000Y+010000X0600Y0000R000 S1      :D10:C:3:0:3\n"
            "C$T200:1:11:C:X10000Y10000:X20000Y10000:100:0:1:1\n"
            // The plane's pad, then the via on each board layer of its span: the pad found there on
            // L1, the via itself on the plane.
            "C$V1:2:14:C:X60000Y60000:20000:0:3:2\n"
            "C$V200:1:10:C:X10000Y10000:600:0:1:1\n"
            "C$V200:2:12:C:X10000Y10000:200:0:32:2\n"
            "C$BL\nC Layer 1 CPU A1 top\nC Layer 2 GD1 A2 plane Netlist number = 1\nC Layer 3 CPL A3 bottom\n"
            "C Secondary VIA A4 L1-L2\nC$EE\n");
}

TEST_F(NetlistExport, PhaseLabelsAndMaskRecordsInEveryFormat) {
  build_three_layer_board();
  pad(1, dcode_index(10), 6 * INCH, 6 * INCH);  // over the plane
  const std::string base = (folder_ / "phase").string();
  ASSERT_EQ(extract_and_export(base,
                               "Combine=True, ExportFiles=True, Format2=True, Format4=True, "
                               "AddTestPointsAlso=True, IdentifyMidpoints=False, PhaseTestData=True"),
            0);
  // Format 2 carries the opening's record too, but no extension.
  EXPECT_EQ(read_text(base + ".f02"),
            "327200                    -           A01X+020000Y+010000X0600Y0000R000 S0      \n"
            "C$SOLDM:X800Y0:D13:U\n"
            "307200                    -     D0200 A01X+010000Y+010000               S1L01L02\n"
            "027200                    -           A01X+010000Y+010000X0600Y0000R000 S1      \n"
            "327201                    -           A01X+060000Y+060000X0600Y0000R000 S1      \n"
            "327202                    -           A03X+030000Y+010000X0600Y0000R000 S1      \n");
  // The pad over the plane reaches plane net 1, the others none; the via layer's record has no label.
  const std::string f04 = read_text(base + ".f04");
  for (const char* line :
       {"\n327200                    -           A01X+020000Y+010000X0600Y0000R000 S0      :D10:C:1:1:1:P0\n",
        "\n307200                    -     D0200 A01X+010000Y+010000               S1L01L02:D12:C:1:32:1\n",
        "\n327201                    -           A01X+060000Y+060000X0600Y0000R000 S1      :D10:C:1:1:1:P1\n",
        "\n327202                    -           A03X+030000Y+010000X0600Y0000R000 S1      :D10:C:3:0:3:P0\n"})
    EXPECT_NE(f04.find(line), std::string::npos) << line;
}

TEST_F(NetlistExport, Format4ReadBackGivesTheSamePartitionOfPads) {
  // Two nets on the top joined on the bottom only through separate holes, and a lone pad.
  build_golden_board();
  pad(1, dcode_index(10), 4 * INCH, 2 * INCH);
  pad(2, dcode_index(10), 4 * INCH, 2 * INCH);
  pad(3, dcode_index(20), 4 * INCH, 2 * INCH);
  pad(2, dcode_index(10), 5 * INCH, 2 * INCH);
  find_or_create_bucket({0, 2, 1}, EL_TRACE, dcode_index(11));
  add_trace_record(4 * INCH, 2 * INCH, 5 * INCH, 2 * INCH);
  pad(2, dcode_index(10), 6 * INCH, 3 * INCH);
  const std::string base = (folder_ / "round").string();
  ASSERT_EQ(extract_and_export(base,
                               "Combine=True, ExportFiles=True, Format4=True, AddTestPointsAlso=True, "
                               "IdentifyMidpoints=False, NetCount=False, Adjacency=False, PhaseTest=False"),
            0);
  const std::vector<int> copper{1, 2};
  const std::vector<int32_t> extracted = element_nets(copper);
  clear_net_numbers(LAYER_SET(true));
  ASSERT_GT(import_net_info(base + ".f04"), 0);
  expect_same_partition(extracted, element_nets(copper));
}

TEST_F(NetlistExport, OuterPadsOverAViaFollowTheViaRecord) {
  // D10 pads at (1,1) on both sides over a 0.020" via of the via layer L1-L2 (no drill layer).
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
  layer_attrs[5].cfg = {LAYER_VISIBLE, 10, 3};  // VIA
  layer_attrs[5].name = "L1-L2";
  const uint32_t land = round_aperture(10, 60000);
  pad(1, land, INCH, INCH);
  pad(2, land, INCH, INCH);
  pad(5, round_aperture(12, 20000), INCH, INCH);
  const std::string base = (folder_ / "via").string();
  ASSERT_EQ(extract_and_export(base), 0);
  const std::string net =
      std::to_string(static_cast<PAD_REC*>(find_or_create_bucket({0, 1, 1}, EL_PAD, land)->first)->net >> 6);
  const std::string field = net + std::string(14 - net.size(), ' ');
  EXPECT_EQ(read_text(base + ".f02"),
            "307" + field + "         -     D0200 A01X+010000Y+010000               S0L01L02\n" +  //
                "027" + field + "         -           A01X+010000Y+010000X0600Y0000R000 S0      \n" + "307" + field +
                "         -     D0200 A02X+010000Y+010000               S0L01L02\n" + "027" + field +
                "         -           A02X+010000Y+010000X0600Y0000R000 S0      \n");
}

TEST_F(NetlistExport, UnwritableFolderFailsWithoutAPartialFile) {
  build_golden_board();
  // The base names a folder below a plain file: nothing can be created there, even by root. The
  // run's first intermediate file already fails (the engine's 6), before any netlist file.
  const std::filesystem::path plain = folder_ / "plain";
  std::ofstream(plain) << "x";
  EXPECT_NE(extract_and_export((plain / "board").string()), TLK_OK);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_NE(platform::headless_ui().boxes().back().text.find("Can't open"), std::string::npos);
}

TEST_F(NetlistExport, OverflowingCoordinateKeepsTheEarlierFile) {
  build_golden_board();
  // An earlier file of the same name stays when the new one cannot be written complete.
  const std::string base = (folder_ / "board").string();
  std::ofstream(base + ".f02") << "earlier\n";
  layer_attrs[1].cfg.state = LAYER_VISIBLE;
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  add_pad_record(100 * INCH, INCH);  // 1000000 tenths of a mil: beyond six digits
  EXPECT_EQ(extract_and_export(base), 1);
  EXPECT_EQ(read_text(base + ".f02"), "earlier\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_NE(platform::headless_ui().boxes().back().text.find("Data contains coordinate X+1000000"), std::string::npos);
}

TEST_F(NetlistExport, BoardLayersIndividuallyGiveOneFilePerLayer) {
  build_golden_board();
  const std::string base = (folder_ / "layers").string();
  ASSERT_EQ(extract_and_export(base,
                               "Combine=False, ExportFiles=True, Format2=True, "
                               "AddTestPointsAlso=True, IdentifyMidpoints=False"),
            0);
  // Each outer pass writes the hole with the cover of its own side only, as a continuation.
  EXPECT_EQ(read_text(base + ".d01"),
            "3171                      -     D0300PA00X+010000Y+010000               S0      \n"
            "0171                      -           A01X+010000Y+010000X0600Y0000R000 S0      \n"
            "3271                      -           A01X+020000Y+010000X0600Y0000R000 S0      \n");
  EXPECT_EQ(read_text(base + ".d02"),
            "3172                      -     D0300PA00X+010000Y+010000               S0      \n"
            "0172                      -           A02X+010000Y+010000X0600Y0000R000 S0      \n");
  // The final file holds every hole, with no net of a board layer.
  EXPECT_EQ(read_text(base + ".d00"),
            "317N/C                    -     D0300PA00X+010000Y+010000               S0      \n");
  EXPECT_FALSE(std::filesystem::exists(base + ".f02"));
}

TEST_F(NetlistExport, PerLayerMidpointsMarkTheMiddlePadOnly) {
  // Three pads on one trace of the upper layer: the middle one only passes the net on.
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, LAYER_TYPE_CPU};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 2, LAYER_TYPE_CPL};
  const uint32_t land = round_aperture(10, 60000);
  for (int32_t x : {1, 2, 3}) pad(1, land, x * INCH, INCH);
  pad(2, land, 5 * INCH, 5 * INCH);
  find_or_create_bucket({0, 1, 1}, EL_TRACE, round_aperture(11, 10000));
  add_trace_record(INCH, INCH, 3 * INCH, INCH);
  const std::string base = (folder_ / "midpoints").string();
  ASSERT_EQ(extract_and_export(base, "Combine=False, ExportFiles=True, Format2=True, IdentifyMidpoints=True"), 0);
  std::istringstream lines(read_text(base + ".d01"));
  std::string marks;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line.size(), 80u) << line;
    marks += line[31];
  }
  EXPECT_EQ(marks, " M ");
  // The lower layer's lone pad is an end point.
  EXPECT_EQ(read_text(base + ".d02").substr(31, 1), " ");
}

TEST_F(NetlistExport, AReportThatCannotBeWrittenFailsTheExtraction) {
  build_golden_board();
  const std::string base = (folder_ / "report").string();
  // A folder that is not empty holds the report's name: the complete report cannot take it.
  std::filesystem::create_directories(base + ".rep");
  std::ofstream(base + ".rep/kept") << "x";
  // The extraction itself fails (the host's -1: no export result), so no netlist file follows.
  EXPECT_EQ(extract_and_export(base, "Combine=True, ExportFiles=True, Format2=True, NetCount=True"), -1);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "Can't create report file.");
  EXPECT_TRUE(std::filesystem::is_directory(base + ".rep"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

}  // namespace
