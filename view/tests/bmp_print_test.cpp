// Bitmap files: the writer's headers and rows, and Print To ".bmp" File of the frame and the view,
// single and by board layer, with its refusals.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/headless/headless_ui.h"
#include "utility/le_codec.h"
#include "utility/text_units.h"
#include "view/bmp_print.h"
#include "view/bmp_writer.h"
#include "view/offscreen.h"
#include "view/tests/render_fixture.h"

namespace {

// A bitmap file taken apart field by field, the pixels as 0/1 (one bit) or 0xRRGGBB, top row first.
struct READ_BMP {
  // The defaults stand for a file that could not be read: pixels stays empty, so tests check its
  // size before calling at().
  uint32_t file_size = 0, offset = 0, pels_x = 0, pels_y = 0, image_size = 0;
  int32_t width = 0, height = 0;
  uint16_t bit_count = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A file that cannot be opened gives an empty vector, because the stream iterator is then at its
// end from the start.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns early with no pixels when the signature or the size is wrong, so a damaged file shows up
// as a failed size check in the caller.
READ_BMP read_bmp(const std::string& path) {
  const std::vector<uint8_t> b = file_bytes(path);
  READ_BMP r;
  // 54 bytes are the 14-byte file header and the 40-byte info header. The fields read below end at
  // byte 45, so this check keeps them inside the buffer.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return r;
  r.file_size = le::get_u32(&b[2]), r.offset = le::get_u32(&b[10]);
  r.width = le::get_i32(&b[18]), r.height = le::get_i32(&b[22]), r.bit_count = le::get_u16(&b[28]);
  r.image_size = le::get_u32(&b[34]), r.pels_x = le::get_u32(&b[38]), r.pels_y = le::get_u32(&b[42]);
  // Rows are padded to whole 32-bit words: 33 pixels of one bit take (33 + 31) / 32 * 4 = 8 bytes,
  // and 3 pixels of 24 bits take (72 + 31) / 32 * 4 = 12.
  const size_t row_bytes = (static_cast<size_t>(r.width) * r.bit_count + 31) / 32 * 4;
  // The file has to end exactly with its last row. Both missing and surplus bytes are rejected,
  // which also keeps the row reads below within the buffer.
  if (b.size() != r.offset + row_bytes * r.height) return r;
  r.pixels.resize(static_cast<size_t>(r.width) * r.height);
  for (int32_t y = 0; y < r.height; ++y) {
    // Rows are stored bottom first, so y = 0 is taken from the last row of the file.
    const uint8_t* row = &b[r.offset + row_bytes * (r.height - 1 - y)];
    // In a one-bit row the leftmost pixel is the highest bit of its byte; a 24-bit pixel is stored
    // blue, green, red.
    for (int32_t x = 0; x < r.width; ++x)
      r.pixels[static_cast<size_t>(y) * r.width + x] =
          r.bit_count == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1u
                           : uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
  }
  return r;
}

std::string last_box_text() {
  const auto& boxes = platform::headless_ui().boxes();
  return boxes.empty() ? std::string() : boxes.back().text;
}

class BmpPrint : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // Process id and test name keep tests that run at the same time out of each other's folder,
    // which matters because some of them require it to be empty.
    folder_ =
        std::filesystem::temp_directory_path() / ("bmp_print_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    platform::headless_ui().reset();
    // 41000 units are 0.041 inch, so the frame is about 41 pixels wide at 1000 dpi and its files
    // stay small.
    job_display.frame = {-20000, -20000, 21000, 21000};
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    // These options and the recorded boxes outlive a test, so both go back to their initial state.
    bmp_print_options = BMP_PRINT_OPTIONS{};
    platform::headless_ui().reset();
    RenderFixture::TearDown();
  }
  std::string path(const char* name) const { return (folder_ / name).string(); }
  // Starts from the default options with BMP_FRAME always set. A test that wants another mode has
  // to overwrite flags afterwards, as extra_flags can only add bits.
  static BMP_PRINT_OPTIONS frame_options(double resolution, uint8_t extra_flags = 0) {
    BMP_PRINT_OPTIONS o;
    o.resolution = resolution;
    o.flags = static_cast<uint8_t>(BMP_FRAME | extra_flags);
    return o;
  }
  // The frame rendered as print_to_bmp renders it, as 0/1 pixels.
  static std::vector<uint32_t> frame_raster(double resolution) {
    // The pixel size is in thousandths of an inch, or of a centimetre in a metric job: 1 at a
    // resolution of 1000, 3.33 at 300.
    OFFSCREEN_RENDER offscreen(false, &job_display.frame, 1000.0 / resolution, false, nullptr, nullptr, 0, true);
    offscreen.pixels_from_target_corner = true;
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that has a result.
    EXPECT_TRUE(offscreen.render(-1));
    std::vector<uint32_t> pixels;
    // render() leaves its picture in the shared element_plane, so the pixels are copied out before
    // anything else draws there.
    for (uint32_t y = 0; y < element_plane.height; ++y)
      for (uint32_t x = 0; x < element_plane.width; ++x) pixels.push_back(element_plane.pixel(x, y));
    return pixels;
  }

  std::filesystem::path folder_;
};

}  // namespace

// The offset is 54 for 24 bits and 62 for one bit, whose two colour entries take 4 bytes each.
// Pixels per metre are dpi / 0.0254, rounded to nearest: 96 dpi gives 3779.5 and so 3780. The size
// field has 32 bits, while 70000 rows of 210000 bytes would need 14.7 billion, so no headers are
// returned.
TEST(BmpWriter, HeadersOfBothDepths) {
  struct CASE {
    uint32_t width, height;
    uint16_t bit_count;
    double dpi;
    uint32_t offset, row_bytes, pels;
  } cases[] = {
      {33, 5, 1, 300, 62, 8, 11811},  // 11811.02 pixels per metre
      {3, 2, 24, 254, 54, 12, 10000},
      {4, 1, 24, 0, 54, 12, 0},  // no resolution given
      {32, 1, 1, 96, 62, 4, 3780},
  };
  for (const CASE& c : cases) {
    const std::vector<uint8_t> h = bmp_headers(c.width, c.height, c.bit_count, c.dpi);
    // Fatal on a wrong size, because the reads below index into the vector.
    ASSERT_EQ(h.size(), c.offset) << c.width;
    EXPECT_EQ(le::get_u16(&h[0]), 0x4D42);
    EXPECT_EQ(le::get_u32(&h[2]), c.offset + c.row_bytes * c.height);
    EXPECT_EQ(le::get_u32(&h[10]), c.offset);
    EXPECT_EQ(le::get_u32(&h[14]), 40u);
    EXPECT_EQ(le::get_u16(&h[26]), 1);
    EXPECT_EQ(le::get_u16(&h[28]), c.bit_count);
    EXPECT_EQ(le::get_u32(&h[34]), c.row_bytes * c.height);
    EXPECT_EQ(le::get_u32(&h[38]), c.pels);
    EXPECT_EQ(le::get_u32(&h[42]), c.pels);
  }
  // One bit: entry 0 black, entry 1 white.
  const std::vector<uint8_t> h = bmp_headers(8, 1, 1, 0);
  EXPECT_EQ(std::vector<uint8_t>(h.begin() + 54, h.end()), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  // Past 4 GB the file cannot be described.
  EXPECT_TRUE(bmp_headers(70000, 70000, 24, 0).empty());
}

// The expected picture is pixel (x, x) of each row plus (9, 2), the last column inside the width.
// Inverting must flip these ten columns and nothing else the reader sees.
TEST_F(BmpPrint, WriterRowsAreBottomUpPaddedAndInvertible) {
  // 10 x 3 bits: a diagonal, with stray bits past the width that must not reach the file.
  const uint8_t bits[3][4] = {{0x80, 0x3F, 0, 0}, {0x40, 0x00, 0, 0}, {0x20, 0x40, 0, 0}};
  for (const bool invert : {false, true}) {
    ASSERT_TRUE(write_bmp_bits(path("bits.bmp"), &bits[0][0], 10, 3, 4, 0, invert));
    const READ_BMP r = read_bmp(path("bits.bmp"));
    ASSERT_EQ(r.pixels.size(), 30u);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(r.at(x, y), uint32_t((x == y || (y == 2 && x == 9)) != invert)) << x << "," << y;
  }
  const uint32_t colours[2][3] = {{0xFF102030, 0xFF405060, 0xFF708090}, {0xFFA0B0C0, 0xFFD0E0F0, 0xFF000001}};
  // Three pixels of 24 bits are 9 bytes, padded to 12 in the file. The top byte of each source
  // pixel is dropped, hence the 0xFFFFFF mask in the comparison.
  ASSERT_TRUE(write_bmp_rgb32(path("rgb.bmp"), &colours[0][0], 3, 2, 3, 96));
  const READ_BMP r = read_bmp(path("rgb.bmp"));
  ASSERT_EQ(r.pixels.size(), 6u);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(r.at(x, y), colours[y][x] & 0xFFFFFF);
  // A folder that does not exist: false, nothing left behind.
  EXPECT_FALSE(write_bmp_rgb32(path("no/such.bmp"), &colours[0][0], 3, 2, 3, 96));
}

// Prints the frame, then renders it again with frame_raster() and compares pixel by pixel. The
// resolution counts pixels per inch, or per centimetre in a metric job: 100 gives 10000 per metre.
TEST_F(BmpPrint, FrameFileIsTheRasterAtItsResolution) {
  square(0, 1, 1, 21);
  square(0, 1, 1, 3, 15000, -12000);
  struct CASE {
    double resolution;
    bool metric, black_on_white;
    uint32_t pels;
  } cases[] = {{1000, false, false, 39370}, {300, false, true, 11811}, {100, true, false, 10000}};
  for (const CASE& c : cases) {
    // Set before both the print and the comparison render, as the unit has to be the same for the
    // two.
    job_metric = c.metric;
    BMP_PRINT_OPTIONS options = frame_options(c.resolution, c.black_on_white ? BMP_BLACK_ON_WHITE : 0);
    options.metric = c.metric;
    ASSERT_TRUE(print_to_bmp(options, path("frame.bmp"))) << last_box_text();
    EXPECT_EQ(last_box_text(), "Frame rendered to " + path("frame.bmp"));
    const READ_BMP r = read_bmp(path("frame.bmp"));
    EXPECT_EQ(r.bit_count, 1);
    EXPECT_EQ(r.pels_x, c.pels);
    EXPECT_EQ(r.pels_y, c.pels);
    std::vector<uint32_t> expected = frame_raster(c.resolution);
    if (c.black_on_white)
      for (uint32_t& p : expected) p ^= 1;
    EXPECT_EQ(r.pixels, expected) << c.resolution;
  }
  job_metric = false;
  // Checked after successful prints here and after a refused one below: painting must not stay
  // suspended either way.
  EXPECT_FALSE(painting_suspended());
}

// Layers 1 and 2 belong to board layers 1 and 3, and each has a square at its own place, so a
// square in the wrong file is noticed. Layer 4 shares board layer 3 but is hidden; its square
// would appear at (20, 10).
TEST_F(BmpPrint, ByBoardLayerWritesOneFileEachAndKeepsTheVisibility) {
  layer_setup(1, LAYER_VISIBLE, 1, 1);
  layer_setup(2, LAYER_VISIBLE, 3, 2);
  layer_setup(4, 0, 3, 2);  // hidden: stays out of board layer 3's file
  square(0, 1, 1, 5, -10000, 0);
  square(0, 2, 1, 5, 10000, 0);
  square(0, 4, 1, 5, 0, 10000);
  // Index 0 is layer 1, hence the i + 1 in the failure message further down.
  LAYER_CFG before[255];
  save_layer_cfgs(before);
  for (const uint8_t mode : {uint8_t{BMP_FRAME}, uint8_t{BMP_MONO_VIEW}}) {
    BMP_PRINT_OPTIONS options = frame_options(1000, BMP_BY_BOARD_LAYER);
    // Replaces the BMP_FRAME that frame_options() has set, so the second round prints the view.
    options.flags = static_cast<uint8_t>(mode | BMP_BY_BOARD_LAYER);
    options.board_layers = LAYER_SET::from_text("1,3");
    // The path is only a stem here: each board layer adds its own ending, as in job(L1).bmp.
    ASSERT_TRUE(print_to_bmp(options, path("job")));
    EXPECT_EQ(last_box_text(), "2 file(s) generated: " + path("job") + "...bmp");
    const READ_BMP l1 = read_bmp(path("job(L1).bmp")), l3 = read_bmp(path("job(L3).bmp"));
    ASSERT_FALSE(l1.pixels.empty());
    ASSERT_FALSE(l3.pixels.empty());
    // The view and the frame both put world (0, 0) at pixel (20, 20).
    EXPECT_EQ(l1.at(10, 20), 1u);
    // A unit of 1000 is one pixel, so the squares at x = -10000 and x = 10000 are at columns 10
    // and 30. Each must be absent from the other's file.
    EXPECT_EQ(l1.at(30, 20), 0u);
    EXPECT_EQ(l3.at(10, 20), 0u);
    EXPECT_EQ(l3.at(30, 20), 1u);
    EXPECT_EQ(l3.at(20, 10), 0u);
    LAYER_CFG after[255];
    save_layer_cfgs(after);
    // Each file shows only part of the layers, so the states must be back as they were once the
    // print is done.
    for (int i = 0; i < 255; ++i) EXPECT_EQ(after[i].state, before[i].state) << i + 1;
  }
}

TEST_F(BmpPrint, RefusalsWriteNothing) {
  square(0, 1, 1, 21);
  // 20 x 16 inches at 10000 dpi: 4·10^9 bytes, refused with its size before anything is drawn.
  job_display.frame = {0, 0, 20000000, 16000000};
  // 20 inches at 10000 dpi are 200000 pixels, or 25000 bytes a row, times 160000 rows. That still
  // fits the 32-bit size field, so the refusal comes from a lower limit.
  EXPECT_FALSE(print_to_bmp(frame_options(10000), path("large.bmp")));
  EXPECT_NE(last_box_text().find("200000 x 160000"), std::string::npos) << last_box_text();
  EXPECT_FALSE(painting_suspended());

  // Escape during the pass: no file, the write error.
  job_display.frame = {-20000, -20000, 21000, 21000};
  // Five more layers give the pass several steps. The key is queued before the print starts, so it
  // is already waiting when the pass looks for it.
  for (int layer = 2; layer <= 6; ++layer) square(0, layer, 1, 3, layer * 2000, 0);
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_FALSE(print_to_bmp(frame_options(1000), path("escaped.bmp")));
  EXPECT_NE(last_box_text().find(path("escaped.bmp")), std::string::npos) << last_box_text();
  // Clears the cancel state, so that the Escape cannot affect what runs next.
  platform::headless_cancel().reset();

  EXPECT_FALSE(set_bmp_print_mode(4));
  // One check for all the refusals above: the folder was created empty and must still be.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// What a bitmap needs and does not have is said by its own number, not as a file that could not be
// written: the data, the frame, a frame with an area, a window to capture or to give the view a size.
TEST_F(BmpPrint, WhatIsMissingIsSaidByItsNumber) {
  // Frame and screen are saved because the cases overwrite them, and each case has to start with
  // everything in place except what it takes away itself.
  const lRECT frame = job_display.frame;
  const SCREEN_TRANSFORM screen = screen_transform;
  const struct {
    const char* what;
    uint8_t flags;
    bool data;
    lRECT frame;
    bool frame_hook, view_sized;
    const char* error;
  } cases[] = {
      {"no data", BMP_FRAME, false, frame, true, true, "Error 32:\nNo data"},
      {"no data in the view", BMP_MONO_VIEW, false, frame, true, true, "Error 32:\nNo data"},
      {"no frame", BMP_FRAME, true, frame, false, true, "Error 150:\nA frame is needed for this operations"},
      {"a frame of no area", BMP_FRAME, true, {0, 0, 0, 1000}, true, true, "Error 120:\nFrame must have non-zero area"},
      {"screen colours without a window", 0, true, frame, true, true,
       "Error 40:\nUnimplemented: the view in screen colors without a view window"},
      {"a view without a window", BMP_MONO_VIEW, true, frame, true, false,
       "Error 40:\nUnimplemented: the view without a view window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.data) square(0, 1, 1, 21);
    job_display.frame = c.frame;
    // Without a frame the hook returns false, which gives error 150. A frame that exists but has
    // zero width, like {0, 0, 0, 1000}, gives error 120 instead.
    if (!c.frame_hook) view_hooks::job_frame = [](lRECT&) { return false; };
    // A screen of size 0 x 0 stands for a view without a window.
    if (!c.view_sized) set_screen_size(0, 0);
    BMP_PRINT_OPTIONS options = frame_options(300);
    // Flags of 0 ask for neither the frame nor the one-bit view, which leaves the view in screen
    // colours.
    options.flags = c.flags;
    EXPECT_FALSE(print_to_bmp(options, path("x.bmp")));
    EXPECT_EQ(last_box_text(), c.error);
    // Undone inside the loop, since a hook, screen size or element left over would make the next
    // case fail for the wrong reason.
    view_hooks::reset();
    screen_transform = screen;
    job_display.frame = frame;
    clear_database(true, false);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}
