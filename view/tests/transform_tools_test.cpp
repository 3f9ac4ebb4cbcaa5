// The view's transform tools on small jobs: the two-click Move and Copy Tool, Match Two Points, and
// the absolute origin with its undo; every refusal leaves the job as it was.

#include "view/transform_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "edit/edit_tool.h"
#include "edit/layer_operations.h"
#include "edit/tests/edit_test_support.h"
#include "model/job_file.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/text_units.h"
#include "view/blankouts.h"
#include "view/offscreen.h"
#include "view/point_navigation.h"
#include "view/raster_planes.h"
#include "view/render_target.h"
#include "view/transform.h"

namespace {

// Each test here edits globals: the view window, the job's display state and the raster planes as
// well as the database. The fixture copies the first two before a test and puts them back
// afterwards, so that no test depends on the centre, crosshair, frame or blankouts an earlier one
// left.
class TransformTools : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    // Needed before every test, not once for the suite, because TearDown resets all undo hooks.
    install_transform_tool_hooks();
    saved_view_ = view_window;
    saved_display_ = job_display;
  }
  void TearDown() override {
    view_window = saved_view_;
    job_display = saved_display_;
    reset_raster_planes();
    reset_render_target();
    reset_view_transform();
    drop_blankout_outline();
    undo_hooks::reset_all();
    EditTest::TearDown();
  }
  // Pad positions of one table, layer by layer.
  static std::vector<lPOINT> pads(int db) {
    std::vector<lPOINT> out;
    // Layers count from 1 and MAX_LAYER is included. The result is in layer order first and list
    // order within a layer, so tests with one pad per layer can compare it directly; the others
    // sort it.
    for (int l = 1; l <= MAX_LAYER; ++l)
      for (SUBLAYER* s = element_dbs[db].layers[l].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (b->type == EL_PAD)
            for (EL_REC* r = b->first; r; r = r->next) {
              // The cast holds only because the bucket's type was checked: the records of an
              // EL_PAD bucket are PAD_REC.
              const auto* p = static_cast<const PAD_REC*>(r);
              out.push_back({p->x, p->y});
            }
    return out;
  }

 private:
  VIEW_WINDOW saved_view_;
  JOB_DISPLAY_STATE saved_display_;
};

TEST_F(TransformTools, MatchTransformTakesSourcesOntoDestinations) {
  MATCH_TRANSFORM m;
  const char* refusal = nullptr;
  // The arguments are both sources, then both destinations. The source vector (10, 0) becomes (0,
  // 20), which gives the factor 2 and the quarter turn.
  ASSERT_TRUE(match_transform({0, 0}, {10, 0}, {5, 5}, {5, 25}, m, refusal));
  // A quarter turn counter-clockwise, twice the size.
  for (const auto& [from, to] : {std::pair{dPOINT{10, 0}, dPOINT{5, 25}}, std::pair{dPOINT{0, 0}, dPOINT{5, 5}},
                                 std::pair{dPOINT{0, 10}, dPOINT{-15, 5}}}) {
    // The third pair is not one of the picks and tells a turn from a mirroring: (0, 10) turns to
    // (-10, 0), doubles to (-20, 0) and lands at (-15, 5), where a mirrored match would give (25,
    // 5).
    const dPOINT p = m.apply(from.x, from.y);
    EXPECT_NEAR(p.x, to.x, 1e-9);
    EXPECT_NEAR(p.y, to.y, 1e-9);
  }
  // Two equal points have no direction or length, so neither an angle nor a factor can be derived
  // from them. Equal destinations would shrink everything to one point, and have their own
  // message.
  EXPECT_FALSE(match_transform({3, 3}, {3, 3}, {5, 5}, {5, 25}, m, refusal));
  EXPECT_STREQ(refusal, "Source points are the same");
  EXPECT_FALSE(match_transform({0, 0}, {10, 0}, {5, 5}, {5, 5}, m, refusal));
  EXPECT_STREQ(refusal, "Destination points are the same");
}

TEST_F(TransformTools, MatchTwoPointsMovesTheSelectionOrRefusesOutOfRange) {
  const uint32_t d = round_aperture(10, 100);
  add_pad(1, 1, 1, d, 10000, 0);
  add_pad(1, 1, 1, d, 0, 0);
  add_pad(0, 1, 1, d, 10000, 0);  // not selected: stays
  // Here the order is source, destination, source, destination, unlike the arguments of
  // match_transform. The match is again a quarter turn at twice the size: (10000, 0) goes to (0,
  // 20000) and then, moved by (5000, 5000), to (5000, 25000).
  const lPOINT points[4] = {{0, 0}, {5000, 5000}, {10000, 0}, {5000, 25000}};
  // The result counts the moved pads. The two in table 1 are the selection; the one in table 0
  // sits on a source point too and must not follow.
  EXPECT_EQ(match_two_points(points), 2);
  std::vector<lPOINT> moved = pads(1);
  std::sort(moved.begin(), moved.end(), [](const lPOINT& a, const lPOINT& b) { return a.y < b.y; });
  EXPECT_EQ(moved, (std::vector<lPOINT>{{5000, 5000}, {5000, 25000}}));
  EXPECT_EQ(pads(0), (std::vector<lPOINT>{{10000, 0}}));

  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  // Scaled 100000 times, the pad at 25000 would land far beyond the coordinate range.
  const lPOINT huge[4] = {{0, 0}, {0, 0}, {1, 0}, {100000, 0}};
  // A refusal is -1, not a count. The pad at (5000, 5000) alone would fit, at 500000000 on both
  // axes, but the other's y would be 2500000000. The unchanged job bytes below show that one
  // misfit stops the move for both.
  EXPECT_EQ(match_two_points(huge), -1);
  EXPECT_NE(status_line_text.find("Coordinate exceeds largest allowed value"), std::string::npos) << status_line_text;
  EXPECT_TRUE(job_file_bytes(folder) == before);
}

TEST_F(TransformTools, AbsoluteOriginKeepsThePictureAndUndoes) {
  const uint32_t d = round_aperture(10, 100);
  add_pad(0, 1, 1, d, 1500, 2500);
  add_pad(1, 4, 1, d, -500, 0);
  job_display.frame = {0, 0, 20000, 16000};
  job_display.marked_position = {100, 100};
  view_window.crosshair_x = 1000, view_window.crosshair_y = 2000;
  view_window.set_centre(3000, 4000);
  add_blankout_area({1000, 2000, 1600, 2600});
  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  // Drops the steps recorded while the job was built, so that the undo below can only be the
  // origin's.
  undo_clear();

  // The new origin is subtracted from every position: the pad at (1500, 2500) comes to (500, 500),
  // and the crosshair, which stood on the new origin, to (0, 0).
  ASSERT_TRUE(set_absolute_origin(1000, 2000, 0));
  EXPECT_EQ(pads(0), (std::vector<lPOINT>{{500, 500}}));
  EXPECT_EQ(pads(1), (std::vector<lPOINT>{{-1500, -2000}}));
  EXPECT_EQ(view_window.crosshair_x, 0);
  EXPECT_EQ(view_window.crosshair_y, 0);
  // The centre moves with the elements: every element stays where it was on the screen.
  EXPECT_EQ(view_window.centre_x, 2000);
  EXPECT_EQ(view_window.centre_y, 2000);
  EXPECT_EQ(job_display.frame, (lRECT{-1000, -2000, 19000, 14000}));
  EXPECT_EQ(job_display.marked_position, (lPOINT{-900, -1900}));
  // The area still covers the pad it covered.
  EXPECT_EQ(job_display.blankouts, (std::vector<lRECT>{{0, 0, 600, 600}}));

  ASSERT_TRUE(undo_available());
  // One undo step has to bring back both the database and the view's own state, which the job file
  // comparison alone would not prove; hence the separate checks of blankouts, crosshair and
  // centre.
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);
  EXPECT_EQ(job_display.blankouts, (std::vector<lRECT>{{1000, 2000, 1600, 2600}}));
  EXPECT_EQ(view_window.crosshair_x, 1000);
  EXPECT_EQ(view_window.centre_y, 4000);
}

// The origin's undo and the layer swap's are two kinds of layer-level change: undoing the origin after
// a swap moves the origin back and leaves the swapped layers as they are.
TEST_F(TransformTools, OriginUndoneAfterALayerSwapLeavesTheLayersSwapped) {
  const uint32_t d = round_aperture(10, 100);
  add_pad(0, 1, 1, d, 1500, 2500);
  add_pad(0, 2, 1, d, 3000, 3000);
  update_highest_layers(0x3);
  undo_clear();
  {
    // The scope must close before the origin is set, otherwise the swap and the origin would not
    // be two separate steps for the two undo_last calls below.
    UNDO_GROUP_SCOPE undo;  // a step of its own, as the command gets
    ASSERT_TRUE(layer_operation(LAYER_SWAP, 1, LAYER_SET::single(2), true));
  }
  TEST_FOLDER folder;
  const std::string swapped = job_file_bytes(folder);

  ASSERT_TRUE(set_absolute_origin(1000, 2000, 0));
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == swapped) << "the origin back, the layers still swapped";
  undo_last();
  // The order matters, since pads lists layer 1 before layer 2: with the layers still swapped,
  // (3000, 3000) would come first.
  EXPECT_EQ(pads(0), (std::vector<lPOINT>{{1500, 2500}, {3000, 3000}})) << "then the swap is undone";
}

// The visible layers drawn over the window at 1000 units a pixel, row by row.
std::vector<bool> picture_of(const lRECT& window) {
  OFFSCREEN_RENDER render(false, &window, 1.0, false, nullptr, nullptr, 0, true);
  EXPECT_TRUE(render.is_ready());
  EXPECT_TRUE(render.render(-1));
  std::vector<bool> pixels;
  // The pixels are copied out because both pictures are drawn into the same global plane, and the
  // first must outlive the second rendering.
  for (uint32_t y = 0; y < element_plane.height; ++y)
    for (uint32_t x = 0; x < element_plane.width; ++x) pixels.push_back(element_plane.pixel(x, y));
  return pixels;
}

TEST_F(TransformTools, AbsoluteOriginRendersTheSamePictureAroundTheMovedWindow) {
  set_dcode_shape(30, APERTURE_SHAPE(SHAPE_SQUARE, 7000));
  add_pad(0, 1, 1, dcode_index(30), 6000, 9000);
  add_trace(1, 2, 1, round_aperture(31, 3000), -15000, -4000, 12000, 3000);
  for (int layer : {1, 2}) layer_attrs[layer].cfg.state = LAYER_VISIBLE;
  const lRECT window{-20000, -20000, 21000, 21000};
  const std::vector<bool> before = picture_of(window);
  ASSERT_TRUE(set_absolute_origin(1000, 2000, 0));
  // The window moves by the same (1000, 2000) as the elements: -20000 becomes -21000 in x and
  // -22000 in y, so each pixel covers the same part of the job as before.
  const std::vector<bool> after = picture_of({-21000, -22000, 20000, 19000});
  EXPECT_TRUE(after == before);
  // Two blank pictures would also be equal. The square covers about 49 pixels and the trace, some
  // 28000 long and 3000 wide, about 90, so the count passes 100 only if both were drawn.
  EXPECT_GT(std::count(before.begin(), before.end(), true), 100);
}

TEST_F(TransformTools, AbsoluteOriginRefusesWhatWouldLeaveTheRange) {
  const uint32_t d = round_aperture(10, 100);
  add_pad(0, 1, 1, d, 999999000, 0);
  view_window.crosshair_x = -2000, view_window.crosshair_y = 0;
  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  undo_clear();
  // Subtracting -2000 adds 2000, which would take the pad from 999999000 to 1000001000. The
  // refusal must come before the crosshair moves or an undo step is recorded.
  EXPECT_FALSE(set_absolute_origin(-2000, 0, 0));
  EXPECT_NE(status_line_text.find("Coordinate exceeds largest allowed value"), std::string::npos) << status_line_text;
  EXPECT_TRUE(job_file_bytes(folder) == before);
  EXPECT_EQ(view_window.crosshair_x, -2000);
  EXPECT_FALSE(undo_available());
}

TEST_F(TransformTools, ClicksOfCopyToolCopyFromTheMarkAndMoveFollowsIt) {
  const uint32_t d = round_aperture(10, 100);
  add_pad(1, 1, 1, d, 0, 0);
  lPOINT mark{1000, 1000};
  // Each copy is offset by click minus mark. The mark stays and the original remains the source,
  // so the offsets (1000, 0), (0, 2000) and (3000, 3000) apply to the pad at (0, 0) and do not add
  // up.
  for (const lPOINT click : {lPOINT{2000, 1000}, lPOINT{1000, 3000}, lPOINT{4000, 4000}})
    EXPECT_EQ(move_or_copy_by_click(true, click, mark), 1);
  EXPECT_EQ(mark, (lPOINT{1000, 1000}));
  // Both tables are gathered, so the check does not depend on which one receives the copies.
  std::vector<lPOINT> all = pads(0);
  for (const lPOINT& p : pads(1)) all.push_back(p);
  std::sort(all.begin(), all.end(),
            [](const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  EXPECT_EQ(all, (std::vector<lPOINT>{{0, 0}, {0, 2000}, {1000, 0}, {3000, 3000}}));

  clear_database(true, false);
  add_pad(1, 1, 1, d, 0, 0);
  // The mark is still (1000, 1000). As it follows each move, the offsets are (1000, 0), (0, 2000)
  // and (-2000, -3000), which add up to the last click minus the first mark: (-1000, -1000).
  for (const lPOINT click : {lPOINT{2000, 1000}, lPOINT{2000, 3000}, lPOINT{0, 0}}) {
    EXPECT_EQ(move_or_copy_by_click(false, click, mark), 1);
    EXPECT_EQ(mark, click) << "the mark follows the move";
  }
  EXPECT_EQ(pads(1), (std::vector<lPOINT>{{-1000, -1000}}));
}

// A switch of units scales the elements; the blankout areas follow them both ways, and one that
// would leave the coordinate range goes rather than wrap.
TEST_F(TransformTools, UnitSwitchKeepsBlankoutsOverTheirElements) {
  add_pad(0, 1, 1, round_aperture(10, 100), 1500000, 2500000);
  add_blankout_area({1000000, 2000000, 2000000, 3000000});
  add_blankout_area({-500000, -1000000, 0, 0});
  add_blankout_area({0, 0, 900000000, 10});

  // Inch to mm multiplies by 2.54. The third area's 900000000 would become 2286000000, so that
  // area is dropped, and switching back does not revive it.
  ASSERT_TRUE(set_units(UNIT_MM, false));
  EXPECT_EQ(pads(0), (std::vector<lPOINT>{{3810000, 6350000}}));
  EXPECT_EQ(job_display.blankouts,
            (std::vector<lRECT>{{2540000, 5080000, 5080000, 7620000}, {-1270000, -2540000, 0, 0}}));

  ASSERT_TRUE(set_units(UNIT_INCH, false));
  EXPECT_EQ(pads(0), (std::vector<lPOINT>{{1500000, 2500000}}));
  EXPECT_EQ(job_display.blankouts,
            (std::vector<lRECT>{{1000000, 2000000, 2000000, 3000000}, {-500000, -1000000, 0, 0}}));
}

}  // namespace

// Inch to mm to cm and back with conversion: the view's own lengths (blank-out areas, markers, the
// window's centre and crosshair, the relative origin) follow the data there and come back within one
// database unit.
TEST_F(TransformTools, TheViewsLengthsFollowAUnitsRoundTrip) {
  add_blankout_area({-1000001, 2000000, 3333333, 4000003});
  marker_set = std::make_unique<MARKER_SET>();
  MARKER arrow;
  arrow.kind = MARKER_ARROW;
  arrow.x2 = 0.3, arrow.y2 = 0.4;
  arrow.divisor = 0.000001;  // 300000 by 400000 units
  marker_set->markers = {arrow};
  view_window.centre_x = 1500001, view_window.centre_y = -250000;
  view_window.crosshair_x = 777777, view_window.crosshair_y = 1;
  edit_tool.relative_origin = {-123457, 98765};

  // This test adds no elements, and set_units returns false where the test above, with a pad, gets
  // true. The view's lengths must be converted all the same.
  ASSERT_FALSE(set_units(UNIT_MM, false));
  // The odd inputs make the rounding visible: -1000001 times 2.54 is -2540002.54 and goes to the
  // nearest unit, -2540003.
  EXPECT_EQ(job_display.blankouts.front(), (lRECT{-2540003, 5080000, 8466666, 10160008}));
  EXPECT_EQ(marker_set->markers[0].ends(), (POINT_PAIR{0, 0, 762000, 1016000}));
  EXPECT_EQ(view_window.centre_x, 3810003);
  EXPECT_EQ(edit_tool.relative_origin, (lPOINT{-313581, 250863}));
  ASSERT_FALSE(set_units(UNIT_CM, false));
  ASSERT_FALSE(set_units(UNIT_INCH, false));

  // Every switch rounds to whole units, so the way back may miss the start by one. Both sides are
  // 64-bit, which keeps the subtraction from overflowing.
  const auto near = [](int64_t a, int64_t b) { return a - b >= -1 && a - b <= 1; };
  const lRECT& area = job_display.blankouts.front();
  const POINT_PAIR ends = marker_set->markers[0].ends();
  const struct {
    const char* what;
    int64_t before, after;
  } cases[] = {
      {"blank-out x1", -1000001, area.xmin},
      {"blank-out y1", 2000000, area.ymin},
      {"blank-out x2", 3333333, area.xmax},
      {"blank-out y2", 4000003, area.ymax},
      {"marker x2", 300000, ends.x2},
      {"marker y2", 400000, ends.y2},
      {"centre x", 1500001, view_window.centre_x},
      {"centre y", -250000, view_window.centre_y},
      {"crosshair x", 777777, view_window.crosshair_x},
      {"crosshair y", 1, view_window.crosshair_y},
      {"relative origin x", -123457, edit_tool.relative_origin.x},
      {"relative origin y", 98765, edit_tool.relative_origin.y},
  };
  for (const auto& c : cases) EXPECT_TRUE(near(c.before, c.after)) << c.what << ": " << c.before << " " << c.after;
  remove_all_blankouts();
  // The fixture saves neither the marker set nor the relative origin, so the test clears them
  // itself.
  marker_set.reset();
  edit_tool.relative_origin = {};
}
