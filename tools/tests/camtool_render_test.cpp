// camtool render: the raster renderer against gerbv on the public Gerber files, and its refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "formats/tests/png_image.h"
#include "formats/tests/public_gerber_files.h"
#include "tools/tests/camtool_memory_limit.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/gerbv_reference.h"
#include "utility/testing/test_files.h"

namespace {

using png_test::decode_png;
using png_test::IMAGE;

// Set pixels with a clear neighbour (of the 3 x 3 around them).
size_t edge_pixels(const std::vector<uint8_t>& p, uint32_t width, uint32_t height) {
  size_t n = 0;
  for (uint32_t row = 0; row < height; ++row)
    for (uint32_t col = 0; col < width; ++col) {
      if (!p[size_t(row) * width + col]) continue;
      bool edge = false;
      for (uint32_t r = row ? row - 1 : 0; !edge && r <= std::min(row + 1, height - 1); ++r)
        for (uint32_t c = col ? col - 1 : 0; c <= std::min(col + 1, width - 1); ++c)
          if (!p[size_t(r) * width + c]) edge = true;
      n += edge;
    }
  return n;
}

std::vector<uint8_t> cut_at_half_brightest(const IMAGE& image) {
  const int cut = std::max(1, *std::max_element(image.grey.begin(), image.grey.end()) / 2 + 1);
  std::vector<uint8_t> set(image.grey.size());
  for (size_t i = 0; i < set.size(); ++i) set[i] = image.grey[i] >= cut;
  return set;
}

// Files beyond the bounds because of gerbv's own drawing, with the reason (measured with this test).
const std::map<std::string, std::string> render_differences = [] {
  auto files = files_gerbv_draws_wrongly();
  files.insert({
      {"gerber-features/macros/clear-with-multiple-exposures.gbr",
       "gerbv clears the whole pad under a macro with clearing primitives flashed clear"},
      {"gerber-features/step-repeats/one-polarity.gbr",
       "gerbv draws rectangle flashes an even number of pixels across: squares of 0.5 inch at 250 dpi are 124 "
       "pixels, not 125, and the six copies' missing rows and columns pass the dark-area bound"},
      {"gerber-format-examples/haskell-badge-solder-mask-bottom.gbr",
       "gerbv draws the 0.5032 mm obround pads at 0.5 mm pitch (they overlap by 3 um) 4 pixels across at 5 "
       "pixels' pitch, opening a one-pixel gap between every two pads of a row"},
  });
  return files;
}();

struct RENDER_CASE {
  std::string name, path, ours, theirs;
  WINDOW window;
};

}  // namespace

TEST(CamtoolRender, PublicFilesLookAsGerbvDrawsThem) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  std::vector<RENDER_CASE> cases;
  // LUMORA_RENDER_FILES (names separated by commas) compares only those files, excluded or not, and
  // keeps the pictures in LUMORA_RENDER_KEEP when that names a folder: for working on one difference.
  const char* only = std::getenv("LUMORA_RENDER_FILES");
  const std::string chosen = only ? "," + std::string(only) + "," : std::string();
  const auto& excluded = render_differences;
  int serial = 0;
  for (const std::string& name : public_gerber_files()) {
    if (only && chosen.find("," + name + ",") == std::string::npos) continue;
    if (!only && excluded.count(name)) {
      std::printf("not compared: %s: %s\n", name.c_str(), excluded.at(name).c_str());
      continue;
    }
    RENDER_CASE c;
    c.name = name;
    c.path = std::string(FORMATS_TEST_DATA) + "/" + name;
    if (!comparison_window(name, c.path, c.window)) continue;
    const std::string stem = str_printf("f%03d", serial++);
    c.ours = folder / (stem + "-ours.png");
    c.theirs = folder / (stem + "-gerbv.png");
    const CAMTOOL_RESULT r = camtool_run({"render", "--mono", "--dpi", std::to_string(c.window.dpi), "--window",
                                          window_argument(c.window), "--out", c.ours, c.path});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    cases.push_back(c);
  }
  std::fflush(stdout);
  if (!only) {
    ASSERT_GT(cases.size(), 50u);
  }

  std::string script;
  for (const RENDER_CASE& c : cases) script += gerbv_command(c.window, c.path, c.theirs) + " >/dev/null 2>&1; true\n";
  write_test_file(folder / "renders.sh", script);
  const std::string run = "tr '\\n' '\\0' < '" + folder / "renders.sh" + "' | xargs -0 -P 3 -n 1 sh -c";
  ASSERT_EQ(std::system(run.c_str()), 0);

  for (const RENDER_CASE& c : cases) {
    IMAGE ours_image, theirs_image;
    if (!std::filesystem::exists(c.theirs)) {
      ADD_FAILURE() << "gerbv does not render " << c.name;
      continue;
    }
    ASSERT_TRUE(decode_png(read_test_file(c.theirs), theirs_image)) << c.name;
    ASSERT_TRUE(decode_png(read_test_file(c.ours), ours_image)) << c.name;
    ASSERT_EQ(ours_image.width, theirs_image.width) << c.name;
    ASSERT_EQ(ours_image.height, theirs_image.height) << c.name;
    const uint32_t w = theirs_image.width, h = theirs_image.height;
    const std::vector<uint8_t> theirs = cut_at_half_brightest(theirs_image), ours = cut_at_half_brightest(ours_image);
    const size_t strays = pixels_differing_beyond_edges(ours, theirs, w, h);
    EXPECT_LE(strays, ours.size() / 2000) << c.name << ": " << strays << " of " << ours.size() << " pixels stray";
    const auto dark = [](const std::vector<uint8_t>& p) { return std::count(p.begin(), p.end(), 0); };
    const size_t dark_difference = static_cast<size_t>(std::abs(dark(ours) - dark(theirs)));
    EXPECT_LE(dark_difference, edge_pixels(theirs, w, h) / 2 + 1) << c.name << ": dark areas";
    if (only) {
      std::printf("%s: %zu strays, dark %lld ours %lld gerbv, %zu edge pixels\n", c.name.c_str(), strays,
                  static_cast<long long>(dark(ours)), static_cast<long long>(dark(theirs)), edge_pixels(theirs, w, h));
      if (const char* keep = std::getenv("LUMORA_RENDER_KEEP")) {
        std::filesystem::copy_file(c.ours, std::string(keep) + "/" + std::filesystem::path(c.ours).filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(c.theirs,
                                   std::string(keep) + "/" + std::filesystem::path(c.theirs).filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
  }
}

// The oval pads of a common CAD tool: a vector line between two circles, both ends at the origin for
// a round pad. A line without length has no area, so the pad is the circle of 2 mm, not its square.
TEST(CamtoolRender, AZeroLengthVectorLineHasNoArea) {
  TEST_FOLDER folder;
  write_test_file(folder / "oval.gbr",
                  "%FSLAX46Y46*%\n%MOMM*%\n%AMOval*\n1,1,$1,$2,$3*\n1,1,$1,$4,$5*\n20,1,$1,$2,$3,$4,$5,0*%\n"
                  "%ADD10Oval,2.000000X0.000000X0.000000X0.000000X0.000000*%\nD10*\nX0Y0D03*\nM02*\n");
  // 1000 dots per inch over a window of 0.1 inch about the pad: a disc of 39.37 pixels' radius.
  const CAMTOOL_RESULT r = camtool_run({"render", "--mono", "--dpi", "1000", "--window", "-0.05,-0.05,0.1,0.1", "--out",
                                        folder / "oval.png", folder / "oval.gbr"});
  ASSERT_EQ(r.status, 0) << r.err;
  IMAGE image;
  ASSERT_TRUE(decode_png(read_test_file(folder / "oval.png"), image));
  const std::vector<uint8_t> set = cut_at_half_brightest(image);
  const double radius = 1.0 / 25.4 * 1000;
  const double disc = 3.14159265358979 * radius * radius;
  const auto inked = static_cast<double>(std::count(set.begin(), set.end(), 1));
  EXPECT_NEAR(inked, disc, 2 * 3.14159265358979 * radius) << "the pixels of the circle, not of its square";
  // The square's corner region, beyond the circle.
  const auto pixel = [&](int dx, int dy) {
    return set[static_cast<size_t>(image.height / 2 + dy) * image.width + static_cast<size_t>(image.width / 2 + dx)];
  };
  for (const int dx : {-34, 34})
    for (const int dy : {-34, 34}) EXPECT_EQ(pixel(dx, dy), 0) << dx << "," << dy;
  EXPECT_EQ(pixel(0, 0), 1);
}

// Round pads of 0.30, 0.40, 0.45 and 0.50 mm (1.2 to 2 pixels at 100 dots per inch) flashed at 16
// places within a pixel: at each place a larger pad draws no fewer pixels than a smaller one.
TEST(CamtoolRender, LargerPadsNeverDrawFewerPixels) {
  TEST_FOLDER folder;
  const double sizes[] = {0.30, 0.40, 0.45, 0.50}, pitch = 2.0, shift = 25.4 / 100 / 16;
  std::string gerber = "%FSLAX46Y46*%\n%MOMM*%\n";
  for (int k = 0; k < 4; ++k) gerber += "%ADD" + std::to_string(10 + k) + "C," + std::to_string(sizes[k]) + "*%\n";
  const auto at = [&](int k, int j) {
    return std::pair<double, double>{pitch * j + shift * j, pitch * k + 0.7 * shift * j};
  };
  for (int k = 0; k < 4; ++k) {
    gerber += "D" + std::to_string(10 + k) + "*\n";
    for (int j = 0; j < 16; ++j) {
      const auto [x, y] = at(k, j);
      gerber += "X" + std::to_string(std::lround(x * 1e6)) + "Y" + std::to_string(std::lround(y * 1e6)) + "D03*\n";
    }
  }
  write_test_file(folder / "pads.gbr", gerber + "M02*\n");
  // The window's lower-left corner 1 mm below and left of the first pad, 36 by 10 mm.
  const CAMTOOL_RESULT r =
      camtool_run({"render", "--mono", "--dpi", "100", "--window", "-0.03937,-0.03937,1.41732,0.3937", "--out",
                   folder / "pads.png", folder / "pads.gbr"});
  ASSERT_EQ(r.status, 0) << r.err;
  IMAGE image;
  ASSERT_TRUE(decode_png(read_test_file(folder / "pads.png"), image));
  const std::vector<uint8_t> set = cut_at_half_brightest(image);
  const auto count_near = [&](double x_mm, double y_mm) {
    // Pads lie 7.9 pixels apart: the 7 x 7 pixels about one hold it alone.
    const double px = (x_mm + 1) / 25.4 * 100, py = image.height - (y_mm + 1) / 25.4 * 100;
    int n = 0;
    for (int row = int(py) - 3; row <= int(py) + 3; ++row)
      for (int col = int(px) - 3; col <= int(px) + 3; ++col)
        if (row >= 0 && col >= 0 && row < int(image.height) && col < int(image.width))
          n += set[size_t(row) * image.width + size_t(col)];
    return n;
  };
  for (int j = 0; j < 16; ++j) {
    int previous = 1;
    for (int k = 0; k < 4; ++k) {
      const auto [x, y] = at(k, j);
      const int n = count_near(x, y);
      EXPECT_GE(n, previous) << sizes[k] << " mm at place " << j;
      previous = n;
    }
  }
}

// Discs drawn as regions of two arcs are the pixels of the flashes of the same discs: a pixel is set
// when its centre lies inside, whichever way the disc was written.
TEST(CamtoolRender, RegionDiscsAreTheirFlashes) {
  TEST_FOLDER folder;
  std::mt19937 random(99);
  std::uniform_real_distribution<double> jitter(0, 0.3), size(0.2, 2.5);
  std::string regions = "%FSLAX46Y46*%\n%MOMM*%\n%ADD10C,0.01*%\nD10*\nG75*\n", flashes = "%FSLAX46Y46*%\n%MOMM*%\n";
  const auto coordinate = [](double mm) { return std::to_string(std::lround(mm * 1e6)); };
  for (int k = 0; k < 20; ++k) {
    const double d = std::round(size(random) * 1000) / 1000, x = 3.0 * (k % 5) + jitter(random),
                 y = 3.0 * (k / 5) + jitter(random);
    const std::string r = coordinate(d / 2), dcode = std::to_string(11 + k);
    regions += "G36*\nX" + coordinate(x + d / 2) + "Y" + coordinate(y) + "D02*\nG03X" + coordinate(x - d / 2) + "Y" +
               coordinate(y) + "I-" + r + "J0D01*\nX" + coordinate(x + d / 2) + "Y" + coordinate(y) + "I" + r +
               "J0D01*\nG37*\n";
    flashes += "%ADD" + dcode + "C," + std::to_string(d) + "*%\nD" + dcode + "*\nX" + coordinate(x) + "Y" +
               coordinate(y) + "D03*\n";
  }
  write_test_file(folder / "regions.gbr", regions + "M02*\n");
  write_test_file(folder / "flashes.gbr", flashes + "M02*\n");
  std::vector<uint8_t> pictures[2];
  for (int k = 0; k < 2; ++k) {
    const std::string name = k ? "flashes" : "regions";
    const CAMTOOL_RESULT r = camtool_run({"render", "--mono", "--dpi", "300", "--window", "-0.1,-0.1,0.75,0.6", "--out",
                                          folder / (name + ".png"), folder / (name + ".gbr")});
    ASSERT_EQ(r.status, 0) << r.err;
    IMAGE image;
    ASSERT_TRUE(decode_png(read_test_file(folder / (name + ".png")), image));
    pictures[k] = cut_at_half_brightest(image);
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  size_t missing = 0, extra = 0, set = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i) {
    missing += pictures[1][i] && !pictures[0][i];
    extra += pictures[0][i] && !pictures[1][i];
    set += pictures[1][i];
  }
  EXPECT_GT(set, 4000u);
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(extra, 0u);
}

// A block of a million copies in a 22 KB file: of one flash of a macro of a thousand circles the
// picture is drawn (the macro is stamped, drawn once); of a thousand flashes per copy it is refused,
// naming its bound, instead of drawing for minutes.
TEST(CamtoolRender, MillionCopiesAreDrawnOrRefusedByTheirWork) {
  TEST_FOLDER folder;
  write_test_file(folder / "macro.gbr", step_repeat_gerber(1000, 1000, 1000, true));
  write_test_file(folder / "flashes.gbr", step_repeat_gerber(1000, 1000, 1000, false));
  const CAMTOOL_RESULT drawn =
      camtool_run({"render", "--mono", "--dpi", "20", "--out", folder / "macro.png", folder / "macro.gbr"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  IMAGE image;
  ASSERT_TRUE(decode_png(read_test_file(folder / "macro.png"), image));
  // The copies cover the block's 100 x 100 inches at 2 pixels' pitch: its middle is inked.
  EXPECT_GT(image.grey[size_t(image.height / 2) * image.width + image.width / 2], 0);

  const CAMTOOL_RESULT refused =
      camtool_run({"render", "--mono", "--dpi", "20", "--out", folder / "flashes.png", folder / "flashes.gbr"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Error 42: The picture was not drawn: it takes more than 1000000000 drawing steps"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "flashes.png"));
  // A bitmap of the frame around the data stops at the same bound, told once: nothing failed to be
  // written.
  write_test_file(folder / "bitmap.txt", "SetFrameFromData, 0\nCreateBitmapFile, True, White on Black, 20, " +
                                             std::string(folder / "flashes.bmp") + "\n");
  const CAMTOOL_RESULT bitmap = camtool_run({"run", "--job", folder / "flashes.gbr", folder / "bitmap.txt"});
  EXPECT_NE(bitmap.out.find("= 5\n! Error 42: The picture was not drawn"), std::string::npos) << bitmap.out;
  EXPECT_EQ(bitmap.out.find("Error 25"), std::string::npos) << bitmap.out;
}

// A macro of one centre line without width draws the 0.5 mm line one pixel wide, not a dot.
TEST(CamtoolRender, ACentreLineWithoutWidthIsAHairline) {
  TEST_FOLDER folder;
  write_test_file(folder / "line.gbr",
                  "%FSLAX46Y46*%\n%MOMM*%\n%AMLINE*\n21,1,0,0.5,0,0,0*%\n%ADD12LINE*%\nD12*\nX0Y0D03*\nM02*\n");
  const CAMTOOL_RESULT r = camtool_run({"render", "--mono", "--dpi", "1000", "--window", "-0.02,-0.02,0.04,0.04",
                                        "--out", folder / "line.png", folder / "line.gbr"});
  ASSERT_EQ(r.status, 0) << r.err;
  IMAGE image;
  ASSERT_TRUE(decode_png(read_test_file(folder / "line.png"), image));
  const std::vector<uint8_t> set = cut_at_half_brightest(image);
  std::vector<uint32_t> columns;
  size_t inked = 0;
  for (uint32_t row = 0; row < image.height; ++row)
    for (uint32_t col = 0; col < image.width; ++col)
      if (set[size_t(row) * image.width + col]) {
        ++inked;
        if (std::find(columns.begin(), columns.end(), col) == columns.end()) columns.push_back(col);
      }
  // 0.5 mm at 1000 dots per inch: 19.7 pixels.
  EXPECT_EQ(columns.size(), 1u);
  EXPECT_GE(inked, 19u);
  EXPECT_LE(inked, 21u);
}

TEST(CamtoolRender, BadInputGivesTheNumberedErrorAndAFailingStatus) {
  TEST_FOLDER folder;
  std::mt19937 random(24);
  std::string noise(4096, '\0');
  for (char& ch : noise) ch = static_cast<char>(random());
  write_test_file(folder / "noise.gbr", noise);
  const std::string gerber = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/2-13-1_Two_square_boxes.gbr";
  ASSERT_EQ(camtool_run({"import", gerber, "--save", folder / "job.bin"}).status, 0);
  const std::string job = read_test_file(folder / "job.bin");
  write_test_file(folder / "truncated.bin", job.substr(0, job.size() / 2));

  for (const std::string& input : {folder / "noise.gbr", folder / "truncated.bin"}) {
    const CAMTOOL_RESULT r = camtool_run({"render", "--mono", "--out", folder / "out.png", input});
    EXPECT_NE(r.status, 0) << input;
    EXPECT_NE(r.err.find("Error "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
  }
  // A frame at 200000 dots per inch is refused by number with its size; a resolution past the largest
  // zoom by number with the range the renderer draws.
  const CAMTOOL_RESULT high = camtool_run({"render", "--mono", "--dpi", "200000", "--out", folder / "out.png", gerber});
  EXPECT_EQ(high.status, 1);
  EXPECT_NE(high.err.find("Error 42: A raster of "), std::string::npos) << high.err;
  EXPECT_NE(high.err.find("pixels"), std::string::npos) << high.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
  const CAMTOOL_RESULT past_zoom = camtool_run(
      {"render", "--mono", "--dpi", "3e6", "--window", "0,0,0.0001,0.0001", "--out", folder / "out.png", gerber});
  EXPECT_EQ(past_zoom.status, 1);
  EXPECT_NE(past_zoom.err.find("Error 42: Please enter a number between "), std::string::npos) << past_zoom.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));

  struct CASE {
    camtool::ARGS args;
    int status;
  } cases[] = {
      {{"render", "--help"}, 0},
      {{"render", gerber}, 2},
      {{"render", "--out", "x.png"}, 2},
      {{"render", "--window", "0,0,-1,1", "--out", "x.png", gerber}, 2},
      {{"render", "--dpi", "0", "--out", "x.png", gerber}, 2},
      {{"render", "--board-layer", "256", "--out", "x.png", gerber}, 2},
  };
  for (const CASE& c : cases) EXPECT_EQ(camtool_run(c.args).status, c.status) << c.args[1];
}

TEST(CamtoolRender, ColourPictureOfAJob) {
  TEST_FOLDER folder;
  const std::string gerber =
      std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/2-13-2_Polarities_and_Apertures.gbr";
  const CAMTOOL_RESULT r = camtool_run({"render", "--dpi", "100", "--out", folder / "colour.png", gerber});
  ASSERT_EQ(r.status, 0) << r.err;
  IMAGE image;
  ASSERT_TRUE(decode_png(read_test_file(folder / "colour.png"), image));
  EXPECT_EQ(r.out, str_printf("picture %u x %u\n", image.width, image.height));
  // The red channel: black background, and layer 1's colour (blue) has none.
  EXPECT_EQ(*std::max_element(image.grey.begin(), image.grey.end()), 0);
}

// Round pads and traces of 1.9 and 2.5 pixels (at 100 dots per inch) on a pixel edge and 0.3, 0.6
// and 0.9 pixels from it: a horizontal trace is as thick as the pad of its aperture is high, wherever
// it lies. On the edge the traces were 1 and 3 pixels thick where their pads were 2.
TEST(CamtoolRender, RoundTracesAreAsThickAsTheirPads) {
  TEST_FOLDER folder;
  std::string gerber = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0190*%\n%ADD11C,0.0250*%\n";
  // Aperture k at y = 0.1 + 0.4 k + 0.1 j inch and j times 0.3 pixel: a pad at x = 0.105 inch (on a
  // pixel centre), a trace from x = 0.2 to 0.5 inch.
  const auto y_of = [](int k, int j) { return 1000 + 4000 * k + 1030 * j; };
  for (int k = 0; k < 2; ++k) {
    gerber += "D" + std::to_string(10 + k) + "*\n";
    for (int j = 0; j < 4; ++j)
      gerber += str_printf("X1050Y%dD03*\nX2000Y%dD02*\nX5000Y%dD01*\n", y_of(k, j), y_of(k, j), y_of(k, j));
  }
  write_test_file(folder / "traces.gbr", gerber + "M02*\n");
  const CAMTOOL_RESULT r = camtool_run({"render", "--mono", "--dpi", "100", "--window", "0,0,0.6,1", "--out",
                                        folder / "traces.png", folder / "traces.gbr"});
  ASSERT_EQ(r.status, 0) << r.err;
  IMAGE image;
  ASSERT_TRUE(decode_png(read_test_file(folder / "traces.png"), image));
  ASSERT_EQ(image.height, 100u);
  const std::vector<uint8_t> set = cut_at_half_brightest(image);
  // The most set rows of a column among the 5 about x, within the 9 rows about y (units).
  const auto height_at = [&](int x, int y) {
    const int col = x / 100, row = static_cast<int>(image.height) - y / 100;
    int most = 0;
    for (int c = col - 2; c <= col + 2; ++c) {
      int n = 0;
      for (int k = row - 4; k <= row + 4; ++k) n += set[size_t(k) * image.width + size_t(c)];
      most = std::max(most, n);
    }
    return most;
  };
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j) {
      const int pad = height_at(1050, y_of(k, j)), trace = height_at(3500, y_of(k, j));
      EXPECT_EQ(trace, pad) << "D" << 10 + k << ", " << 0.3 * j << " pixel from an edge";
      if (j == 0) {
        EXPECT_EQ(pad, 2) << "D" << 10 + k << " on a pixel edge";
      }
    }
}

// One flash at (-9999.9999, 9999.9999) mm beside a small board: the default picture shows the board
// and names the far flash with error 42, instead of drawing 40951 x 40946 pixels for minutes. The
// board alone draws the same picture with success.
TEST(CamtoolRender, AFarElementIsLeftOutOfTheDefaultPictureAndNamed) {
  TEST_FOLDER folder;
  std::string board = "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.500*%\n%ADD11R,0.400X0.400*%\nD10*\n";
  for (int k = 0; k < 20; ++k) board += str_printf("X%dY%dD03*\n", 10000 * (k % 5), 10000 * (k / 5));
  write_test_file(folder / "far.gbr", board + "D11*\nX-99999999Y99999999D03*\nX20000Y20000D03*\nM02*\n");
  write_test_file(folder / "near.gbr", board + "D11*\nX20000Y20000D03*\nM02*\n");
  const CAMTOOL_RESULT r =
      camtool_run({"render", "--mono", "--dpi", "100", "--out", folder / "far.png", folder / "far.gbr"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error 42: The picture shows the data without 1 element far from the rest, the farthest: "
                       "Layer 1: Pad: -393.700783 393.700783"),
            std::string::npos)
      << r.err;
  IMAGE image;
  ASSERT_TRUE(decode_png(read_test_file(folder / "far.png"), image));
  EXPECT_EQ(r.out, str_printf("picture %u x %u\n", image.width, image.height));
  EXPECT_GT(*std::max_element(image.grey.begin(), image.grey.end()), 0);

  const CAMTOOL_RESULT near =
      camtool_run({"render", "--mono", "--dpi", "100", "--out", folder / "near.png", folder / "near.gbr"});
  EXPECT_EQ(near.status, 0) << near.err;
  EXPECT_EQ(near.out, r.out);
  EXPECT_EQ(read_test_file(folder / "near.png"), read_test_file(folder / "far.png"));
}

// A colour picture of 10000 x 10000 pixels (400 MB) with 96 MB of room answers error 43, and one of
// 20000 x 20000 (1.6 GB, its one-bit plane 50 MB) is refused by the size of its colour image: never
// an uncaught exception that aborts camtool.
TEST(CamtoolRender, APictureBeyondTheMemoryEndsWithItsNumberedMessage) {
  if (CAMTOOL_TESTS_SANITIZED) GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
  TEST_FOLDER folder;
  const std::string gerber = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/2-13-1_Two_square_boxes.gbr";
  const std::string out = folder / "big.png";
  EXPECT_EXIT(
      run_camtool_with_little_room({"render", "--dpi", "5000", "--window", "0,0,2,2", "--out", out, gerber}, 96),
      ::testing::ExitedWithCode(1), "Error 43: Insufficient memory");
  EXPECT_EXIT(
      run_camtool_with_little_room({"render", "--dpi", "5000", "--window", "0,0,4,4", "--out", out, gerber}, 96),
      ::testing::ExitedWithCode(1), "A picture of 20000 x 20000 pixels \\(1600000000 bytes\\) is too large");
  EXPECT_FALSE(std::filesystem::exists(out));
}
