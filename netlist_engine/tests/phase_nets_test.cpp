#include <gtest/gtest.h>

#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/phase_nets.h"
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

}  // namespace
