// The target dialog of the layer operations offscreen: its titles by mode and source, a range that
// does not read keeping it open, and OK storing the range.

#include "dialogs/layers_range_dialog.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "dialogs/tests/dialogs_test_support.h"
#include "edit/layer_operations.h"
#include "model/layers.h"

namespace {

class LayersRangeDialog : public DialogsTest {
 protected:
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  void TearDown() override {
    destination_range = {1, 1};
    shown_layer_range = {};
    DialogsTest::TearDown();
  }
};

}  // namespace

TEST_F(LayersRangeDialog, TitlesByModeAndSource) {
  struct CASE {
    int mode, source, single_row;
    const char* title;
    const char* prompt;
  } cases[] = {
      {0, 5, 0, "Transfer Layer 5 To", "Layer(s):"},
      {2, 0, 0, "Swap Selected Layers With", "Layers range:"},
      {1, 0, 7, "Replicate Layer 7 To", "Layer(s):"},
  };
  for (const CASE& c : cases) {
    const CLayersRangeDialog dialog(c.mode, c.source, 9, c.single_row);
    EXPECT_EQ(dialog.windowTitle().toStdString(), c.title);
    EXPECT_EQ(dialog.prompt->text().toStdString(), c.prompt);
    EXPECT_EQ(dialog.range_edit->text().toStdString(), "9");
  }
}

TEST_F(LayersRangeDialog, OkStoresAValidRangeOnly) {
  CLayersRangeDialog dialog(0, 3, 4, 0);
  dialog.show();
  dialog.range_edit->setText("300");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible()) << "stays open";
  // The status line shows the message's lines joined.
  EXPECT_EQ(last_message(),
            "300 is not a valid layer range. Enter a range (l or l-m) Where l and m are numbers between 1 and 255");
  EXPECT_EQ(destination_range.low, 1);
  dialog.range_edit->setText(" 12 - 14 ");
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(destination_range.low, 12);
  EXPECT_EQ(destination_range.high, 14);
}
