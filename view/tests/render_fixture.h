#pragma once
// A small job rendered through the render pass: one pixel per 1000 database units, world (0, 0) at
// pixel (20, 20) of a 41 x 41 raster, and helpers that build layers of square and round flashes.

#include <gtest/gtest.h>

#include "model/job_file.h"
#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_cancel.h"
#include "view/element_raster.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/render_target.h"
#include "view/transform.h"
#include "view/view_options.h"

class RenderFixture : public JobTest {
 protected:
  void SetUp() override { use_raster(40, 40); }
  void TearDown() override {
    reset_render_pass();
    reset_view_transform();
    reset_raster_planes();
    reset_render_target();
    reset_view_options();
    settings_block.reset_defaults();
    platform::headless_cancel().reset();
    current_el_handle.reset();
    set_current_aperture(APERTURE_SHAPE());
    job_display = JOB_DISPLAY_STATE{};
    JobTest::TearDown();
  }

  static void use_raster(int32_t w, int32_t h) {
    set_scales(0.001, 0.001);
    prepare_raster(element_plane, static_cast<uint32_t>(w) + 1, static_cast<uint32_t>(h) + 1, 0);
    view_window.set_centre(0, 0);
  }

  // A square flash of side pixels at the world point, on a layer and level of a table.
  static void square(int db, int layer, int32_t ordinal, int32_t side_pixels, int32_t x = 0, int32_t y = 0) {
    set_dcode_shape(100 + side_pixels, APERTURE_SHAPE(SHAPE_SQUARE, side_pixels * 1000));
    add_pad(db, layer, ordinal, dcode_index(100 + side_pixels), x, y);
  }

  static void layer_setup(int layer, uint8_t state, uint8_t board, int8_t colour) {
    layer_attrs[layer].cfg.state = state;
    layer_attrs[layer].cfg.bnum = board;
    layer_attrs[layer].colour = colour;
  }

  // The colour picture of a full pass over a background-filled image.
  static RGB32_IMAGE& colour_pass(bool full_detail = true) {
    render_target.attach(std::make_unique<RGB32_IMAGE>(static_cast<int32_t>(element_plane.width),
                                                       static_cast<int32_t>(element_plane.height),
                                                       colorref_to_rgb32(job_display.colours[0])));
    EXPECT_TRUE(render_all_layers(true, full_detail));
    return *render_target.image;
  }

  static uint32_t rgb(COLORREF c) { return colorref_to_rgb32(c); }
};
