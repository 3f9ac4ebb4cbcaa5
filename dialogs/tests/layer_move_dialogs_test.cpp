// The layer move dialogs: captions, presets in the display unit, refused input that keeps the dialog
// open and stores nothing, accepted values, and the choices of the alignment dialog.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "dialogs/layer_move_dialogs.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "model/units.h"

namespace {

// Builds each dialog without running it modally, fills its fields, calls accept() and reads the
// result code and the public values. Edits show the display unit while displacements are kept in
// integer units: 254000 appears as 0.254 and a typed 0.5 comes back as 500000. A refusal shows in
// a result other than Accepted and in values that keep what the constructor gave them.
class LayerMoveDialogsTest : public DialogsTest {
 protected:
  void SetUp() override { platform::headless_ui().reset(); }
};

}  // namespace

TEST_F(LayerMoveDialogsTest, MoveLayersPresetsRefusalsAndAcceptedValues) {
  CMoveLayersDialog dialog("1-3", {254000, -127000}, {});
  EXPECT_EQ(dialog.windowTitle(), "Move Layers");
  EXPECT_EQ(dialog.layers_edit->text(), "1-3");
  EXPECT_EQ(dialog.dx_edit->text().toDouble(), 0.254);
  // The third argument is the measured distance; empty here, it leaves the button disabled, while
  // {1000, 2000} below enables it.
  EXPECT_FALSE(dialog.from_distance_button->isEnabled());
  struct CASE {
    const char* layers;
    const char* dx;
    bool accepted;
  };
  // The refused cases must come first: they expect the constructor's "1-3" and 254000, which the
  // accepted case replaces.
  for (const CASE& c : {CASE{"1-3", "abc", false}, CASE{"", "0.1", false}, CASE{"2,5", "0.5", true}}) {
    SCOPED_TRACE(std::string(c.layers) + " " + c.dx);
    // One dialog serves all cases, so the result is cleared by hand to keep an earlier one from
    // counting for this case.
    dialog.setResult(QDialog::Rejected);
    dialog.layers_edit->setText(c.layers);
    dialog.dx_edit->setText(c.dx);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dialog.layers, c.accepted ? c.layers : "1-3");
    EXPECT_EQ(dialog.displacement.x, c.accepted ? 500000 : 254000);
  }
  CMoveLayersDialog measured("1", {}, {1000, 2000});
  ASSERT_TRUE(measured.from_distance_button->isEnabled());
  measured.from_distance_button->click();
  measured.accept();
  EXPECT_EQ(measured.displacement, (lPOINT{1000, 2000}));
}

TEST_F(LayerMoveDialogsTest, CaptionsChoicesAndTolerance) {
  CMoveSelectionDialog selection({10, 20});
  CDialogCenterL center;
  CAlignLayersDlg align(3, 2, 1);
  CToleranceDialog tolerance("0.5 mil");
  CAlignmentResults results("Layer 2 (a) moved by 1 2");
  EXPECT_EQ(selection.windowTitle(), "Move Selection By");
  EXPECT_EQ(center.windowTitle(), "Center Layers In Frame");
  EXPECT_TRUE(center.together_radio->isChecked());
  EXPECT_EQ(align.windowTitle(), "Align Visible Layers By Matching...");
  EXPECT_EQ(tolerance.windowTitle(), "Tolerance");
  EXPECT_EQ(results.windowTitle(), "Alignment Results");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array{align.guide(), align.corner(), align.match()}), (std::array{3, 2, 1}));
  // A radio button's index is the value reported, so checking guide_radios[1] turns guide() from 3
  // into 1.
  align.guide_radios[1]->setChecked(true);
  align.corner_radios[0]->setChecked(true);
  EXPECT_EQ(align.guide(), 1);
  EXPECT_EQ(align.corner(), 0);
  EXPECT_EQ(align.guide_radios[3]->text(), "&Closest To Selected Pad Using:");

  tolerance.value_edit->setText("none");
  tolerance.accept();
  // A new QDialog starts with the result Rejected, so nothing has to be reset before this first
  // accept().
  EXPECT_NE(tolerance.result(), QDialog::Accepted);
  EXPECT_EQ(tolerance.text, "0.5 mil");
  tolerance.value_edit->setText("1 mil");
  tolerance.accept();
  EXPECT_EQ(tolerance.result(), QDialog::Accepted);
  EXPECT_EQ(tolerance.text, "1 mil");
}
