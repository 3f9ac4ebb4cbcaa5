/*
 * Runs the blankout areas through their mask file, their hatch and their removal. The areas live
 * in job_display.blankouts, which the calls under test fill and the checks read directly, so each
 * test has to start and end with none. Mask text is made or parsed under the global job_metric,
 * which decides the scale: 1000000 units are an inch in an inch job and a centimetre in a metric
 * one. Message boxes and beeps are read back from the headless UI, and the hatch from an image
 * attached to render_target.
 */
#include "view/blankouts.h"

#include <gtest/gtest.h>

#include <string>

#include "geometry/polygon_group.h"
#include "model/job_file.h"
#include "platform/headless/headless_ui.h"
#include "utility/testing/test_files.h"
#include "view/point_navigation.h"
#include "view/render_target.h"
#include "view/tests/raster_fixture.h"

namespace {

class BlankoutTest : public RasterTest {
 protected:
  // Areas, shown flag, unit and recorded boxes are all global, so they are set back here before
  // the base class tears down; otherwise the next test would start with them.
  void TearDown() override {
    remove_all_blankouts();
    set_blankouts_shown(false);
    job_metric = saved_metric_;
    platform::headless_ui().reset();
    RasterTest::TearDown();
  }
  static std::string box_text() {
    const auto& boxes = platform::headless_ui().boxes();
    return boxes.empty() ? std::string() : boxes.back().text;
  }

 private:
  // Taken while the fixture is constructed, before the test body can change job_metric.
  bool saved_metric_ = job_metric;
};

// The file carries its unit, so reading converts: 1 inch is written from 1000000 units and comes
// back as 2540000, and -2.5 inches as -6350000.
TEST_F(BlankoutTest, MaskFileOfAnInchJobReadsBackScaledIntoAMetricJob) {
  job_metric = false;
  add_blankout_area({0, 0, 1000000, 500000});
  add_blankout_area({-2500000, 0, 0, 1250000});
  const std::string text = mask_file_text();
  EXPECT_EQ(text, "Quenterra mask file V1\r\nUnits=inch\r\nNumber of masks=2\r\n0 0 1 0.5\r\n-2.5 0 0 1.25\r\n");

  TEST_FOLDER folder;
  const std::string path = folder / "board.msk";
  ASSERT_TRUE(write_mask_file(path.c_str()));
  // With the list emptied, the two areas checked below can only come from the file.
  remove_all_blankouts();
  job_metric = true;
  ASSERT_TRUE(read_mask_file(path.c_str()));
  ASSERT_EQ(job_display.blankouts.size(), 2u);
  EXPECT_EQ(job_display.blankouts[0], (lRECT{0, 0, 2540000, 1270000}));
  EXPECT_EQ(job_display.blankouts[1], (lRECT{-6350000, 0, 0, 3175000}));
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

// A failed parse keeps the areas accepted before the bad line: 1e12 on the second line returns
// false, yet the first area stays. A mask of no extent still uses up one of the announced number,
// so two announced with one point succeed with one area.
TEST_F(BlankoutTest, MaskFileLinesAreCheckedOneByOne) {
  job_metric = false;
  const std::string header = "Quenterra mask file V1\nUnits=inch\n";
  struct CASE {
    const char* name;
    std::string text;
    bool ok;
    std::vector<lRECT> areas;
  } cases[] = {
      {"two of three announced",
       header + "Number of masks=3\n0 0 1 1\n2 2 3 3\n",
       false,
       {{0, 0, 1000000, 1000000}, {2000000, 2000000, 3000000, 3000000}}},
      {"a point is skipped", header + "Number of masks=2\n1 1 1 1\n0 0 1 1\n", true, {{0, 0, 1000000, 1000000}}},
      {"blank lines and blanks",
       "\n  Quenterra mask file V7  \r\n\n Units = in\r\n\r\nNumber of masks=1\n\n  0.5  0 1 2 \n\n",
       true,
       {{500000, 0, 1000000, 2000000}}},
      {"centimetres into an inch job",
       "Quenterra mask file V1\nUnits=CM\nNumber of masks=1\n0 0 2.54 2.54\n",
       true,
       {{0, 0, 1000000, 1000000}}},
      {"beyond the coordinate range",
       header + "Number of masks=2\n0 0 1 1\n0 0 1e12 1\n",
       false,
       {{0, 0, 1000000, 1000000}}},
      {"at the coordinate range",
       header + "Number of masks=1\n-1000 -1000 1000 1000\n",
       true,
       {{-1000000000, -1000000000, 1000000000, 1000000000}}},
      {"unordered", header + "Number of masks=1\n2 0 1 1\n", false, {}},
      {"three numbers", header + "Number of masks=1\n0 0 1\n", false, {}},
      {"another kind of file", "G04 a Gerber file*\nUnits=inch\nNumber of masks=0\n", false, {}},
      {"unknown unit", "Quenterra mask file V1\nUnits=furlong\nNumber of masks=0\n", false, {}},
      {"negative count", header + "Number of masks=-1\n", false, {}},
  };
  for (const CASE& c : cases) {
    // Starting from none makes an empty expected list mean that the parse added nothing.
    remove_all_blankouts();
    EXPECT_EQ(parse_mask_file(c.text), c.ok) << c.name;
    EXPECT_EQ(job_display.blankouts, c.areas) << c.name;
  }
}

TEST_F(BlankoutTest, MalformedFileReportsSyntaxErrorWithItsPath) {
  TEST_FOLDER folder;
  const std::string path = folder / "cr.msk";
  // Line ends of a classic Mac editor: CR alone.
  write_test_file(path, "Quenterra mask file V1\rUnits=inch\rNumber of masks=2\r0 0 1 1\r");
  EXPECT_FALSE(read_mask_file(path.c_str()));
  // Two masks are announced and one follows, hence the error. The one area read shows that CR
  // alone did end the lines.
  EXPECT_EQ(job_display.blankouts.size(), 1u);
  EXPECT_NE(box_text().find("Syntax error in file '" + path + "'"), std::string::npos) << box_text();
}

// The points (24, 24), (31, 24) and (20, 20) lie in both squares. Hatching each square separately
// would XOR them twice and leave them black, so they prove the merge.
TEST_F(BlankoutTest, HatchIsXoredOnceOverTheMergedAreas) {
  RGB32_IMAGE image(64, 48, 0xFF000000u);
  render_target.attach(&image, false);
  // World (x, -y) is raster (x, y): two overlapping squares, raster (8..31, 8..31) and (16..47, 16..39).
  add_blankout_area({8, -31, 31, -8});
  add_blankout_area({16, -39, 47, -16});
  set_blankouts_shown(true);
  EXPECT_TRUE(blankouts_active());
  draw_blankouts();
  // Both diagonals of every 8 x 8 cell, and nothing outside the union.
  for (const PIXEL& p : {PIXEL{24, 24}, PIXEL{31, 24}, PIXEL{20, 20}, PIXEL{41, 33}, PIXEL{9, 9}})
    EXPECT_EQ(image.at(p.first, p.second), 0xFFFFFFFFu) << p.first << "," << p.second;
  // (25, 24) is inside but on neither diagonal, being column 1, row 0 of its cell. (4, 4) and (8,
  // 40) would be on a diagonal but lie outside both squares.
  for (const PIXEL& p : {PIXEL{25, 24}, PIXEL{4, 4}, PIXEL{40, 4}, PIXEL{8, 40}})
    EXPECT_EQ(image.at(p.first, p.second), 0xFF000000u) << p.first << "," << p.second;
  draw_blankouts();
  for (uint32_t pixel : image.pixels) ASSERT_EQ(pixel, 0xFF000000u) << "drawn twice removes the hatch";
  EXPECT_FALSE(render_target.brush_xor) << "the brush is left as it was";
  render_target.release_dc();
}

TEST_F(BlankoutTest, DeleteNearestInTheWindowOrBeep) {
  const lRECT window{0, 0, 1000, 1000};
  add_blankout_area({100, 100, 200, 200});
  add_blankout_area({500, 500, 600, 600});
  add_blankout_area({5000, 5000, 6000, 6000});  // outside the window, though nearest to its corner
  // Beeps are compared with this count, so earlier ones do not matter.
  const size_t beeps = platform::headless_ui().beeps().size();
  EXPECT_TRUE(delete_nearest_blankout({900, 900}, window));
  EXPECT_EQ(job_display.blankouts, (std::vector<lRECT>{{100, 100, 200, 200}, {5000, 5000, 6000, 6000}}));
  EXPECT_TRUE(delete_nearest_blankout({900, 900}, window));
  EXPECT_EQ(job_display.blankouts, (std::vector<lRECT>{{5000, 5000, 6000, 6000}}));
  EXPECT_EQ(platform::headless_ui().beeps().size(), beeps);
  // With no area left in the window the result is still true; only the beep and the unchanged list
  // tell that nothing was deleted.
  EXPECT_TRUE(delete_nearest_blankout({900, 900}, window));
  EXPECT_EQ(platform::headless_ui().beeps().size(), beeps + 1);
  EXPECT_EQ(job_display.blankouts.size(), 1u);
}

TEST_F(BlankoutTest, BoxAndShownFlagFollowTheAreas) {
  lRECT box;
  blankouts_bbox(box);
  // With no areas the box comes back unordered, which is how a caller can tell it from a real one.
  EXPECT_FALSE(box.is_ordered());
  add_blankout_area({300, 50, 10, 20});  // given in any corner order
  add_blankout_area({-5, 0, 0, 400});
  blankouts_bbox(box);
  EXPECT_EQ(box, (lRECT{-5, 0, 300, 400}));
  set_blankouts_shown(true);
  EXPECT_TRUE(nav_state.flags & NAV_BLANKOUTS_SHOWN);
  set_blankouts_shown(false);
  // The two areas are still in the list here, so hiding alone makes them inactive.
  EXPECT_FALSE(blankouts_active());
}

}  // namespace
