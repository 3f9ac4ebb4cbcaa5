// D-code batch operations against gerbv: the job is exported as Extended Gerber before and after the
// operation and both files are drawn by gerbv in one window. Skipped where gerbv is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit/dcode_batch.h"
#include "edit/dcode_primitives.h"
#include "edit/edit_engine.h"
#include "formats/export_driver.h"
#include "formats/tests/export_render_window.h"
#include "formats/tests/png_image.h"
#include "model/custom_apertures.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "tools/tests/gerbv_reference.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

constexpr int32_t MIL = 1000;

// Each test draws the job twice through drawn(), with the batch operation between the two calls,
// and compares the pixels. The database, layer marks, settings and batch values are globals that
// outlive the fixture, so TearDown puts them back for the next test.
class DcodeBatchRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once, but GoogleTest still runs TearDown, which therefore has to work
    // when nothing below was set up.
    if (std::system("command -v gerbv >/dev/null 2>&1") != 0) GTEST_SKIP() << "gerbv is not installed";
    install_edit_engine();
    export_settings.set_gerber_format(NUMBER_FORMAT{0x0B, 3, 5});
  }
  void TearDown() override {
    // The copy was taken when the fixture was constructed, before SetUp changed the number format.
    export_settings = saved_settings_;
    settings_block.reset_defaults();
    // Only the mark bit is cleared; the other state bits of the layer stay.
    for (int l = 1; l <= MAX_LAYER; ++l) layer_attrs[l].cfg.state &= static_cast<uint8_t>(~LAYER_MARKED);
    dcode_batch_values = {};
    undo_clear();
    clear_database(true, false);
    hooks::reset_all();
    platform::headless_ui().reset();
    last_error_number = 0;
  }
  // The job drawn by gerbv in the window, cut at half its brightest grey: copper is set.
  std::vector<uint8_t> drawn(const RENDER_WINDOW& window, const std::string& stem, uint32_t& width, uint32_t& height) {
    const std::string gerber = folder_ / (stem + ".gbr"), png = folder_ / (stem + ".png");
    EXPECT_TRUE(export_files(gerber, EXPORT_EXTENDED)) << status_line_text;
    EXPECT_EQ(std::system(gerbv_command(window, gerber, png).c_str()), 0);
    png_test::IMAGE image;
    EXPECT_TRUE(png_test::decode_png(read_test_file(png), image));
    width = image.width, height = image.height;
    // With a brightest grey of 255 the cut is 128. An all-black picture gives a cut of 1, so none
    // of its pixels count as copper.
    const int cut = std::max(1, *std::max_element(image.grey.begin(), image.grey.end()) / 2 + 1);
    std::vector<uint8_t> set(image.grey.size());
    for (size_t i = 0; i < set.size(); ++i) set[i] = image.grey[i] >= cut;
    return set;
  }
  static size_t count_set(const std::vector<uint8_t>& pixels) {
    return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), 1));
  }

  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  EXPORT_SETTINGS saved_settings_ = export_settings;
  TEST_FOLDER folder_;
};

}  // namespace

// Four times the area is twice the diameter, 0.25 to 0.5 inch. With centres at 0 and 1 inch the
// grown pads reach from -0.25 to 1.25 inch, still inside the window, so no copper is clipped from
// the count.
TEST_F(DcodeBatchRender, ScaleAreaFourGivesFourTimesTheCopper) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 250 * MIL));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  for (int i = 0; i < 4; ++i) add_pad_record((i % 2) * 1000 * MIL, (i / 2) * 1000 * MIL);
  layer_attrs[1].cfg.state |= LAYER_MARKED;
  // Pads 250 and then 500 pixels across, far apart: gerbv's edge pixels stay well under 1 %.
  const RENDER_WINDOW window{-0.4, -0.4, 1.8, 1.8, 1000};

  uint32_t w = 0, h = 0;
  const size_t before = count_set(drawn(window, "before", w, h));
  dcode_batch_values.scale_factor = 4;
  ASSERT_EQ(modify_selected_dcodes(DCODE_OP_SCALE_AREA, {10}), 1);
  const size_t after = count_set(drawn(window, "after", w, h));
  ASSERT_GT(before, 0u);
  EXPECT_NEAR(static_cast<double>(after) / static_cast<double>(before), 4.0, 0.04);
}

TEST_F(DcodeBatchRender, ReplaceWithPrimitivesDrawsAsTheCustomPads) {
  PRIM_LIST_BUILDER builder("P", 2);
  PRIMITIVE c;
  c.type = PRIM_CIRCLE, c.width = 60 * MIL, c.x1 = 20 * MIL;
  builder.append(c);
  PRIMITIVE r;
  r.type = PRIM_RECT, r.width = 80 * MIL, r.height = 30 * MIL, r.x1 = -30 * MIL, r.y1 = 10 * MIL;
  builder.append(r);
  PRIMITIVE l;
  l.type = PRIM_LINE_ROUND, l.width = 10 * MIL, l.x1 = -60 * MIL, l.y1 = -40 * MIL, l.x2 = 60 * MIL, l.y2 = -70 * MIL;
  builder.append(l);
  PRIMITIVE s;
  s.type = PRIM_LINE_SQUARE, s.width = 12 * MIL, s.x1 = -50 * MIL, s.y1 = 50 * MIL, s.x2 = 50 * MIL, s.y2 = 50 * MIL;
  builder.append(s);
  APERTURE_SHAPE custom;
  ASSERT_TRUE(set_custom_from_builder(builder, custom));
  ASSERT_TRUE(set_dcode_shape(10, custom));
  find_or_create_bucket({0, 1, 1}, EL_PAD, dcode_index(10));
  for (int i = 0; i < 4; ++i) add_pad_record((i % 2) * 300 * MIL, (i / 2) * 300 * MIL);
  RENDER_WINDOW window;
  // The window is fixed before the replacement and used for both pictures, so a pixel index means
  // the same place in each.
  ASSERT_TRUE(mark_layers_and_window(window));

  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> before = drawn(window, "custom", w, h);
  PRIMITIVE_COUNTS counts;
  ASSERT_TRUE(replace_pads_with_primitives({10}, counts));
  // Four flashes times four primitives: every flash becomes one element per primitive.
  EXPECT_EQ(counts.elements_created, 16);
  const std::vector<uint8_t> after = drawn(window, "primitives", w, h);
  ASSERT_EQ(before.size(), after.size());
  // Two blank pictures would agree everywhere and pass the comparison below.
  ASSERT_GT(count_set(before), 0u);
  // Up to one pixel in a thousand may differ away from the edges: 1000 in a picture of a million.
  EXPECT_LE(pixels_differing_beyond_edges(before, after, w, h), before.size() / 1000);
}
