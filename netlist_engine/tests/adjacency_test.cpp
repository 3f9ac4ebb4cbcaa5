#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "netlist_engine/adjacency.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/format4_writer.h"
#include "netlist_engine/record_output.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "utility/testing/test_files.h"

namespace {

struct RECT_NET {
  int32_t x1, y1, x2, y2, net;
};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Top CPU 1, inner SIG 2, bottom CPL 3; each board layer's contours are given with their final
// nets (the run's net map is the identity).
class Adjacency : public NetlistRunTest {
 protected:
  TEST_JOB job;
  TLK_PARAM_BLOCK block{TLK_OPT_ADJACENCY, 0, 0, 1};
  std::vector<std::vector<pkPOLY>> contours;
  TEST_FOLDER folder;  // parallel test processes must not share the adjacency file
  std::string base = folder / "adjacency";

  void TearDown() override {
    std::remove((base + ".__c_adj__").c_str());
    NetlistRunTest::TearDown();
  }

  void build(const std::vector<std::vector<RECT_NET>>& layers) {
    const int types[] = {LT_CPU, LT_SIG, LT_CPL};
    for (int layer = 1; layer <= 3; ++layer) {
      job.set_layer(layer, types[layer - 1], layer);
      job.add_pad(layer, PAD_DCODE, 90000, 90000, 64);
    }
    start_test_run(job, block);
    run.base_filename = base;
    contours.resize(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
      for (const RECT_NET& r : layers[i]) {
        lPOLYGROUP group(lPOLY(lRECT{r.x1, r.y1, r.x2, r.y2}));
        group.net = r.net * 64;
        contours[i].emplace_back(group);
      }
      BOARD_NODE* node = run.stack.conductive_node(static_cast<int>(i) + 1);
      node->tree = std::make_unique<KRX_POLY_TREE>();
      node->tree->build(contours[i].data(), static_cast<int>(contours[i].size()));
    }
  }
  std::string adjacency_file(int32_t separation) {
    const ADJACENT_PAIRS pairs = find_adjacent_nets(separation);
    std::ostringstream text;
    text << "0\n";
    for (const auto& [pair, distance] : pairs) text << pair.first << '\t' << pair.second << '\t' << distance << '\n';
    return text.str();
  }
};

TEST_F(Adjacency, PairsCloserThanTheSeparationAreWritten) {
  build({{{0, 0, 100, 100, 210}, {140, 0, 240, 100, 215}}, {}, {}});
  block.min_net_separation = 0;  // the pass takes S from the block: here the file is written directly
  EXPECT_EQ(adjacency_file(50), "0\n210\t215\t40\n");
  EXPECT_EQ(adjacency_file(30), "0\n");

  block.min_net_separation = 1;  // S = 100
  adjacency_pass();
  EXPECT_EQ(file_text(base + ".__c_adj__"), "0\n210\t215\t40\n");
  ASSERT_GT(adjacency_nets().size(), 215u);
  ASSERT_EQ(adjacency_nets()[210].items.size(), 1u);
  EXPECT_EQ(adjacency_nets()[210].items[0].other_net, 215);
  EXPECT_TRUE(adjacency_nets()[210].items[0].reported);
}

TEST_F(Adjacency, TheNearestLayerCountsAndInnerOnlyNetsAreLeftOut) {
  build({{{0, 0, 100, 100, 210}, {140, 0, 240, 100, 215}},
         {{0, 0, 100, 100, 210}, {125, 0, 240, 100, 215}, {0, 110, 100, 200, 230}},
         {}});
  EXPECT_EQ(adjacency_file(50), "0\n210\t215\t25\n");
}

TEST_F(Adjacency, CommentsAndRecordsOfThePass) {
  // Nets 210 and 215 4000 apart on the top, S = 5000.
  build({{{0, 0, 10000, 10000, 210}, {14000, 0, 24000, 10000, 215}}, {}, {}});
  block.min_net_separation = 50;
  adjacency_pass();
  {
    RECORD_OUTPUT out("f04");
    write_adjacency_comments(out);
    write_adjacency_records(out);
    out.commit();
  }
  EXPECT_EQ(file_text(base + ".f04"),
            "C$J50\nCCC$A210,215,-1,40,L1\nC$A210,215,40\nCCC$A215,210,-1,40,L1\n"
            "379210            215            \n");
  std::remove((base + ".f04").c_str());

  // Without the adjacency file the writers add nothing.
  std::remove((base + ".__c_adj__").c_str());
  {
    RECORD_OUTPUT out("ipc");
    write_adjacency_comments(out);
    write_adjacency_records(out);
    out.commit();
  }
  EXPECT_EQ(file_text(base + ".ipc"), "");
  std::remove((base + ".ipc").c_str());
}

TEST_F(Adjacency, ThePairReportedOnTheLaterOfTwoEqualItemsIsWritten) {
  // Two contours of net 210 (a pad and a trace, say) both 4000 from the one contour of net 215:
  // the later of the two equal items is the reported one, and the one line written for them must carry it.
  build({{{0, 0, 10000, 10000, 210}, {0, 12000, 10000, 22000, 210}, {14000, 0, 24000, 22000, 215}}, {}, {}});
  block.min_net_separation = 50;
  adjacency_pass();
  ASSERT_EQ(adjacency_nets()[210].items.size(), 2u);
  EXPECT_FALSE(adjacency_nets()[210].items[0].reported);
  EXPECT_TRUE(adjacency_nets()[210].items[1].reported);
  {
    RECORD_OUTPUT out("f04");
    write_adjacency_comments(out);
    out.commit();
  }
  EXPECT_EQ(file_text(base + ".f04"), "C$J50\nCCC$A210,215,-1,40,L1\nC$A210,215,40\nCCC$A215,210,-1,40,L1\n");
  std::remove((base + ".f04").c_str());
}

TEST_F(Adjacency, RecordsOfTheFileFourThenFiveToALine) {
  build({{}, {}, {}});
  std::ofstream(base + ".__c_adj__") << "0\n200\t201\t5\n200\t202\t5\n200\t203\t5\n200\t204\t5\n200\t205\t5\n"
                                        "201\t202\t7\nbad line\n203\t204\t1\n";
  {
    RECORD_OUTPUT out("ipc");
    write_adjacency_records(out);
    out.commit();
  }
  const std::string pad(11, ' ');
  EXPECT_EQ(file_text(base + ".ipc"), "379200" + pad + " 201" + pad + " 202" + pad + " 203" + pad + " 204" + pad +
                                          " \n079205" + pad + " \n379201" + pad + " 202" + pad + " \n");
  std::remove((base + ".ipc").c_str());
}

// Of two items for the same neighbour the nearer unshielded one is reported; a neighbour seen only
// through shielded items is not reported at all.
TEST(ChooseReportedItems, TheNearestUnshieldedItemPerNeighbour) {
  release_adjacency();
  auto& nets = adjacency_nets();
  nets.resize(300);
  nets[210].net = 210;
  nets[210].items = {{215, 40}, {215, 25}, {215, 25}, {220, 10}};
  nets[210].items[3].shielded = true;
  choose_reported_items();
  const auto& items = nets[210].items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_FALSE(items[0].reported);
  EXPECT_FALSE(items[1].reported);
  EXPECT_TRUE(items[2].reported);  // of equal distances the later
  EXPECT_FALSE(items[3].reported);
  release_adjacency();
}

}  // namespace
