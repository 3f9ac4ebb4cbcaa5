// The render pass: composition by polarity, colours, the incremental pass and interruption.

#include "view/render_pass.h"

#include <algorithm>
#include <functional>
#include <map>

#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "view/png_writer.h"
#include "view/point_navigation.h"
#include "view/tests/golden_png.h"

#include "view/tests/render_fixture.h"

using RenderPass = RenderFixture;

namespace {

// Probes: the centre (inside the small flash), a ring pixel (inside the large flash only) and a
// pixel outside both.
struct PROBES {
  bool centre, ring, outside;
  bool operator==(const PROBES&) const = default;
};

PROBES probe_plane() { return {element_plane.pixel(20, 20), element_plane.pixel(12, 20), element_plane.pixel(2, 2)}; }

std::ostream& operator<<(std::ostream& os, const PROBES& p) {
  return os << "centre " << p.centre << " ring " << p.ring << " outside " << p.outside;
}

}  // namespace

TEST_F(RenderPass, ComposesPolarityLevelsNegativeAndScratchLayers) {
  struct CASE {
    const char* name;
    std::function<void()> build;
    PROBES expected;
  } cases[] = {
      {"clear level cuts the dark one", [] { square(0, 1, 1, 21), square(0, 1, 2, 7); }, {false, true, false}},
      {"negative layer",
       [] {
         square(0, 1, 1, 21);
         layer_setup(1, LAYER_VISIBLE | LAYER_NEGATIVE, 0, 1);
       },
       {false, false, true}},
      {"negative layer without drawn elements is all dark",
       [] {
         square(0, 1, 1, 21);
         layer_setup(1, LAYER_VISIBLE | LAYER_NEGATIVE, 0, 1);
         view_visibility_flags &= ~0x01;
       },
       {true, true, true}},
      {"scratch layer cuts its paint layer",
       [] {
         square(0, 1, 1, 21), square(0, 2, 1, 7);
         layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE | LAYER_SCRATCH, 1, 9);
       },
       {false, true, false}},
      // A later board layer's clear paint must not reach the picture of an earlier one.
      {"scratch layer of another board layer",
       [] {
         square(0, 1, 1, 21), square(0, 2, 1, 7);
         layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE | LAYER_SCRATCH, 2, 9);
       },
       {true, true, false}},
      {"negative layer after another board layer",
       [] {
         square(0, 1, 1, 21), square(0, 2, 1, 7);
         layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE | LAYER_NEGATIVE, 2, 9);
       },
       {true, true, true}},
      {"clear levels of a later layer of another board layer",
       [] {
         square(0, 1, 1, 21), square(0, 2, 1, 3, 15000, 15000), square(0, 2, 2, 7);
         layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE, 2, 9);
       },
       {true, true, false}},
  };
  for (const CASE& c : cases) {
    const uint8_t visibility = view_visibility_flags;
    c.build();
    EXPECT_TRUE(render_all_layers(false, true)) << c.name;
    EXPECT_EQ(probe_plane(), c.expected) << c.name;
    view_visibility_flags = visibility;
    clear_database(true, false);
  }
}

// The colour pictures of the composition cases side by side, against a golden picture reviewed once:
// levels, a negative layer with and without drawn elements, a scratch layer cutting its paint layer
// in that layer's colour, and two layers of different board layers mixed by OR.
TEST_F(RenderPass, CompositionMatchesItsGoldenPicture) {
  const std::function<void()> cases[] = {
      [] {
        square(0, 1, 1, 21), square(0, 1, 2, 7), square(0, 1, 3, 3);
        layer_setup(1, LAYER_VISIBLE, 1, 1);
      },
      [] {
        square(0, 1, 1, 21), square(0, 1, 2, 7, 6000, 6000);
        layer_setup(1, LAYER_VISIBLE | LAYER_NEGATIVE, 1, 2);
      },
      [] {
        square(0, 1, 1, 21);
        layer_setup(1, LAYER_VISIBLE | LAYER_NEGATIVE, 1, 2);
        view_visibility_flags &= ~0x01;
      },
      [] {
        square(0, 1, 1, 21), square(0, 2, 1, 7), square(0, 2, 1, 5, 12000, -12000);
        layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE | LAYER_SCRATCH, 1, 9);
      },
      [] {
        square(0, 1, 1, 21), square(0, 2, 1, 11, 8000, 8000);
        layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE, 2, 9);
      },
  };
  const int32_t side = static_cast<int32_t>(element_plane.width), count = static_cast<int32_t>(std::size(cases));
  std::vector<uint32_t> strip(static_cast<size_t>(side) * count * side);
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t visibility = view_visibility_flags;
    cases[k]();
    const RGB32_IMAGE& image = colour_pass();
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) strip[static_cast<size_t>(y) * side * count + k * side + x] = image.at(x, y);
    view_visibility_flags = visibility;
    clear_database(true, false);
    for (int layer : {1, 2}) layer_setup(layer, 0, 0, 0);
  }
  const uint32_t width = static_cast<uint32_t>(side * count), height = static_cast<uint32_t>(side);
  if (golden_png::updating()) {
    ASSERT_TRUE(write_png_file(golden_png::directory + "composition.png",
                               encode_png_rgb32(strip.data(), width, height, width)));
    return;
  }
  const std::vector<std::vector<uint32_t>> golden = golden_png::read_file("composition");
  ASSERT_EQ(golden.size(), height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      ASSERT_EQ(strip[size_t{y} * width + x] & 0xFFFFFFu, golden[y][x])
          << "case " << x / side << " at " << x % side << ", " << y;
}

TEST_F(RenderPass, LayerColoursMixByOrOrXorAndScratchUsesThePaintColour) {
  square(0, 1, 1, 21), square(0, 2, 1, 7);
  layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE, 2, 9);
  EXPECT_EQ(colour_pass().at(20, 20), rgb(0x8F0000 | 0xFF0000));
  view_options.draw_layer_colors_with_xor = true;
  EXPECT_EQ(colour_pass().at(20, 20), rgb(0x8F0000 ^ 0xFF0000));
  EXPECT_EQ(colour_pass().at(12, 20), rgb(0x8F0000));

  view_options.draw_layer_colors_with_xor = false;
  layer_setup(2, LAYER_VISIBLE | LAYER_SCRATCH, 1, 9);
  const RGB32_IMAGE& image = colour_pass();
  EXPECT_EQ(image.at(20, 20), rgb(0));
  EXPECT_EQ(image.at(12, 20), rgb(0x8F0000));
  for (uint32_t pixel : image.pixels) EXPECT_NE(pixel, rgb(0xFF0000));
}

TEST_F(RenderPass, EmptyNegativeLayerFillsTheRasterInItsColour) {
  square(0, 1, 1, 21);
  layer_setup(1, LAYER_VISIBLE | LAYER_NEGATIVE, 0, 2);
  const uint8_t visibility = view_visibility_flags;
  view_visibility_flags &= ~0x01;
  const RGB32_IMAGE& image = colour_pass();
  view_visibility_flags = visibility;
  for (uint32_t pixel : image.pixels) ASSERT_EQ(pixel, rgb(0x007F00));
}

TEST_F(RenderPass, SelectionDisplayModes) {
  square(0, 1, 1, 21);
  square(1, 1, 1, 7);
  layer_setup(1, LAYER_VISIBLE, 0, 1);
  // The selected square covers pixels 17 to 23; in white it keeps a black rim of one pixel.
  struct CASE {
    int32_t mode;
    COLORREF centre, rim, ring;
  } cases[] = {
      {SELECTION_IN_WHITE, 0xFFFFFF | 0x8F0000, 0x000000, 0x8F0000},
      {SELECTION_CONTRASTING, 0xFF0000 | 0x8F0000, 0x8F0000, 0x8F0000},
      {SELECTION_GRAY_UNSELECTED, 0x8F0000 | 0x303030, 0x303030, 0x303030},
  };
  const std::pair<int32_t, int32_t> rim_pixels[] = {{16, 20}, {24, 20}, {20, 16}, {20, 24}, {16, 16}, {24, 24}};
  for (const CASE& c : cases) {
    view_options.selection_display_mode = c.mode;
    const RGB32_IMAGE& image = colour_pass();
    EXPECT_EQ(image.at(20, 20), rgb(c.centre)) << c.mode;
    for (const auto& [x, y] : rim_pixels) EXPECT_EQ(image.at(x, y), rgb(c.rim)) << c.mode << " at " << x << "," << y;
    EXPECT_EQ(image.at(15, 20), rgb(c.ring)) << c.mode;
    EXPECT_EQ(image.at(12, 20), rgb(c.ring)) << c.mode;
  }
  // Dimming: three unselected pixels in eight, the selection solid.
  view_options.selection_display_mode = SELECTION_DIM_UNSELECTED;
  const RGB32_IMAGE& image = colour_pass();
  int lit = 0;
  for (int32_t x = 10; x < 18; ++x) lit += image.at(x, 12) == rgb(0x8F0000);
  EXPECT_EQ(lit, 3);
  EXPECT_EQ(image.at(20, 20), rgb(0x8F0000));
}

// The selection in white over the default colours of two copper pours (green and red, which add up to
// yellow) and over three layers that add up to white: its rim keeps it apart from the picture.
TEST_F(RenderPass, SelectionInWhiteStandsOutOverLightLayerColours) {
  square(0, 1, 1, 41), square(0, 2, 1, 41);
  square(1, 2, 1, 7, -10000, 0);
  square(0, 3, 1, 21, 10000, 0);
  layer_setup(1, LAYER_VISIBLE, 1, 10), layer_setup(2, LAYER_VISIBLE, 2, 12), layer_setup(3, LAYER_VISIBLE, 3, 9);
  square(1, 1, 1, 5, 10000, 0);
  const RGB32_IMAGE& image = colour_pass();
  // Over yellow: white inside, black around, yellow beyond.
  EXPECT_EQ(image.at(10, 20), rgb(0xFFFFFF));
  EXPECT_EQ(image.at(6, 20), rgb(0x000000));
  EXPECT_EQ(image.at(4, 20), rgb(0x00FFFF));
  // Over white (green, red and blue): the black rim is all that tells it.
  EXPECT_EQ(image.at(30, 20), rgb(0xFFFFFF));
  EXPECT_EQ(image.at(27, 20), rgb(0x000000));
  EXPECT_EQ(image.at(25, 20), rgb(0xFFFFFF));
}

TEST_F(RenderPass, PadToTraceContrast) {
  square(0, 1, 1, 7);
  add_trace(0, 1, 1, round_aperture(20, 3000), -15000, 15000, 15000, 15000);
  layer_setup(1, LAYER_VISIBLE, 0, 1);
  const int32_t trace_row = 20 - 15;
  struct CASE {
    int32_t preferences;
    COLORREF pad;
  } cases[] = {
      {0, 0x8F0000},
      {0x04, 0x8F0000 ^ 0xFFFFFF},     // contrasting colour
      {0x04 | 0x08, 0xFF0000},         // contrasting intensity: the other intensity of the hue
      {0x04 | 0x08 | 0x40, 0x808080},  // by RGB: red and green flipped, blue takes green
  };
  for (const CASE& c : cases) {
    settings_block.word(101) = c.preferences;
    const RGB32_IMAGE& image = colour_pass();
    EXPECT_EQ(image.at(20, 20), rgb(c.pad)) << c.preferences;
    EXPECT_EQ(image.at(20, trace_row), rgb(0x8F0000)) << c.preferences;
  }
}

TEST_F(RenderPass, IncrementalPassEqualsAFullPassWithOrColours) {
  const auto build = [](int staged_table) {
    square(0, 1, 1, 21);
    square(0, 2, 1, 5, -12000, 0);
    square(staged_table, 2, 1, 7, 8000, 8000);
    square(staged_table, 3, 1, 9, -8000, -8000);
    layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE, 2, 9), layer_setup(3, LAYER_VISIBLE, 3, 10);
  };
  build(0);
  const std::vector<uint32_t> full = colour_pass().pixels;

  clear_database(true, false);
  build(2);
  colour_pass();
  EXPECT_TRUE(render_staging(false));
  EXPECT_FALSE(view_values.needs_redraw);
  EXPECT_EQ(render_target.image->pixels, full);

  // While point navigation shows its marks the staged elements wait for a full redraw.
  nav_state.mode = NAV_SHORT_CIRCUITS;
  colour_pass();
  const std::vector<uint32_t> before = render_target.image->pixels;
  EXPECT_TRUE(render_staging(false));
  EXPECT_TRUE(view_values.needs_redraw);
  EXPECT_EQ(render_target.image->pixels, before);
  nav_state = NAV_STATE{};
  view_values.needs_redraw = false;

  // A clear level staged over the picture cannot be drawn incrementally.
  square(2, 1, 2, 3);
  EXPECT_TRUE(render_staging(false));
  EXPECT_TRUE(view_values.needs_redraw);
}

// The plane left at the size of a smaller picture (a D-code image drawn since the last paint): the
// incremental pass sizes it to the raster again and draws what a full pass draws.
TEST_F(RenderPass, IncrementalPassSizesThePlaneToTheRaster) {
  const auto build = [](int staged_table) {
    square(0, 1, 1, 5, -12000, 12000);
    square(staged_table, 1, 1, 7, 12000, -12000);
    layer_setup(1, LAYER_VISIBLE, 1, 1);
  };
  build(0);
  const std::vector<uint32_t> full = colour_pass().pixels;

  clear_database(true, false);
  build(2);
  colour_pass();
  element_plane.set_size(11, 11);
  ASSERT_TRUE(element_plane.clear());
  EXPECT_TRUE(render_staging(false));
  EXPECT_FALSE(view_values.needs_redraw);
  EXPECT_EQ(element_plane.width, 41u);
  EXPECT_EQ(element_plane.height, 41u);
  EXPECT_EQ(render_target.image->pixels, full);
}

TEST_F(RenderPass, EscapeAbortsAndTheWheelAsksForARedraw) {
  for (int layer = 1; layer <= 6; ++layer) square(0, layer, 1, 3, layer * 2000, 0);
  platform::HEADLESS_CANCEL& cancel = platform::headless_cancel();
  cancel.queue_key('A');
  cancel.queue_key(platform::KEY_ESCAPE);
  render_target.attach(std::make_unique<RGB32_IMAGE>(41, 41));
  EXPECT_FALSE(render_all_layers(true, true));
  // Only the cancel key was taken: no other input ran during the pass.
  EXPECT_EQ(cancel.keys(), std::deque<int>{'A'});
  EXPECT_FALSE(render_pass_running());
  cancel.reset();

  cancel.queue_wheel_turn();
  EXPECT_FALSE(render_all_layers(true, true));
  EXPECT_TRUE(view_values.needs_redraw);
  // Off-screen renderings do not restart for the wheel.
  EXPECT_TRUE(render_all_layers(false, true));
  cancel.reset();
}

TEST_F(RenderPass, ColourModesOfScratchStacks) {
  // 1 paint, 2 paint, 3 scratch on board layer 1; 4 paint on board layer 2.
  for (int layer = 1; layer <= 4; ++layer) square(0, layer, 1, 3);
  layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE, 1, 2);
  layer_setup(3, LAYER_VISIBLE | LAYER_SCRATCH, 1, 3), layer_setup(4, LAYER_VISIBLE, 2, 4);
  prepare_render(true, false);
  const uint8_t* modes = render_pass.colour_mode;
  EXPECT_EQ((std::vector<int>{modes[1], modes[2], modes[3], modes[4]}),
            (std::vector<int>{COLOUR_LAYER, COLOUR_KEEP, COLOUR_KEEP, COLOUR_LAYER}));
  prepare_render(false, false);
  EXPECT_EQ(modes[1] + modes[4], 0);
}

namespace {

// The lit pixels of the target's picture by world pixel (1000 units a pixel, y up).
using WORLD_PIXELS = std::map<std::pair<int32_t, int32_t>, uint32_t>;

void collect_lit_pixels(WORLD_PIXELS& out) {
  const RGB32_IMAGE& image = *render_target.image;
  const SCREEN_TRANSFORM& t = screen_transform;
  const uint32_t background = colorref_to_rgb32(job_display.colours[0]);
  for (int32_t py = 0; py < image.height; ++py)
    for (int32_t px = 0; px < image.width; ++px)
      if (image.at(px, py) != background)
        out[{view_window.centre_x / 1000 + (px - t.cx), view_window.centre_y / 1000 - (py - t.cy)}] |= image.at(px, py);
}

}  // namespace

// Screenfuls of a 41 x 41 view over a box of 100 x 60 pixels: together they show what one pass over
// the whole box shows; empty screenfuls are skipped and a beep follows the last one.
TEST_F(RenderPass, ScreenfulPagingShowsWhatOnePassShows) {
  const lRECT box{0, 0, 100000, 60000};
  square(0, 1, 1, 9, 4000, 4000);
  square(0, 1, 1, 21, 34000, 30000);
  square(0, 2, 1, 7, 96000, 56000);
  layer_setup(1, LAYER_VISIBLE, 1, 1), layer_setup(2, LAYER_VISIBLE, 2, 9);
  view_values.pixel_scale_x = view_values.pixel_scale_y = 0.001;
  view_values.max_zoom = 2000;
  view_window.zoom = 1;
  render_target.attach(std::make_unique<RGB32_IMAGE>(41, 41));

  WORLD_PIXELS paged;
  int screenfuls = 0;
  for (bool drawn = page_screenful(false, box); drawn; drawn = page_screenful(true, box)) {
    ++screenfuls;
    collect_lit_pixels(paged);
  }
  // Six positions, the empty one at the lower right skipped.
  EXPECT_EQ(screenfuls, 5);
  EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);

  prepare_raster(element_plane, 121, 81, 0);
  view_window.set_centre(50000, 30000);
  render_target.attach(std::make_unique<RGB32_IMAGE>(121, 81, colorref_to_rgb32(job_display.colours[0])));
  ASSERT_TRUE(render_all_layers(true, false));
  WORLD_PIXELS whole;
  collect_lit_pixels(whole);
  EXPECT_FALSE(whole.empty());
  EXPECT_EQ(paged, whole);

  // At the least zoom a screenful step runs past 32 bits: refused, never wrapped round.
  view_values.pixel_scale_x = view_values.pixel_scale_y = 1e-6;
  view_window.set_zoom(min_zoom, false);
  EXPECT_FALSE(page_screenful(false, lRECT{-1000000000, -1000000000, 1000000000, 1000000000}));
  view_window.set_centre(999000000, 0);
  EXPECT_FALSE(page_screenful(true, lRECT{-1000000000, -1000000000, 1000000000, 1000000000}));
  EXPECT_EQ(platform::headless_ui().beeps().size(), 2u);
}

// Empty screenfuls step no element, so their passes never poll: Escape stops a run over them.
TEST_F(RenderPass, EscapeStopsARunOverEmptyScreenfuls) {
  const lRECT box{0, 0, 100000, 60000};
  square(0, 1, 1, 9, 4000, 4000);
  square(0, 1, 1, 7, 96000, 56000);
  layer_setup(1, LAYER_VISIBLE, 1, 1);
  view_values.pixel_scale_x = view_values.pixel_scale_y = 0.001;
  view_values.max_zoom = 2000;
  view_window.zoom = 1;
  render_target.attach(std::make_unique<RGB32_IMAGE>(41, 41));
  ASSERT_TRUE(page_screenful(false, box));
  const int32_t first_y = view_window.centre_y;

  platform::headless_cancel().request_cancel();
  EXPECT_FALSE(page_screenful(true, box)) << "the four empty screenfuls before the last square";
  EXPECT_TRUE(platform::headless_cancel().is_clean());
  EXPECT_EQ(view_window.centre_y, first_y) << "stopped on the first row";
  EXPECT_TRUE(platform::headless_ui().beeps().empty());
}

// At a high zoom over a large box Next Screenful goes from the data on one screenful to the data on
// the next, in the paging order, without a pass over each empty screenful between them (each such
// pass answers Escape, so the polls count them): at most the first empty one is drawn.
TEST_F(RenderPass, NextScreenfulSkipsTheEmptyScreenfulsByTheDataBoxes) {
  const lRECT box{0, 0, 4000000, 4000000};
  // The last two: one square of a step-and-repeat block and its copy.
  const lPOINT squares[] = {{4000, 4000}, {3960000, 4000}, {2000000, 2000000}, {1000000, 3000000}, {3000000, 3000000}};
  for (int i = 0; i < 3; ++i) square(0, 1, 1, 9, squares[i].x, squares[i].y);
  insert_sr_stack.push({2, 1, 2000000, 0, 1});
  square(0, 1, 1, 9, squares[3].x, squares[3].y);
  insert_sr_stack.clear();
  layer_setup(1, LAYER_VISIBLE, 1, 1);
  view_values.pixel_scale_x = view_values.pixel_scale_y = 0.001;
  view_values.max_zoom = 2000;
  view_window.zoom = 1;
  render_target.attach(std::make_unique<RGB32_IMAGE>(41, 41));
  struct COUNTING_CANCEL : platform::CANCEL_PORT {
    int polls = 0;
    bool escape_pressed() override {
      ++polls;
      return false;
    }
    void request_cancel() override {}
  } counting;
  platform::CANCEL_PORT* const previous = platform::set_cancel_port(&counting);
  // Which squares the screenful shows (a square is 9 pixels, 9000 units, a side).
  const auto shown = [&squares] {
    const lRECT& v = screen_transform.visible;
    std::set<int> out;
    for (int i = 0; i < 5; ++i)
      if (squares[i].x + 4500 >= v.xmin && squares[i].x - 4500 <= v.xmax && squares[i].y + 4500 >= v.ymin &&
          squares[i].y - 4500 <= v.ymax)
        out.insert(i);
    return out;
  };

  std::set<int> seen;
  int screenfuls = 0;
  for (bool drawn = page_screenful(false, box); drawn; drawn = page_screenful(true, box)) {
    ++screenfuls;
    const std::set<int> now = shown();
    EXPECT_FALSE(now.empty()) << screenfuls;
    seen.insert(now.begin(), now.end());
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_LE(screenfuls, 12);
  // One empty screenful drawn after each shown one at most, where 12,000 lie between.
  EXPECT_LE(counting.polls, 2 * screenfuls + 2);
  EXPECT_EQ(platform::headless_ui().beeps().size(), 1u);
  platform::set_cancel_port(previous);
}

// While path recording is on, every routing path drawn is listed where it was drawn; paths off the
// view are not drawn and not listed, and each full pass starts the list again.
TEST_F(RenderPass, DrawnPathsListTheRoutingPathsDrawn) {
  nc_tool_table.size[7] = 2000;
  const auto path = [](int32_t x, int32_t y) {
    find_or_create_bucket({0, 1, 1}, EL_PATH, 7);
    add_path_record(new pkPOLY_D(make_poly({{x, y}, {x + 3000, y}, {x + 3000, y + 3000}}), 7));
  };
  path(-2000, -2000);
  path(500000, 500000);
  insert_sr_stack.push({2, 1, 25000, 0, 1});
  path(-15000, 10000);
  insert_sr_stack.clear();
  layer_setup(1, LAYER_VISIBLE, 1, 1);

  const auto listed_left_edges = [] {
    std::vector<int32_t> edges;
    for (const pkPOLY_D& p : render_pass.drawn_paths) edges.push_back(p.bbox().xmin);
    std::sort(edges.begin(), edges.end());
    return edges;
  };
  EXPECT_TRUE(render_all_layers(false, true));
  EXPECT_TRUE(render_pass.drawn_paths.empty());

  render_pass.recording_paths = true;
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(render_all_layers(false, true));
    // Both copies of the block, each moved by its repeat.
    EXPECT_EQ(listed_left_edges(), (std::vector<int32_t>{-15000, -2000, 10000})) << pass;
  }
  render_pass.recording_paths = false;
  render_pass.drawn_paths.clear();
}
