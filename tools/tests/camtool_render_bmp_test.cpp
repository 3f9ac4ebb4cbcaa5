// camtool render --format bmp: Print Frame of public boards against gerbv, by board layer, and the
// refusals of its options.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/tests/png_image.h"
#include "tools/tests/camtool_test_support.h"
#include "tools/tests/gerbv_reference.h"
#include "utility/le_codec.h"
#include "utility/testing/test_files.h"

namespace {

// A one-bit bitmap file as 0/1 pixels, top row first; empty when it is not one.
std::vector<uint8_t> one_bit_pixels(const std::string& bytes, uint32_t& width, uint32_t& height) {
  // The result holds raw bit values, which are palette indexes and not colours, so callers have to
  // know which value means drawn.
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // 62 bytes is the 14-byte file header, the 40-byte info header and a palette of two 4-byte
  // entries. A file refused here leaves width and height as the caller set them.
  if (bytes.size() < 62 || bytes.compare(0, 2, "BM") != 0 || le::get_u16(b + 28) != 1) return {};
  width = le::get_u32(b + 18), height = le::get_u32(b + 22);
  // Rows are padded to a multiple of four bytes: a width of 100 gives 131 / 32 = 4 words, so 16
  // bytes, although 13 would hold the pixels.
  const size_t row_bytes = (size_t{width} + 31) / 32 * 4, offset = le::get_u32(b + 10);
  // The size has to match exactly, which also keeps the loop below from reading past the end of
  // the bytes. By now width and height are already set, even though the result is empty.
  if (bytes.size() != offset + row_bytes * height) return {};
  std::vector<uint8_t> pixels(size_t{width} * height);
  // The file stores its bottom row first, so y = 0 reads stored row height - 1. The leftmost pixel
  // is the highest bit of its byte: x = 10 is bit 5 of byte 1.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      pixels[size_t{y} * width + x] = (b[offset + row_bytes * (height - 1 - y) + x / 8] >> (7 - x % 8)) & 1;
  return pixels;
}

}  // namespace

TEST(CamtoolRenderBmp, PublicBoardsLookAsGerbvDrawsThem) {
  if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  TEST_FOLDER folder;
  for (const char* name : {"gerber-format-examples/haskell-badge-copper-top.gbr",
                           "gerber-format-examples/sample-2-copper-top-panelised.gbr",
                           "gerber-format-examples/2-13-2_Polarities_and_Apertures.gbr"}) {
    const std::string path = std::string(FORMATS_TEST_DATA) + "/" + name;
    // Both programs draw this same window, so their pixels can be compared one to one.
    WINDOW window;
    ASSERT_TRUE(comparison_window(name, path, window)) << name;
    // Each board overwrites both pictures, so the exit statuses are asserted before reading;
    // otherwise a failed run could leave the previous board's picture to be compared.
    const std::string ours = folder / "ours.bmp", theirs = folder / "gerbv.png";
    const CAMTOOL_RESULT r = camtool_run({"render", "--format", "bmp", "--frame", "--dpi", std::to_string(window.dpi),
                                          "--window", window_argument(window), "--out", ours, path});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, "Frame rendered to " + ours + "\n");
    ASSERT_EQ(std::system((gerbv_command(window, path, theirs) + " >/dev/null 2>&1").c_str()), 0) << name;
    png_test::IMAGE gerbv;
    ASSERT_TRUE(png_test::decode_png(read_test_file(theirs), gerbv)) << name;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> mine = one_bit_pixels(read_test_file(ours), width, height);
    ASSERT_EQ(width, gerbv.width) << name;
    ASSERT_EQ(height, gerbv.height) << name;
    // The threshold is just above half of the brightest grey: 255 gives 128. For an all-black
    // picture it is 1, so no pixel counts as drawn.
    const int cut = std::max(1, *std::max_element(gerbv.grey.begin(), gerbv.grey.end()) / 2 + 1);
    std::vector<uint8_t> reference(gerbv.grey.size());
    for (size_t i = 0; i < reference.size(); ++i) reference[i] = gerbv.grey[i] >= cut;
    const size_t strays = pixels_differing_beyond_edges(mine, reference, width, height);
    // One pixel in 2000 may stray, so 500 in a picture of a million.
    EXPECT_LE(strays, mine.size() / 2000) << name << ": " << strays << " of " << mine.size() << " pixels stray";
  }
}

TEST(CamtoolRenderBmp, ByBoardLayerAndBlackOnWhite) {
  TEST_FOLDER folder;
  const std::string gerber = std::string(FORMATS_TEST_DATA) + "/gerber-format-examples/2-13-1_Two_square_boxes.gbr";
  // The last two numbers are a width and a height, not a far corner: 1 by 0.5 at 100 dpi gives the
  // 100 x 50 pixels checked below.
  const std::string window = "-0.1,-0.1,1,0.5";
  ASSERT_EQ(camtool_run({"render", "--format", "bmp", "--frame", "--dpi", "100", "--window", window, "--out",
                         folder / "white.bmp", gerber})
                .status,
            0);
  const CAMTOOL_RESULT r = camtool_run({"render", "--format", "bmp", "--frame", "--dpi", "100", "--window", window,
                                        "--black-on-white", "--by-board-layer", folder / "job", gerber});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 file(s) generated: " + folder / "job" + "...bmp\n");
  uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const std::vector<uint8_t> white = one_bit_pixels(read_test_file(folder / "white.bmp"), w1, h1);
  // The option takes a stem, and the layer and extension are added to it: "job" becomes
  // "job(L1).bmp".
  std::vector<uint8_t> black = one_bit_pixels(read_test_file(folder / "job(L1).bmp"), w2, h2);
  ASSERT_EQ(w1, 100u);
  ASSERT_EQ(h1, 50u);
  ASSERT_EQ(black.size(), white.size());
  // Flipping the stored bits must give the other picture exactly, so swapping only the palette
  // colours would not pass.
  for (uint8_t& p : black) p ^= 1;
  EXPECT_EQ(black, white);
  // Without a drawn pixel the comparison above would prove little, as two empty results are equal
  // too.
  EXPECT_NE(std::count(white.begin(), white.end(), 1), 0);

  struct CASE {
    camtool::ARGS args;
    // Text that has to occur somewhere in the error output.
    const char* why;
  } cases[] = {
      {{"render", "--format", "bmp", "--out", "x.bmp", gerber}, "--frame"},
      {{"render", "--format", "gif", "--frame", "--out", "x.bmp", gerber}, "'--format gif': one of png, bmp"},
      {{"render", "--frame", "--out", "x.png", gerber}, "'--frame': it goes with --format bmp"},
      {{"render", "--format", "bmp", "--frame", "--mono", "--out", "x.bmp", gerber}, "--mono"},
  };
  for (const CASE& c : cases) {
    const CAMTOOL_RESULT bad = camtool_run(c.args);
    // Options that don't go together exit with 2, while the refusals further down exit with 1.
    EXPECT_EQ(bad.status, 2) << c.why;
    EXPECT_NE(bad.err.find(c.why), std::string::npos) << bad.err;
  }
  // A resolution Frame To Bitmap Options refuses is refused by its check, with its message.
  const CAMTOOL_RESULT past =
      camtool_run({"render", "--format", "bmp", "--frame", "--dpi", "200001", "--out", folder / "past.bmp", gerber});
  EXPECT_EQ(past.status, 1);
  // Searching back from position 0 can match only at the start, so this checks a prefix and lets
  // more text follow.
  EXPECT_EQ(past.err.rfind("Error 42: Please enter a number between 1 and 200000.", 0), 0u) << past.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "past.bmp"));
  // 20 x 16 inches at 10000 dpi: refused with the picture's size, nothing written.
  const CAMTOOL_RESULT large = camtool_run({"render", "--format", "bmp", "--frame", "--dpi", "10000", "--window",
                                            "0,0,20,16", "--out", folder / "large.bmp", gerber});
  // The resolution alone is within 1 to 200000, so it is the picture's size that is refused here:
  // 20 x 10000 by 16 x 10000 pixels.
  EXPECT_EQ(large.status, 1);
  EXPECT_NE(large.err.find("200000 x 160000 pixels"), std::string::npos) << large.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "large.bmp"));
}
