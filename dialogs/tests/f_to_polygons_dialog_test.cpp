// The F To Polygons dialog: it shows the stored options, stores accepted ones and refuses a
// negative tolerance without storing anything.

#include "dialogs/f_to_polygons_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "dialogs/tests/dialogs_test_support.h"
#include "edit/contours_to_polygons.h"

// Drives one CFToPolygonsDlg from display through a refused accept() to a successful one. The
// dialog reads the global f_to_polygons_options when it is built and writes it in accept(), so the
// options must be set before construction. TearDown puts the defaults back before the base class
// cleans up.
class FToPolygonsDialogTest : public DialogsTest {
 protected:
  void SetUp() override { platform::headless_ui().reset(); }
  void TearDown() override {
    f_to_polygons_options = {};
    DialogsTest::TearDown();
  }
};

TEST_F(FToPolygonsDialogTest, ShowsStoresAndRefuses) {
  // Stored tolerances are millionths of the displayed unit: 2000 shows as 0.002, and 0.005 typed
  // below is stored as 5000.
  f_to_polygons_options.tolerance = 2000;
  f_to_polygons_options.holes_mode = 1;
  CFToPolygonsDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "F To Polygons");
  // The texts users and their manuals name the choices by.
  EXPECT_EQ(dialog.nest_check->text(), "&Nest Polygons (holes in containers)");
  EXPECT_EQ(dialog.autoset_check->text(), "&Autoset Tolerance");
  EXPECT_EQ(dialog.overlap_check->text(), "Path can continue at &overlap");
  EXPECT_EQ(dialog.holes_radios[2]->text(), "Overlappin&g holes not merged");
  EXPECT_EQ(dialog.tolerance_edit->text(), "0.002");
  EXPECT_TRUE(dialog.nest_check->isChecked());
  EXPECT_TRUE(dialog.holes_radios[1]->isChecked());

  // A refused accept() must leave the same dialog usable, because the corrected values further
  // down go through it again.
  dialog.tolerance_edit->setText("-0.001");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f_to_polygons_options.tolerance, 2000);

  dialog.tolerance_edit->setText("0.005");
  dialog.nest_check->setChecked(false);
  dialog.overlap_check->setChecked(true);
  dialog.holes_radios[2]->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(f_to_polygons_options.tolerance, 5000);
  EXPECT_EQ(f_to_polygons_options.nest_polygons, 0);
  EXPECT_EQ(f_to_polygons_options.continue_at_overlap, 1);
  // The autoset box is not touched here, so accepting must leave its option at 0.
  EXPECT_EQ(f_to_polygons_options.autoset_tolerance, 0);
  EXPECT_EQ(f_to_polygons_options.holes_mode, 2);
}
