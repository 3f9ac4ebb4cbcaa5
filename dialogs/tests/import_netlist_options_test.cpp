// The netlist import options: the start-layer list and its preselection, typed layers that keep the
// dialog open and store nothing, and the two option bits stored on OK only.

#include <QCheckBox>
#include <QComboBox>

#include <gtest/gtest.h>

#include "dialogs/import_netlist_options.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "model/layers.h"

namespace {

// Runs CImportNetlistOptions on local variables that the dialog takes by reference: the first
// layer and a byte of option bits. The constructor fills the controls from them, accept() checks
// the layer and then writes both, and reject() writes neither. The layer list is built from the
// global layer_attrs, so entry 7, which one test changes, is restored in TearDown.
class ImportNetlistOptionsTest : public DialogsTest {
 protected:
  void SetUp() override { platform::headless_ui().reset(); }
  void TearDown() override {
    layer_attrs[7] = LAYER_ATTR{};
    DialogsTest::TearDown();
  }
};

TEST_F(ImportNetlistOptionsTest, ListPresetAndControls) {
  layer_attrs[7].cfg.type = 5;
  layer_attrs[7].name = "top.gbr";
  int32_t first = 7;
  // 0x02 is the rename option and appears as a ticked box. 0x10 has no control here, and the
  // add-feature bit 0x01 is clear.
  uint8_t flags = 0x02 | 0x10;
  CImportNetlistOptions dialog(first, flags);
  EXPECT_EQ(dialog.windowTitle(), "Import Netlist Options");
  ASSERT_EQ(dialog.layer_combo->count(), 255);
  // Layer numbers are padded to three places, so 7 gets two leading blanks while 255 gets none.
  EXPECT_EQ(dialog.layer_combo->currentText().toStdString(), "  7) (CPU) top.gbr");
  EXPECT_EQ(netlist_layer_item_text(255).substr(0, 6), "255) (");
  EXPECT_FALSE(dialog.add_feature_check->isChecked());
  EXPECT_TRUE(dialog.rename_nc_check->isChecked());
  EXPECT_EQ(dialog.add_feature_check->toolTip(), "If both hole and feature, add two pads");
  EXPECT_EQ(dialog.rename_nc_check->toolTip(), "Rename N/C names to unique names (N/C-x)");
}

TEST_F(ImportNetlistOptionsTest, TypedLayersAndOptionsStoreOnOkOnly) {
  // The message is the typed text, a blank and the layer message. The range message itself begins
  // with a blank, so "300  is not" has two. "All" is refused because a single layer is needed.
  struct CASE {
    const char* typed;
    int32_t stored;       // 0: refused, the dialog stays open
    const char* message;  // the typed text, a blank and the layer message
  } cases[] = {
      {" 12 ", 12, ""},
      {"12,13", 0, "12,13 : You can pick one layer only. Enter a layer number"},
      {"300", 0, "300  is not a valid layer number"},
      {"-1", 0, "-1  is not a valid layer number"},
      {"abc", 0, "abc You need to type a layer number"},
      {"All", 0, "All You need to type a layer number"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.typed);
    int32_t first = 3;
    uint8_t flags = 0x10;
    CImportNetlistOptions dialog(first, flags);
    // The box is ticked in the refused rows too, where flags must stay 0x10: a bad layer holds
    // back the options as well. In the accepted row 0x10 and 0x01 combine to 0x11.
    dialog.add_feature_check->setChecked(true);
    dialog.layer_combo->setEditText(c.typed);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.stored != 0);
    EXPECT_EQ(first, c.stored ? c.stored : 3);
    EXPECT_EQ(flags, c.stored ? 0x11 : 0x10);  // bits of other options stay
    const auto& boxes = platform::headless_ui().boxes();
    EXPECT_EQ(boxes.empty() ? std::string() : boxes.back().text, c.message);
    // Empties the boxes for the next row, after the message has been read from them.
    platform::headless_ui().reset();
  }
  int32_t first = 3;
  uint8_t flags = 0;
  CImportNetlistOptions cancelled(first, flags);
  cancelled.layer_combo->setCurrentIndex(9);
  cancelled.rename_nc_check->setChecked(true);
  cancelled.reject();
  EXPECT_EQ(first, 3);
  EXPECT_EQ(flags, 0);
  CImportNetlistOptions picked(first, flags);
  // Rows count from 0 and layers from 1, so row 9 stores layer 10.
  picked.layer_combo->setCurrentIndex(9);
  picked.accept();
  EXPECT_EQ(first, 10);
}

}  // namespace
