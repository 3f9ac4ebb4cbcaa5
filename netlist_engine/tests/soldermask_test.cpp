/*
 * Checks which pads count as exposed through the soldermask, first by asking for single positions,
 * then by running the pass that sets flags in the pads' net words. The fixture describes a job
 * with two copper layers, and build starts the run and hands over the contours. A test therefore
 * adds its own pads before calling build and asks its questions afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/polygon_group.h"
#include "geometry/prepared_group.h"
#include "model/element_db.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/soldermask.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "platform/headless/headless_ui.h"

namespace {

// These are indexes into the D-code table, not sizes: entry 21 holds a circle of 20, entry 22 one
// of 40.
constexpr uint32_t ROUND_20 = 21;
constexpr uint32_t ROUND_40 = 22;

// Writes into the run's own table, so a run must have been started.
void put_round(uint32_t index, int32_t size) {
  KRX_DCODE_DATA data;
  data.index = static_cast<int32_t>(index);
  data.number = 100 + index;
  data.kind = DCODE_APERTURE;
  data.shape = SHAPE_CIRCLE;
  data.size_x = data.size_y = size;
  run.dcodes->put(data, false);
}

// Top CPU 1, bottom CPL 2, each with a pad at (900, 900); mask layers chosen per test (board numbers 10 and up). The
// top mask, when there is one, has a round opening of diameter 30 at (100, 100).
class Soldermask : public NetlistRunTest {
 protected:
  TEST_JOB job;
  TLK_PARAM_BLOCK block{0, 0, 500, 1};
  std::vector<pkPOLY> openings;
  CONTOURS top, bottom;

  void SetUp() override {
    NetlistRunTest::SetUp();
    platform::headless_ui().reset();
  }
  void TearDown() override {
    // A message box left over at the end fails the test and puts its text in the output.
    for (const auto& box : platform::headless_ui().boxes()) ADD_FAILURE() << box.text;
    NetlistRunTest::TearDown();
  }

  void build(const std::vector<std::pair<int, int>>& mask_layers) {
    job.set_layer(1, LT_CPU, 1);
    job.set_layer(2, LT_CPL, 2);
    // Only layers holding elements enter the stack.
    int layer = 3;
    // Job layers are numbered on from 3, whereas contours are handed over by board number, such as
    // 10.
    for (const auto& [type, board] : mask_layers) job.set_layer(layer++, type, board);
    for (int used = 1; used < layer; ++used) job.add_pad(used, ROUND_20, 900, 900, 64);
    top.add_rect(0, 0, 1000, 1000, 1);
    bottom.add_rect(0, 0, 1000, 1000, 1);
    start_test_run(job, block);
    put_round(ROUND_20, 20);
    put_round(ROUND_40, 40);
    take_layer_contours(1, top.data(), top.count());
    take_layer_contours(2, bottom.data(), bottom.count());
    for (const auto& [type, board] : mask_layers)
      if (type == LT_MSU) {
        openings.emplace_back(lPOLYGROUP(lPOLY(100, 100, 30)));
        take_layer_contours(board, &openings.back(), 1);
      }
  }
};

TEST_F(Soldermask, PadsLieWithinTheOpeningOrAreCovered) {
  build({{LT_MSU, 10}});
  const struct {
    uint32_t aperture;
    int32_t x, y;
    bool exposed;
  } cases[] = {
      {ROUND_20, 100, 100, true},   // fits the opening of 30
      {ROUND_40, 100, 100, false},  // wider than the opening
      {ROUND_20, 500, 500, false},  // no opening over it
  };
  for (const auto& c : cases) EXPECT_EQ(exposed_through_mask(true, c.x, c.y, c.aperture), c.exposed) << c.aperture;
  EXPECT_TRUE(exposed_through_mask(false, 500, 500, ROUND_40));  // the bottom side has no mask
}

// An SKU layer is present but is not taken for a mask, so the pad counts as exposed, as if the
// side had none.
TEST_F(Soldermask, OnlyMsuAndMslLayersCover) {
  build({{LT_SKU, 10}});
  EXPECT_TRUE(exposed_through_mask(true, 500, 500, ROUND_40));
}

TEST_F(Soldermask, ThePassFlagsExposedPadsOfEachSide) {
  PAD_REC& small = job.add_pad(1, ROUND_20, 100, 100, 1 * 64);
  PAD_REC& large = job.add_pad(1, ROUND_40, 100, 100 + 300, 1 * 64);
  PAD_REC& bottom_pad = job.add_pad(2, ROUND_40, 700, 700, 1 * 64);
  build({{LT_MSU, 10}});
  soldermask_pass();
  EXPECT_EQ(small.net & (EXPOSED_UPPER_FLAG | EXPOSED_LOWER_FLAG), EXPOSED_UPPER_FLAG);
  EXPECT_EQ(large.net & (EXPOSED_UPPER_FLAG | EXPOSED_LOWER_FLAG), 0);
  EXPECT_EQ(bottom_pad.net & (EXPOSED_UPPER_FLAG | EXPOSED_LOWER_FLAG), EXPOSED_LOWER_FLAG);
}

TEST_F(Soldermask, WithoutMaskLayersNothingIsFlagged) {
  PAD_REC& pad = job.add_pad(1, ROUND_20, 100, 100, 1 * 64);
  // A side without a mask is exposed once the other side has one, as the bottom pad above shows;
  // with no mask on either side the pass leaves both flags clear.
  build({});
  soldermask_pass();
  EXPECT_EQ(pad.net & (EXPOSED_UPPER_FLAG | EXPOSED_LOWER_FLAG), 0);
}

}  // namespace
