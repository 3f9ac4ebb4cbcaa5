// camtool edit OPs of whole layers on jobs made from public Gerber files: the clean-ups keep gerbv's
// picture, a layer move agrees with a standalone transform of the exported file, --undo gives the
// job file back, and refusals change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/tests/png_image.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/gerbv_reference.h"
#include "utility/str_printf.h"
#include "utility/testing/test_files.h"

namespace {

const std::string examples = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/";

std::string make_job(const TEST_FOLDER& folder, const std::vector<std::string>& gerbers) {
  const std::string job = folder / "in.bin";
  camtool::ARGS args{"import"};
  for (size_t i = 0; i < gerbers.size(); ++i) {
    const std::string copy = folder / (std::to_string(i) + "_" + gerbers[i]);
    std::filesystem::copy_file(examples + gerbers[i], copy, std::filesystem::copy_options::overwrite_existing);
    args.push_back(copy);
  }
  args.insert(args.end(), {"--save", job});
  const CAMTOOL_RESULT r = camtool_run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return job;
}

// The job's layers exported as one file and drawn by gerbv in the window (around the drawing when
// null): 1 where dark.
struct PICTURE {
  std::vector<uint8_t> dark;
  WINDOW window;
  lRECT box = lRECT::empty();
  bool metric = false;
  std::string gerber;
};

std::vector<uint8_t> gerber_picture(const std::string& gerber, const std::string& png, const WINDOW& w) {
  if (std::system((gerbv_command(w, gerber, png) + " >/dev/null 2>&1").c_str()) != 0) return {};
  png_test::IMAGE image;
  if (!png_test::decode_png(read_test_file(png), image) || image.width != w.width || image.height != w.height)
    return {};
  const int cut = std::max(1, *std::max_element(image.grey.begin(), image.grey.end()) / 2 + 1);
  std::vector<uint8_t> dark(image.grey.size());
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = image.grey[i] >= cut;
  return dark;
}

PICTURE job_picture(const TEST_FOLDER& folder, const std::string& job, const std::string& stem, const WINDOW* window) {
  PICTURE p;
  p.gerber = folder / (stem + ".gbr");
  const CAMTOOL_RESULT r = camtool_run({"export", "--layers", "All", "--format", "extended", "--out", p.gerber, job});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string why;
  imports_cleanly(p.gerber, p.metric, p.box, why);
  if (window) p.window = *window;
  else if (p.box.xmin <= p.box.xmax) p.window = window_around(p.box, p.metric);
  else return p;
  p.dark = gerber_picture(p.gerber, folder / (stem + ".png"), p.window);
  return p;
}

bool gerbv_installed() { return std::system("command -v gerbv >/dev/null 2>&1") == 0; }

}  // namespace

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
