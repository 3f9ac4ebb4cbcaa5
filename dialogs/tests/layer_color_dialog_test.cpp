// The layer colour dialog offscreen: its caption and list, OK storing the palette and the layer's
// colour, Cancel storing nothing, Factory Defaults surviving Cancel, and a redefine without a choice.

#include "dialogs/layer_color_dialog.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include "dialogs/tests/dialogs_test_support.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "utility/process_state.h"

namespace {

// Drives CLayerColor through its widgets, with the modal colour chooser replaced by pick() so that
// no test waits for a user. A test sets picked_colour before a click that opens the chooser and
// then reads picker_initial to learn which colour the dialog offered as the start. Before each
// test the fixture puts the saved and the current palette back to the built-in set and layer 7 to
// colour 3.
COLORREF picked_colour = 0;
COLORREF picker_initial = 0;
bool pick(COLORREF initial, const COLORREF[16], COLORREF& chosen) {
  picker_initial = initial;
  chosen = picked_colour;
  return true;
}

class LayerColorDialog : public DialogsTest {
 protected:
  void SetUp() override {
    CLayerColor::colour_picker = pick;
    // A current palette that differs from the built-in one enables factory_button, so one left by
    // another test would break the check that it starts disabled.
    COLOR_SET(COLORS_BUILTIN).apply(APPLY_SAVED);
    COLOR_SET(COLORS_BUILTIN).apply(APPLY_CURRENT);
    layer_attrs[7].colour = 3;
  }
  void TearDown() override {
    CLayerColor::colour_picker = saved_picker_;
    DialogsTest::TearDown();
    for (int pass = 0; pass < 2; ++pass)
      for (const PROCESS_STATE& state : process_states()) state.reset();
  }
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  // Initialised when the fixture is built, before SetUp() puts pick() in, so TearDown() can hand
  // the former chooser back.
  CLayerColor::COLOUR_PICKER saved_picker_ = CLayerColor::colour_picker;
};

}  // namespace

TEST_F(LayerColorDialog, OkStoresThePaletteAndTheLayerColour) {
  CLayerColor dialog(7, true);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Set Layer 7 Color");
  EXPECT_EQ(dialog.list->count(), 15);
  // Rows hold colours 1 to 15, so colour 3 is row 2; colours 0 and 16 have buttons of their own.
  EXPECT_EQ(dialog.list->currentRow(), 2);
  EXPECT_FALSE(dialog.factory_button->isEnabled());

  dialog.list->setCurrentRow(4);
  picked_colour = 0x112233;
  dialog.redefine_button->click();
  EXPECT_EQ(picker_initial, builtin_colours[5]);
  EXPECT_TRUE(dialog.factory_button->isEnabled());
  picked_colour = 0x0A0B0C;
  dialog.gray_button->click();
  EXPECT_EQ(picker_initial, builtin_colours[16]);
  EXPECT_EQ(job_display.colours[5], builtin_colours[5]) << "nothing stored before OK";
  dialog.accept();
  EXPECT_EQ(job_display.colours[5], 0x112233u);
  EXPECT_EQ(job_display.colours[16], 0x0A0B0Cu);
  EXPECT_EQ(layer_attrs[7].colour, 5);
}

TEST_F(LayerColorDialog, CancelStoresNothingButFactoryDefaultsStay) {
  // This one changed colour is what makes factory_button enabled in the second dialog.
  job_display.colours[2] = 0x445566;
  {
    CLayerColor dialog(7, false);
    dialog.list->setCurrentRow(8);
    picked_colour = 0x010203;
    dialog.background_button->click();
    // choice() already holds the pending background, index 0, while job_display keeps its own.
    EXPECT_EQ(dialog.choice().colours[0], 0x010203u);
    dialog.reject();
  }
  EXPECT_EQ(job_display.colours[0], builtin_colours[0]);
  EXPECT_EQ(job_display.colours[2], 0x445566u);
  EXPECT_EQ(layer_attrs[7].colour, 3);
  {
    CLayerColor dialog(7, false);
    EXPECT_TRUE(dialog.factory_button->isEnabled());
    dialog.factory_button->click();
    EXPECT_FALSE(dialog.factory_button->isEnabled());
    dialog.list->setCurrentRow(8);
    dialog.reject();
  }
  EXPECT_EQ(job_display.colours[2], builtin_colours[2]) << "factory colours are stored at once";
  EXPECT_EQ(layer_attrs[7].colour, 3) << "the index choice is dropped";
}

TEST_F(LayerColorDialog, RedefineNeedsAChoice) {
  CLayerColor dialog(7, false);
  dialog.list->clearSelection();
  // A marker: pick() would overwrite it with the offered colour, so a 1 afterwards proves that the
  // chooser did not open.
  picker_initial = 1;
  dialog.redefine_button->click();
  EXPECT_EQ(last_message(), "Select color to redefine in list at left");
  EXPECT_EQ(picker_initial, 1u) << "no colour dialog";
  dialog.accept();
  EXPECT_EQ(layer_attrs[7].colour, 3) << "OK without a choice keeps the index";
}
