// The review's marks over the view: segments in their kind's colour, the drill ring, point marks, the
// current violation drawn wide, and the painting that covers (not inverts) the pixels.

#include "view/drc_overlay.h"

#include <gtest/gtest.h>

#include <cmath>

#include "view/overlays.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

// A COLORREF holds red in its low byte and blue in its third, so these values look swapped beside
// the raster's own pixels, which put red above blue under an alpha byte. The painting test
// therefore converts with colorref_to_rgb32 before it compares.
constexpr COLORREF RED = 0x0000FF;
constexpr COLORREF BLUE = 0xFF0000;

// A 1001 x 801 view centred on the origin.
class DrcOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_screen_size(1000, 800);
    view_window.update_pixel_scale();
    view_window.set_centre(0, 0);
  }
  // The window, render target and overlays are globals shared by every test, so each test has to
  // hand them back. Detaching matters most: the painting test attaches an image local to its body,
  // which is already destroyed when this runs.
  void TearDown() override {
    render_target.attach(nullptr, false);
    set_raster_mode(0);
    reset_view_transform();
    reset_overlays();
    drc_overlay_hooks::reset();
  }
  // Expected lines go through the same world_to_screen as the view, so the tests pin down which
  // strokes are built, not the transform's arithmetic.
  static POINT_PAIR screen(const POINT_PAIR& world) {
    lPOINT a, b;
    world_to_screen(a, world.x1, world.y1);
    world_to_screen(b, world.x2, world.y2);
    return {a.x, a.y, b.x, b.y};
  }
  static DRC_MARK mark(POINT_PAIR first, COLORREF colour) {
    DRC_MARK m;
    m.first = first;
    m.colour = colour;
    return m;
  }
};

TEST_F(DrcOverlayTest, SegmentsInTheirColoursAndNothingOffScreen) {
  // The three marks should give 1 + 2 + 0 strokes in list order: one for the gap, two for the mark
  // with a second segment, none for the far one. The -1 means no mark is current, so nothing is
  // widened.
  const POINT_PAIR gap{-20000, 0, -20000, 30000};
  DRC_MARK two = mark({10000, 10000, 30000, 10000}, BLUE);
  two.has_second = true;
  two.second = {10000, -10000, 30000, -10000};
  const POINT_PAIR far{900000000, 900000000, 900000100, 900000000};
  DRC_MARK_LIST list{{mark(gap, RED), two, mark(far, RED)}, -1, false};
  DRC_OVERLAY out;
  build_drc_overlay(list, out);
  ASSERT_EQ(out.strokes.size(), 3u);
  EXPECT_EQ(out.strokes[0].line, screen(gap));
  EXPECT_EQ(out.strokes[0].colour, RED);
  EXPECT_EQ(out.strokes[1].line, screen(two.first));
  EXPECT_EQ(out.strokes[2].line, screen(two.second));
  EXPECT_EQ(out.strokes[2].colour, BLUE);
  EXPECT_TRUE(out.point_marks.empty()) << "segments with two ends get no mark unless asked";
}

TEST_F(DrcOverlayTest, PointViolationsAndXMarkerForAllGetPointMarksAtTheMiddle) {
  const POINT_PAIR point{5000, 5000, 5000, 5000};
  const POINT_PAIR segment{-10000, 0, 10000, 0};
  DRC_MARK_LIST list{{mark(point, RED), mark(segment, RED)}, -1, false};
  DRC_OVERLAY out;
  build_drc_overlay(list, out);
  ASSERT_EQ(out.point_marks.size(), 2u) << "one X (two diagonals) for the single point";
  lPOINT centre;
  world_to_screen(centre, 5000, 5000);
  // Halved as integers, so an odd arm length loses its half pixel.
  const int32_t hx = cursor_cross.arm_x / 2, hy = cursor_cross.arm_y / 2;
  EXPECT_EQ(out.point_marks[0], (POINT_PAIR{centre.x - hx, centre.y - hy, centre.x + hx, centre.y + hy}));

  list.x_marker_for_all = true;
  DRC_OVERLAY all;
  build_drc_overlay(list, all);
  ASSERT_EQ(all.point_marks.size(), 4u);
  world_to_screen(centre, 0, 0);
  // Entries 0 and 1 still belong to the point; the segment's X starts at 2, centred on (0, 0),
  // midway between x = -10000 and 10000.
  EXPECT_EQ(all.point_marks[2], (POINT_PAIR{centre.x - hx, centre.y - hy, centre.x + hx, centre.y + hy}));
}

TEST_F(DrcOverlayTest, DrillRingCirclesTheFirstPointWithTheLargerScreenSide) {
  DRC_MARK ring = mark({0, 0, 200000, 80000}, RED);
  ring.ring = true;
  DRC_OVERLAY out;
  build_drc_overlay({{ring}, -1, false}, out);
  ASSERT_GT(out.strokes.size(), 8u);
  const POINT_PAIR s = screen(ring.first);
  const double radius = std::max(std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1));
  ASSERT_GT(radius, 3);
  // Stroke 0 is not a side of the ring, so the walk starts at 1 and the last side must wrap round
  // to stroke 1. Corners are whole pixels, hence the tolerance of one.
  for (size_t i = 1; i < out.strokes.size(); ++i) {
    const POINT_PAIR& side = out.strokes[i].line;
    EXPECT_NEAR(std::hypot(side.x1 - s.x1, side.y1 - s.y1), radius, 1.0);
    EXPECT_EQ(side.p2(), out.strokes[i + 1 < out.strokes.size() ? i + 1 : 1].line.p1()) << "a closed ring";
  }
}

TEST_F(DrcOverlayTest, CurrentViolationIsDrawnThreePixelsWide) {
  const POINT_PAIR flat{-10000, 0, 10000, 2000}, steep{0, -10000, 2000, 10000};
  DRC_MARK_LIST list{{mark(flat, RED), mark(steep, BLUE)}, 1, false};
  DRC_OVERLAY out;
  build_drc_overlay(list, out);
  ASSERT_EQ(out.strokes.size(), 4u) << "only the current one is widened";
  const POINT_PAIR s = screen(steep);
  // The steep mark spans 2000 by 20000, so its extra strokes shift in x; the flat one, 20000 by
  // 2000, shifts in y instead.
  EXPECT_EQ(out.strokes[2].line, (POINT_PAIR{s.x1 - 1, s.y1, s.x2 - 1, s.y2}));
  EXPECT_EQ(out.strokes[3].line, (POINT_PAIR{s.x1 + 1, s.y1, s.x2 + 1, s.y2}));
  EXPECT_EQ(out.strokes[3].colour, BLUE);

  list.current = 0;
  DRC_OVERLAY first;
  build_drc_overlay(list, first);
  const POINT_PAIR f = screen(flat);
  EXPECT_EQ(first.strokes[1].line, (POINT_PAIR{f.x1, f.y1 - 1, f.x2, f.y2 - 1}));
}

TEST_F(DrcOverlayTest, StrokesCoverThePixelsWithTheirColour) {
  RGB32_IMAGE image(20, 10, 0xFF202020u);
  render_target.attach(&image, false);
  // The size is given as the last column and row: 19 and 9 for a 20 x 10 image.
  set_screen_size(19, 9);
  // An XOR mode is set first so that the last check can tell whether painting restored its line
  // routine.
  set_raster_mode(4);
  DRC_OVERLAY overlay;
  overlay.strokes.push_back({{2, 3, 12, 3}, RED});
  overlay.strokes.push_back({{-5, 8, 40, 8}, BLUE});
  paint_drc_strokes(overlay);
  for (int32_t x = 0; x < 20; ++x) {
    EXPECT_EQ(image.at(x, 3), x >= 2 && x <= 12 ? colorref_to_rgb32(RED) : 0xFF202020u) << x;
    EXPECT_EQ(image.at(x, 8), colorref_to_rgb32(BLUE)) << "clipped to the raster, " << x;
  }
  EXPECT_EQ(image.at(5, 4), 0xFF202020u);
  EXPECT_EQ(render_target.line, line_target_xor) << "the XOR routines come back";
}

}  // namespace
