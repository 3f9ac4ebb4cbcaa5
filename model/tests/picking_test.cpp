#include "model/picking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"

namespace {

class Picking : public JobTest {
 protected:
  void SetUp() override {
    install_selection_filter();
    selection_filter.all_layers = 1;
    d10 = round_aperture(10, 1000);
  }
  void TearDown() override {
    JobTest::TearDown();
    selection_filter.restore_defaults();
  }
  uint32_t d10 = 0;
};

TEST(PickMeasures, TracesArcsAndFlashes) {
  // Foot beyond the end: the nearer end by taxicab, not the extension.
  EXPECT_EQ(trace_distance(0, 0, 100, 0, {130, 40}), 70u);
  EXPECT_EQ(trace_distance(0, 0, 100, 0, {50, -40}), 40u);
  EXPECT_EQ(trace_distance(0, 0, 0, 0, {30, 40}), 50u);
  EXPECT_EQ(trace_centre_line_distance(0, 0, 100, 0, {130, 40}), NO_DISTANCE_LIMIT);
  EXPECT_EQ(flash_distance(10, 10, {13, 6}), 7u);
  // A quarter clockwise from +x to -y of radius 100 about the origin.
  const ARC_WORDS arc{100, 0, 0, -100, 0, 0, 100, 0};
  EXPECT_EQ(arc_distance(arc, {90, -90}), 27u);   // inside the sweep: |127 - 100|
  EXPECT_EQ(arc_distance(arc, {-50, 50}), 200u);  // outside: taxicab to the nearer end
  ARC_WORDS circle = arc;
  circle.quadrants = 31;
  EXPECT_EQ(arc_distance(circle, {-50, 50}), 29u);
}

// Independent measures, written from the rules, in doubles.
double brute_trace(double x1, double y1, double x2, double y2, double px, double py) {
  const double dx = x2 - x1, dy = y2 - y1, l2 = dx * dx + dy * dy;
  if (l2 == 0) return std::rint(std::hypot(px - x1, py - y1));
  const double t = (px - x1) * dx + (py - y1) * dy;
  if (t >= 0 && t <= l2) return std::rint(std::fabs((px - x1) * dy - (py - y1) * dx) / std::sqrt(l2));
  return std::min(std::fabs(px - x1) + std::fabs(py - y1), std::fabs(px - x2) + std::fabs(py - y2));
}

TEST_F(Picking, CandidatesEqualBruteForceOnASeededBoard) {
  std::mt19937 rng(12);
  std::uniform_int_distribution<int32_t> coord(0, 20000);
  struct ITEM {
    bool trace;
    int32_t x1, y1, x2, y2;
  };
  std::vector<ITEM> items;
  for (int i = 0; i < 300; ++i) {
    const int layer = 1 + i % 3;
    if (i % 2) {
      ITEM t{true, coord(rng), coord(rng), coord(rng), coord(rng)};
      add_trace(0, layer, 1, d10, t.x1, t.y1, t.x2, t.y2);
      items.push_back(t);
    } else {
      ITEM p{false, coord(rng), coord(rng), 0, 0};
      add_pad(0, layer, 1, d10, p.x1, p.y1);
      items.push_back(p);
    }
  }
  for (int k = 0; k < 200; ++k) {
    const lPOINT at{coord(rng), coord(rng)};
    double best = 1e300;
    int ties = 0;
    for (const ITEM& it : items) {
      const double d = it.trace ? brute_trace(it.x1, it.y1, it.x2, it.y2, at.x, at.y)
                                : std::fabs(at.x - it.x1) + std::fabs(at.y - it.y1);
      if (d < best) best = d, ties = 1;
      else if (d == best) ++ties;
    }
    ASSERT_TRUE(collect_candidates(PICK_BOTH, at, NO_DISTANCE_LIMIT, false));
    EXPECT_EQ(pick_state.best_distance, static_cast<uint32_t>(best));
    EXPECT_EQ(static_cast<int>(pick_state.candidates.size()), ties);
  }
}

TEST_F(Picking, TiesCycleInLayerOrder) {
  add_pad(0, 2, 1, d10, 100, 0);
  add_pad(0, 1, 1, d10, -100, 0);
  std::vector<int> layers;
  EL_HANDLE previous;
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(collect_candidates(PICK_BOTH, {0, 0}, NO_DISTANCE_LIMIT, false));
    EL_HANDLE chosen;
    ASSERT_NE(choose_candidate(chosen, &previous, false), nullptr);
    layers.push_back(chosen.layer);
    previous = chosen;
  }
  EXPECT_EQ(layers, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(Picking, FilterRowAndTolerance) {
  add_pad(0, 1, 1, d10, 1000, 0);
  add_trace(0, 1, 1, d10, 0, -50, 0, 50);
  ASSERT_TRUE(collect_candidates(PICK_BOTH, {10, 0}, NO_DISTANCE_LIMIT, false));
  EXPECT_EQ(pick_state.candidates.front().bucket->type, EL_TRACE);
  selection_filter.set_element_type_named("Pads", false);
  ASSERT_TRUE(collect_candidates(PICK_BOTH, {10, 0}, NO_DISTANCE_LIMIT, false));
  EXPECT_EQ(pick_state.candidates.front().bucket->type, EL_PAD);
  EXPECT_FALSE(collect_candidates(PICK_BOTH, {10, 0}, 0, false));
  EXPECT_TRUE(collect_candidates(PICK_BOTH, {1000, 0}, 0, false));
}

TEST_F(Picking, GlobalSelectMovesWhatPassesAndBack) {
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 1, 1, d10, 10, 0);
  add_trace(0, 1, 1, d10, 0, 0, 10, 10);
  selection_filter.set_element_type_named("Pads", false);
  EXPECT_EQ(global_select(1, nullptr, false, false), 2u);
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(100), 2u);
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(100), 1u);
  selection_filter.set_element_type(0, false);
  EXPECT_EQ(global_select(-1, nullptr, false, false), 2u);
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(100), 3u);
}

TEST_F(Picking, SelectAtPointAndMissMessage) {
  add_pad(0, 1, 1, d10, 0, 0);
  EXPECT_TRUE(select_at_point(1, {5, 5}, false));
  EXPECT_EQ(element_dbs[1].layers[1].count_elements(10), 1u);
  EXPECT_FALSE(select_at_point(1, {5, 5}, false));
  EXPECT_TRUE(select_at_point(-1, {5, 5}, false));
  EXPECT_EQ(element_dbs[0].layers[1].count_elements(10), 1u);
}

}  // namespace
