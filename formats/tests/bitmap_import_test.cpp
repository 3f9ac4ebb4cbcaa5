// Bitmap import through the import road: bitmaps of every supported depth made by ImageMagick and by a
// small writer here, compared with the pixels they were made from; the threshold and copper sense;
// the header checks; and files that fail leaving the job as it was.
#include "formats/bitmap_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formats/import_commands.h"
#include "formats/tests/gerber_test_support.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/units.h"
#include "platform/bitmap/image_decoder_port.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "utility/le_codec.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"
#if LUMORA_HAVE_QT_IMAGE
#include "platform/bitmap/qt/qt_image_decoder.h"
#endif

namespace {

using namespace le;

// The fixtures' picture (tests/data/bitmap/pattern.png, 40 x 30, rows from the top): a dark frame
// with a light hole holding a dark island and a dark block in the top left corner, on a light
// gradient.
bool pattern_copper(int x, int y_from_top) {
  auto in = [&](int x1, int y1, int x2, int y2) { return x >= x1 && x <= x2 && y_from_top >= y1 && y_from_top <= y2; };
  return (in(4, 4, 35, 25) && !in(10, 9, 29, 20)) || in(16, 13, 23, 16) || in(0, 0, 1, 1);
}
constexpr int PATTERN_W = 40, PATTERN_H = 30, PATTERN_COPPER = 704 - 240 + 32 + 4;

std::vector<uint8_t> file_bytes(const std::string& path) {
  const std::string text = read_test_file(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<std::vector<lPOINT>> job_outlines() {
  std::vector<std::vector<lPOINT>> out;
  for (int l = 1; l <= MAX_LAYER; ++l)
    for (const SUBLAYER* sub = element_dbs[0].layers[l].first; sub; sub = sub->next)
      for (const EL_BUCKET* b = sub->first; b; b = b->next) {
        if (b->type != EL_POLYGON) continue;
        for (const EL_REC* r = b->first; r; r = r->next)
          for (const lPOLY* p = static_cast<const POLY_REC*>(r)->group.polygons; p; p = p->next) {
            std::vector<lPOINT> pts;
            int32_t i = 0;
            do {
              pts.push_back(p->vertex_point(i));
              i = p->next_index(i);
            } while (i != 0);
            out.push_back(pts);
          }
      }
  return out;
}

double signed_area(const std::vector<lPOINT>& o) {
  double a = 0;
  for (size_t k = 0; k < o.size(); ++k) {
    const lPOINT& p = o[k];
    const lPOINT& q = o[(k + 1) % o.size()];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return a / 2;
}

double perimeter(const std::vector<lPOINT>& o) {
  double l = 0;
  for (size_t k = 0; k < o.size(); ++k) {
    const lPOINT& p = o[k];
    const lPOINT& q = o[(k + 1) % o.size()];
    l += std::hypot(static_cast<double>(q.x) - p.x, static_cast<double>(q.y) - p.y);
  }
  return l;
}

// Even-odd over every outline of the job.
bool inside(const std::vector<std::vector<lPOINT>>& outlines, double x, double y) {
  bool in = false;
  for (const auto& o : outlines)
    for (size_t k = 0, j = o.size() - 1; k < o.size(); j = k++) {
      const double ax = o[k].x, ay = o[k].y, bx = o[j].x, by = o[j].y;
      if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay)) in = !in;
    }
  return in;
}

// A bitmap written here: 24 bits, or 16 bits as plain 5-5-5 words, bottom-up or top-down.
std::vector<uint8_t> make_bmp(int w, int h, int bits, bool top_down, const std::function<uint32_t(int, int)>& rgb_at) {
  const uint32_t stride = (static_cast<uint32_t>(w * bits) + 31) / 32 * 4;
  std::vector<uint8_t> b;
  append_u16(b, 0x4D42);
  append_u32(b, 54 + stride * static_cast<uint32_t>(h));
  append_u32(b, 0);
  append_u32(b, 54);
  append_u32(b, 40);
  append_i32(b, w);
  append_i32(b, top_down ? -h : h);
  append_u16(b, 1);
  append_u16(b, static_cast<uint16_t>(bits));
  append_u32(b, 0);
  append_u32(b, stride * static_cast<uint32_t>(h));
  for (int k = 0; k < 4; ++k) append_u32(b, 0);
  for (int row = 0; row < h; ++row) {
    const int y_from_top = top_down ? row : h - 1 - row;
    std::vector<uint8_t> line;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb_at(x, y_from_top);
      const uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8), bl = static_cast<uint8_t>(c);
      if (bits == 24) {
        line.insert(line.end(), {bl, g, r});
      } else {
        append_u16(line, static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | bl >> 3));
      }
    }
    line.resize(stride, 0);
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

uint32_t pattern_rgb(int x, int y_from_top) { return pattern_copper(x, y_from_top) ? 0x101010 : 0xE0E0E0; }

class BitmapImportTest : public GerberTest {
 protected:
  void SetUp() override {
    set_unit_globals(UNIT_MM);
    platform::headless_ui().reset();
    // The patterns draw dark copper on a light ground, split at half intensity.
    bitmap_import_options.flags = BITMAP_DARKER;
    bitmap_import_options.threshold = 50.0;
#if LUMORA_HAVE_QT_IMAGE
    platform::install_qt_image_decoder();
#else
    GTEST_SKIP() << "built without the image decoder";
#endif
  }
  void TearDown() override {
    import_kind = IMPORT_GERBER;
    bitmap_import_options = BITMAP_IMPORT_OPTIONS();
    platform::headless_cancel().reset();
    platform::set_image_decoder_port(nullptr);
    GerberTest::TearDown();
  }
  bool import_path(const std::string& path) {
    import_kind = IMPORT_BITMAP;
    last_error_number = 0;
    return import_file_by_name(path.c_str());
  }
  bool import_bytes(const std::vector<uint8_t>& bytes, const std::string& name = "picture.bmp") {
    const std::string path = folder_ / name;
    write_test_file(path, std::string(bytes.begin(), bytes.end()));
    return import_path(path);
  }

  // Copper area, centring and every pixel centre against the picture the bitmap was made from.
  void expect_pattern(double pixel_size) {
    const auto outlines = job_outlines();
    ASSERT_FALSE(outlines.empty());
    double area = 0, outline_length = 0;
    lRECT extent = lRECT::empty();
    for (const auto& o : outlines) {
      area += signed_area(o);
      outline_length += perimeter(o);
      for (const lPOINT& p : o) extent.extend(p.x, p.y);
    }
    EXPECT_NEAR(area, PATTERN_COPPER * pixel_size * pixel_size, 0.5 * pixel_size * outline_length);
    EXPECT_NEAR((static_cast<double>(extent.xmin) + extent.xmax) / 2, 0, 1);
    EXPECT_NEAR((static_cast<double>(extent.ymin) + extent.ymax) / 2, 0, 1);
    // The copper spans pixels 0..35 across and 4..29 from the bottom: centred, the corner of pixels
    // 17 and 18 across, 16 and 17 up is at the origin.
    int wrong = 0;
    for (int y = 0; y < PATTERN_H; ++y)
      for (int x = 0; x < PATTERN_W; ++x) {
        const double cx = (x + 0.5 - 18) * pixel_size, cy = (PATTERN_H - 1 - y + 0.5 - 17) * pixel_size;
        if (inside(outlines, cx, cy) != pattern_copper(x, y)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }

  // Every failure: a numbered message, nothing staged, the job as it was.
  void expect_refused(const std::vector<uint8_t>& bytes, int error_number) {
    const std::string before = dump_job();
    platform::headless_ui().reset();
    EXPECT_FALSE(import_bytes(bytes));
    EXPECT_EQ(last_error_number, error_number);
    EXPECT_TRUE(box_mentions(str_printf("Error %d", error_number))) << testing::PrintToString(boxes());
    EXPECT_EQ(dump_job(), before);
    for (int l = 0; l <= MAX_LAYER; ++l) EXPECT_FALSE(element_dbs[2].layers[l].has_sublayers());
  }
};

TEST_F(BitmapImportTest, EveryDepthGivesThePicture) {
  // 20000 units (0.2 mm) a pixel at the default 5000 pixels per metre; mono.bmp states 10000.
  const struct {
    const char* file;
    double pixel_size;
  } cases[] = {
      {"mono.bmp", 10000},   {"palette8.bmp", 20000}, {"grey8.bmp", 20000}, {"rle8.bmp", 20000},
      {"rgb555.bmp", 20000}, {"rgb565.bmp", 20000},   {"rgb24.bmp", 20000}, {"rgb32.bmp", 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(import_path(test_data(std::string("bitmap/") + c.file)));
    expect_pattern(c.pixel_size);
    clear_database(true, false);
  }
}

TEST_F(BitmapImportTest, WrittenRowsEitherWayAndPlain555GiveThePicture) {
  for (const int bits : {24, 16})
    for (const bool top_down : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << top_down);
      ASSERT_TRUE(import_bytes(make_bmp(PATTERN_W, PATTERN_H, bits, top_down, pattern_rgb)));
      expect_pattern(20000);
      clear_database(true, false);
    }
}

TEST_F(BitmapImportTest, IntensityAgainstThresholdAndCopperSense) {
  const struct {
    int bits;
    uint32_t rgb;
    double threshold;
    bool darker;
    bool copper;
  } cases[] = {
      {24, 0x808080, 50, false, false},  // mid-grey: 384 against 384 is not bright
      {24, 0x808080, 50, true, true},
      {24, 0x818080, 50, false, true},
      // 16 bits by their channels, not by the packed word: yellow's word is below half of 65536,
      // cyan's far below 30 percent of it.
      {16, 0xFFFF00, 50, false, true},
      {16, 0x00FFFF, 30, false, true},
      {16, 0x0000FF, 50, false, false},
      {24, 0xFFFFFF, 100, false, false},  // nothing is brighter than 100 percent
      {24, 0x000000, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << std::hex << c.rgb << std::dec << " at " << c.threshold);
    bitmap_import_options.threshold = c.threshold;
    bitmap_import_options.flags = c.darker ? BITMAP_DARKER : 0;
    // The pixel in the middle of a 3 x 3 bitmap whose border is background at 50 percent.
    const uint32_t border = c.darker ? 0xFFFFFF : 0x000000;
    ASSERT_TRUE(
        import_bytes(make_bmp(3, 3, c.bits, false, [&](int x, int y) { return x == 1 && y == 1 ? c.rgb : border; })));
    EXPECT_EQ(inside(job_outlines(), 0, 0), c.copper);
    clear_database(true, false);
  }
}

TEST_F(BitmapImportTest, OneBitPixelsAreTheirOwnBrightness) {
  // A palette that calls bit 0 white: with "Darker" the 0 pixels are copper all the same.
  std::vector<uint8_t> b;
  append_u16(b, 0x4D42);
  append_u32(b, 0);
  append_u32(b, 0);
  append_u32(b, 62);
  for (uint32_t v : {40u, 3u, 3u}) append_u32(b, v);
  append_u16(b, 1);
  append_u16(b, 1);
  for (int k = 0; k < 6; ++k) append_u32(b, 0);
  append_u32(b, 0x00FFFFFF);  // index 0: white
  append_u32(b, 0x00000000);  // index 1: black
  for (uint32_t row : {0xE0000000u, 0xA0000000u, 0xE0000000u}) append_u32(b, __builtin_bswap32(row));
  ASSERT_TRUE(import_bytes(b));
  const auto outlines = job_outlines();
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_TRUE(inside(outlines, 0, 0));
  for (const lPOINT& p : outlines[0]) EXPECT_LE(std::max(std::abs(p.x), std::abs(p.y)), 10000);
}

TEST_F(BitmapImportTest, BadFilesLeaveTheJobAsItWas) {
  ASSERT_TRUE(read_text("%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\nX0Y0D03*\nM02*\n"));
  const std::vector<uint8_t> good = make_bmp(PATTERN_W, PATTERN_H, 24, false, pattern_rgb);
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    put_u32(&b[at], value);
    return b;
  };
  expect_refused(file_bytes(test_data("bitmap/four_bit.bmp")), 131);
  EXPECT_TRUE(box_mentions("Color bit count of 4 is not supported."));
  for (const size_t length : {size_t(0), size_t(10), size_t(30), size_t(53), good.size() - 1}) {
    SCOPED_TRACE(length);
    expect_refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(length)), 33);
  }
  expect_refused(patched(10, 0xFFFFFFF0), 33);  // bits beyond the end
  expect_refused(patched(10, 20), 33);          // bits inside the header
  expect_refused(patched(14, 0x7FFFFFFF), 33);  // header size
  expect_refused(patched(14, 20), 33);
  expect_refused(patched(18, 0), 33);  // width
  expect_refused(patched(22, 0), 33);  // height
  // Too many pixels is the picture's size, not a want of memory: the message says so, with the limit.
  expect_refused(patched(18, 0x7FFFFFFF), 142);
  EXPECT_TRUE(box_mentions(str_printf("is too large: 2147483647 x %d pixels (at most 268435456 pixels)", PATTERN_H)));
  EXPECT_FALSE(box_mentions("Insufficient memory"));
  expect_refused(patched(22, 0x80000000), 142);  // the most negative height
  EXPECT_TRUE(box_mentions("x 2147483648 pixels (at most 268435456 pixels)"));
  expect_refused(patched(30, 2), 33);  // run-length data at 24 bits
  // A 42-byte header whose bit-field masks would run past the start of the bits (found by fuzzing).
  expect_refused(file_bytes(test_data("bitmap/short_header_masks.bmp")), 33);
  std::mt19937 rng(11);
  for (int k = 0; k < 20; ++k) {
    std::vector<uint8_t> noise(1 + rng() % 400);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(rng());
    if (k % 2 && noise.size() >= 2) {
      noise[0] = 'B';
      noise[1] = 'M';
    }
    SCOPED_TRACE(k);
    const std::string before = dump_job();
    EXPECT_FALSE(import_bytes(noise));
    EXPECT_GT(last_error_number, 0);
    EXPECT_EQ(dump_job(), before);
  }
}

TEST_F(BitmapImportTest, CancelAndMissingDecoderStageNothing) {
  const std::vector<uint8_t> bmp = make_bmp(PATTERN_W, PATTERN_H, 24, false, pattern_rgb);
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_FALSE(import_bytes(bmp));
  EXPECT_TRUE(job_outlines().empty());
  platform::set_image_decoder_port(nullptr);
  platform::headless_ui().reset();
  EXPECT_FALSE(import_bytes(bmp));
  EXPECT_TRUE(box_mentions("built without an image decoder"));
  EXPECT_TRUE(job_outlines().empty());
}

TEST(CDib, WriteKeepsTheLayoutAndReadsBack) {
  const std::vector<uint8_t> top_down = make_bmp(5, 3, 24, true, [](int x, int y) { return x == y ? 0u : 0xFFFFFFu; });
  CDib dib;
  dib.read(top_down, "t.bmp");
  EXPECT_EQ(dib.height(), 3) << "kept bottom row first";
  const std::vector<uint8_t> out = dib.file_bytes();
  ASSERT_EQ(out.size(), 54u + 16 * 3);
  EXPECT_EQ(get_u16(&out[0]), 0x4D42);
  EXPECT_EQ(get_u32(&out[2]), 0u);
  EXPECT_EQ(get_u32(&out[6]), 0u);
  EXPECT_EQ(get_u32(&out[10]), 54u);
  EXPECT_EQ(get_u32(&out[14]), 40u);
  // The top row (pixel 0 black) is now the last one.
  EXPECT_EQ(out[54 + 2 * 16], 0);
  EXPECT_EQ(out[54], 0xFF);

  CDib palette;
  palette.read(file_bytes(test_data("bitmap/palette8.bmp")), "p.bmp");
  ASSERT_EQ(palette.colour_count(), 256u);
  const std::vector<uint8_t> written = palette.file_bytes();
  EXPECT_EQ(get_u32(&written[10]), 256u * 4 + 54);
  CDib again;
  again.read(written, "again.bmp");
  EXPECT_EQ(again.bits(), palette.bits());
  EXPECT_EQ(again.header(), palette.header());
  EXPECT_EQ(again.palette().size(), 256u);
}

}  // namespace
