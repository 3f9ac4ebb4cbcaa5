// The two visibility dialogs offscreen: OK writes the switches, Cancel leaves them, and the
// pad-to-trace box follows the contrast rule.

#include "dialogs/visibility_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>

#include <gtest/gtest.h>

#include "dialogs/tests/dialogs_test_support.h"
#include "model/settings_block.h"
#include "utility/layer_set.h"
#include "view/view_options.h"

namespace {

// Flags, view options and settings words are globals written by OK; 0x1F is the value the first
// test expects to find.
class VisibilityDialogs : public DialogsTest {
 protected:
  void TearDown() override {
    view_visibility_flags = 0x1F;
    reset_view_options();
    settings_block.reset_defaults();
    DialogsTest::TearDown();
  }
};

}  // namespace

TEST_F(VisibilityDialogs, OkWritesTheSwitchesCancelDoesNot) {
  {
    // The inner blocks destroy each dialog before the globals are read and before the next one is
    // built from them.
    CVisibilityDlg dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Visibility And Display Options");
    for (QCheckBox* box : dialog.visible_boxes) box->setChecked(false);
    dialog.selection_shown->button(2)->setChecked(true);
    dialog.trace_fill->button(0)->setChecked(true);
    dialog.reject();
  }
  EXPECT_EQ(view_visibility_flags, 0x1F);
  EXPECT_EQ(view_options, VIEW_OPTIONS{});
  {
    CVisibilityDlg dialog;
    for (QCheckBox* box : dialog.visible_boxes) box->setChecked(false);
    // The same choices as in the cancelled round, so the two rounds differ in how the dialog is
    // closed and in the pad fill.
    dialog.selection_shown->button(2)->setChecked(true);
    dialog.trace_fill->button(0)->setChecked(true);
    dialog.pad_fill->button(1)->setChecked(true);
    dialog.accept();
  }
  // All boxes were unchecked, so no bit of 0x1F remains.
  EXPECT_EQ(view_visibility_flags, 0);
  EXPECT_EQ(view_options.selection_display_mode, SELECTION_DIM_UNSELECTED);
  EXPECT_EQ(view_options.display_option_byte, DISPLAY_ZERO_WIDTH);
  EXPECT_EQ(settings_block.word(128), 0x0A);
  {
    CVisOptions dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Element Viewing Options");
    // The other dialog starts from the trace fill stored just before, as both work on the same
    // options.
    EXPECT_EQ(dialog.trace_fill->checkedId(), 0);
    dialog.contrast_kind->button(1)->setChecked(true);
    dialog.accept();
  }
  EXPECT_EQ(settings_block.word(101), 0x08);
  // OK in this dialog must leave the visibility flags alone.
  EXPECT_EQ(view_visibility_flags, 0);
}

TEST_F(VisibilityDialogs, PadContrastWithheldOnAClearPadLevel) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 4, 1, d10, 0, 0);
  add_pad(0, 4, 2, d10, 500, 0);
  // The bit is set beforehand, yet the box below comes up disabled and unchecked: the contrast
  // rule overrides the stored setting.
  settings_block.word(101) = 0x04;
  {
    CVisOptions dialog;
    EXPECT_FALSE(dialog.pad_to_trace->isEnabled());
    EXPECT_FALSE(dialog.pad_to_trace->isChecked());
    // Each click toggles the scratch box, and the pad-to-trace box follows at once, before any OK.
    dialog.allow_on_paint_scratch->click();
    EXPECT_TRUE(dialog.pad_to_trace->isEnabled());
    dialog.allow_on_paint_scratch->click();
    EXPECT_FALSE(dialog.pad_to_trace->isEnabled());
    dialog.reject();
  }
  EXPECT_EQ(settings_block.word(101), 0x04);  // Cancel keeps the bit the dialog unchecked
  {
    CVisibilityDlg dialog;
    EXPECT_FALSE(dialog.pad_to_trace->isEnabled());
    dialog.accept();
  }
  // OK stores the box as shown, unchecked, so 0x04 is cleared though nobody touched it.
  EXPECT_EQ(settings_block.word(101), 0);
}
