#include <gtest/gtest.h>

#include "netlist_engine/contour_tree.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "platform/headless/headless_ui.h"

namespace {

int32_t word(int32_t number) { return number * 64; }

}  // namespace

using NetNumberingTest = NetlistRunTest;

TEST_F(NetNumberingTest, PlanesFromOneSignalsFrom200AndHolesLearnTheirNets) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_GD1, 2);
  job.set_layer(3, LT_CPL, 3);
  job.set_layer(4, LT_DRI, 0);
  PAD_REC& top_pad = job.add_pad(1, PAD_DCODE, 50, 50, word(2) | 0x01);
  PAD_REC& unnumbered = job.add_pad(1, PAD_DCODE, 900, 900, 0x10);
  PAD_REC& plane_pad = job.add_pad(2, PAD_DCODE, 50, 50, word(1));
  job.add_pad(3, PAD_DCODE, 5, 5, word(1));
  PAD_REC& hole_in = job.add_pad(4, HOLE_DCODE, 50, 50, NO_NET);
  PAD_REC& hole_out = job.add_pad(4, HOLE_DCODE, 5000, 5000, NO_NET);
  TLK_PARAM_BLOCK block{0, 0, 500, 1};
  start_test_run(job, block);
  ASSERT_EQ(run.hole_index.size(), 2u);

  CONTOURS plane, top, bottom;
  plane.add_rect(0, 0, 1000, 1000, 1);
  top.add_rect(0, 0, 10, 10, 1);
  top.add_rect(40, 40, 60, 60, 2);
  bottom.add_rect(0, 0, 10, 10, 1);
  take_layer_contours(2, plane.data(), plane.count());
  EXPECT_EQ(plane.net(0), 1);
  EXPECT_EQ(plane_pad.net, word(1));
  take_layer_contours(1, top.data(), top.count());
  EXPECT_EQ(top.net(0), 200);
  EXPECT_EQ(top.net(1), 201);
  EXPECT_EQ(top_pad.net, word(201) | 0x01);  // flags kept
  EXPECT_EQ(unnumbered.net, -64 | 0x10);
  take_layer_contours(3, bottom.data(), bottom.count());
  EXPECT_EQ(bottom.net(0), 202);
  EXPECT_EQ(run.stack.nodes[3]->first_net, 202);
  EXPECT_EQ(run.stack.nodes[3]->end_net, 203);

  // The hole inside the top pad's contour meets nets 1, 201 on their layers; the other one none.
  ASSERT_EQ(run.hole_index[0].size(), 2u);
  EXPECT_EQ(run.hole_index[0][0].net, 1);
  EXPECT_EQ(run.hole_index[0][1].net, 201);
  EXPECT_TRUE(run.hole_index[1].empty());
  EXPECT_EQ(hole_in.net >> 6, -1);  // the last layer intake wrote its own answer
  EXPECT_EQ(hole_out.net >> 6, -1);
}

TEST_F(NetNumberingTest, FirstNetByProcessingAndLayerOrder) {
  struct CASE {
    const char* what;
    uint16_t options;
    int first_board_layer;  // given first
    int32_t first_net, second_net;
  } cases[] = {{"plane first", 0, 2, 1, 200},
               {"signal first", 0, 1, 200, 201},
               {"individually", TLK_OPT_INDIVIDUAL_LAYERS, 1, 1, 2}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    reset_run_state();
    TEST_JOB job;
    job.set_layer(1, LT_CPU, 1);
    job.set_layer(2, LT_GD1, 2);
    job.set_layer(3, LT_CPL, 3);
    for (int layer = 1; layer <= 3; ++layer) job.add_pad(layer, PAD_DCODE, 0, 0, word(1));
    TLK_PARAM_BLOCK block{c.options, 0, 500, 1};
    start_test_run(job, block);
    CONTOURS a, b;
    // Large enough to stay a plane net (minimum area 10000).
    a.add_rect(-500, -500, 500, 500, 1);
    b.add_rect(-500, -500, 500, 500, 1);
    const int second = c.first_board_layer == 1 ? 2 : 1;
    take_layer_contours(c.first_board_layer, a.data(), a.count());
    take_layer_contours(second, b.data(), b.count());
    EXPECT_EQ(a.net(0), c.first_net);
    EXPECT_EQ(b.net(0), c.second_net);
  }
}

TEST_F(NetNumberingTest, SmallAndThinPlaneContoursMoveOutOfThePlaneRange) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_GD1, 2);
  job.set_layer(3, LT_CPL, 3);
  job.set_layer(4, LT_DRI, 0);
  PAD_REC& on_small = job.add_pad(2, PAD_DCODE, 50, 50, word(2));
  PAD_REC& on_big = job.add_pad(2, PAD_DCODE, 100000, 100000, word(1));
  job.add_pad(4, HOLE_DCODE, 50, 50, NO_NET);
  job.add_pad(1, PAD_DCODE, 0, 0, NO_NET);
  job.add_pad(3, PAD_DCODE, 0, 0, NO_NET);
  // Minimum plane size 2: minimum area (2 x 100)^2 = 40000.
  TLK_PARAM_BLOCK block{0, 0, 500, 2};
  start_test_run(job, block);
  CONTOURS plane, top;
  plane.add_rect(50000, 50000, 150000, 150000, 1);  // large and square: stays
  plane.add_rect(0, 0, 100, 100, 2);                // area 10000: moved out
  plane.add_rect(0, 200000, 10000, 200010, 3);      // circularity about 0.003: moved out
  plane.add_rect(300000, 0, 300200, 200, 4);        // area exactly 40000: stays
  top.add_rect(0, 0, 10, 10, 1);
  take_layer_contours(2, plane.data(), plane.count());
  EXPECT_EQ(plane.net(1), 2);
  take_layer_contours(1, top.data(), top.count());
  EXPECT_EQ(plane.net(0), 1);
  // In tree order: the thin contour sits nearer the root than the small one.
  EXPECT_EQ(plane.net(1), 201);
  EXPECT_EQ(plane.net(2), 200);
  EXPECT_EQ(plane.net(3), 4);
  EXPECT_EQ(top.net(0), 202);
  EXPECT_EQ(on_small.net, word(201));
  EXPECT_EQ(on_big.net, word(1));
  ASSERT_EQ(run.hole_index[0].size(), 1u);
  EXPECT_EQ(run.hole_index[0][0].net, 201);
}

TEST_F(NetNumberingTest, NumbersWithoutContoursAndBadContours) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_CPL, 2);
  PAD_REC& blank = job.add_pad(1, BLANK_DCODE, 0, 0, word(9) | 0x04);  // only a kind-6 element carries 9
  PAD_REC& orphan = job.add_pad(1, PAD_DCODE, 0, 0, word(3));          // 3 has no contour
  job.add_pad(2, PAD_DCODE, 0, 0, NO_NET);
  TLK_PARAM_BLOCK block{0, 0, 500, 1};
  start_test_run(job, block);
  CONTOURS top;
  top.add_rect(0, 0, 10, 10, 1);
  take_layer_contours(1, top.data(), top.count());
  EXPECT_EQ(top.net(0), 200);
  EXPECT_EQ(blank.net, word(0) | 0x04);  // beyond every number the layer gives: unmarked
  EXPECT_EQ(orphan.net, word(201));
  // The next layer's numbers start past every number given here, not only past the contours'.
  CONTOURS none;
  take_layer_contours(2, none.data(), none.count());
  EXPECT_EQ(run.stack.nodes[2]->first_net, 202);
  EXPECT_EQ(run.stack.nodes[2]->end_net, 203);  // an empty array still uses one number

  CONTOURS bad;
  bad.add_rect(0, 0, 10, 10, 1);
  bad.polys[0].group->net = NO_NET;
  platform::headless_ui().reset();
  EXPECT_THROW(take_layer_contours(2, bad.data(), bad.count()), NET_EXCEPTION);
  EXPECT_THROW(take_layer_contours(7, top.data(), top.count()), NET_EXCEPTION);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 2u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Invalid net number");
  EXPECT_EQ(platform::headless_ui().boxes()[1].text, "Missing board layer list node (Board layer 7)");
  platform::headless_ui().reset();
}

TEST_F(NetNumberingTest, DrillLayersHoldOnlyNcShapes) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(5, LT_DRI, 0);
  job.add_pad(1, PAD_DCODE, 0, 0, NO_NET);
  job.add_pad(5, HOLE_DCODE, 0, 0, NO_NET);
  job.add_pad(5, PAD_DCODE, 0, 0, NO_NET);
  TLK_PARAM_BLOCK block{TLK_OPT_INDIVIDUAL_LAYERS, 0, 500, 1};
  EXPECT_THROW(start_test_run(job, block), NET_EXCEPTION);
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Drill layer (layer 5) contains non-NC shapes (D11)");
  platform::headless_ui().reset();
}

TEST(KrxPolyTree, ContourAtAPointAgreesWithAScanOfEveryContour) {
  CONTOURS c;
  uint32_t seed = 12345;
  auto next = [&seed](int32_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < 300; ++i) {
    const int32_t x = next(100000), y = next(100000), w = 1 + next(3000), h = 1 + next(3000);
    c.add_rect(x, y, x + w, y + h, i + 1);
  }
  KRX_POLY_TREE tree;
  tree.build(c.data(), c.count());
  EXPECT_EQ(tree.count(), 300);
  for (int probe = 0; probe < 3000; ++probe) {
    const int32_t x = next(103000), y = next(103000);
    const KRX_POLYGON* found = tree.contour_at(x, y);
    bool any = false;
    for (auto& p : c.polys) any = any || p.contains_point(x, y);
    ASSERT_EQ(found != nullptr, any) << x << "," << y;
    if (found) {
      EXPECT_TRUE(found->polygon->contains_point(x, y));
    }
  }
  // Neighbours within a distance: the tree finds exactly the boxes a scan finds.
  KRX_POLYGON first{&c.polys[0]};
  int from_tree = 0, from_scan = 0;
  tree.neighbours_within(first, 2000, [&](KRX_POLYGON&) { return ++from_tree, true; });
  for (size_t i = 1; i < c.polys.size(); ++i)
    if (box_distance(first.box(), *c.polys[i].outer_box()) <= 2000) ++from_scan;
  EXPECT_EQ(from_tree, from_scan);
}

// Grid rows and columns stay whole in the nodes whose centre lines they cross, with long bars
// across them: every query answers as a scan of the entries in tree order would, the same entries
// in the same order.
TEST(KrxPolyTree, AlignedContoursAnswerAsAScanInTreeOrder) {
  CONTOURS c;
  for (int32_t row = 0; row < 40; ++row)
    for (int32_t column = 0; column < 40; ++column)
      c.add_rect(column * 1000, row * 1000, column * 1000 + 800, row * 1000 + 800, row * 40 + column + 1);
  c.add_rect(-500, 19500, 40500, 20100, 2000);  // along the root's horizontal centre line
  c.add_rect(19700, -500, 20300, 40500, 2001);  // along its vertical one, over the other bar
  c.add_rect(5000, 19900, 5100, 30000, 2002);
  KRX_POLY_TREE tree;
  tree.build(c.data(), c.count());
  std::vector<KRX_POLYGON*> in_tree_order;
  tree.for_each([&](KRX_POLYGON& e) { in_tree_order.push_back(&e); });

  for (const KRX_POLYGON* query : in_tree_order) {
    for (int32_t distance : {0, 150, 250, 1300}) {
      std::vector<const KRX_POLYGON*> from_tree, from_scan;
      tree.neighbours_within(*query, distance, [&](KRX_POLYGON& e) { return from_tree.push_back(&e), true; });
      for (const KRX_POLYGON* e : in_tree_order)
        if (e->polygon != query->polygon && box_distance(query->box(), e->box()) <= distance) from_scan.push_back(e);
      ASSERT_EQ(from_tree, from_scan) << query->net() << " at " << distance;
    }
  }
  for (int32_t y = -600; y <= 40600; y += 97)
    for (int32_t x : {-600, 5050, 19650, 19800, 20000, 20250, 33333, 40400}) {
      const KRX_POLYGON* first = nullptr;
      for (const KRX_POLYGON* e : in_tree_order)
        if (e->polygon->contains_point(x, y)) {
          first = e;
          break;
        }
      // Every contour holding the point lies on the tree's way down, so the first found there is
      // the first in tree order.
      ASSERT_EQ(tree.contour_at(x, y), first) << x << "," << y;
    }
}

// Long slivers across the whole layer all stay in the root, beside one contour as tall as the layer
// that crosses both centre lines: every query answers as a scan in tree order would, and tests a few
// boxes near its point, not every sliver.
TEST(KrxPolyTree, QueriesAmongManySliversTestAFewBoxes) {
  for (int32_t n : {1000, 2000, 4000}) {
    SCOPED_TRACE(n);
    CONTOURS c;
    c.polys.reserve(size_t(n) + 1);
    c.add_rect(499000, -10, 501000, 10 * n + 10, 1);
    for (int32_t i = 0; i < n; ++i) c.add_rect((i % 7) * 1000, 10 * i, 1000000 - (i % 5) * 1000, 10 * i + 6, i + 2);
    KRX_POLY_TREE tree;
    tree.build(c.data(), c.count());
    std::vector<KRX_POLYGON*> in_tree_order;
    tree.for_each([&](KRX_POLYGON& e) { in_tree_order.push_back(&e); });
    int queries = 0;
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t x : {20000, 500000, 900000}) {
        const int32_t y = 10 * i + (i % 3) * 4;
        const KRX_POLYGON* first = nullptr;
        for (const KRX_POLYGON* e : in_tree_order)
          if (e->outer_box.contains(x, y) && e->polygon->contains_point(x, y)) {
            first = e;
            break;
          }
        ASSERT_EQ(tree.contour_at(x, y), first) << x << "," << y;
        ++queries;
      }
    }
    for (const KRX_POLYGON* query : in_tree_order) {
      if (query->net() % 97 != 5) continue;
      std::vector<const KRX_POLYGON*> from_tree, from_scan;
      tree.neighbours_within(*query, 5, [&](KRX_POLYGON& e) { return from_tree.push_back(&e), true; });
      for (const KRX_POLYGON* e : in_tree_order)
        if (e->polygon != query->polygon && box_distance(query->box(), e->box()) <= 5) from_scan.push_back(e);
      ASSERT_EQ(from_tree, from_scan) << query->net();
      ++queries;
    }
    EXPECT_LT(tree.boxes_tested, uint64_t(100) * queries);
  }
}
