// Off-screen renderings: board layers with drill layers, the scratch first layer errors, refused
// frames and the D-code image.

#include "view/offscreen.h"

#include "geometry/polygon_group.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"
#include "view/png_writer.h"
#include "view/tests/golden_png.h"
#include "view/tests/render_fixture.h"

using Offscreen = RenderFixture;

namespace {

// 1000 database units a pixel.
constexpr double ONE_PIXEL = 1.0;
const lRECT frame{-20000, -20000, 21000, 21000};

std::string last_box_text() {
  const auto& boxes = platform::headless_ui().boxes();
  return boxes.empty() ? std::string() : boxes.back().text;
}

}  // namespace

TEST_F(Offscreen, BoardLayerWithDrillLayers) {
  square(0, 1, 1, 21);
  square(0, 3, 1, 7);
  layer_setup(1, LAYER_VISIBLE, 1, 1);
  layer_setup(3, LAYER_VISIBLE, 0, 2);
  layer_attrs[3].cfg.type = 3;  // a drill layer through board layers 1 to 2
  layer_attrs[3].name = "L1L2 drill";
  struct CASE {
    int32_t drill_mode;
    bool centre;
  } cases[] = {{DRILL_NONE, true}, {DRILL_DARK, true}, {DRILL_AS_HOLES, false}};
  for (const CASE& c : cases) {
    OFFSCREEN_RENDER render(false, &frame, ONE_PIXEL, false, nullptr, nullptr, 0, true);
    ASSERT_TRUE(render.is_ready());
    render.drill_mode = c.drill_mode;
    ASSERT_TRUE(render.render(1)) << c.drill_mode;
    EXPECT_EQ(element_plane.width, 41u);
    EXPECT_EQ(element_plane.pixel(20, 20), c.centre) << c.drill_mode;
    EXPECT_TRUE(element_plane.pixel(12, 20)) << c.drill_mode;
  }
  // The layer attributes and the transform come back.
  EXPECT_EQ(layer_attrs[3].cfg.state, LAYER_VISIBLE);
  EXPECT_EQ(screen_transform.scale_x, 0.001);
  EXPECT_FALSE(painting_suspended());
}

// Drill mode 2 against a golden picture reviewed once: the board layer's paint with a clear level, and
// the drill layer's holes, round and square, cut out of it wherever they fall.
TEST_F(Offscreen, DrillHolesMatchTheirGoldenPicture) {
  square(0, 1, 1, 31), square(0, 1, 2, 5, -9000, 9000);
  set_dcode_shape(200, APERTURE_SHAPE(SHAPE_ROUND, 9000));
  add_pad(0, 3, 1, dcode_index(200), 6000, -6000);
  square(0, 3, 1, 3, -8000, -8000);
  square(0, 3, 1, 4, 15000, 0);
  layer_setup(1, LAYER_VISIBLE, 1, 1);
  layer_setup(3, LAYER_VISIBLE, 0, 2);
  layer_attrs[3].cfg.type = 3;  // a drill layer through board layers 1 to 2
  OFFSCREEN_RENDER render(false, &frame, ONE_PIXEL, false, nullptr, nullptr, 0, true);
  ASSERT_TRUE(render.is_ready());
  render.drill_mode = DRILL_AS_HOLES;
  ASSERT_TRUE(render.render(1));
  if (golden_png::updating()) {
    ASSERT_TRUE(write_png_file(
        golden_png::directory + "drill_holes.png",
        encode_png_bits(element_plane.bits.get(), element_plane.width, element_plane.height, element_plane.stride)));
    return;
  }
  const std::vector<std::vector<uint32_t>> golden = golden_png::read_file("drill_holes");
  ASSERT_EQ(golden.size(), element_plane.height);
  for (uint32_t y = 0; y < element_plane.height; ++y)
    for (uint32_t x = 0; x < element_plane.width; ++x)
      ASSERT_EQ(element_plane.pixel(x, y), golden[y][x] != 0) << x << ", " << y;
}

TEST_F(Offscreen, ScratchFirstLayerOfABoardLayerIsRefused) {
  square(0, 1, 1, 21);
  square(0, 2, 1, 7);
  layer_setup(2, LAYER_VISIBLE, 1, 2);
  struct CASE {
    uint8_t state;
    int error;
  } cases[] = {{LAYER_VISIBLE | LAYER_SCRATCH, 111}, {LAYER_VISIBLE | LAYER_SCRATCH | LAYER_NEGATIVE, 112}};
  for (const CASE& c : cases) {
    layer_setup(1, c.state, 1, 1);
    OFFSCREEN_RENDER render(false, &frame, ONE_PIXEL, false, nullptr, nullptr, 0, true);
    EXPECT_FALSE(render.render(1));
    EXPECT_EQ(last_error_number, c.error);
    EXPECT_NE(last_box_text().find("Layer 1 is the first layer in board layer 1"), std::string::npos);
  }
}

// A layer separated into paint and scratch layers draws as the layer did: each scratch layer clears
// what the layers below it in the board layer drew, and the paint above it draws again.
TEST_F(Offscreen, ScratchLayersClearTheLayersBelowInTheirBoardLayer) {
  square(0, 1, 1, 21);
  square(0, 2, 1, 9);
  square(0, 3, 1, 3);
  layer_setup(1, LAYER_VISIBLE, 1, 1);
  layer_setup(2, LAYER_VISIBLE | LAYER_SCRATCH, 1, 1);
  layer_setup(3, LAYER_VISIBLE, 1, 1);
  OFFSCREEN_RENDER render(false, &frame, ONE_PIXEL, false, nullptr, nullptr, 0, true);
  ASSERT_TRUE(render.is_ready());
  ASSERT_TRUE(render.render(1));
  struct PIXEL {
    uint32_t x;
    bool set;
  } row[] = {{12, true}, {17, false}, {20, true}, {23, false}, {28, true}};
  for (const PIXEL& p : row) EXPECT_EQ(element_plane.pixel(p.x, 20), p.set) << p.x;
}

TEST_F(Offscreen, FramesThatCannotBeDrawnAreRefused) {
  square(0, 1, 1, 21);
  // 10 inches square at 200000 dpi: 2,000,000 pixels a side.
  const lRECT ten_inches{0, 0, 10000000, 10000000};
  const double dpi_200000 = 1e6 / 200000 / 1000;
  {
    OFFSCREEN_RENDER render(false, &ten_inches, dpi_200000, false, nullptr, nullptr, 0, true);
    EXPECT_FALSE(render.is_ready());
    EXPECT_FALSE(render.render(-1));
    EXPECT_NE(last_box_text().find("2000000 x 2000000"), std::string::npos) << last_box_text();
  }
  // Under a memory cap the plane becomes a square set by the cap.
  {
    const lRECT wide{0, 0, 40000000, 1000000};
    OFFSCREEN_RENDER render(false, &wide, ONE_PIXEL, false, nullptr, nullptr, 1, true);
    ASSERT_TRUE(render.is_ready());
    EXPECT_EQ(element_plane.width, element_plane.height);
  }
  // Unordered or out-of-range targets, and resolutions beyond the maximum zoom.
  const lRECT unordered{10, 10, 0, 20}, far{0, 0, 2000000000, 10};
  EXPECT_FALSE(OFFSCREEN_RENDER(false, &unordered, ONE_PIXEL, false, nullptr, nullptr, 0, true).is_ready());
  EXPECT_FALSE(OFFSCREEN_RENDER(false, &far, ONE_PIXEL, false, nullptr, nullptr, 0, true).is_ready());
  EXPECT_FALSE(OFFSCREEN_RENDER(false, &frame, 1e-9, false, nullptr, nullptr, 0, true).is_ready());
  EXPECT_FALSE(painting_suspended());
}

TEST_F(Offscreen, DcodeImageLeavesTheStagedWorkAlone) {
  square(2, 1, 1, 5, 3000, 3000);  // a running operation's staged element
  set_dcode_shape(30, APERTURE_SHAPE(SHAPE_ROUND, 10000));
  const std::string staged = dump_job_for_test();
  {
    OFFSCREEN_RENDER image(11, 11, ONE_PIXEL);
    ASSERT_TRUE(render_dcode_image(dcode_index(30), lRECT{0, 0, 10000, 10000}));
    // Centred: the middle row is set across the aperture, the corners clear.
    EXPECT_TRUE(element_plane.pixel(5, 5));
    EXPECT_TRUE(element_plane.pixel(1, 5));
    EXPECT_FALSE(element_plane.pixel(0, 0));
  }
  EXPECT_EQ(dump_job_for_test(), staged);
  EXPECT_EQ(element_dbs[2].layers[1].count_elements(100), 1u);
  // The plane has the raster's size again, as the transform has: a pass drawn next clips to both.
  EXPECT_EQ(element_plane.width, static_cast<uint32_t>(screen_transform.W) + 1);
  EXPECT_EQ(element_plane.height, static_cast<uint32_t>(screen_transform.H) + 1);
}

TEST_F(Offscreen, DeviceBitmapShowsThePlaneOrRefusesWithItsSize) {
  std::unique_ptr<RGB32_IMAGE> picture;
  ASSERT_TRUE(element_plane.clear());
  EXPECT_TRUE(to_device_bitmap(element_plane, picture));
  EXPECT_EQ(picture, nullptr);

  square(0, 1, 1, 7, 3000, -2000);
  ASSERT_TRUE(render_all_layers(false, true));
  ASSERT_TRUE(to_device_bitmap(element_plane, picture));
  ASSERT_NE(picture, nullptr);
  // The whole stride wide (41 pixels round up to 64, one spare word), down to the last used row.
  EXPECT_EQ(picture->width, 96);
  EXPECT_EQ(picture->height, 26);
  for (int32_t y = 0; y < picture->height; ++y)
    for (int32_t x = 0; x < picture->width; ++x)
      ASSERT_EQ(picture->at(x, y),
                element_plane.pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) ? 0xFFFFFFFFu : 0xFF000000u)
          << x << ", " << y;

  // Over a gigabyte of picture from a 32 MB plane: refused, naming its size.
  RASTER_PLANE large;
  large.set_size(16384, 16385);
  ASSERT_TRUE(large.clear());
  large.row(16384)[0] = 0x80;
  EXPECT_FALSE(to_device_bitmap(large, picture));
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(last_error_number, 174);
  EXPECT_NE(last_box_text().find("Cannot create bitmap (16416 X 16385"), std::string::npos) << last_box_text();
}

TEST_F(Offscreen, PreviewOutlinesBecomeRasterOffsets) {
  lPOLYGROUP* groups = box_group(1000, 2000, 3000, 5000);
  groups->next = box_group(-4000, 0, 0, 1000000000);
  groups->next->add_hole(new lPOLY);
  groups_to_raster_offsets(groups);
  // y downwards, 1000 units a pixel.
  EXPECT_EQ(groups->polygons->box, (lRECT{1, -5, 3, -2}));
  EXPECT_EQ(groups->next->polygons->box, (lRECT{-4, -1000000, 0, 0}));
  EXPECT_EQ(groups->next->polygons->next->used, 0);

  // At a zoom where the far corner lies past 32 bits it is held far off every raster, never turned
  // into an arc marker.
  set_scales(4, 4);
  lPOLYGROUP* far = box_group(0, 0, 1000000000, 10);
  groups_to_raster_offsets(far);
  const lPOLY& outline = *far->polygons;
  for (int32_t i = 0; i < outline.used; ++i) EXPECT_NE(outline.points[i], NO_POINT) << i;
  EXPECT_EQ(outline.box, (lRECT{0, -40, 1 << 30, 0}));
  delete far;
  while (groups) delete std::exchange(groups, groups->next);
}
