// camtool edit's rotate, mirror, shave, clip and break: every command that records a step gives the
// job back with --undo (the D codes it defined go too), refusals leave it as it was, and bad operands
// are refused.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/tests/camtool_edit_support.h"

namespace {

// The listing without unused apertures: a mirror or a turn defines D codes for the turned apertures,
// which the elements no longer use once they are turned back.
std::string listing_without_unused(const std::string& job) {
  const std::string all = camtool_run({"load", job, "--dump"}).out;
  std::string out;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size() - 1;
    const std::string line = all.substr(at, end - at + 1);
    if (line.find("uses=0,0,0") == std::string::npos) out += line;
    at = end + 1;
  }
  return out;
}

}  // namespace

TEST(CamtoolEditTrim, EveryCommandWithUndoGivesTheJobBack) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr"});
  const std::string out = folder / "out.bin", selected = folder / "selected.bin";
  const struct {
    camtool::ARGS op;
    const char* select;  // empty: nothing selected
    const char* status;
  } cases[] = {
      {{"rotate", "0,0", "90"}, "all", "23 elements rotated"},
      {{"rotate", "12345,-500", "270"}, "layers:1", "23 elements rotated"},
      {{"rotate", "100,100", "30"}, "all", "23 elements rotated"},
      {{"rotate", "0,0", "90"}, "dcode:13", "One element rotated"},
      {{"mirror", "x", "0,0"}, "all", "23 elements mirrored"},
      {{"mirror", "y", "5000,0"}, "window:0,0,800000,800000", "elements mirrored"},
      {{"clip", "-1000000,-1000000,3000000,3000000"}, "", "23 elements clipped"},
      {{"clip", "500000,300000,1200000,1000000"}, "", "elements clipped"},
      {{"clip-replace", "500000,300000,1200000,1000000"}, "", "elements clipped"},
      // Across the full circle: it comes back whole.
      {{"clip", "1500000,350000,1650000,700000"}, "", "One element clipped"},
      {{"clip-replace", "1500000,350000,1650000,700000"}, "", "One element clipped"},
      {{"shave", "1181102,570000", "1181102,600000"}, "", "Done"},
      {{"break", "490000,393701"}, "", "One trace replaced with two"},
      // Trim deselects everything as a part of its step: Undo selects it again.
      {{"trim", "200000", "100000", "20"}, "all", "No traces changed, one trace added"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op.front() + " " + c.op.back() + " " + c.select);
    camtool::ARGS select;
    if (*c.select) select = {"--select", c.select};
    camtool::ARGS same{"edit", "move", "0,0", job};
    same.insert(same.end(), select.begin(), select.end());
    same.insert(same.end(), {"--save", selected});
    ASSERT_EQ(camtool_run(same).status, 0);
    camtool::ARGS args{"edit"};
    args.insert(args.end(), c.op.begin(), c.op.end());
    args.push_back(job);
    args.insert(args.end(), select.begin(), select.end());
    args.insert(args.end(), {"--undo", "--save", out});
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    EXPECT_EQ(camtool_run({"load", out, "--dump"}).out, camtool_run({"load", selected, "--dump"}).out);
  }
}

TEST(CamtoolEditTrim, MirrorTwiceAndFourQuarterTurnsGiveTheElementsBack) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr"});
  const std::string once = folder / "once.bin", twice = folder / "twice.bin";
  // The whole job: a saved job keeps no selection, so each step selects everything again.
  ASSERT_EQ(camtool_run({"edit", "mirror", "y", "1000,2000", job, "--select", "all", "--save", once}).status, 0);
  ASSERT_EQ(camtool_run({"edit", "mirror", "y", "1000,2000", once, "--select", "all", "--save", twice}).status, 0);
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "all", "--save", once}).status, 0);
  EXPECT_EQ(listing_without_unused(twice), listing_without_unused(once));
  std::string turned = job;
  for (int i = 0; i < 4; ++i) {
    const std::string next = folder / ("turn" + std::to_string(i) + ".bin");
    ASSERT_EQ(camtool_run({"edit", "rotate", "7,9", "90", turned, "--select", "all", "--save", next}).status, 0);
    turned = next;
  }
  EXPECT_EQ(listing_without_unused(turned), listing_without_unused(once));
}

TEST(CamtoolEditTrim, RefusalsLeaveTheJobAndBadOperandsAreRefused) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr"});
  const std::string out = folder / "out.bin", selected = folder / "selected.bin";
  ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "all", "--save", selected}).status, 0);
  const struct {
    camtool::ARGS op;
    int status;
    const char* text;
  } cases[] = {
      {{"rotate", "900000000,0", "180"}, 1, "Error 60"},
      {{"rotate", "0,0", "x"}, 2, "cannot read 'x': an angle in degrees"},
      {{"mirror", "z", "0,0"}, 2, "cannot read 'z': x or y"},
      {{"clip", "1,2,3"}, 2, "cannot read '1,2,3'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op.front() + " " + c.op.back());
    camtool::ARGS args{"edit"};
    args.insert(args.end(), c.op.begin(), c.op.end());
    args.insert(args.end(), {job, "--select", "all", "--save", out, "--dump"});
    std::filesystem::remove(out);
    const CAMTOOL_RESULT r = camtool_run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
    if (c.status == 1) expect_failed_and_unsaved(r, out, selected);
  }
}

TEST(CamtoolEditTrim, ClipToPolygonCopiesTheSourceLayerCutAtThePolygon) {
  TEST_FOLDER folder;
  const std::string pads = folder / "pads.gbr", contour = folder / "contour.gbr";
  std::filesystem::copy_file(gerber_examples() + "2-13-2_Polarities_and_Apertures.gbr", pads);
  std::filesystem::copy_file(std::string(FORMATS_TEST_DATA) + "/gerber-regions/example_simple_contour.gbr", contour);
  const std::string imported = folder / "imported.bin", job = folder / "in.bin", out = folder / "out.bin";
  ASSERT_EQ(camtool_run({"import", pads, contour, "--save", imported}).status, 0);
  // The contour's lower edge moved to y 450000, through the row of elements at y 393701 and above
  // the pads there; its left edge to x 1000000.
  ASSERT_EQ(camtool_run({"edit", "move", "-1000000,-2550000", imported, "--select", "layers:2", "--save", job}).status,
            0);
  const CAMTOOL_RESULT r = camtool_run({"edit", "clip-poly", "1", "2", "3", "0", "1", job, "--save", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("elements selected"), std::string::npos) << r.out;
  const std::string before = camtool_run({"load", job, "--dump"}).out, after = camtool_run({"load", out, "--dump"}).out;
  const auto lines_of = [](const std::string& dump, const std::string& part) {
    std::string out;
    for (size_t at = 0; at < dump.size();) {
      const size_t end = std::min(dump.find('\n', at), dump.size());
      const std::string line = dump.substr(at, end - at);
      if (line.find(part) != std::string::npos) out += line + "\n";
      at = end + 1;
    }
    return out;
  };
  // The source is copied, not changed; inside the polygon stays unselected (side 1), a pad wholly
  // inside is copied as it is, one outside selected, and a crossing element cut into polygons.
  EXPECT_EQ(lines_of(after, " layer=1 "), lines_of(before, " layer=1 "));
  EXPECT_NE(after.find("EL db=0 layer=3 level=1 PAD D13 1181102 590551"), std::string::npos) << after;
  EXPECT_NE(after.find("EL db=1 layer=3 level=1 PAD D11 393701 393701"), std::string::npos) << after;
  EXPECT_NE(lines_of(after, "db=0 layer=3 level=1 POLY"), "");
  EXPECT_NE(lines_of(after, "db=1 layer=3 level=1 POLY"), "");

  const struct {
    camtool::ARGS op;
    int status;
    const char* text;
  } refusals[] = {
      {{"clip-poly", "1", "3", "4", "0", "1"}, 1, "No polygons in layer 3"},
      {{"clip-poly", "1", "2", "3", "3000000", "1"}, 1, "Margin too large - breaks polygon"},
      {{"clip-poly", "1", "2", "3", "0", "2"}, 2, "cannot read '2': 1 inside or 0 outside"},
      {{"clip-poly", "1", "2", "3", "-5", "1"}, 2, "cannot read '-5': a margin of 0 or more"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.text);
    camtool::ARGS args{"edit"};
    args.insert(args.end(), c.op.begin(), c.op.end());
    args.insert(args.end(), {job, "--save", out});
    std::filesystem::remove(out);
    const CAMTOOL_RESULT refused = camtool_run(args);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_NE((refused.out + refused.err).find(c.text), std::string::npos) << refused.out << refused.err;
    EXPECT_FALSE(std::filesystem::exists(out) && read_test_file(out) != read_test_file(job));
  }
}

// Trim with its cuts and joins off deletes only duplicates (of traces and of arcs drawn either way):
// gerbv draws the same picture, joined and equal-but-wider traces stay, and Undo gives the job back.
TEST(CamtoolEditTrim, DeletingDuplicatesKeepsThePictureAndUndoGivesTheJobBack) {
  if (!gerbv_installed()) GTEST_SKIP() << "gerbv is not installed";
  TEST_FOLDER folder;
  const std::string drawn = folder / "duplicates.gbr";
  write_test_file(drawn,
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\n%ADD11C,0.020*%\nD10*\nG01*\n"
                  "X0Y0D02*\nX10000Y0D01*\nX10000Y10000D01*\n"  // two joined traces
                  "X10000Y0D02*\nX0Y0D01*\n"                    // the first again, drawn back
                  "G75*\nG03*\nX20000Y0D02*\nX30000Y10000I0J10000D01*\n"
                  "G02*\nX20000Y0I-10000J0D01*\n"  // the same arc, drawn back
                  "G01*\nX30000Y10000D02*\nX30000Y20000D01*\n"
                  "D11*\nX0Y20000D02*\nX10000Y20000D01*\nD10*\nX0Y20000D02*\nX10000Y20000D01*\nM02*\n");
  const struct {
    std::string gerber;
    const char* status;
  } cases[] = {
      {drawn, "No traces changed"},
      {"haskell-badge-silkscreen-bottom.gbr", "No traces changed"},
      {"sample-2-copper-top-panelised.gbr", "No traces changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gerber);
    const std::string job = make_job(folder, {c.gerber}), edited = folder / "edited.bin",
                      undone = folder / "undone.bin", selected = folder / "selected.bin";
    const PICTURE before = job_picture(folder, job, "before", nullptr);
    ASSERT_GT(std::count(before.dark.begin(), before.dark.end(), 1), 0);
    const CAMTOOL_RESULT r = run_edit({"trim", "0", "0", "0"}, job, "all", edited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.status), std::string::npos) << r.out;
    if (c.gerber == drawn) {
      const std::string listing = camtool_run({"load", edited, "--dump"}).out,
                        original = camtool_run({"load", job, "--dump"}).out;
      EXPECT_EQ(std::count(original.begin(), original.end(), '\n') - std::count(listing.begin(), listing.end(), '\n'),
                2)
          << "the trace and the arc drawn twice go, nothing else\n"
          << listing;
    }
    const PICTURE after = job_picture(folder, edited, "after", &before.window);
    ASSERT_EQ(after.dark.size(), before.dark.size());
    const size_t differ =
        pixels_differing_beyond_edges(before.dark, after.dark, before.window.width, before.window.height);
    EXPECT_LE(differ, before.dark.size() / 1000) << differ << " pixels differ";
    // With Undo: the job file as it was, selection and record order too (Trim makes no D code).
    ASSERT_EQ(camtool_run({"edit", "move", "0,0", job, "--select", "all", "--save", selected}).status, 0);
    ASSERT_EQ(camtool_run({"edit", "trim", "0", "0", "0", job, "--select", "all", "--undo", "--save", undone}).status,
              0);
    EXPECT_TRUE(read_test_file(undone) == read_test_file(selected));
  }
}

// A pad repeated three times by a step-and-repeat block, clipped to a polygon that holds the first
// copy, cuts the second and misses the third: every copy lands in the output layer, by camtool edit
// and by the automation command alike, and the source layer keeps its block as it was.
TEST(CamtoolEditTrim, ClipToPolygonCutsEveryRepeatOnEveryRoad) {
  TEST_FOLDER folder;
  const std::string pad = folder / "pad.gbr", contour = folder / "contour.gbr";
  write_test_file(pad, "%FSLAX26Y26*%\n%MOIN*%\n%ADD10C,0.1*%\nD10*\nX100000Y100000D03*\nM02*\n");
  write_test_file(contour,
                  "%FSLAX26Y26*%\n%MOIN*%\nG36*\nX0Y0D02*\nX600000Y0D01*\nX600000Y500000D01*\n"
                  "X0Y500000D01*\nX0Y0D01*\nG37*\nM02*\n");
  const std::string imported = make_job(folder, {pad, contour}), job = folder / "blocks.bin";
  ASSERT_EQ(camtool_run({"edit", "sr-new", "3,1", "500000,0", "steps", "blocks", imported, "--select", "layers:1",
                         "--save", job})
                .status,
            0);
  ASSERT_NE(camtool_run({"load", job, "--dump"}).out.find("sr[3x1 "), std::string::npos) << "no block was made";
  write_test_file(folder / "script.txt", "ClipToPoly, Yes, 0, 2, 1, 3\nSaveBinFile, run.bin, All, False, All\n");
  const struct {
    const char* road;
    camtool::ARGS args;
    std::string out;
  } roads[] = {
      {"camtool edit",
       {"edit", "clip-poly", "1", "2", "3", "0", "1", job, "--save", folder / "edit.bin"},
       folder / "edit.bin"},
      {"automation", {"run", "--job", job, folder / "script.txt"}, folder / "run.bin"},
  };
  // The lines of the listing that name the layer.
  const auto layer_lines = [](const std::string& dump, const char* layer) {
    std::string text;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
      if (line.find(layer) != std::string::npos) text += line + "\n";
    return text;
  };
  // The clip deselects everything first: the block is compared whatever table it is in.
  const auto unselected = [](std::string text) {
    for (size_t at = text.find("db=1 "); at != std::string::npos; at = text.find("db=1 ", at)) text[at + 3] = '0';
    return text;
  };
  const std::string source = unselected(layer_lines(camtool_run({"load", job, "--dump"}).out, " layer=1 "));
  std::vector<std::string> listings;
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    const CAMTOOL_RESULT ran = camtool_run(r.args);
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    const std::string dump = camtool_run({"load", r.out, "--dump"}).out;
    EXPECT_EQ(layer_lines(dump, " layer=1 "), source) << "the source layer is only read";
    const std::string layer3 = layer_lines(dump, " layer=3 ");
    // The first copy whole and unselected, the third whole and selected, the second cut in two.
    EXPECT_NE(layer3.find("EL db=0 layer=3 level=1 PAD D10 100000 100000 "), std::string::npos) << layer3;
    EXPECT_NE(layer3.find("EL db=1 layer=3 level=1 PAD D10 1100000 100000 "), std::string::npos) << layer3;
    EXPECT_NE(layer3.find("EL db=0 layer=3 level=1 POLY"), std::string::npos) << layer3;
    EXPECT_NE(layer3.find("EL db=1 layer=3 level=1 POLY"), std::string::npos) << layer3;
    listings.push_back(layer3);
  }
  EXPECT_EQ(listings[0], listings[1]);
}

// The chain tool walks the layers the job's filter shows: a chain on the second layer is found and
// selected as it is when it lies alone in a job.
TEST(CamtoolEditTrim, ChainOnAnyLayerIsFoundAndSelected) {
  TEST_FOLDER folder;
  const std::string first = folder / "first.gbr", second = folder / "second.gbr";
  write_test_file(first, "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y0D02*\nX10000Y0D01*\nM02*\n");
  write_test_file(second,
                  "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\nD10*\nX0Y5000D02*\nX10000Y5000D01*\n"
                  "X10000Y9000D01*\nM02*\n");
  const std::string both = make_job(folder, {first, second});
  const std::string out = folder / "out.bin";
  const struct {
    const char* point;
    const char* mode;
    const char* status;
    int selected;  // traces in the selected table afterwards
  } cases[] = {
      {"0,500000", "plain", "Chain length = 1.4 inch (2 traces)", 2},
      {"1000000,900000", "branching", "Chain length = 1.4 inch (2 traces)", 2},
      {"0,0", "plain", "Chain length = 1 inch (one trace)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + c.mode);
    const CAMTOOL_RESULT r = camtool_run({"edit", "chain", c.point, c.mode, both, "--save", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.status) + "\n");
    const std::string listing = camtool_run({"load", out, "--dump"}).out;
    size_t selected = 0;
    for (size_t at = listing.find("EL db=1 "); at != std::string::npos; at = listing.find("EL db=1 ", at + 1))
      ++selected;
    EXPECT_EQ(selected, static_cast<size_t>(c.selected)) << listing;
  }
}
