// camtool edit OPs of whole layers on jobs made from public Gerber files: the clean-ups keep gerbv's
// picture, a layer move agrees with a standalone transform of the exported file, --undo gives the
// job file back, and refusals change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/tests/camtool_edit_support.h"
#include "utility/str_printf.h"

TEST(CamtoolEditLayers, CleanUpsKeepThePicture) {
  if (!gerbv_installed()) GTEST_SKIP() << "gerbv is not installed";
  struct CASE {
    std::vector<std::string> gerbers;
    camtool::ARGS op;
    const char* status;
  };
  const std::string copper = "haskell-badge-copper-bottom.gbr", silk = "haskell-badge-silkscreen-top.gbr";
  const CASE cases[] = {
      {{copper}, {"sort", "distance"}, "Improved by "},
      {{"SMD_prim_20.gbr"}, {"sort", "max"}, ""},
      {{copper}, {"merge-collinear"}, ""},
      {{silk}, {"merge-collinear"}, ""},
      {{copper}, {"redundant-delete", "All"}, ""},
      {{"2-13-2_Polarities_and_Apertures.gbr"}, {"redundant-delete", "All"}, ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.gerbers.front() + " " + c.op.front());
    TEST_FOLDER folder;
    const std::string job = make_job(folder, c.gerbers), edited = folder / "edited.bin";
    const PICTURE before = job_picture(folder, job, "before", nullptr);
    ASSERT_GT(std::count(before.dark.begin(), before.dark.end(), 1), 0);
    camtool::ARGS args{"edit"};
    args.insert(args.end(), c.op.begin(), c.op.end());
    args.insert(args.end(), {job, "--select", "all", "--save", edited});
    const CAMTOOL_RESULT r = camtool_run(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    const PICTURE after = job_picture(folder, edited, "after", &before.window);
    ASSERT_EQ(after.dark.size(), before.dark.size());
    const size_t differ =
        pixels_differing_beyond_edges(before.dark, after.dark, before.window.width, before.window.height);
    EXPECT_LE(differ, before.dark.size() / 1000) << differ << " pixels differ; " << r.out;
  }
}

TEST(CamtoolEditLayers, LayerMoveAgreesWithAStandaloneTransform) {
  if (!gerbv_installed()) GTEST_SKIP() << "gerbv is not installed";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string script = std::string(FORMATS_TEST_DATA) + "/../../../scripts/transform_gerber.py";
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"haskell-badge-copper-bottom.gbr"}), edited = folder / "edited.bin";
  const PICTURE before = job_picture(folder, job, "before", nullptr);
  const CAMTOOL_RESULT r = camtool_run({"edit", "move-layers", "-1500000,700000", "1", job, "--save", edited});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Layer 1 moved by ("), std::string::npos) << r.out;
  const PICTURE ours = job_picture(folder, edited, "ours", nullptr);
  const double per_mm = before.metric ? 100000.0 : 1000000.0 / 25.4;
  const std::string theirs = folder / "theirs.gbr";
  ASSERT_EQ(std::system(("python3 '" + script + "' '" + before.gerber + "' '" + theirs + "' " +
                         str_printf("move %.6f %.6f", -1500000 / per_mm, 700000 / per_mm))
                            .c_str()),
            0);
  const std::vector<uint8_t> picture = gerber_picture(theirs, folder / "theirs.png", ours.window);
  ASSERT_EQ(picture.size(), ours.dark.size());
  const size_t differ = pixels_differing_beyond_edges(ours.dark, picture, ours.window.width, ours.window.height);
  EXPECT_LE(differ, ours.dark.size() / 1000);
}

TEST(CamtoolEditLayers, UndoGivesTheJobFileBackAndRefusalsChangeNothing) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr", "SMD_prim_20.gbr",
                                            "haskell-badge-copper-bottom.gbr", "2-13-1_Two_square_boxes.gbr"});
  const std::string base = folder / "base.bin", out = folder / "out.bin";
  struct CASE {
    camtool::ARGS op;
    bool refused;
    camtool::ARGS before = {"move", "0,0"};  // the job the undo gives back, with the command's selection
  };
  const CASE cases[] = {
      {{"move-layers", "1000,-2000", "1-3"}, false},
      {{"center-layers", "individually"}, false},
      {{"center-layers", "together"}, false},
      {{"center-layers", "current"}, false},
      {{"align-layers", "0,0,0"}, false},
      {{"align-layers", "1,3,0"}, false},
      {{"sort", "distance"}, false},
      {{"merge-collinear"}, false},
      {{"redundant-delete", "All"}, false, {"redundant", "All"}},
      {{"combine-board"}, false},
      {{"move-layers", "0,0", "1"}, true},
      {{"move-layers", "0,-1999000000", "1"}, true},
      {{"align-layers", "2,0,0"}, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.op.front() + " " + (c.op.size() > 1 ? c.op[1] : ""));
    const auto edit = [&](const camtool::ARGS& op, const std::vector<std::string>& tail) {
      camtool::ARGS args{"edit"};
      args.insert(args.end(), op.begin(), op.end());
      args.push_back(job);
      if (c.op.front() == "merge-collinear") args.insert(args.end(), {"--select", "all"});
      args.insert(args.end(), tail.begin(), tail.end());
      return camtool_run(args);
    };
    ASSERT_EQ(edit(c.before, {"--save", base}).status, 0);
    const CAMTOOL_RESULT r = edit(c.op, {"--undo", "--save", out});
    EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.out << r.err;
    EXPECT_TRUE(read_test_file(out) == read_test_file(base)) << r.out;
  }
}

// Sort By Proximity reports the lengths of the old and the new path, also when they pass the int
// range of database units (3000 inches).
TEST(CamtoolEditLayers, SortReportsThePathLengths) {
  const struct {
    const char* flashes;  // in inches, 4 integer digits and 6 decimals
    const char* status;
  } cases[] = {
      {"X0Y0D03*\nX10Y0D03*\nX1Y0D03*\nX11Y0D03*\n", "Path lengths: Old=0.000029, New=0.000011 inch Improved by 62%"},
      {"X0Y0D03*\nX1000000000Y0D03*\nX0Y1000D03*\nX1000000000Y1000D03*\n",
       "Path lengths: Old=3000, New=1000.002 inch Improved by 67%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    TEST_FOLDER folder;
    const std::string gerber = folder / "flashes.gbr";
    write_test_file(gerber, std::string("%FSLAX46Y46*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\n") + c.flashes + "M02*\n");
    const CAMTOOL_RESULT r = camtool_run({"edit", "sort", "distance", make_job(folder, {gerber})});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
  }
}

// --select layers:SET picks the layers sorted: the other layer keeps its order (sorting it later still
// improves it) and every layer keeps its visibility.
TEST(CamtoolEditLayers, SortTakesTheSelectedLayersOnly) {
  TEST_FOLDER folder;
  const std::string first = folder / "first.gbr", second = folder / "second.gbr";
  for (const std::string& gerber : {first, second})
    write_test_file(gerber,
                    "%FSLAX46Y46*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\nX10Y0D03*\nX1Y0D03*\nX11Y0D03*\nM02*\n");
  const std::string job = make_job(folder, {first, second}), sorted = folder / "sorted.bin";
  const struct {
    std::string job;
    const char* layers;
    const char* status;
  } steps[] = {
      {job, "layers:1", "Path lengths: Old=0.000029, New=0.000011 inch Improved by 62%"},
      {sorted, "layers:1", "Could not find a better reordering!"},
      {sorted, "layers:2", "Path lengths: Old=0.000029, New=0.000011 inch Improved by 62%"},
      {sorted, "all", "Path lengths: Old=0.00004, New=0.000022 inch Improved by 45%"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.layers) + " of " + s.job);
    camtool::ARGS args{"edit", "sort", "distance", s.job, "--select", s.layers};
    if (s.job == job) args.insert(args.end(), {"--save", sorted});
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(s.status) + "\n");
  }
  const auto layer_lines = [](const std::string& dump) { return dump.substr(0, dump.find("\nEL ")); };
  EXPECT_EQ(layer_lines(camtool_run({"load", sorted, "--dump"}).out),
            layer_lines(camtool_run({"load", job, "--dump"}).out));
}

// Board numbers given on the command line group the layers: the group's files drawn as one file
// before and the combined layer alone after give gerbv's same picture (the second file's clear patch
// cuts the first file's boxes only when its levels come above), and the layer of another board
// number is left alone. Bad board numbers are refused.
TEST(CamtoolEditLayers, CombineByBoardNumberDrawsTheGroupAsOneFile) {
  if (!gerbv_installed()) GTEST_SKIP() << "gerbv is not installed";
  TEST_FOLDER folder;
  // A plane and its clearance patch, as two files of one board layer.
  const std::string plane = folder / "plane.gbr", patch = folder / "patch.gbr";
  write_test_file(plane, "%FSLAX26Y26*%\n%MOMM*%\n%ADD10R,10X10*%\nD10*\nX5000000Y5000000D03*\nM02*\n");
  write_test_file(patch,
                  "%FSLAX26Y26*%\n%MOMM*%\n%ADD10R,6X3*%\n%ADD11C,1*%\n%LPD*%\nD11*\nX12000000Y2500000D03*\n"
                  "%LPC*%\nD10*\nX2500000Y2500000D03*\nM02*\n");
  const std::string job = make_job(folder, {plane, patch, "SMD_prim_20.gbr"}), edited = folder / "edited.bin";
  // The two files as one file: the patch's clear level after the plane. (An export of the two layers
  // into one file is refused: a layer's own clear levels may not erase the layers before it.)
  const std::string both = folder / "both.gbr";
  write_test_file(both,
                  "%FSLAX26Y26*%\n%MOMM*%\n%ADD10R,10X10*%\n%ADD12R,6X3*%\n%ADD11C,1*%\nD10*\nX5000000Y5000000D03*\n"
                  "%LPD*%\nD11*\nX12000000Y2500000D03*\n%LPC*%\nD12*\nX2500000Y2500000D03*\nM02*\n");
  ASSERT_EQ(camtool_run({"import", both, "--save", folder / "both.bin"}).status, 0);
  const PICTURE group = job_picture(folder, folder / "both.bin", "group", nullptr, "1");
  ASSERT_GT(std::count(group.dark.begin(), group.dark.end(), 1), 0);
  const PICTURE other = job_picture(folder, job, "other", nullptr, "3");
  // The patch cuts the plane enough to show a merge that put its levels below the plane's.
  const PICTURE plane_alone = job_picture(folder, job, "plane", &group.window, "1");
  size_t cut = 0;
  for (size_t i = 0; i < group.dark.size() && i < plane_alone.dark.size(); ++i)
    cut += plane_alone.dark[i] && !group.dark[i];
  ASSERT_GT(cut, group.dark.size() / 100);
  const CAMTOOL_RESULT r = camtool_run(
      {"edit", "combine-board", job, "--board", "1=4", "--board", "2=4", "--board", "3=6", "--save", edited});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2 layers combined, 1 resulting"), std::string::npos) << r.out;
  for (const auto& [layers, before] : {std::pair{"1", &group}, std::pair{"3", &other}}) {
    SCOPED_TRACE(std::string("layers ") + layers);
    const PICTURE after = job_picture(folder, edited, std::string("after") + layers, &before->window, layers);
    ASSERT_EQ(after.dark.size(), before->dark.size());
    const size_t differ =
        pixels_differing_beyond_edges(before->dark, after.dark, before->window.width, before->window.height);
    EXPECT_LE(differ, before->dark.size() / 1000) << differ << " pixels differ";
  }
  // The layer combined into the first holds nothing: there is nothing of it to export.
  const CAMTOOL_RESULT emptied =
      camtool_run({"export", "--layers", "2", "--format", "extended", "--out", folder / "emptied.gbr", edited});
  EXPECT_EQ(emptied.status, 1);
  EXPECT_NE(emptied.err.find("Error 175: There is no data to process"), std::string::npos) << emptied.err;
  for (const char* bad : {"0=4", "1=256", "1", "x=2", "2=-1"})
    EXPECT_EQ(camtool_run({"edit", "combine-board", job, "--board", bad}).status, 2) << bad;
}
