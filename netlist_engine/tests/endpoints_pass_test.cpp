#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "geometry/boolean_engine.h"
#include "model/element_db.h"
#include "netlist_engine/contour_tree.h"
#include "netlist_engine/endpoints_pass.h"
#include "netlist_engine/midpoints.h"
#include "netlist_engine/net_numbering.h"
#include "netlist_engine/pad_tree.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "platform/headless/headless_ui.h"
#include "utility/testing/test_files.h"

namespace {

constexpr int32_t END_POINT = 0x01;
int32_t word(int32_t number) { return number * 64 | END_POINT; }

constexpr uint32_t ROUND_100 = 21;
constexpr uint32_t ROUND_100_OFFSET = 22;  // its centre lies 7 units right of the flash

void put_round(uint32_t index, int32_t size, int32_t offset_x = 0) {
  KRX_DCODE_DATA data;
  data.index = static_cast<int32_t>(index);
  data.number = 100 + index;
  data.kind = DCODE_APERTURE;
  data.shape = SHAPE_CIRCLE;
  data.size_x = data.size_y = size;
  data.offset_x = offset_x;
  run.dcodes->put(data, false);
}

SIMPLE_PAD round_pad(int32_t x, int32_t y, int32_t diameter) {
  SIMPLE_PAD pad;
  pad.pad_class = PAD_ROUND;
  pad.x = x;
  pad.y = y;
  pad.width = pad.height = diameter;
  return pad;
}

pkPOLY rect_contour(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  CONTOURS c;
  c.add_rect(x1, y1, x2, y2, 1);
  return std::move(c.polys.front());
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A trace-like contour 3000 x 100 with a pad at each end and one in the middle.
TEST(PadSplitTest, CutsDecideMiddlePadsAndWholeCovers) {
  BOOLEAN_ENGINE_GUARD guard(0);
  const pkPOLY trace = rect_contour(0, 0, 3000, 100);
  PAD_LIST pads = {round_pad(50, 50, 100), round_pad(1500, 50, 100), round_pad(2950, 50, 100)};
  PAD_TREE tree(pads);
  const struct {
    SIMPLE_PAD pad;
    int expected;
  } cases[] = {
      {pads[0], PAD_UNDECIDED},  // an end: one piece remains
      {pads[1], PAD_MIDPOINT},   // the middle: two pieces, each with a pad
      {pads[2], PAD_UNDECIDED},  // the other end
  };
  for (const auto& c : cases) EXPECT_EQ(pad_split_test(c.pad, trace, tree), c.expected) << c.pad.x << "," << c.pad.y;

  // A pad beside a thin trace: its grown circle misses the copper, so the cut grows until it
  // crosses the trace.
  const pkPOLY thin = rect_contour(0, 0, 3000, 10);
  PAD_LIST thin_pads = {round_pad(50, 5, 10), round_pad(2950, 5, 10)};
  PAD_TREE thin_tree(thin_pads);
  EXPECT_EQ(pad_split_test(round_pad(1500, 160, 20), thin, thin_tree), PAD_MIDPOINT);
  EXPECT_EQ(pad_split_test(round_pad(1500, 250, 20), trace, tree), PAD_UNDECIDED);  // only notches it

  const pkPOLY small = rect_contour(0, 0, 100, 100);
  PAD_LIST cover = {round_pad(50, 50, 400)};
  PAD_TREE cover_tree(cover);
  EXPECT_EQ(pad_split_test(cover[0], small, cover_tree), PAD_END_POINT);
}

// Top CPU 1: a trace contour with three pads (the middle one through a D code with an offset) and
// a separate contour with two overlapping pads; bottom CPL 2: one contour with one pad.
class EndpointsPass : public NetlistRunTest {
 protected:
  TEST_JOB job;
  CONTOURS top, bottom;
  TLK_PARAM_BLOCK block{TLK_OPT_MIDPOINTS, 0, 500, 1};
  TEST_FOLDER folder;  // parallel test processes must not share the endpoints files
  std::string base = folder / "endpoints_pass";
  PAD_REC* left = nullptr;
  PAD_REC* middle = nullptr;
  PAD_REC* right = nullptr;
  PAD_REC* first_overlapping = nullptr;
  PAD_REC* second_overlapping = nullptr;
  PAD_REC* bottom_pad = nullptr;

  void SetUp() override {
    NetlistRunTest::SetUp();
    platform::headless_ui().reset();
    remove_files();
  }
  void TearDown() override {
    remove_files();
    NetlistRunTest::TearDown();
  }
  void remove_files() {
    std::remove((base + "." + ENDPOINTS_UPPER_EXTENSION).c_str());
    std::remove((base + "." + ENDPOINTS_LOWER_EXTENSION).c_str());
  }

  void build(bool with_bottom = true) {
    job.set_layer(1, LT_CPU, 1);
    if (with_bottom) job.set_layer(2, LT_CPL, 2);
    left = &job.add_pad(1, ROUND_100, 50, 50, word(1));
    middle = &job.add_pad(1, ROUND_100_OFFSET, 1493, 50, word(1));
    right = &job.add_pad(1, ROUND_100, 2950, 50, word(1));
    first_overlapping = &job.add_pad(1, ROUND_100, 5000, 5050, word(2));
    second_overlapping = &job.add_pad(1, ROUND_100, 5060, 5050, word(2));
    top.add_rect(0, 0, 3000, 100, 1);
    top.add_rect(4900, 4900, 5200, 5200, 2);
    if (with_bottom) {
      bottom_pad = &job.add_pad(2, ROUND_100, 8000, 8000, word(1));
      bottom.add_rect(7900, 7900, 8100, 8100, 1);
    }
    start_test_run(job, block);
    put_round(ROUND_100, 100);
    put_round(ROUND_100_OFFSET, 100, 7);
    run.base_filename = base;
    take_layer_contours(1, top.data(), top.count());
    if (with_bottom) take_layer_contours(2, bottom.data(), bottom.count());
  }
  static bool end_point(const PAD_REC* pad) { return pad->net & END_POINT; }
};

TEST_F(EndpointsPass, MiddleAndFirstOverlappingPadsAreMidpoints) {
  build();
  find_midpoints();
  EXPECT_TRUE(end_point(left));
  EXPECT_FALSE(end_point(middle));
  EXPECT_TRUE(end_point(right));
  EXPECT_FALSE(end_point(first_overlapping));
  EXPECT_TRUE(end_point(second_overlapping));
  EXPECT_TRUE(end_point(bottom_pad));
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(EndpointsPass, WithoutABottomLayerTheCombinedPassStops) {
  build(false);
  try {
    find_midpoints();
    FAIL() << "no exception";
  } catch (const NET_EXCEPTION& e) {
    EXPECT_EQ(e.code, TLK_DATA_ERROR);
  }
  ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
  EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Cannot find both CPU and CPL (for midpoints)");
}

// Per-layer runs leave the outer layers' midpoints keyed by job layer and pad centre, and both
// files exist even when empty; the list read back finds the pad by the same key.
TEST_F(EndpointsPass, PerLayerRunsWriteEndpointsFilesTheExportReadsBack) {
  block.options = TLK_OPT_MIDPOINTS | TLK_OPT_INDIVIDUAL_LAYERS;
  build();
  find_midpoints();
  EXPECT_FALSE(end_point(middle));
  EXPECT_TRUE(end_point(first_overlapping));  // no overlap rule in this mode
  const std::string upper = base + "." + ENDPOINTS_UPPER_EXTENSION;
  const std::string lower = base + "." + ENDPOINTS_LOWER_EXTENSION;
  EXPECT_EQ(file_text(upper), "1 1500 50\n");
  EXPECT_EQ(file_text(lower), "");

  MIDPOINT_LIST list;
  ASSERT_TRUE(list.read(upper));
  PAD_REC flash;
  flash.x = 1493;
  flash.y = 50;
  EL_BUCKET* bucket = nullptr;
  walk_layer_buckets_all(run.params, 1, [&](EL_BUCKET& b) {
    if (b.aperture == ROUND_100_OFFSET) bucket = &b;
  });
  ASSERT_NE(bucket, nullptr);
  EXPECT_TRUE(list.contains(midpoint_key(run.dcode_table(), *bucket, flash)));
  EXPECT_FALSE(list.contains({1, 1493, 50}));
}

TEST_F(EndpointsPass, MalformedEndpointsLinesStopTheRead) {
  const std::string path = base + "." + ENDPOINTS_UPPER_EXTENSION;
  for (const char* text : {"1 2\n", "1 2 x\n", "1 2 3 4\n", "a 1 2\n", "1 2 3\n\n", "1 2 99999999999\n"}) {
    platform::headless_ui().reset();
    std::ofstream(path, std::ios::binary) << text;
    MIDPOINT_LIST list;
    try {
      list.read(path);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const NET_EXCEPTION& e) {
      EXPECT_EQ(e.code, TLK_DATA_ERROR) << text;
    }
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u) << text;
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, "Error parsing temp file");
  }
  MIDPOINT_LIST missing;
  EXPECT_FALSE(missing.read(base + ".no_such_file"));
  EXPECT_TRUE(missing.empty());
}

}  // namespace
