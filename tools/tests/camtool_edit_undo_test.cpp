// camtool edit with --undo on F traces that only partly close: the strokes F To Polygons removes
// from among those it leaves come back in their places, so the job file's bytes return.

#include <gtest/gtest.h>

#include <string>

#include "tools/tests/camtool_edit_support.h"

TEST(CamtoolEditUndo, FToPolygonsWithUndoGivesTheJobFileBack) {
  TEST_FOLDER folder;
  // The badge's copper pours as F traces (one bucket of 2512 strokes); then one stroke of a pour
  // moved off its neighbours, so that this contour stays open and its strokes stay among the others.
  const std::string job = make_job(folder, {"haskell-badge-copper-bottom.gbr"});
  const std::string traced = folder / "traced.bin", opened = folder / "opened.bin";
  ASSERT_EQ(run_edit({"poly-op", "1"}, job, "all", traced).status, 0);
  ASSERT_EQ(camtool_run({"edit", "move", "0,-3000", traced, "--select", "window:8731000,6798000,8737000,6799000",
                         "--save", opened})
                .status,
            0);
  const struct {
    const char* tolerance;
    const char* flags;
    const char* select;
    const char* status;
  } cases[] = {
      {"0", "n", "all", "1127 traces converted into 50 polygons. Open found at"},
      {"100", "no", "all", "1127 traces converted into 50 polygons. Open found at"},
      {"0", "o", "all", "1127 traces converted into"},
      // Part of the bucket selected: the selected strokes are split off and come back.
      {"0", "n", "window:8000000,6000000,9000000,7000000", "108 traces converted into 7 polygons"},
  };
  const std::string selected = folder / "selected.bin", out = folder / "out.bin";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flags) + " " + c.select);
    ASSERT_EQ(camtool_run({"edit", "move", "0,0", opened, "--select", c.select, "--save", selected}).status, 0);
    const CAMTOOL_RESULT r =
        camtool_run({"edit", "f-to-poly", c.tolerance, c.flags, opened, "--select", c.select, "--undo", "--save", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    EXPECT_TRUE(read_test_file(out) == read_test_file(selected)) << r.out;
  }
}
