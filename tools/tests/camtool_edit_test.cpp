// camtool edit: the edit commands on jobs made from public Gerber files; with --undo the job file
// comes back byte for byte, refusals change nothing, and bad arguments are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "edit/arcs_to_chords.h"
#include "edit/copy_move.h"
#include "edit/layer_polarity.h"
#include "edit/tests/edit_test_support.h"
#include "model/picking.h"
#include "model/settings_block.h"
#include "tools/tests/camtool_edit_support.h"
#include "utility/str_printf.h"

// The commands that change no drawing keep the picture: the layers exported as one file before and
// after. Jobs of public files, and levels built by a first command where one needs them.
TEST(CamtoolEdit, LayerArcAndBlockCommandsKeepTheImage) {
  if (!gerbv_installed()) GTEST_SKIP() << "gerbv is not installed";
  struct CASE {
    std::vector<std::string> gerbers;
    camtool::ARGS prepare;  // a first command (on everything), when the job needs other levels or layers
    camtool::ARGS op;
    const char* status;
  };
  const std::string polarities = "2-13-2_Polarities_and_Apertures.gbr", copper = "haskell-badge-copper-bottom.gbr";
  const CASE cases[] = {
      {{polarities}, {}, {"separate", "1"}, "Layer 1 separated into 1-"},
      {{copper}, {}, {"separate", "1"}, "Layer 1 separated into 1-"},
      // The second file draws only dark levels: a layer's own clear levels over the layers before it
      // in one file are refused by the export.
      {{polarities, "2-13-1_Two_square_boxes.gbr"}, {}, {"separate-all"}, "Separated Layer"},
      {{polarities}, {"separate-all"}, {"combine", "1"}, " combined into layer 1"},
      {{polarities, copper}, {"separate-all"}, {"combine-all"}, "Combined: 1-"},
      {{polarities, "2-13-1_Two_square_boxes.gbr"}, {"transfer", "4"}, {"compact"}, ""},
      {{"haskell-badge-silkscreen-bottom.gbr"}, {}, {"quadrants"}, "6 arcs broken into 24 quadrant arcs"},
      {{"sample-2-copper-top-panelised.gbr"}, {}, {"ungroup", "all"}, "Done"},
      {{copper}, {}, {"optimize"}, "452 elements deleted/merged"},
      {{"haskell-badge-silkscreen-bottom.gbr"}, {}, {"optimize"}, "1 polarity switch(es) eliminated"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.gerbers.front() + " " + c.op.front());
    TEST_FOLDER folder;
    std::string job = make_job(folder, c.gerbers);
    if (!c.prepare.empty()) {
      const std::string prepared = folder / "prepared.bin";
      const CAMTOOL_RESULT r = run_edit(c.prepare, job, "all", prepared);
      ASSERT_EQ(r.status, 0) << r.err;
      job = prepared;
    }
    const PICTURE before = job_picture(folder, job, "before", nullptr);
    ASSERT_GT(std::count(before.dark.begin(), before.dark.end(), 1), 0) << "no picture of the job";
    const std::string edited = folder / "edited.bin";
    const CAMTOOL_RESULT r = run_edit(c.op, job, "all", edited);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    const PICTURE after = job_picture(folder, edited, "after", &before.window);
    ASSERT_EQ(after.dark.size(), before.dark.size());
    const size_t differ =
        pixels_differing_beyond_edges(before.dark, after.dark, before.window.width, before.window.height);
    EXPECT_LE(differ, before.dark.size() / 1000) << differ << " of " << before.dark.size() << " pixels differ";
  }
}

// Convert Negative To Positive keeps the picture inside the data's box. The layer is drawn by our own
// renderer before and after: a converted default-frame boundary reaches past what 2.5 Gerber output
// holds, so the exported-file road of the other commands cannot take it.
TEST(CamtoolEdit, ConvertNegativeKeepsThePictureInsideTheData) {
  TEST_FOLDER folder;
  std::string text = read_test_file(gerber_examples() + "SMD_prim_20.gbr");
  const size_t format = text.find("%FS");
  ASSERT_NE(format, std::string::npos);
  text.insert(format, "%IPNEG*%\n");
  const std::string negative = folder / "negative.gbr";
  write_test_file(negative, text);
  bool metric = false;
  lRECT box = lRECT::empty();
  std::string why;
  ASSERT_TRUE(imports_cleanly(negative, metric, box, why)) << why;
  const WINDOW window = window_around(box, metric);
  const std::string job = make_job(folder, {negative}), edited = folder / "edited.bin";

  const auto picture = [&](const std::string& job_file, const std::string& png) {
    const CAMTOOL_RESULT r = camtool_run({"render", "--mono", "--dpi", std::to_string(window.dpi), "--window",
                                          window_argument(window), "--out", png, job_file});
    EXPECT_EQ(r.status, 0) << r.err;
    png_test::IMAGE image;
    EXPECT_TRUE(png_test::decode_png(read_test_file(png), image));
    std::vector<uint8_t> dark(image.grey.size());
    for (size_t i = 0; i < dark.size(); ++i) dark[i] = image.grey[i] >= 128;
    return dark;
  };
  const std::vector<uint8_t> before = picture(job, folder / "before.png");
  const size_t dark_before = std::count(before.begin(), before.end(), 1);
  ASSERT_GT(dark_before, before.size() / 10) << "the negative image is dark around the pads";
  ASSERT_LT(dark_before, before.size()) << "and clear where the pads are";

  const CAMTOOL_RESULT r = run_edit({"convert-negative", "1"}, job, "", edited);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> after = picture(edited, folder / "after.png");
  ASSERT_EQ(after.size(), before.size());
  // Inside the data's box the picture stays; beyond it the new boundary (the job frame, or the box
  // grown by 1000 units where the data reach out of the frame) may end before the window does.
  const auto pixel_of = [&](int64_t v, int64_t origin) { return (v - origin) / window.pitch; };
  const int64_t c0 = pixel_of(box.xmin, window.x0) + 2, c1 = pixel_of(box.xmax, window.x0) - 2;
  const int64_t top = window.y0 + int64_t{window.height} * window.pitch;
  const int64_t r0 = pixel_of(top, box.ymax) + 2, r1 = pixel_of(top, box.ymin) - 2;
  for (uint32_t row = 0; row < window.height; ++row)
    for (uint32_t col = 0; col < window.width; ++col)
      if (col < c0 || col > c1 || row < r0 || row > r1)
        after[size_t{row} * window.width + col] = before[size_t{row} * window.width + col];
  EXPECT_LE(pixels_differing_beyond_edges(before, after, window.width, window.height), before.size() / 1000);
}

// The transforms against a standalone script's transform of the exported file: gerbv's pictures of
// our result and of the script's agree. Offsets go to the script in millimetres.
TEST(CamtoolEdit, TransformsAgreeWithAStandaloneTransformOfTheExportedFile) {
  if (!gerbv_installed()) GTEST_SKIP() << "gerbv is not installed";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string script = std::string(FORMATS_TEST_DATA) + "/../../../scripts/transform_gerber.py";
  struct CASE {
    const char* gerber;
    camtool::ARGS op;
    std::string script_op;  // the script's operation; "move" and "copy" take the offset below
    int64_t dx, dy;         // database units; for center, taken from the box of the image
  };
  const char* boxes = "2-13-1_Two_square_boxes.gbr";
  const char* copper = "haskell-badge-copper-bottom.gbr";
  const CASE cases[] = {
      {boxes, {"move", "150000,-70000"}, "move", 150000, -70000},
      {copper, {"move", "-2000000,1000000"}, "move", -2000000, 1000000},
      {boxes, {"copy", "600000,100000"}, "copy", 600000, 100000},
      {"haskell-badge-outline.gbr", {"copy", "300000,0"}, "copy", 300000, 0},
      {copper, {"stretch", "250000,-125000", "-900000000,-900000000,900000000,900000000"}, "move", 250000, -125000},
      {copper, {"center"}, "move", 0, 0},
      {copper, {"scale", "2,2", "origin", "300-400"}, "scale 2 2", 0, 0},
      {copper, {"scale", "1.5,1.5", "origin", "keep"}, "scale 1.5 1.5 keep", 0, 0},
      {boxes, {"scale", "3,3", "origin", "300-400"}, "scale 3 3", 0, 0},
      // Turns and mirrors about a point: the script's operation takes it in millimetres.
      {copper, {"rotate", "150000,-250000", "90"}, "rotate 90", 150000, -250000},
      {boxes, {"rotate", "0,0", "270"}, "rotate 270", 0, 0},
      {copper, {"rotate", "-300000,100000", "180"}, "rotate 180", -300000, 100000},
      {copper, {"mirror", "x", "200000,0"}, "mirror x", 200000, 0},
      {boxes, {"mirror", "y", "0,-100000"}, "mirror y", 0, -100000},
      // Any angle, where round apertures and polygons keep their look: only positions turn.
      {"haskell-badge-silkscreen-bottom.gbr", {"rotate", "150000,-250000", "30"}, "rotate 30", 150000, -250000},
      {"interpolation-mode-fallback.gbr", {"rotate", "-70000,20000", "217.5"}, "rotate 217.5", -70000, 20000},
      {"haskell-badge-silkscreen-top.gbr", {"rotate", "0,0", "-100"}, "rotate -100", 0, 0},
      // Cutting at a window or breaking a trace changes no pixel: the script leaves the file as it is.
      {copper, {"clip", "8500000,6000000,10000000,7500000"}, "move", 0, 0},
      {"2-13-2_Polarities_and_Apertures.gbr", {"clip", "1500000,350000,1650000,700000"}, "move", 0, 0},
      {copper, {"break", "9783465,6930000"}, "move", 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.gerber) + " " + c.op.front());
    TEST_FOLDER folder;
    const std::string job = make_job(folder, {c.gerber}), edited = folder / "edited.bin";
    const PICTURE before = job_picture(folder, job, "before", nullptr);
    ASSERT_FALSE(before.dark.empty());
    const CAMTOOL_RESULT r = run_edit(c.op, job, "all", edited);
    ASSERT_EQ(r.status, 0) << r.err;
    const PICTURE ours = job_picture(folder, edited, "ours", nullptr);
    ASSERT_GT(std::count(ours.dark.begin(), ours.dark.end(), 1), 0) << "no picture of the result";

    // The centre goes to the centre of the job's frame.
    int64_t dx = c.dx, dy = c.dy;
    if (c.op.front() == "center") {
      ASSERT_TRUE(load_job_file(job, false));
      const lRECT frame = job_display.frame;
      clear_database(true, false);
      dx = (int64_t{frame.xmin} + frame.xmax) / 2 - (before.box.xmin + before.box.xmax) / 2;
      dy = (int64_t{frame.ymin} + frame.ymax) / 2 - (before.box.ymin + before.box.ymax) / 2;
    }
    const double per_mm = before.metric ? 100000.0 : 1000000.0 / 25.4;
    std::string operation = c.script_op;
    if (c.script_op == "move" || c.script_op == "copy" || c.op.front() == "rotate" || c.op.front() == "mirror")
      operation += str_printf(" %.6f %.6f", dx / per_mm, dy / per_mm);
    const std::string theirs_gerber = folder / "theirs.gbr";
    ASSERT_EQ(
        std::system(("python3 '" + script + "' '" + before.gerber + "' '" + theirs_gerber + "' " + operation).c_str()),
        0);
    const std::vector<uint8_t> theirs = gerber_picture(theirs_gerber, folder / "theirs.png", ours.window);
    ASSERT_EQ(theirs.size(), ours.dark.size());
    const size_t differ = pixels_differing_beyond_edges(ours.dark, theirs, ours.window.width, ours.window.height);
    EXPECT_LE(differ, ours.dark.size() / 1000) << differ << " of " << ours.dark.size() << " pixels differ";
  }
}

TEST(CamtoolEdit, EveryBuiltCommandWithUndoGivesTheJobFileBack) {
  TEST_FOLDER folder;
  const std::string job =
      make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr", "SMD_prim_20.gbr", "4-6-4_Nested_blocks.gbr"});
  const std::string out = folder / "out.bin";
  const camtool::ARGS commands[] = {
      {"edit", "move", "1000,-2000", job, "--select", "all"},
      {"edit", "copy", "5000,0", job, "--select", "layers:1-2"},
      {"edit", "replicate", "10", job, "--select", "layers:1,3"},
      {"edit", "transfer", "10", job, "--select", "layers:1,3"},
      {"edit", "center", job, "--select", "dcode:10"},
      {"edit", "stretch", "300,300", "-900000000,-900000000,900000000,900000000", job, "--select", "all"},
  };
  const std::string selected = folder / "selected.bin";
  for (camtool::ARGS args : commands) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    // The same selection, saved by a move by nothing: the job the undo must give back.
    const std::string spec = args.back();
    ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", spec, "--save", selected}).status, 0);
    args.insert(args.end(), {"--undo", "--save", out});
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.find(" restored") != std::string::npos || r.out.find(" undone") != std::string::npos) << r.out;
    EXPECT_TRUE(read_test_file(out) == read_test_file(selected)) << r.out;
  }
  // Onto occupied layers too, every bucket back in its place in its level.
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "all", "--save", selected}).status, 0);
  ASSERT_EQ(camtool_run({"edit", "transfer", "1", job, "--select", "all", "--undo", "--save", out}).status, 0);
  EXPECT_TRUE(read_test_file(out) == read_test_file(selected));
}

TEST(CamtoolEdit, MoveReportsItsCountAndTransferGoesToConsecutiveLayers) {
  TEST_FOLDER folder;
  const std::string job =
      make_job(folder, {"2-13-1_Two_square_boxes.gbr", "2-13-1_Two_square_boxes.gbr", "2-13-1_Two_square_boxes.gbr"});
  CAMTOOL_RESULT r = camtool_run({"edit", "move", "100,0", job, "--select", "layers:1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" moved"), std::string::npos) << r.out;

  // Layers 1 and 3 to 10 and 11.
  r = camtool_run({"edit", "transfer", "10", job, "--select", "layers:1,3", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("layer=10 "), std::string::npos);
  EXPECT_NE(r.out.find("layer=11 "), std::string::npos);
  EXPECT_NE(r.out.find("layer=2 "), std::string::npos);
  EXPECT_EQ(r.out.find("layer=1 "), std::string::npos);
  EXPECT_EQ(r.out.find("layer=3 "), std::string::npos);
}

TEST(CamtoolEdit, RefusalsChangeNothingAndBadArgumentsAreRefused) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-1_Two_square_boxes.gbr", "2-13-1_Two_square_boxes.gbr"});
  const std::string out = folder / "out.bin", selected = folder / "selected.bin";
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "all", "--save", selected}).status, 0);
  struct CASE {
    camtool::ARGS args;
    int status;
    const char* message;
  };
  const CASE cases[] = {
      {{"edit", "transfer", "256", job, "--select", "all"}, 1, "Error 98: Invalid layer number: 256"},
      {{"edit", "transfer", "255", job, "--select", "all"}, 1, "Error 98: Invalid layer number: 256"},
      {{"edit", "replicate", "0", job, "--select", "all"}, 1, "Error 98: Invalid layer number: 0"},
      {{"edit", "move", "2000000000,0", job, "--select", "all"}, 1, "Error 60: Coordinate exceeds"},
      {{"edit", "stretch", "0,-2000000000", "0,0,1,1", job, "--select", "all"}, 1, "Error 60: Coordinate exceeds"},
      {{"edit", "convert-negative", "1-2", job, "--select", "all"}, 1, "There are no negative layers to process"},
      {{"edit", "separate", "256", job}, 2, "cannot read '256': a whole number from 1 to 255"},
      {{"edit", "tool", job}, 2, "usage:"},
      {{"edit", "tool", "1", "0,0", job}, 2, "cannot read '1'"},
      {{"edit", "tool", "3", "0,0", "0,0", job, "--select", "all"}, 1, ""},
      {{"edit", "move", "1,x", job}, 2, "cannot read '1,x'"},
      {{"edit", "move", "1,1", job, "--select", "nothing"}, 2, "cannot read '--select nothing'"},
      // A layer past the int range is named as typed.
      {{"edit", "move", "1,1", job, "--select", "layers:99999999999"},
       2,
       "Error 158: Invalid layer number: 99999999999 Must be between 1 and 255"},
  };
  for (CASE c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    c.args.insert(c.args.end(), {"--save", out, "--dump"});
    std::filesystem::remove(out);
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 1) expect_failed_and_unsaved(r, out, selected);
  }
}

// An operation that finds nothing to do says why with its numbered message, and saves nothing.
TEST(CamtoolEdit, OperationsThatDoNothingSayWhy) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-1_Two_square_boxes.gbr", "2-13-1_Two_square_boxes.gbr"});
  const std::string out = folder / "out.bin";
  const struct {
    camtool::ARGS args;
    const char* message;
  } cases[] = {
      {{"combine", "3"}, "Error 103: There are no visible elements in current layer (3)"},
      {{"combine", "1", "--board", "2=9"}, "Error 19: Null operation No visible layer next to layer 1 holds elements"},
      {{"expose", "1"}, "Error 19: Null operation The lowest level of layer 1 is dark"},
      {{"expose", "3"}, "Error 103: There are no visible elements in current layer (3)"},
      {{"tool", "23", "0,0", "--select", "all"}, "The edit tool's operation 23 needs another point after 1"},
      {{"trim-pair", "--select", "all"}, "Trim Traces needs two selected traces or arcs; the selection holds "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    camtool::ARGS args{"edit"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {job, "--save", out});
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(CamtoolEdit, ArcSwellAndScaleCommandsReportAndUndo) {
  TEST_FOLDER folder;
  const std::string job =
      make_job(folder, {"haskell-badge-silkscreen-bottom.gbr", "2-13-2_Polarities_and_Apertures.gbr"});
  const std::string out = folder / "out.bin", selected = folder / "selected.bin";
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "all", "--save", selected}).status, 0);
  struct CASE {
    camtool::ARGS args;
    const char* status;
  };
  const CASE cases[] = {
      {{"edit", "quadrants", job}, "7 arcs broken into 28 quadrant arcs"},
      {{"edit", "convert-arcs", "quadrants", job}, "7 arcs broken into 28 quadrant arcs"},
      {{"edit", "chords", "angle:25", job}, "7 arcs converted to 98 chords"},
      {{"edit", "convert-arcs", "length:400000", job}, "7 arcs converted to 28 chords"},
      {{"edit", "swell", "200", "200-250", job}, " elements swelled by "},
      {{"edit", "scale", "2,1", "origin", "300-400", job}, " elements scaled by (2, 1)"},
      {{"edit", "scale", "1.5,1.5", "center", "keep", job}, " elements scaled by 1.5"},
  };
  for (CASE c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    c.args.insert(c.args.end(), {"--select", "all", "--undo"});
    camtool::ARGS saving = c.args;
    saving.insert(saving.end(), {"--save", out});
    const CAMTOOL_RESULT r = camtool_run(saving);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    EXPECT_TRUE(read_test_file(out) == read_test_file(selected));
  }
  const CASE refusals[] = {
      {{"edit", "chords", "angle:0", job}, "cannot read 'angle:0'"},
      {{"edit", "scale", "0,1", "origin", "keep", job}, "cannot read '0,1'"},
      {{"edit", "swell", "100", "nonsense", job}, "cannot read 'nonsense': nonsense is not a valid D Code range"},
  };
  for (const CASE& c : refusals) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.status), std::string::npos) << r.err;
  }
}

TEST(CamtoolEdit, PolarityCommandsReportAndUndoGivesTheListingBack) {
  TEST_FOLDER folder;
  const std::string job =
      make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr", "2-13-1_Two_square_boxes.gbr", "SMD_prim_20.gbr"});
  const std::string separated = folder / "separated.bin";
  const CAMTOOL_RESULT split = camtool_run({"edit", "separate-all", job, "--save", separated});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_NE(split.out.find("Separated Layer"), std::string::npos) << split.out;
  struct CASE {
    camtool::ARGS args;
    const char* status;
  };
  const CASE cases[] = {
      {{"edit", "separate", "1", job}, "Layer 1 separated into 1-"},
      {{"edit", "separate-all", job}, "Separated Layer"},
      {{"edit", "combine", "1", separated}, " combined into layer 1"},
      {{"edit", "combine-all", separated}, "Combined: 1-"},
      {{"edit", "raise", job, "--select", "window:-100000000,-100000000,100000000,0"}, "Done"},
  };
  for (CASE c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    // The listing of the job as loaded (a move by nothing changes nothing).
    const std::string file = c.args.back() == separated ? separated : job;
    const CAMTOOL_RESULT before = camtool_run({"edit", "move", "0,0", file, "--dump"});
    c.args.insert(c.args.end(), {"--undo", "--dump"});
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    if (c.args[1] != "raise") {
      EXPECT_EQ(r.out.substr(r.out.find("UNITS")), before.out.substr(before.out.find("UNITS")));
    }
  }
}

TEST(CamtoolEdit, ToolClicksInsertAndUndoGivesTheJobFileBack) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-1_Two_square_boxes.gbr"});
  const std::string out = folder / "out.bin";
  struct CASE {
    camtool::ARGS clicks;
    const char* status;
  };
  const CASE cases[] = {
      {{"2", "0,0", "5000,5000"}, "One element inserted"},
      {{"3", "0,0", "100000,0", "100000,50000"}, "One element inserted"},
      {{"5", "0,0", "200000,100000"}, "2 elements inserted"},
      {{"8", "0,0", "200000,100000"}, "3 elements inserted"},
      {{"9", "0,0", "200000,100000"}, "4 elements inserted"},
      {{"11", "0,0", "20000,0"}, "One element inserted"},
      {{"14", "0,0", "200000,0", "200000,90000"}, "One element inserted"},
      {{"16", "0,0", "50000,0", "0,70000"}, "One element inserted"},
  };
  for (const CASE& c : cases) {
    camtool::ARGS args{"edit", "tool"};
    args.insert(args.end(), c.clicks.begin(), c.clicks.end());
    SCOPED_TRACE(c.clicks[0]);
    args.insert(args.end(), {job, "--dump"});
    const CAMTOOL_RESULT inserted = camtool_run(args);
    EXPECT_EQ(inserted.status, 0) << inserted.err;
    EXPECT_NE(inserted.out.find(c.status), std::string::npos) << inserted.out;
    args.pop_back();
    args.insert(args.end(), {"--undo", "--save", out});
    EXPECT_EQ(camtool_run(args).status, 0);
    EXPECT_TRUE(read_test_file(out) == read_test_file(job));
  }
}

TEST(CamtoolEdit, StepAndRepeatCommandsUndoAndRefuse) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr", "SMD_prim_20.gbr"});
  const std::string out = folder / "out.bin", selected = folder / "selected.bin", blocks = folder / "blocks.bin";
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "layers:1", "--save", selected}).status, 0);
  const CAMTOOL_RESULT made = camtool_run(
      {"edit", "sr-new", "3,2", "200,100", "edges", "blocks", job, "--select", "layers:1", "--save", blocks});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("23 elements step-and-repeated"), std::string::npos) << made.out;
  const std::string blocks_selected = folder / "blocks_selected.bin";
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", blocks, "--select", "blocks", "--save", blocks_selected}).status, 0);
  struct CASE {
    camtool::ARGS args;
    std::string expected;  // the file the undo must give back
  };
  const CASE cases[] = {
      {{"edit", "sr-new", "3,2", "200,100", "edges", "blocks", job, "--select", "layers:1"}, selected},
      {{"edit", "sr-new", "3,2", "200,100", "edges", "copies", job, "--select", "layers:1"}, selected},
      {{"edit", "recent", "2 X 2, 0.5, 0.25", job, "--select", "layers:1"}, selected},
      {{"edit", "sr-change", "2,5", "300000,-400000", blocks, "--select", "blocks"}, blocks_selected},
      {{"edit", "one-up", "selected", blocks, "--select", "blocks"}, blocks_selected},
      {{"edit", "one-up", "all", blocks, "--select", "blocks"}, blocks_selected},
      {{"edit", "ungroup", "selected", blocks, "--select", "blocks"}, blocks_selected},
      {{"edit", "ungroup", "all", blocks, "--select", "blocks"}, blocks_selected},
  };
  for (CASE c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    c.args.insert(c.args.end(), {"--undo", "--save", out});
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_test_file(out) == read_test_file(c.expected)) << r.out;
  }
  const CASE refusals[] = {
      {{"edit", "sr-new", "0,2", "10,10", "steps", "blocks", job}, "Error 8: Bad parameter(s)"},
      {{"edit", "sr-new", "3,1", "900000000,0", "steps", "copies", job}, "Error 60: Coordinate exceeds"},
      {{"edit", "sr-change", "1,1", "1,1", job}, "Can't find step-and-repeat"},
  };
  for (CASE c : refusals) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    c.args.insert(c.args.end(), {"--select", "layers:1", "--save", out, "--dump"});
    std::filesystem::remove(out);
    const CAMTOOL_RESULT r = camtool_run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    expect_failed_and_unsaved(r, out, selected);
  }
}

// Seeded random edit scripts on a job of public files: a few commands with random arguments, then as
// many undos give the job file's bytes back. Separate All is not among them: its undo re-runs the
// inverse (a combine), which gives the image back but not the selection, so not the same bytes.
class RandomEditScripts : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    install_selection_filter();
  }
};

TEST_F(RandomEditScripts, AsManyUndosGiveTheJobFileBack) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr",
                                            "haskell-badge-silkscreen-bottom.gbr", "4-6-4_Nested_blocks.gbr"});
  using RANDOM = std::mt19937;
  auto offset = [](RANDOM& random) { return std::uniform_int_distribution<int32_t>(-3000000, 3000000)(random); };
  struct OP {
    const char* name;
    bool (*run)(RANDOM&, int32_t, int32_t);
  };
  const OP ops[] = {
      {"move",
       [](RANDOM&, int32_t dx, int32_t dy) {
         return move_delta = {dx, dy}, copy_selection(COPY_MODE_MOVE, 0) >= 0;
       }},
      {"copy",
       [](RANDOM&, int32_t dx, int32_t dy) {
         return move_delta = {dx, dy}, copy_selection(COPY_MODE_COPY, 0) >= 0;
       }},
      {"replicate",
       [](RANDOM& r, int32_t, int32_t) {
         return copy_selection(COPY_MODE_REPLICATE, std::uniform_int_distribution<int>(1, 20)(r)) >= 0;
       }},
      {"transfer",
       [](RANDOM& r, int32_t, int32_t) {
         return copy_selection(COPY_MODE_TRANSFER, std::uniform_int_distribution<int>(1, 20)(r)) >= 0;
       }},
      {"center", [](RANDOM&, int32_t, int32_t) { return copy_selection(COPY_MODE_CENTRE, 0) >= 0; }},
      {"stretch",
       [](RANDOM&, int32_t dx, int32_t dy) {
         move_delta = {dx / 10, dy / 10};
         return stretch_in_window({std::min(dx, dy), std::min(dx, dy), std::max(dx, dy) + 1, std::max(dx, dy) + 1});
       }},
      {"combine-all", [](RANDOM&, int32_t, int32_t) { return combine_all_command(); }},
      {"raise", [](RANDOM&, int32_t, int32_t) { return raise_to_top_command(); }},
      {"quadrants",
       [](RANDOM&, int32_t, int32_t) { return arcs_selection_command(ID_ARCS_TO_QUADRANTS_SELECTION) >= 0; }},
  };
  // Room for every step: none is dropped for memory.
  undo_memory.limit = 1u << 30;
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    // Each script on the job as loaded fresh, as camtool would.
    JobTest::TearDown();
    ASSERT_TRUE(load_job_file(job, false));
    select_passing_elements(0, LAYER_SET(true), nullptr, false, true);
    const std::string original = job_file_bytes(folder);
    RANDOM random(seed);
    std::string script;
    int steps = 0;
    for (int i = 0; i < 6; ++i) {
      const OP& op = ops[std::uniform_int_distribution<size_t>(0, std::size(ops) - 1)(random)];
      const int32_t dx = offset(random), dy = offset(random);
      // A refused command (a range left) or one with nothing to do records no undo step.
      const size_t recorded = undo_history.steps.size();
      const bool done = op.run(random, dx, dy);
      script += std::string(" ") + op.name + "(" + std::to_string(dx) + "," + std::to_string(dy) + ")" +
                (done ? "" : "(refused)");
      steps += undo_history.steps.size() > recorded;
    }
    SCOPED_TRACE(script);
    for (int i = 0; i < steps; ++i) {
      ASSERT_TRUE(undo_available());
      undo_last();
    }
    EXPECT_TRUE(job_file_bytes(folder) == original);
    undo_clear();
  }
  undo_memory = UNDO_MEMORY{};
}

// The polygon commands: Strips, Separate Holes then Group Holes, and Polygons To F then F To
// Polygons keep gerbv's picture; each command with --undo gives the job file back.
TEST(CamtoolEdit, PolygonCommandsKeepThePictureAndUndo) {
  TEST_FOLDER folder;
  // A square region with two square regions inside it: Group Holes makes them its holes.
  const std::string gerber = folder / "holes.gbr";
  write_test_file(gerber,
                  "%FSLAX26Y26*%\n%MOMM*%\n%LPD*%\nG01*\n"
                  "G36*\nX0Y0D02*\nX10000000Y0D01*\nX10000000Y10000000D01*\nX0Y10000000D01*\nX0Y0D01*\nG37*\n"
                  "G36*\nX3000000Y3000000D02*\nX7000000Y3000000D01*\nX7000000Y7000000D01*\nX3000000Y7000000D01*\n"
                  "X3000000Y3000000D01*\nG37*\n"
                  "G36*\nX8000000Y8000000D02*\nX9000000Y8000000D01*\nX9000000Y9000000D01*\nX8000000Y9000000D01*\n"
                  "X8000000Y8000000D01*\nG37*\nM02*\n");
  const std::string plain = make_job(folder, {gerber});
  const std::string grouped_job = folder / "grouped.bin";
  const CAMTOOL_RESULT grouped = run_edit({"poly-op", "7"}, plain, "all", grouped_job);
  ASSERT_EQ(grouped.status, 0) << grouped.err;
  EXPECT_NE(grouped.out.find("3 polygons grouped, 1 resulting"), std::string::npos) << grouped.out;
  // Through F traces and back once: F To Polygons gives the grouped polygon back.
  const std::string traced = folder / "traced.bin", job = folder / "job.bin";
  ASSERT_EQ(run_edit({"poly-op", "1"}, grouped_job, "all", traced).status, 0);
  const CAMTOOL_RESULT back = run_edit({"f-to-poly", "0", "n"}, traced, "all", job);
  EXPECT_NE(back.out.find("12 traces converted into one polygon"), std::string::npos) << back.out;

  const std::string selected = folder / "selected.bin", out = folder / "out.bin";
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "all", "--save", selected}).status, 0);
  const camtool::ARGS undone[] = {{"poly-op", "1"}, {"poly-op", "2"}, {"poly-op", "3,1000"}, {"poly-op", "4"},
                                  {"poly-op", "5"}, {"poly-op", "6"}, {"poly-op", "7"},      {"split"}};
  for (camtool::ARGS op : undone) {
    SCOPED_TRACE(op.front() + " " + op.back());
    op.insert(op.end(), {"--undo"});
    const CAMTOOL_RESULT r = run_edit(op, job, "all", out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_test_file(out) == read_test_file(selected)) << r.out;
  }

  if (!gerbv_installed()) GTEST_SKIP() << "gerbv is not installed";
  const PICTURE before = job_picture(folder, job, "before", nullptr);
  ASSERT_GT(std::count(before.dark.begin(), before.dark.end(), 1), 0) << "no picture of the job";
  const std::vector<camtool::ARGS> sequences[] = {
      {{"poly-op", "5"}},
      {{"poly-op", "6"}, {"poly-op", "7"}},
      {{"poly-op", "1"}, {"f-to-poly", "0", "n"}},
  };
  for (const auto& steps : sequences) {
    SCOPED_TRACE(steps.front().back());
    std::string current = job;
    for (size_t i = 0; i < steps.size(); ++i) {
      const std::string next = folder / ("step" + std::to_string(i) + ".bin");
      const CAMTOOL_RESULT r = run_edit(steps[i], current, "all", next);
      ASSERT_EQ(r.status, 0) << r.err;
      current = next;
    }
    const PICTURE after = job_picture(folder, current, "after", &before.window);
    ASSERT_EQ(after.dark.size(), before.dark.size());
    const size_t differ =
        pixels_differing_beyond_edges(before.dark, after.dark, before.window.width, before.window.height);
    EXPECT_LE(differ, before.dark.size() / 1000) << differ << " of " << before.dark.size() << " pixels differ";
  }
}

// A 1 x 1 inch square of F strokes (zero-size D11) whose last stroke ends off its corner: F To
// Polygons reports the gap from that end to the corner, not to where the tracing started, and the
// tolerance that bridges that gap closes the square while a smaller one does not.
TEST(CamtoolEdit, FToPolygonsReportsTheGapAtTheOpenEnd) {
  const struct {
    const char* last_point;
    const char* gap;
    const char* closes;  // a tolerance that closes it; one below does not
    const char* stays_open;
  } cases[] = {
      {"X0Y30000", "(gap=0.03)", "31000", "29000"},
      {"X200000Y0", "(gap=0.2)", "200000", "199999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_point);
    TEST_FOLDER folder;
    const std::string gerber = folder / "square.gbr";
    write_test_file(gerber, std::string("%FSLAX26Y26*%\n%MOIN*%\n%ADD11R,0X0*%\nD11*\nX0Y0D02*\nX1000000Y0D01*\n"
                                        "X1000000Y1000000D01*\nX0Y1000000D01*\n") +
                                c.last_point + "D01*\nM02*\n");
    const std::string job = make_job(folder, {gerber}), out = folder / "out.bin";
    const CAMTOOL_RESULT open = run_edit({"f-to-poly", "100", "-"}, job, "all", out);
    EXPECT_NE(open.out.find(std::string("No polygons found. Open found at 0 0 ") + c.gap), std::string::npos)
        << open.out;
    EXPECT_NE(run_edit({"f-to-poly", c.stays_open, "-"}, job, "all", out).out.find("No polygons found"),
              std::string::npos);
    const CAMTOOL_RESULT closed = run_edit({"f-to-poly", c.closes, "-"}, job, "all", out);
    EXPECT_NE(closed.out.find("4 traces converted into one polygon"), std::string::npos) << closed.out;
  }
}

namespace {

// A job of F strokes (zero-size D11, inches) drawn by the Gerber moves.
std::string f_stroke_job(const TEST_FOLDER& folder, const std::string& moves) {
  const std::string gerber = folder / "strokes.gbr";
  write_test_file(gerber, "%FSLAX26Y26*%\n%MOIN*%\n%ADD11R,0X0*%\nD11*\n" + moves + "M02*\n");
  return make_job(folder, {gerber});
}

// The vertices of the first polygon of a dump listing.
std::vector<lPOINT> first_polygon(const std::string& dump) {
  std::vector<lPOINT> points;
  const size_t at = dump.find(" POLY closed ");
  if (at == std::string::npos) return points;
  std::istringstream line(dump.substr(at + 13, dump.find('\n', at) - at - 13));
  for (std::string word; line >> word;) {
    lPOINT p;
    if (std::sscanf(word.c_str(), "%d,%d", &p.x, &p.y) == 2) points.push_back(p);
  }
  return points;
}

}  // namespace

// A square of F strokes with gaps at two corners, bridged within the tolerance: each bridge is a
// straight edge from one stroke's end to the next one's start, so both corners stay and the
// polygon covers the whole square inch.
TEST(CamtoolEdit, FToPolygonsKeepsTheCornersAtBridgedGaps) {
  TEST_FOLDER folder;
  const std::string job = f_stroke_job(folder,
                                       "X0Y0D02*\nX1000000Y0D01*\nX1000000Y970000D01*\nX1000000Y1000000D02*\n"
                                       "X0Y1000000D01*\nX0Y200000D01*\n");
  const CAMTOOL_RESULT r = camtool_run({"edit", "f-to-poly", "200000", "-", job, "--select", "all", "--dump"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 traces converted into one polygon"), std::string::npos) << r.out;
  const std::vector<lPOINT> polygon = first_polygon(r.out);
  for (const lPOINT corner : {lPOINT{0, 0}, lPOINT{1000000, 0}, lPOINT{1000000, 1000000}, lPOINT{0, 1000000}})
    EXPECT_NE(std::find(polygon.begin(), polygon.end(), corner), polygon.end())
        << corner.x << "," << corner.y << " in " << r.out;
  double twice = 0;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const lPOINT& p = polygon[i];
    const lPOINT& q = polygon[(i + 1) % polygon.size()];
    twice += double(p.x) * q.y - double(q.x) * p.y;
  }
  EXPECT_EQ(std::fabs(twice) / 2, 1e12) << r.out;
}

// Open strokes are reported at the gap between two free ends (ends no other stroke shares): a U whose
// first stroke is a thousandth long, an open V, an X cut at its crossing, a lone stroke and a spur
// off a square; a stroke never closes on itself, and the count is of the polygons made, not of the
// pieces the cutting put back as traces.
TEST(CamtoolEdit, FToPolygonsReportsTheGapBetweenFreeEndsAndCountsOnlyPolygons) {
  const std::string u = "X0Y1000000D02*\nX0Y999000D01*\nX0Y0D01*\nX50000Y0D01*\nX50000Y1000000D01*\n";
  const std::string v = "X0Y1000000D02*\nX0Y0D01*\nX1000000Y0D01*\n";
  const std::string x = "X0Y0D02*\nX1000000Y1000000D01*\nX0Y1000000D02*\nX1000000Y0D01*\n";
  const std::string lone = "X0Y0D02*\nX1000000Y0D01*\n";
  const std::string spur =
      "X0Y0D02*\nX1000000Y0D01*\nX1000000Y1000000D01*\nX0Y1000000D01*\nX0Y0D01*\nX300000Y300000D01*\n";
  const struct {
    const char* what;
    std::string moves;
    const char* tolerance;
    const char* flags;
    const char* report;  // the whole status line
  } cases[] = {
      {"a U", u, "0", "-", "No polygons found. Open found at 0 1 (gap=0.05)"},
      {"a U closed across its mouth", u, "50000", "-", "4 traces converted into one polygon"},
      {"an open V", v, "0", "-", "No polygons found. Open found at 0 1 (gap=1.414214)"},
      {"an open V within the tolerance of its vertex", v, "1000000", "-",
       "No polygons found. Open found at 0 1 (gap=1.414214)"},
      {"an X cut at its crossing", x, "0", "o", "No polygons found. Open found at 0 0 (gap=1)"},
      {"an X cut and closed across its ends", x, "1000000", "o", "2 traces converted into 2 polygons"},
      {"a lone stroke", lone, "1000000", "-", "No polygons found. Open found at 0 0 (gap=1)"},
      {"a square with a spur", spur, "500000", "-",
       "4 traces converted into one polygon. Open found at 0 0 (gap=0.424265)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TEST_FOLDER folder;
    const std::string job = f_stroke_job(folder, c.moves);
    const CAMTOOL_RESULT r = camtool_run({"edit", "f-to-poly", c.tolerance, c.flags, job, "--select", "all"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.report) + "\n");
  }
}

// A region drawn as a figure eight whose two loops touch at one shared vertex is well formed as it
// stands: Make Well Formed leaves it whole under either fill rule.
TEST(CamtoolEdit, MakeWellFormedKeepsAFigureEightThatTouchesAtOneVertex) {
  TEST_FOLDER folder;
  const std::string gerber = folder / "eight.gbr";
  write_test_file(gerber,
                  "%FSLAX26Y26*%\n%MOIN*%\nG36*\nX0Y0D02*\nX1000000Y0D01*\nX500000Y500000D01*\nX1000000Y1000000D01*\n"
                  "X0Y1000000D01*\nX500000Y500000D01*\nX0Y0D01*\nG37*\nM02*\n");
  const std::string job = make_job(folder, {gerber}), out = folder / "out.bin";
  const std::string polygon = "POLY closed 0,0 1000000,0 500000,500000 1000000,1000000 0,1000000 500000,500000 net=-64";
  ASSERT_NE(camtool_run({"load", job, "--dump"}).out.find(polygon), std::string::npos) << "imported whole";
  for (const char* method : {"2,0", "2,1"}) {
    SCOPED_TRACE(method);
    const CAMTOOL_RESULT r = camtool_run({"edit", "poly-op", method, job, "--select", "all", "--dump"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Selected polygon was already well-formed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EL db=1 layer=1 level=1 " + polygon), std::string::npos) << r.out;
    size_t polygons = 0;
    for (size_t at = r.out.find(" POLY "); at != std::string::npos; at = r.out.find(" POLY ", at + 1)) ++polygons;
    EXPECT_EQ(polygons, 1u) << r.out;
  }
  settings_block.reset_defaults();  // the fill rule given to the command stays in the settings
}

// Split Traces cuts a full circle where others cross it: into one arc per crossing point, each arc
// running from one crossing to the next.
TEST(CamtoolEdit, SplitCutsFullCirclesAtTheirCrossings) {
  // Circles of radius one inch drawn from their top point (G75, start and end the same).
  const auto circle = [](int cx) {
    return "X" + std::to_string(cx) + "Y1000000D02*\nG02X" + std::to_string(cx) + "Y1000000I0J-1000000D01*\n";
  };
  const struct {
    const char* what;
    std::string drawing;
    int traces, arcs;
    std::vector<lPOINT> crossings;
  } cases[] = {
      {"a line through a circle",
       circle(0) + "G01*\nX-2000000Y0D02*\nX2000000Y0D01*\n",
       3,
       2,
       {{-1000000, 0}, {1000000, 0}}},
      {"two crossing circles", circle(0) + circle(1000000), 0, 4, {{500000, 866025}, {500000, -866025}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TEST_FOLDER folder;
    const std::string gerber = folder / "circles.gbr";
    write_test_file(gerber, "%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nG75*\n" + c.drawing + "M02*\n");
    const std::string job = make_job(folder, {gerber});
    const CAMTOOL_RESULT r = camtool_run({"edit", "split", job, "--select", "all", "--dump"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(str_printf("into %d pieces", c.traces + c.arcs)), std::string::npos) << r.out;
    int traces = 0, arcs = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      traces += line.find(" TRACE ") != std::string::npos;
      const size_t at = line.find(" centre=");
      if (line.find(" ARC ") == std::string::npos || at == std::string::npos) continue;
      ++arcs;
      // The ends are stored relative to the centre.
      lPOINT centre, ends[2];
      int radius = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + at, " centre=%d,%d r=%d start=%d,%d end=%d,%d", &centre.x, &centre.y,
                            &radius, &ends[0].x, &ends[0].y, &ends[1].x, &ends[1].y),
                7)
          << line;
      for (lPOINT& e : ends) {
        e.x += centre.x, e.y += centre.y;
        const bool at_crossing = std::any_of(c.crossings.begin(), c.crossings.end(), [&](const lPOINT& p) {
          return std::abs(e.x - p.x) <= 1 && std::abs(e.y - p.y) <= 1;
        });
        EXPECT_TRUE(at_crossing) << line;
      }
      EXPECT_NE(ends[0], ends[1]) << line;
    }
    EXPECT_EQ(traces, c.traces) << r.out;
    EXPECT_EQ(arcs, c.arcs) << r.out;
  }
}

// Chamfers on a right-angle corner of two traces meeting at (100000, 0): inserted and dragged,
// removed again, and an arc of a radius; each one undo step that gives the job file back.
TEST(CamtoolEdit, ChamferClicksEditTheCornerAndUndo) {
  TEST_FOLDER folder;
  const std::string base = make_job(folder, {"2-13-1_Two_square_boxes.gbr"});
  const std::string one = folder / "one.bin", corner = folder / "corner.bin", chamfered = folder / "chamfered.bin";
  ASSERT_EQ(camtool_run({"edit", "tool", "3", "0,0", "100000,0", base, "--save", one}).status, 0);
  ASSERT_EQ(camtool_run({"edit", "tool", "3", "100000,0", "100000,100000", one, "--save", corner}).status, 0);
  ASSERT_EQ(camtool_run({"edit", "tool", "24", "90000,0", "90000,10000", corner, "--save", chamfered}).status, 0);
  struct CASE {
    camtool::ARGS clicks;
    std::string job;
    std::vector<std::string> traces;  // the dump's lines the corner becomes
  };
  const CASE cases[] = {
      {{"24", "90000,0", "90000,10000"},
       corner,
       {"TRACE D10 100000 100000 100000 20000", "TRACE D10 100000 20000 80000 0", "TRACE D10 80000 0 0 0"}},
      {{"25", "90000,10000"}, chamfered, {"TRACE D10 100000 0 0 0", "TRACE D10 100000 100000 100000 0"}},
      {{"23", "90000,10000", "95000,5000"},
       chamfered,
       {"TRACE D10 100000 10000 90000 0", "TRACE D10 100000 100000 100000 10000", "TRACE D10 90000 0 0 0"}},
      {{"26:20000", "90000,0"},
       corner,
       {"ARC D10 centre=80000,20000 r=20000", "TRACE D10 100000 100000 100000 20000", "TRACE D10 80000 0 0 0"}},
  };
  const std::string out = folder / "out.bin";
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.clicks.front());
    camtool::ARGS args{"edit", "tool"};
    args.insert(args.end(), c.clicks.begin(), c.clicks.end());
    args.insert(args.end(), {c.job, "--dump"});
    const CAMTOOL_RESULT edited = camtool_run(args);
    EXPECT_EQ(edited.status, 0) << edited.err;
    for (const std::string& line : c.traces) EXPECT_NE(edited.out.find(line), std::string::npos) << edited.out;
    args.pop_back();
    args.insert(args.end(), {"--undo", "--save", out});
    EXPECT_EQ(camtool_run(args).status, 0);
    EXPECT_TRUE(read_test_file(out) == read_test_file(c.job));
  }
  // A lone trace has no corner: no chamfer, nothing changed.
  const std::string lone = folder / "lone.bin";
  ASSERT_EQ(camtool_run({"edit", "tool", "3", "0,-500000", "100000,-500000", base, "--save", lone}).status, 0);
  std::filesystem::remove(out);
  const CAMTOOL_RESULT refused =
      camtool_run({"edit", "tool", "24", "90000,-500000", "90000,-490000", lone, "--save", out, "--dump"});
  EXPECT_NE(refused.err.find("This point does not connect two straight traces"), std::string::npos)
      << refused.out << refused.err;
  expect_failed_and_unsaved(refused, out, lone);
}

// Moves, drags and stretches on a corner of two traces meeting at (100000, 0), with a third trace
// from (0, 0) and an arc beside them: each click pair gives the listed elements, and Undo gives
// the job file back.
TEST(CamtoolEdit, TraceMoveAndStretchClicksEditAndUndo) {
  TEST_FOLDER folder;
  const std::string base = make_job(folder, {"2-13-1_Two_square_boxes.gbr"});
  const std::string one = folder / "one.bin", two = folder / "two.bin", job = folder / "job.bin";
  ASSERT_EQ(camtool_run({"edit", "tool", "3", "0,0", "100000,0", base, "--save", one}).status, 0);
  ASSERT_EQ(camtool_run({"edit", "tool", "3", "100000,0", "100000,100000", one, "--save", two}).status, 0);
  ASSERT_EQ(
      camtool_run({"edit", "tool", "13", "0,-300000", "200000,-300000", "100000,-200000", two, "--save", job}).status,
      0);
  struct CASE {
    camtool::ARGS clicks;
    std::vector<std::string> elements;  // lines the dump holds afterwards
  };
  const CASE cases[] = {
      // Move Trace: the trace alone, parallel to itself.
      {{"27", "50000,0", "50000,20000"}, {"TRACE D10 0 20000 100000 20000", "TRACE D10 100000 0 100000 100000"}},
      // Move Vertex: both traces at the vertex move whole.
      {{"30", "100000,1000", "110000,1000"}, {"TRACE D10 10000 0 110000 0", "TRACE D10 110000 0 110000 100000"}},
      // Drag Vertex: the joined ends follow, the far ends stay.
      {{"31", "100000,1000", "110000,1000"}, {"TRACE D10 0 0 110000 0", "TRACE D10 110000 0 100000 100000"}},
      // Drag Trace: the trace moves, its neighbour's touching end follows.
      {{"32", "50000,0", "50000,20000"}, {"TRACE D10 0 20000 100000 20000", "TRACE D10 100000 20000 100000 100000"}},
      // Stretch: the picked end goes to the click, the other stays; orthogonal snaps to 0 degrees.
      {{"18", "95000,0", "90000,30000"}, {"TRACE D10 0 0 90000 30000", "TRACE D10 100000 0 100000 100000"}},
      {{"19", "95000,0", "90000,30000"}, {"TRACE D10 0 0 90000 0"}},
      // An arc's picked end stretches; its other end stays at (0, -300000).
      {{"18", "199000,-300000", "200000,-400000"},
       {"ARC D10 centre=50000,-450000 r=158114 start=150000,50000 end=-50000,150000"}},
  };
  const std::string out = folder / "out.bin";
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.clicks.front() + " " + c.clicks[1]);
    camtool::ARGS args{"edit", "tool"};
    args.insert(args.end(), c.clicks.begin(), c.clicks.end());
    args.insert(args.end(), {job, "--dump"});
    const CAMTOOL_RESULT edited = camtool_run(args);
    EXPECT_EQ(edited.status, 0) << edited.err;
    for (const std::string& line : c.elements) EXPECT_NE(edited.out.find(line), std::string::npos) << edited.out;
    args.pop_back();
    args.insert(args.end(), {"--undo", "--save", out});
    EXPECT_EQ(camtool_run(args).status, 0);
    EXPECT_TRUE(read_test_file(out) == read_test_file(job));
  }
  // Refusals leave the bytes: a stretch back to where it began, a move out of the coordinate
  // range, a chamfer move on an arc without rails.
  const struct {
    camtool::ARGS clicks;
    std::string message;
  } refusals[] = {
      {{"18", "95000,0", "100000,0"}, "Trace was not modified"},
      {{"27", "50000,0", "50000,1000000000"}, "Error 60"},
      {{"29", "100000,-200000", "0,0"}, "This point does not connect two straight traces"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.message);
    camtool::ARGS args{"edit", "tool"};
    args.insert(args.end(), r.clicks.begin(), r.clicks.end());
    args.insert(args.end(), {job, "--save", out});
    const CAMTOOL_RESULT refused = camtool_run(args);
    EXPECT_NE((refused.out + refused.err).find(r.message), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(read_test_file(out) == read_test_file(job));
  }
}

namespace {
// The aperture, tool and element lines of a --dump, the selection aside (undo gives the elements
// back selected).
std::string element_lines(const std::string& dump) {
  std::string out, line;
  std::istringstream in(dump);
  while (std::getline(in, line))
    if (line.rfind("EL db=", 0) == 0) out += "EL" + line.substr(line.find(' ', 6)) + "\n";
    else if (line.rfind("TOOL ", 0) == 0 || line.rfind("APERTURE ", 0) == 0) out += line + "\n";
  return out;
}
}  // namespace

// Selected polygons and traces to routing paths and back; each with --undo gives the elements, the
// tools and the D codes back, and a declined step-and-repeat question changes nothing.
TEST(CamtoolEdit, RoutingPathConversionsReportUndoAndRefuse) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr"});
  const std::string paths = folder / "paths.bin", blocks = folder / "blocks.bin";
  const std::string before = element_lines(camtool_run({"load", job, "--dump"}).out);
  CAMTOOL_RESULT r = camtool_run({"edit", "to-paths", job, "--select", "all", "--save", paths});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "9 elements converted to 7 paths\n");
  const std::string as_paths = element_lines(camtool_run({"load", paths, "--dump"}).out);
  int elements = 0;
  for (size_t at = as_paths.find("EL "); at != std::string::npos; at = as_paths.find("EL ", at + 1)) ++elements;
  EXPECT_EQ(elements, 23 - 9 + 7);
  EXPECT_NE(as_paths.find("TOOL T1 size=93750 type=Rout paths=2"), std::string::npos) << as_paths;

  struct CASE {
    camtool::ARGS args;
    const char* status;
    const std::string& listing;  // what --undo gives back
  };
  const CASE cases[] = {
      {{"edit", "to-paths", job}, "9 elements converted to 7 paths", before},
      {{"edit", "paths-to-traces", paths}, "7 paths converted to 20 traces", as_paths},
  };
  for (CASE c : cases) {
    SCOPED_TRACE(c.args[1]);
    c.args.insert(c.args.end(), {"--select", "all", "--undo", "--dump"});
    r = camtool_run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" elements restored"), std::string::npos) << r.out;
    EXPECT_EQ(element_lines(r.out), c.listing);
  }

  ASSERT_EQ(
      camtool_run({"edit", "sr-new", "2,1", "3000000,0", "steps", "blocks", paths, "--select", "all", "--save", blocks})
          .status,
      0);
  for (const char* op : {"to-paths", "paths-to-traces"}) {
    SCOPED_TRACE(op);
    r = camtool_run({"edit", op, blocks, "--select", "blocks", "--save", folder / "refused.bin", "--dump"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Step-and-repeat blocks cannot be handled"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "refused.bin")) << "a failed command saves nothing";
    EXPECT_EQ(element_lines(r.out), element_lines(camtool_run({"load", blocks, "--dump"}).out));
  }
}
