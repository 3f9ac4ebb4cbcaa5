// The layer pick dialogs offscreen: the texts the one-layer, board-number and layer-range fields take
// and refuse, OK storing, Cancel leaving the caller's data and the job as they were, and the layer
// list box following its selection.

#include "dialogs/layer_pick_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialogs/layers_combo.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "edit/layer_panel_logic.h"
#include "model/layers.h"
#include "utility/dialog_values.h"

namespace {

class LayerPickDialogs : public DialogsTest {
 protected:
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  void TearDown() override {
    insertion_targets = INSERTION_TARGETS{};
    DialogsTest::TearDown();
  }
  static std::string set_text(const LAYER_SET& set) {
    std::string text;
    return set.text(text);
  }
};

}  // namespace

// The texts typed into the one-layer, board-number and layer-range fields, through the parsers the
// dialogs use.
TEST_F(LayerPickDialogs, TypedLayerTexts) {
  struct CASE {
    const char* text;
    int layer;            // 0: refused
    const char* message;  // what follows the text and a blank
  };
  const CASE picked[] = {
      {" 12 ", 12, nullptr},
      {"12,13", 0, ": You can pick one layer only. Enter a layer number"},
      {"300", 0, " is not a valid layer number"},
  };
  for (const CASE& c : picked) {
    int layer = 0;
    const char* error = layer_entry_error(c.text, layer);
    EXPECT_EQ(layer, c.layer) << c.text;
    EXPECT_STREQ(error, c.message) << c.text;
  }
  int number = 9;
  std::string message;
  EXPECT_FALSE(parse_board_layer_number("-1", number, message));
  EXPECT_EQ(number, 9);
  EXPECT_TRUE(parse_board_layer_number("abc", number, message));
  EXPECT_EQ(number, 0);
  EXPECT_EQ(LAYER_SET::from_text("All").count(), 255);
  EXPECT_FALSE(LAYER_SET::from_text("3, top").any());
}

TEST_F(LayerPickDialogs, PickLayer) {
  layer_attrs[12].name = "top.gbr";
  int layer = 4;
  CPickLayerDlg dialog("Current Layer", &layer);
  EXPECT_EQ(dialog.windowTitle(), "Current Layer");
  EXPECT_EQ(dialog.combo->count(), 255);
  EXPECT_EQ(dialog.combo->currentIndex(), 3);
  EXPECT_EQ(dialog.combo->itemText(11).toStdString(), layer_list_text(12, 3));
  dialog.show();
  dialog.combo->setEditText("12,13");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.combo);
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "12,13 : You can pick one layer only. Enter a layer number");
  EXPECT_EQ(layer, 4);
  dialog.combo->setEditText(" 12 ");
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(layer, 12);

  CPickLayerDlg chosen("Transfer Selection To Layer", &layer);
  chosen.combo->setCurrentIndex(6);
  chosen.accept();
  EXPECT_EQ(layer, 7);
  CPickLayerDlg cancelled("Current Layer", &layer);
  cancelled.combo->setCurrentIndex(0);
  cancelled.reject();
  EXPECT_EQ(layer, 7);
}

TEST_F(LayerPickDialogs, BoardLayerNumber) {
  layer_attrs[3].cfg.bnum = 5;
  CBoardLayerDlg dialog(3);
  EXPECT_EQ(dialog.number_combo->count(), 256);
  EXPECT_EQ(dialog.number_combo->currentText(), "5");
  dialog.show();
  dialog.number_combo->setEditText("-1");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.number_combo);
  EXPECT_EQ(platform::headless_ui().boxes().back().text,
            "'-1' is not a valid board layer number\nEnter a value between 0 and 255");
  EXPECT_EQ(layer_attrs[3].cfg.bnum, 5);
  dialog.number_combo->setEditText("abc");
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(layer_attrs[3].cfg.bnum, 0);

  CBoardLayerDlg cancelled(3);
  cancelled.number_combo->setCurrentIndex(9);
  cancelled.reject();
  EXPECT_EQ(layer_attrs[3].cfg.bnum, 0);
  CBoardLayerDlg chosen(3);
  chosen.number_combo->setCurrentIndex(9);
  chosen.accept();
  EXPECT_EQ(layer_attrs[3].cfg.bnum, 9);
}

TEST_F(LayerPickDialogs, LayerName) {
  layer_attrs[2].name = "old.gbr";
  CLayerNameDlg cancelled(2);
  EXPECT_EQ(cancelled.windowTitle(), "Set Layer Name");
  EXPECT_EQ(cancelled.name_edit->text(), "old.gbr");
  cancelled.name_edit->setText("new.gbr");
  cancelled.reject();
  EXPECT_EQ(layer_attrs[2].name, "old.gbr");
  CLayerNameDlg dialog(2);
  dialog.name_edit->setText("new.gbr");
  dialog.accept();
  EXPECT_EQ(layer_attrs[2].name, "new.gbr");
}

TEST_F(LayerPickDialogs, InsertIntoLayers) {
  selection_filter.set_layer(3, true);
  {
    CLayersForInsertDialog dialog;
    EXPECT_TRUE(dialog.active_radio->isChecked());
    EXPECT_EQ(dialog.layers_edit->text(), "3") << "the active layers when none are listed";
    dialog.specified_radio->setChecked(true);
    dialog.layers_edit->setText("5-7, 9");
    dialog.reject();
  }
  EXPECT_EQ(insertion_targets.into_listed_layers, 0);

  CLayersForInsertDialog dialog;
  dialog.specified_radio->setChecked(true);
  dialog.layers_edit->setText("5-7, 9");
  // "<" lists all layers with the typed ones selected; OK there replaces the text.
  QTimer::singleShot(0, [] {
    auto* list = dynamic_cast<CLayersListDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->list->count(), 255);
    EXPECT_EQ(list->list->selectedItems().size(), 4);
    list->list->item(9)->setSelected(true);
    list->accept();
  });
  dialog.pick_layers();
  EXPECT_EQ(dialog.layers_edit->text(), "5-7, 9-10");
  dialog.accept();
  EXPECT_EQ(insertion_targets.into_listed_layers, 1);
  EXPECT_EQ(set_text(insertion_targets.layers), "5-7, 9-10");

  CLayersForInsertDialog again;
  EXPECT_TRUE(again.specified_radio->isChecked());
  EXPECT_EQ(again.layers_edit->text(), "5-7, 9-10");
  again.active_radio->setChecked(true);
  again.accept();
  EXPECT_EQ(insertion_targets.into_listed_layers, 0);
}

TEST_F(LayerPickDialogs, LayersSelectFollowsItsSelection) {
  layer_attrs[4].name = "inner";
  layer_attrs[4].cfg.bnum = 2;
  LAYER_SET offered = LAYER_SET::from_text("2, 4, 6");
  {
    CLayersSelect several;
    several.excluded_layer = 4;
    several.layers = &offered;
    several.fill();
    ASSERT_EQ(several.count(), 3);
    EXPECT_EQ(several.item(1)->text().toStdString(), " 4) B2 (" + layer_attrs[4].cfg.type_name() + ") inner");
    EXPECT_EQ(set_text(offered), "2, 6");
    several.item(1)->setSelected(true);
    EXPECT_EQ(set_text(offered), "2, 4, 6");
  }
  // Single choice whose preselected layer is not offered: the first row.
  CLayersSelect single;
  single.single_layer = 5;
  single.layers = &offered;
  single.fill();
  EXPECT_EQ(set_text(offered), "2");
  single.setCurrentRow(2);
  EXPECT_EQ(set_text(offered), "6");
}
