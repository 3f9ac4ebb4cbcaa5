// The visibility dialogs' values against the switches they edit, and when the pad-to-trace contrast
// may be offered.

#include "view/visibility_options.h"

#include "model/settings_block.h"
#include "model/tests/model_test_support.h"
#include "utility/layer_set.h"
#include "view/view_options.h"

namespace {

class VisibilityOptions : public JobTest {
 protected:
  void TearDown() override {
    // These globals outlive the test, so they are put back before the base class tears down. In
    // 0x1F the five visibility bits are set, which the first test counts on when it reads the
    // values.
    view_visibility_flags = 0x1F;
    reset_view_options();
    settings_block.reset_defaults();
    JobTest::TearDown();
  }
};

}  // namespace

TEST_F(VisibilityOptions, ValuesReadFromAndWrittenToTheSwitches) {
  VISIBILITY_VALUES values = read_visibility_values();
  // The element display byte starts at 0x1A: pad outlines follow the trace setting.
  EXPECT_EQ(values.pad_fill, 0);
  EXPECT_EQ(values.trace_fill, 1);
  // With values of 0 or 1, a sum of 5 means that all five are on.
  EXPECT_EQ(values.pads_visible + values.traces_visible + values.polygons_visible + values.selected_visible +
                values.unselected_visible,
            5);

  values.pad_fill = 1;
  values.trace_fill = 0;
  values.contrast_kind = 1;
  values.pad_to_trace = 1;
  values.allow_on_paint_scratch = 1;
  values.selection_shown = 3;
  values.scratch_contrast = 1;
  values.blocks_as_boxes = 1;
  store_visibility_values(values);
  EXPECT_EQ(settings_block.word(128), 0x0A);
  EXPECT_EQ(settings_block.word(101), 0x0C);
  EXPECT_EQ(settings_block.word(824), 1);
  // trace_fill 0 shows up as DISPLAY_ZERO_WIDTH; setting it to 1 further down clears that bit and
  // leaves the other two.
  EXPECT_EQ(view_options.display_option_byte, DISPLAY_ZERO_WIDTH | DISPLAY_SCRATCH_CONTRAST | DISPLAY_BLOCKS_AS_BOXES);
  EXPECT_EQ(view_options.selection_display_mode, SELECTION_GRAY_UNSELECTED);
  // Reading back must give what was stored, in the fields not checked one by one above too.
  EXPECT_EQ(read_visibility_values(), values);

  // Nothing visible: the high bits of the byte stay as they were.
  view_visibility_flags = 0xFF;
  values.pads_visible = values.traces_visible = values.polygons_visible = 0;
  values.selected_visible = values.unselected_visible = 0;
  store_visibility_values(values);
  // The five values own the low five bits: 0xFF & ~0x1F = 0xE0.
  EXPECT_EQ(view_visibility_flags, 0xE0);

  // The element options dialog leaves the switches it does not show alone.
  VIS_OPTIONS options = read_vis_options();
  options.trace_fill = 1;
  store_vis_options(options);
  EXPECT_EQ(view_visibility_flags, 0xE0);
  EXPECT_EQ(view_options.display_option_byte, DISPLAY_SCRATCH_CONTRAST | DISPLAY_BLOCKS_AS_BOXES);
}

TEST_F(VisibilityOptions, PadContrastOnlyWhereNoClearPadLevelIsShown) {
  const uint32_t d10 = round_aperture(10, 100);
  // The first row is the one refused case; each later row changes a single condition of it, and
  // that alone must allow the contrast.
  struct CASE {
    const char* what;
    int32_t ordinal;
    uint8_t state;
    uint8_t visibility;
    int allow;
    bool enabled;
  } cases[] = {
      {"clear pads on a shown layer", 2, LAYER_VISIBLE, 0x1F, 0, false},
      {"allowed on paint and scratch", 2, LAYER_VISIBLE, 0x1F, 1, true},
      {"dark level", 1, LAYER_VISIBLE, 0x1F, 0, true},
      {"hidden layer", 2, 0, 0x1F, 0, true},
      {"scratch layer", 2, LAYER_VISIBLE | LAYER_SCRATCH, 0x1F, 0, true},
      {"unselected not shown", 2, LAYER_VISIBLE, 0x1F & ~VISIBLE_UNSELECTED, 0, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the ordinal 2 pad of an earlier row would still be there in the dark level row.
    clear_database(true, false);
    add_pad(0, 4, 1, d10, 0, 0);
    if (c.ordinal != 1) add_pad(0, 4, c.ordinal, d10, 500, 0);
    layer_attrs[4].cfg.state = c.state;
    view_visibility_flags = c.visibility;
    VIS_OPTIONS values;
    values.pad_to_trace = 1;
    values.allow_on_paint_scratch = c.allow;
    EXPECT_EQ(update_pad_contrast_enabled(values), c.enabled);
    // A refusal also clears the value itself, so a contrast that may not be offered does not stay
    // chosen.
    EXPECT_EQ(values.pad_to_trace, c.enabled ? 1 : 0);
  }
}
