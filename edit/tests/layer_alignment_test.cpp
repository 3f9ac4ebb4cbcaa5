// Layer moves: typed, centred and aligned moves of whole layers, their reports, refusals (nothing
// moved), the coordinate range, and undo; the automatic offset search under noise.

#include "edit/layer_alignment.h"

#include <random>

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "model/nc_tools.h"
#include "utility/messages.h"

namespace {

// Sets up D code 10 at each use, so a test that has just called clear_database need not do it
// again itself.
uint32_t d10() { return round_aperture(10, 100); }

// Takes the first record of the first bucket, looking in database 0 before the selected database
// 1. The cast is unchecked, so the layer's first bucket must hold pads. A layer with no sublayer
// in either database gives NO_LAYER_OFFSET in both coordinates.
lPOINT first_pad(int layer) {
  for (int db = 0; db < 2; ++db)
    if (SUBLAYER* s = element_dbs[db].layers[layer].first) {
      const auto* p = static_cast<const PAD_REC*>(s->first->first);
      return {p->x, p->y};
    }
  return {NO_LAYER_OFFSET, NO_LAYER_OFFSET};
}

}  // namespace

class LayerAlignment : public EditTest {
 protected:
  void TearDown() override {
    // The displacement is global and would otherwise carry over, as (5, -7) from the first test,
    // into the next one.
    layer_displacement = {};
    EditTest::TearDown();
  }
};

TEST_F(LayerAlignment, MovesReportAndUndo) {
  TEST_FOLDER folder;
  for (int layer = 1; layer <= 3; ++layer) add_pad(0, layer, 1, d10(), layer * 100, 0);
  // Layer 2 now has elements in both databases, yet the report below must count it once: 3 layers,
  // not 4.
  add_trace(1, 2, 1, d10(), 0, 0, 50, 50);  // selected elements move with their layer
  const std::string before = job_file_bytes(folder);
  ASSERT_TRUE(move_layers_by_displacement(5, -7, LAYER_SET(true)));
  // The text has six decimals and one database unit is the last of them: 5 reads 0.000005.
  EXPECT_EQ(status_line_text, "3 layers moved by (0.000005 -0.000007)");
  EXPECT_EQ(first_pad(3), (lPOINT{305, -7}));
  EXPECT_EQ(layer_displacement, (lPOINT{5, -7}));
  // Offsets are indexed by layer number, and a zero entry leaves its layer where it is. With only
  // entry 2 set, the report names that layer instead of giving a count.
  LAYER_OFFSETS offsets{};
  offsets[2] = {1, 1};
  ASSERT_TRUE(move_layers(offsets));
  EXPECT_EQ(status_line_text, "Layer 2 moved by (0.000001 0.000001)");
  // Each move is an undo step of its own, so it takes two calls to get back to the bytes saved
  // before the first.
  undo_last();
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);
}

TEST_F(LayerAlignment, RefusalsMoveNothing) {
  TEST_FOLDER folder;
  // Ten units short of 1000000000: the move by 20 below would take x to 1000000010. Layer 2 could
  // make that move alone, so the byte comparison shows that the range is settled for all layers
  // before one is moved.
  add_pad(0, 1, 1, d10(), 999999990, 0);
  add_pad(0, 2, 1, d10(), 0, 0);
  const std::string before = job_file_bytes(folder);
  EXPECT_FALSE(move_layers_by_displacement(0, 0, LAYER_SET(true)));
  EXPECT_NE(status_line_text.find("Move by 0"), std::string::npos);
  // Layer 1 would leave the coordinate range: neither layer moves.
  EXPECT_FALSE(move_layers_by_displacement(20, 0, LAYER_SET(true)));
  EXPECT_NE(status_line_text.find("Error 60"), std::string::npos) << status_line_text;
  LAYER_OFFSETS offsets{};
  // The offset itself still fits in 32 bits; it is the resulting y of -2000000000 that is out of
  // range.
  offsets[1] = {0, -2000000000};
  EXPECT_FALSE(move_layers(offsets));
  EXPECT_TRUE(job_file_bytes(folder) == before);
  EXPECT_FALSE(undo_available());
}

TEST_F(LayerAlignment, AlignVisibleLayersByCornerPad) {
  struct CASE {
    const char* name;
    std::vector<lPOINT> corners;  // the corner pad of layers 1, 2, ...
    int current;
    std::vector<lPOINT> expected;
  };
  // The target is the corner point that several layers share, even when the current layer is not
  // among them: in the second case layers 1, 3 and 4 agree on (5, 5), so current layer 2 comes
  // over from (9, 9). Two layers agreeing are enough. Only when no two agree does the current
  // layer decide, (12, 10) in the first case.
  const std::vector<CASE> cases = {
      {"no shared point: the current layer's", {{10, 10}, {12, 10}, {14, 10}}, 2, {{12, 10}, {12, 10}, {12, 10}}},
      {"three share, current differs", {{5, 5}, {9, 9}, {5, 5}, {5, 5}}, 2, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}},
      {"two share", {{5, 5}, {9, 9}, {5, 5}}, 2, {{5, 5}, {5, 5}, {5, 5}}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    clear_database(true, false);
    undo_clear();
    for (size_t i = 0; i < c.corners.size(); ++i) {
      const int layer = static_cast<int>(i) + 1;
      // Lies to the lower left, so a search that ignored the requested corner could pick this pad
      // and give another offset.
      add_pad(0, layer, 1, d10(), c.corners[i].x - 500, c.corners[i].y - 300);  // not the corner
      add_pad(0, layer, 1, d10(), c.corners[i].x, c.corners[i].y);
    }
    selection_filter.layer = c.current;
    EXPECT_TRUE(align_visible_layers(ALIGN_GUIDE_PAD, ALIGN_CORNER_UPPER_RIGHT, ALIGN_MATCH_DCODE));
    for (size_t i = 0; i < c.corners.size(); ++i) {
      lRECT box = lRECT::empty();
      element_dbs[0].layers[i + 1].bbox(box, false, false, true);
      // With these bbox flags the box runs through the pad centres: its maximum is 12 for a pad at
      // 12, not 62 as the edge of a 100 wide aperture would be.
      EXPECT_EQ((lPOINT{box.xmax, box.ymax}), c.expected[i]) << "layer " << i + 1;
    }
  }
}

TEST_F(LayerAlignment, AlignRefusals) {
  TEST_FOLDER folder;
  add_pad(0, 1, 1, d10(), 0, 0);
  EXPECT_FALSE(align_visible_layers(ALIGN_GUIDE_PAD, 0, 0));
  EXPECT_EQ(status_line_text, "At least 2 layers need to be visible");
  // From here two layers are visible, so the refusals below come from the guide. Layer 2 has two
  // selected pads where one per layer is wanted, the closest guide wants a single selected element
  // overall and finds three, and there is no trace at all.
  add_pad(1, 2, 1, d10(), 10, 0);
  add_pad(1, 2, 1, d10(), 20, 0);
  add_pad(1, 1, 1, d10(), 5, 5);
  const std::string before = job_file_bytes(folder);
  EXPECT_FALSE(align_visible_layers(ALIGN_GUIDE_SELECTED, 0, 0));
  EXPECT_NE(status_line_text.find("More than one element is selected in layer 2"), std::string::npos);
  EXPECT_FALSE(align_visible_layers(ALIGN_GUIDE_CLOSEST, 0, 0));
  EXPECT_NE(status_line_text.find("More than one element is currently selected."), std::string::npos);
  EXPECT_FALSE(align_visible_layers(ALIGN_GUIDE_TRACE, 0, 0));
  EXPECT_NE(status_line_text.find("This operation needs one reference trace per layer."), std::string::npos);
  EXPECT_TRUE(job_file_bytes(folder) == before);
}

TEST_F(LayerAlignment, ClosestToSelectedGuideAndSelectedElements) {
  add_pad(1, 1, 1, d10(), 1000, 1000);  // the guide
  add_pad(0, 2, 1, d10(), 1100, 1010);
  add_pad(0, 2, 1, d10(), 5000, 5000);
  // This pad is nearest to the guide. Were it matched, layer 3 would move by (-1, -1) and the box
  // corner checked below would be (899, 999).
  add_pad(0, 3, 1, round_aperture(11, 200), 1001, 1001);  // other D code: no match
  add_pad(0, 3, 1, d10(), 900, 1000);
  ASSERT_TRUE(align_visible_layers(ALIGN_GUIDE_CLOSEST, 0, ALIGN_MATCH_DCODE));
  EXPECT_EQ(first_pad(1), (lPOINT{1000, 1000}));
  lRECT box = lRECT::empty();
  element_dbs[0].layers[2].bbox(box, false, false, true);
  // The nearest pad moves by (-100, -10) and takes the far one along to (4900, 4990), so the
  // lower-left corner is the matched pad.
  EXPECT_EQ((lPOINT{box.xmin, box.ymin}), (lPOINT{1000, 1000}));
  box = lRECT::empty();
  element_dbs[0].layers[3].bbox(box, false, false, true);
  EXPECT_EQ((lPOINT{box.xmin, box.ymin}), (lPOINT{1000, 1000}));  // (900, 1000) moved by (100, 0)
}

TEST_F(LayerAlignment, CenterCurrentLayerOnOthers) {
  selection_filter.layer = 1;
  EXPECT_FALSE(center_current_layer_on_others());
  EXPECT_NE(status_line_text.find("There are no visible elements in current layer (1)"), std::string::npos);
  add_pad(0, 1, 1, d10(), 0, 0);
  EXPECT_FALSE(center_current_layer_on_others());
  EXPECT_NE(status_line_text.find("There are no visible elements in the other layers"), std::string::npos);
  add_pad(0, 2, 1, d10(), -100, 0);
  add_pad(0, 2, 1, d10(), 100, 0);
  // The pads at -100 and 100 have their centre at 0, where layer 1 already is, so there is nothing
  // to move although the extents differ.
  EXPECT_FALSE(center_current_layer_on_others());
  EXPECT_EQ(status_line_text, "Current layer is already centered (but boundaries are different)");
  // Layer 2 now reaches from y = 0 to 40, which puts its centre at 20; in x it stays at 0.
  add_pad(0, 2, 1, d10(), 0, 40);
  ASSERT_TRUE(center_current_layer_on_others());
  EXPECT_EQ(first_pad(1), (lPOINT{0, 20}));
}

TEST_F(LayerAlignment, CenterInFrameIndividuallyAndTogether) {
  // The frame is global and is put back on the last line. The checks between are EXPECTs, since a
  // failing ASSERT would return before that.
  const lRECT saved = job_display.frame;
  job_display.frame = {0, 0, 1000, 1000};
  add_pad(0, 1, 1, d10(), 0, 0);
  add_pad(0, 1, 1, d10(), 100, 100);
  add_pad(0, 2, 1, d10(), 2000, 2000);
  add_pad(0, 2, 1, d10(), 2200, 2200);
  // Each layer gets its own offset: layer 1 goes from centre 50 to 500, by 450, and layer 2 from
  // 2100 to 500, by -1600.
  EXPECT_TRUE(center_layers_in_frame(1, 2, false));
  lRECT one = lRECT::empty(), two = lRECT::empty();
  element_dbs[0].layers[1].bbox(one, true, false, true);
  element_dbs[0].layers[2].bbox(two, true, false, true);
  // Widened before the addition, so that the sum of two large coordinates cannot overflow 32 bits.
  EXPECT_EQ((int64_t{one.xmin} + one.xmax) / 2, 500);
  EXPECT_EQ((int64_t{two.ymin} + two.ymax) / 2, 500);
  // Layer 2 now spans 400 to 900 and layer 1, at 450 to 550, lies within that. The common centre
  // is 650, so moving them together shifts both by -150.
  add_pad(0, 2, 1, d10(), 900, 900);
  EXPECT_TRUE(center_layers_in_frame(1, 2, true));
  lRECT all = lRECT::empty();
  element_dbs[0].bbox(all, true, false, true, nullptr);
  EXPECT_EQ((int64_t{all.xmin} + all.xmax) / 2, 500);
  job_display.frame = saved;
}

// Drill hits off their pads by noise below the tolerance give the known offset (up to the anchor
// hit's own noise); with a tolerance below the noise, the closest-match text.
TEST(AlignmentOffset, FindsKnownOffsetUnderNoise) {
  // A fixed seed repeats the same points at every run with the same standard library.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> coordinate(0, 2000000);
  std::uniform_int_distribution<int32_t> noise(-150, 150);
  const auto sorted = [](std::vector<lPOINT> v) {
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    return v;
  };
  std::vector<lPOINT> pads, hits;
  for (int i = 0; i < 400; ++i) pads.push_back({coordinate(random), coordinate(random)});
  const lPOINT offset{12345, -6789};
  // Only every second pad gets a hit, so 200 pads stay unmatched. The offset is subtracted here
  // because the search returns what has to be added to the hits.
  for (size_t i = 0; i < pads.size(); i += 2)
    hits.push_back({pads[i].x - offset.x + noise(random), pads[i].y - offset.y + noise(random)});
  pads = sorted(pads);
  // The noise can change the order in x, so the hits are sorted after it is applied; index i then
  // no longer pairs a hit with its pad.
  hits = sorted(hits);
  std::string message;
  // Two hits differ in noise by at most 300 per axis, a distance of about 424, so a tolerance of
  // 500 admits every true pair whichever hit is the anchor.
  const lPOINT found = find_alignment_offset(hits, pads, 500, message);
  EXPECT_LE(std::abs(found.x - offset.x), 150);
  EXPECT_LE(std::abs(found.y - offset.y), 150);
  EXPECT_EQ(message, "");
  const lPOINT refused = find_alignment_offset(hits, pads, 20, message);
  EXPECT_EQ(refused.x, NO_LAYER_OFFSET);
  EXPECT_NE(message.find("Closest match at "), std::string::npos);
  EXPECT_NE(message.find(" is off by "), std::string::npos);
}
