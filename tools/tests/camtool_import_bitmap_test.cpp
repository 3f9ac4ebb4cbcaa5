// camtool import --kind bitmap: the copper sense and threshold reach the importer, bad options and
// refused files fail, and a bitmap named without a kind is recognised.

#include <gtest/gtest.h>

#include <string>

#include "tools/camtool.h"
#include "tools/tests/camtool_test_support.h"

namespace {

const std::string picture = std::string(FORMATS_TEST_DATA) + "/bitmap/rgb24.bmp";

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CamtoolImportBitmap, OptionsReachTheImporter) {
  const auto darker =
      camtool_run({"import", "--kind", "bitmap", picture, "--bitmap-darker", "--bitmap-threshold", "50", "--dump"});
  ASSERT_EQ(darker.status, 0) << darker.err;
  // The frame with its island and the corner block.
  EXPECT_EQ(count_of(darker.out, " POLY"), 3u) << darker.out;
  const auto lighter = camtool_run({"import", "--kind", "bitmap", picture, "--bitmap-lighter", "--dump"});
  ASSERT_EQ(lighter.status, 0) << lighter.err;
  EXPECT_NE(lighter.out, darker.out);
  // Above every pixel's intensity nothing is light.
  const auto none =
      camtool_run({"import", "--kind", "bitmap", picture, "--bitmap-lighter", "--bitmap-threshold", "100", "--dump"});
  EXPECT_EQ(count_of(none.out, " POLY"), 0u) << none.out;
  // The settings' defaults: the lighter pixels from 20 % on.
  const auto guessed = camtool_run({"import", picture, "--dump"});
  EXPECT_EQ(guessed.status, 0) << guessed.err;
  EXPECT_EQ(guessed.out, lighter.out);
}

TEST(CamtoolImportBitmap, BadOptionsAndFilesFail) {
  EXPECT_EQ(camtool_run({"import", "--kind", "bitmap", picture, "--bitmap-threshold", "101"}).status, 2);
  EXPECT_EQ(camtool_run({"import", "--kind", "bitmap", picture, "--bitmap-fuzzy"}).status, 2);
  const auto four_bit =
      camtool_run({"import", "--kind", "bitmap", std::string(FORMATS_TEST_DATA) + "/bitmap/four_bit.bmp"});
  EXPECT_EQ(four_bit.status, 1);
  EXPECT_NE(four_bit.err.find("Color bit count of 4 is not supported."), std::string::npos) << four_bit.err;
}

}  // namespace
