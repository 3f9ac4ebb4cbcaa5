// Bitmap files read back by Qt's own reader: one-bit rasters and 24-bit captures equal what was
// written, and the size-limited reader refuses what is not a bitmap or too large.

#include "view/qt/bitmap_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "utility/le_codec.h"
#include "view/bmp_writer.h"

namespace {

class BitmapFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("bitmap_files_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

}  // namespace

TEST_F(BitmapFiles, QtReadsBackWhatWasWritten) {
  std::mt19937 random(7);
  // Widths on both sides of the byte and word paddings.
  for (const uint32_t width : {1u, 7u, 8u, 31u, 33u, 77u}) {
    const uint32_t height = 5, stride = (width + 31) / 32 * 4 + 4;
    std::vector<uint8_t> bits(stride * height);
    for (uint8_t& b : bits) b = static_cast<uint8_t>(random());
    for (const bool invert : {false, true}) {
      ASSERT_TRUE(write_bmp_bits(path("bits.bmp"), bits.data(), width, height, stride, 300, invert));
      QImage image;
      ASSERT_TRUE(read_bitmap_file(path("bits.bmp"), image));
      ASSERT_EQ(image.size(), QSize(int(width), int(height)));
      EXPECT_EQ(image.dotsPerMeterX(), 11811);
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
          const bool set = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
          EXPECT_EQ(qGray(image.pixel(int(x), int(y))), set != invert ? 255 : 0) << width << ": " << x << "," << y;
        }
    }
  }
  // A capture of part of an image: 24 bits, no colour table, the screen's 96 dpi.
  QImage picture(9, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) picture.setPixel(x, y, qRgb(x * 25, y * 60, (x * y) % 256));
  ASSERT_TRUE(capture_dc_to_file(path("capture.bmp"), picture, 7, 3, 96));
  std::ifstream in(path("capture.bmp"), std::ios::binary);
  std::vector<uint8_t> header(54);
  in.read(reinterpret_cast<char*>(header.data()), 54);
  EXPECT_EQ(le::get_u32(&header[10]), 54u);
  EXPECT_EQ(le::get_u16(&header[28]), 24);
  EXPECT_EQ(le::get_u32(&header[38]), 3780u);
  QImage captured;
  ASSERT_TRUE(read_bitmap_file(path("capture.bmp"), captured));
  EXPECT_EQ(captured.convertToFormat(QImage::Format_RGB32), picture.copy(0, 0, 7, 3));
}

TEST_F(BitmapFiles, ReaderRefusesWhatItShouldNotTake) {
  const uint8_t bits[8] = {};
  ASSERT_TRUE(write_bmp_bits(path("wide.bmp"), bits, 64, 1, 8, 0, false));
  QImage image;
  EXPECT_FALSE(read_bitmap_file(path("wide.bmp"), image, 63));
  EXPECT_TRUE(read_bitmap_file(path("wide.bmp"), image, 64));
  std::ofstream(path("short.bmp"), std::ios::binary) << "BM\x10";
  std::ofstream(path("text.bmp"), std::ios::binary) << "not a bitmap file at all, only some words";
  for (const char* name : {"short.bmp", "text.bmp", "missing.bmp"})
    EXPECT_FALSE(read_bitmap_file(path(name), image)) << name;
  // The headers of a 100000 x 100000 picture without its pixels: refused by the size they give.
  const std::vector<uint8_t> huge = bmp_headers(100000, 100000, 1, 0);
  ASSERT_FALSE(huge.empty());
  std::ofstream(path("huge.bmp"), std::ios::binary)
      .write(reinterpret_cast<const char*>(huge.data()), std::streamsize(huge.size()));
  EXPECT_FALSE(read_bitmap_file(path("huge.bmp"), image));
}
