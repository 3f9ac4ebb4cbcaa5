#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/outline_distance.h"
#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/phase_nets.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_run_test.h"

namespace {

// A plane contour of net 7 over x 0..10000, and a second of net 9 with a clearance hole:
// outline 100000..300000, hole 150000..250000.
class PlaneNetReached : public NetlistRunTest {
 protected:
  std::vector<pkPOLY> contours;
  KRX_POLY_TREE tree;

  void SetUp() override {
    NetlistRunTest::SetUp();
    lPOLYGROUP plain(lPOLY(lRECT{0, 0, 10000, 10000}));
    plain.net = 7 * 64;
    contours.emplace_back(plain);
    lPOLYGROUP ring(lPOLY(lRECT{100000, 100000, 300000, 300000}));
    ring.add_copy(lPOLY(lRECT{150000, 150000, 250000, 250000}));
    ring.net = 9 * 64;
    contours.emplace_back(ring);
    tree.build(contours.data(), static_cast<int>(contours.size()));
  }
};

TEST_F(PlaneNetReached, GapsUpToTheAllowedDistanceReachThePlane) {
  const struct {
    int32_t x, y, size;
    int32_t net;
  } cases[] = {
      {5000, 5000, 10, 7},         // on the copper
      {11500, 5000, 2000, 7},      // 1500 away, allowed 3000
      {13000, 5000, 2000, 7},      // exactly the allowed gap
      {13500, 5000, 2000, 0},      // 3500 away
      {40000, 5000, 80000, 0},     // 30000 away: the cap is 20000 outside a hole
      {200000, 180000, 70000, 9},  // in the clearance hole 30000 from its edge: cap 35000
      {200000, 180000, 2000, 0},   // the same place with a small pad
  };
  for (const auto& c : cases)
    EXPECT_EQ(plane_net_reached(tree, c.x, c.y, c.size, c.size), c.net) << c.x << "," << c.y << " size " << c.size;
}

TEST_F(PlaneNetReached, OnlyPlaneNetsCount) {
  lPOLYGROUP signal(lPOLY(lRECT{0, 20000, 10000, 30000}));
  signal.net = 250 * 64;
  std::vector<pkPOLY> only_signal;
  only_signal.emplace_back(signal);
  KRX_POLY_TREE signal_tree;
  signal_tree.build(only_signal.data(), 1);
  EXPECT_EQ(plane_net_reached(signal_tree, 5000, 25000, 100, 100), 0);
}

// Long slivers of plane nets (every one in the root of the tree: each crosses its centre line) and
// below them a plane of net 5 with a grid of square clearance holes. Points on the slivers, between
// them at offsets off the middle, and in the holes, with sizes that reach the nearest copper or not:
// the answers are those of every contour measured, and each point tests a few entry boxes.
TEST_F(PlaneNetReached, LongSliversAndAPlaneOfManyClearances) {
  constexpr int SLIVERS = 400, HOLES_X = 40, HOLES_Y = 25;
  constexpr int32_t PITCH = 6000, LENGTH = 4000000, HOLE = 20000, HOLE_PITCH = 50000;
  std::vector<pkPOLY> planes;
  for (int k = 0; k < SLIVERS; ++k) {
    lPOLYGROUP sliver(lPOLY(lRECT{0, k * PITCH, LENGTH, k * PITCH + 2000}));
    sliver.net = (k % 150 + 10) * 64;
    planes.emplace_back(sliver);
  }
  lPOLYGROUP plane(lPOLY(lRECT{0, -HOLES_Y * HOLE_PITCH - 100000, LENGTH, -100000}));
  for (int i = 0; i < HOLES_X; ++i)
    for (int j = 0; j < HOLES_Y; ++j) {
      const int32_t x = 50000 + i * HOLE_PITCH, y = -150000 - j * HOLE_PITCH;
      plane.add_copy(lPOLY(lRECT{x, y - HOLE, x + HOLE, y}));
    }
  plane.net = 5 * 64;
  planes.emplace_back(plane);
  for (pkPOLY& p : planes) p.prepare();
  KRX_POLY_TREE planes_tree;
  planes_tree.build(planes.data(), static_cast<int>(planes.size()));

  // Every contour measured in turn: the one holding the point, else the first nearest.
  auto measured = [&](int32_t x, int32_t y, int32_t size) {
    const pkPOLY* best = nullptr;
    uint32_t best_distance = NO_DISTANCE;
    for (const pkPOLY& p : planes) {
      if (p.contains_point(x, y)) return static_cast<int32_t>(p.group->net >> 6);
      const uint32_t d = distance_to_point(p, x, y);
      if (d < best_distance) best = &p, best_distance = d;
    }
    bool in_hole = false;
    for (const lPOLY* hole = best->group->polygons->next; hole; hole = hole->next)
      in_hole |= hole->contains_point(x, y);
    const int32_t allowed = std::min(size / 2 + 2000, in_hole ? 35000 : 20000);
    return int32_t(best_distance) > allowed ? 0 : static_cast<int32_t>(best->group->net >> 6);
  };
  struct POINT {
    int32_t x, y, size;
  };
  std::vector<POINT> points;
  for (int k = 0; k < SLIVERS - 1; k += 3)
    for (int32_t offset : {1000, 2500, 3300, 4700, 5900})
      for (int32_t size : {1000, 3000, 6000}) points.push_back({40000 + k * 9000, k * PITCH + offset, size});
  for (int i = 0; i < HOLES_X; i += 3)
    for (int j = 0; j < HOLES_Y; j += 2)
      for (int32_t size : {2000, 14000, 30000})
        points.push_back({50000 + i * HOLE_PITCH + 3000 + j * 500, -150000 - j * HOLE_PITCH - 6000, size});
  points.push_back({100000, -100000 + 30000, 60000});  // between the plane and the first sliver

  int reached = 0;
  const uint64_t before = planes_tree.boxes_tested;
  for (const POINT& p : points) {
    const int32_t net = plane_net_reached(planes_tree, p.x, p.y, p.size, p.size);
    EXPECT_EQ(net, measured(p.x, p.y, p.size)) << p.x << "," << p.y << " size " << p.size;
    reached += net != 0;
  }
  EXPECT_GT(reached, int(points.size() / 3));
  EXPECT_LT(reached, int(points.size()));
  const uint64_t tested = planes_tree.boxes_tested - before;
  EXPECT_GT(tested, 0u) << "the root's slivers are searched through its index";
  EXPECT_LT(tested, points.size() * 32) << "every point tested every sliver";
}

// A plane of net 5 with a row of square clearance holes along its middle (a row of pins through a
// plane) and a feature in each, reaching the plane across its hole: every hole crosses the centre
// line of the hole index's root and stays in its list. The hole entries tested, at 500 and at 1000
// holes: each feature tested the whole row, four times the work at twice the holes.
TEST_F(PlaneNetReached, HolesTestedAlongARowOfClearancesGrowAsTheRow) {
  constexpr int32_t HOLE = 20000, HOLE_PITCH = 50000, HEIGHT = 200000;
  auto tested = [&](int count) {
    lPOLYGROUP plane(lPOLY(lRECT{0, 0, count * HOLE_PITCH + HOLE_PITCH, HEIGHT}));
    for (int i = 0; i < count; ++i) {
      const int32_t x = HOLE_PITCH + i * HOLE_PITCH;
      plane.add_copy(lPOLY(lRECT{x, (HEIGHT - HOLE) / 2, x + HOLE, (HEIGHT + HOLE) / 2}));
    }
    plane.net = 5 * 64;
    std::vector<pkPOLY> planes;
    planes.emplace_back(plane);
    planes.back().prepare();
    KRX_POLY_TREE planes_tree;
    planes_tree.build(planes.data(), 1);
    const uint64_t before = plane_holes_tested;
    int reached = 0;
    for (int i = 0; i < count; ++i)
      reached += plane_net_reached(planes_tree, HOLE_PITCH + i * HOLE_PITCH + HOLE / 2, HEIGHT / 2, 30000, 30000) == 5;
    EXPECT_EQ(reached, count);
    return plane_holes_tested - before;
  };
  const uint64_t small = tested(500), large = tested(1000);
  EXPECT_LT(large, small * 5 / 2) << small << " hole entries tested at 500 holes, " << large << " at 1000";
}

// Top CPU 1, planes GD1 2 and PW1 3, bottom CPL 4. GD1 covers x 0..10000; PW1 lies far off. A top
// pad on GD1's copper reaches it and not PW1; a pad far from both reaches neither.
TEST_F(PlaneNetReached, ThePassKeepsOneTextPerFeatureInPlaneOrder) {
  TEST_JOB job;
  job.set_layer(1, LT_CPU, 1);
  job.set_layer(2, LT_GD1, 2);
  job.set_layer(3, LT_PW1, 3);
  job.set_layer(4, LT_CPL, 4);
  job.add_pad(1, PAD_DCODE, 5000, 5000, 64);
  job.add_pad(1, PAD_DCODE, 500000, 500000, 2 * 64);
  for (int layer = 2; layer <= 4; ++layer) job.add_pad(layer, PAD_DCODE, 900000, 900000, 64);
  CONTOURS top, gd1, pw1, bottom;
  top.add_rect(4000, 4000, 6000, 6000, 1);
  top.add_rect(499000, 499000, 501000, 501000, 2);
  gd1.add_rect(0, 0, 10000, 10000, 1);
  pw1.add_rect(800000, 800000, 1000000, 1000000, 1);
  bottom.add_rect(899000, 899000, 901000, 901000, 1);
  TLK_PARAM_BLOCK block{TLK_OPT_PHASE_TEST_DATA, 0, 500, 1};
  start_test_run(job, block);
  take_layer_contours(2, gd1.data(), gd1.count());
  take_layer_contours(3, pw1.data(), pw1.count());
  take_layer_contours(1, top.data(), top.count());
  take_layer_contours(4, bottom.data(), bottom.count());
  const int32_t gd1_net = run.stack.conductive_node(2)->tree->net_at(5000, 5000);
  phase_net_pass();
  EXPECT_EQ(plane_net_text(5000, 5000, 1), std::to_string(gd1_net) + ",0");
  EXPECT_EQ(plane_net_text(500000, 500000, 1), "0,0");
  EXPECT_EQ(plane_net_text(500000, 500000, 4), "");  // no such feature on that layer
}

}  // namespace
