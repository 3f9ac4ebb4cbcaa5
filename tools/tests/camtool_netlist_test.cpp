// camtool netlist extract on job files made here: the net words in the listing, the refusals.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/netlist_extraction.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/job_load_save.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "tools/tests/camtool_test_support.h"
#include "utility/layer_set.h"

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

TEST(CamtoolNetlist, ABadMacroValueFailsTheExtraction) {
  const std::string job = write_board("netlist_macro.job", false);
  const CAMTOOL_RESULT r = camtool_run({"netlist", "extract", job, "--macro", "MinPlaneSize=x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Netlist extraction failed"), std::string::npos) << r.err;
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
