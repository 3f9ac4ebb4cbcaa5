// The renderer's walk of one level and the box of what the view shows.

#include "model/render_walks.h"

#include "model/job_file.h"
#include "model/tests/model_test_support.h"
#include "utility/layer_set.h"

using RenderWalks = JobTest;

namespace {

std::vector<lPOINT> drawn;
std::vector<uint8_t> asked;
EXTENT extent_when_asked;

bool record_pad() {
  drawn.push_back({current_el_handle.x1, current_el_handle.y1});
  return true;
}

ELEMENT_FN choose_pads(uint8_t type) {
  asked.push_back(type);
  extent_when_asked = current_aperture_extent;
  return type == EL_PAD ? record_pad : nullptr;
}

}  // namespace

TEST_F(RenderWalks, WalksOnlyWhatMeetsTheVisibleRectangle) {
  const uint32_t small = round_aperture(10, 1000), large = round_aperture(11, 4000);
  insert_sr_stack.push({3, 1, 1000000, 0, 1});
  add_pad(0, 1, 1, small, 0, 0);
  insert_sr_stack.clear();
  add_trace(0, 1, 1, large, 5000000, 0, 6000000, 0);
  SUBLAYER* level = element_dbs[0].layers[1].first;

  struct CASE {
    lRECT visible;
    bool boxes;
    std::vector<lPOINT> pads;
    size_t buckets_asked;
  } cases[] = {
      // Copies 0 and 1 of the block; the far trace bucket is never offered.
      {{-100, -100, 1000100, 100}, false, {{1000000, 0}, {0, 0}}, 2},
      // Only the aperture's reach of the third copy (pad edge at 1,999,500).
      {{1999400, -10, 1999600, 10}, false, {{2000000, 0}}, 1},
      {{-10000000, -10000000, 10000000, 10000000}, true, {}, 1},
      {{7000000, 0, 8000000, 10}, false, {}, 0},
  };
  for (const CASE& c : cases) {
    drawn.clear();
    asked.clear();
    EXPECT_TRUE(walk_sublayer(level, choose_pads, c.visible, c.boxes));
    EXPECT_EQ(drawn, c.pads) << c.visible.xmin;
    EXPECT_EQ(asked.size(), c.buckets_asked) << c.visible.xmin;
  }
  // The bucket's aperture is current when the chooser is asked; the enumeration state is restored.
  drawn.clear();
  asked.clear();
  walk_sublayer(level, choose_pads, {5500000, -10, 5500010, 10}, false);
  ASSERT_EQ(asked, std::vector<uint8_t>{EL_TRACE});
  EXPECT_EQ(extent_when_asked.w, 4000);
  EXPECT_FALSE(enum_state.clip.is_ordered());
}

TEST_F(RenderWalks, PaintExtentsCountVisibleDarkPaint) {
  const uint32_t ap = round_aperture(10, 1000);
  add_pad(0, 1, 1, ap, 0, 0);
  add_pad(0, 1, 2, ap, 90000000, 0);   // a clear level
  add_pad(1, 4, 1, ap, 10000, 20000);  // selected
  add_pad(0, 2, 1, ap, -90000000, 0);  // scratch layer
  layer_attrs[2].cfg.state |= LAYER_SCRATCH;
  add_pad(0, 3, 1, ap, 0, -90000000);  // hidden layer
  layer_attrs[3].cfg.state &= ~LAYER_VISIBLE;
  lRECT box;
  visible_paint_extents(box);
  EXPECT_EQ(box, (lRECT{-500, -500, 10500, 20500}));

  const uint8_t saved = view_visibility_flags;
  view_visibility_flags &= ~VISIBLE_SELECTED;
  visible_paint_extents(box);
  EXPECT_EQ(box, (lRECT{-500, -500, 500, 500}));
  view_visibility_flags &= ~VISIBLE_UNSELECTED;
  visible_paint_extents(box);
  EXPECT_FALSE(box.is_ordered());
  view_visibility_flags = saved;
}

TEST_F(RenderWalks, LayerColourComesFromTheJobTable) {
  const JOB_DISPLAY_STATE saved = job_display;
  job_display.colours[5] = 0x123456;
  struct CASE {
    int8_t index;
    uint32_t colour;
  } cases[] = {{5, 0x123456}, {16, 0x303030}, {0, 0x000000}, {17, 0x000000}, {-1, 0x000000}};
  for (const CASE& c : cases) {
    layer_attrs[7].colour = c.index;
    EXPECT_EQ(layer_color(7), c.colour) << int(c.index);
  }
  EXPECT_EQ(layer_color(300), 0x000000u);
  job_display = saved;
}
