// The dialogs that read a layer list, a layer range or a D-code list take the same texts alike and
// keep themselves open on a text that is not one, with the message that says why; nothing they
// stand for changes then.

#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <vector>

#include "dialogs/dcode_pick_dialogs.h"
#include "dialogs/layer_move_dialogs.h"
#include "dialogs/layer_pick_dialogs.h"
#include "dialogs/layers_range_dialog.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "edit/layer_operations.h"
#include "model/dcode_table.h"
#include "utility/testing/layer_list_texts.h"

namespace {

class LayerListTexts : public DialogsTest {
 protected:
  void TearDown() override {
    destination_range = {1, 1};
    shown_layer_range = {};
    insertion_targets = INSERTION_TARGETS{};
    platform::headless_ui().reset();
    DialogsTest::TearDown();
  }
  static std::vector<int> members(const LAYER_SET& set) {
    std::vector<int> out;
    set.for_each_layer([&](int l) { out.push_back(l); });
    return out;
  }
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
};

}  // namespace

TEST_F(LayerListTexts, EveryDialogReadsTheTextWholeOrStaysOpen) {
  for (const LAYER_LIST_TEXT& t : layer_list_texts) {
    SCOPED_TRACE(t.text);
    const std::string error = t.error == 29    ? "Error 29: Invalid range"
                              : t.error == 158 ? "Error 158: Invalid layer number: 300 Must be between 1 and 255"
                                               : "";

    // Setup > Current D Code: any list of numbers and ranges of D codes (300 is one).
    DCODES_LIST dcodes(10);
    CDCodesChooseDlg current("Current D Code", &dcodes);
    current.show();
    current.edit->setText(t.text);
    current.accept();
    EXPECT_EQ(current.result() == QDialog::Accepted, t.error != 29);
    std::vector<int> chosen;
    for (int d = 1; d <= 300; ++d)
      if (dcodes.contains(d)) chosen.push_back(d);
    if (t.error == 0) {
      EXPECT_EQ(chosen, t.layers);
    }
    if (t.error == 29) {
      EXPECT_EQ(chosen, std::vector<int>{10}) << "a refused list leaves the current D code";
    }

    // The layer operations' target range: one range only.
    CLayersRangeDialog target(0, 3, 4, 0);
    target.show();
    target.range_edit->setText(t.text);
    target.accept();
    EXPECT_EQ(target.isVisible(), !t.one_range);
    const INT_RANGE expected = t.one_range ? INT_RANGE{t.layers.front(), t.layers.back()} : INT_RANGE{1, 1};
    EXPECT_EQ(destination_range.low, expected.low);
    EXPECT_EQ(destination_range.high, expected.high);
    destination_range = {1, 1};

    // The layer list of Toggle Visibility, Only Visible, Convert To Positive.
    platform::headless_ui().reset();
    LAYER_SET layers = LAYER_SET::single(9);
    CLayersChooseDialog choose("Make Visible Only", &layers, nullptr);
    choose.show();
    choose.layers_edit->setText(t.text);
    choose.accept();
    EXPECT_EQ(choose.isVisible(), t.error != 0);
    EXPECT_EQ(members(layers), t.error == 0 ? t.layers : std::vector<int>{9});
    if (t.error != 0) {
      EXPECT_EQ(last_message(), error);
    }

    // Insert > Into Layers.
    CLayersForInsertDialog insert;
    insert.show();
    insert.specified_radio->setChecked(true);
    insert.layers_edit->setText(t.text);
    insert.accept();
    EXPECT_EQ(insert.isVisible(), t.error != 0);
    EXPECT_EQ(insertion_targets.into_listed_layers, t.error == 0 ? 1 : 0);
    EXPECT_EQ(members(insertion_targets.layers), t.layers);
    insertion_targets = INSERTION_TARGETS{};

    // Move By Displacement.
    platform::headless_ui().reset();
    CMoveLayersDialog move("1", {}, {});
    move.show();
    move.layers_edit->setText(t.text);
    move.dx_edit->setText("0.5");
    move.accept();
    EXPECT_EQ(move.result() == QDialog::Accepted, t.error == 0);
    EXPECT_EQ(move.layers, t.error == 0 ? t.text : "1");
    if (t.error != 0) {
      EXPECT_EQ(last_message(), error);
    }
  }
}
