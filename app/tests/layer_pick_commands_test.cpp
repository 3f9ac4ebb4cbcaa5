// The layer pick and custom property commands through the main frame's route, with their dialogs
// answered: the current layer picked, the layer list's name and board number items, the insertion
// layers and the custom properties' enabling.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <functional>

#include "app/layer_pick_commands.h"
#include "app/tests/app_test_support.h"
#include "dialogs/layer_pick_dialogs.h"
#include "dialogs/layers_combo.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "utility/command_ids.h"

namespace {

class LayerPickCommands : public FrameTest {
 protected:
  void TearDown() override {
    selection_filter.restore_defaults();
    insertion_targets = INSERTION_TARGETS{};
    destination_layer = 1;
    model_hooks::reset_all();
    FrameTest::TearDown();
  }
  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
};

// The modal dialog of that class gets the answer once the command's loop runs.
template <class DIALOG>
void answer_modal(std::function<void(DIALOG&)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* dialog = dynamic_cast<DIALOG*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answer(*dialog);
  });
}

}  // namespace

TEST_F(LayerPickCommands, ActiveLayerPicks) {
  add_pad(0, 2, 1, round_aperture(10, 100), 0, 0);
  update_highest_layers(0x3);
  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Current Layer");
    dialog.combo->setEditText("7");
    dialog.accept();
  });
  run(ID_SETUP_LAYER_ACTIVE);
  EXPECT_EQ(selection_filter.layer, 7);

  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Only Active And Visible Layer");
    dialog.combo->setCurrentIndex(4);
    dialog.accept();
  });
  run(ID_SETUP_LAYER_ONLY_VISIBLE_ACTIVE);
  EXPECT_EQ(selection_filter.layer, 5);
  EXPECT_TRUE(layer_attrs[5].cfg.state & LAYER_VISIBLE);
  EXPECT_FALSE(layer_attrs[2].cfg.state & LAYER_VISIBLE);

  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) { dialog.reject(); });
  run(ID_SETUP_LAYER_ACTIVE);
  EXPECT_EQ(selection_filter.layer, 5);
}

TEST_F(LayerPickCommands, LayerListItemsActOnTheCurrentLayer) {
  selection_filter.set_layer(4, true);
  answer_modal<CLayerNameDlg>([](CLayerNameDlg& dialog) {
    dialog.name_edit->setText("inner 1");
    dialog.accept();
  });
  run(ID_LAYER_LIST_NAME);
  EXPECT_EQ(layer_attrs[4].name, "inner 1");

  answer_modal<CBoardLayerDlg>([](CBoardLayerDlg& dialog) {
    dialog.number_combo->setEditText("6");
    dialog.accept();
  });
  run(ID_LAYER_LIST_BOARD_NUMBER);
  EXPECT_EQ(layer_attrs[4].cfg.bnum, 6);
}

TEST_F(LayerPickCommands, InsertIntoLayersAndCustomPropertiesEnabling) {
  answer_modal<CLayersForInsertDialog>([](CLayersForInsertDialog& dialog) {
    dialog.specified_radio->setChecked(true);
    dialog.layers_edit->setText("3, 8");
    dialog.accept();
  });
  run(ID_INSERT_INTO_LAYERS);
  EXPECT_EQ(insertion_targets.into_listed_layers, 1);
  EXPECT_TRUE(insertion_targets.layers.contains(8));

  EXPECT_FALSE(frame->route().update(ID_SELECT_CUSTOM_PROPERTIES).enabled) << "nothing selected";
  add_pad(1, 1, 1, round_aperture(10, 100), 0, 0);
  update_highest_layers(0x3);
  EXPECT_TRUE(frame->route().update(ID_SELECT_CUSTOM_PROPERTIES).enabled);
}

TEST_F(LayerPickCommands, SelectionToALayer) {
  add_pad(1, 2, 1, round_aperture(10, 100), 0, 0);
  update_highest_layers(0x3);
  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Transfer Selection To Layer");
    dialog.combo->setEditText("6");
    dialog.accept();
  });
  run(ID_EDIT_SELECTION_TRANSFER);
  EXPECT_FALSE(layer_has_elements(2));
  EXPECT_TRUE(layer_has_elements(6));
  EXPECT_EQ(destination_layer, 6);

  add_pad(1, 3, 1, round_aperture(10, 100), 0, 0);
  update_highest_layers(0x3);
  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Replicate Selection To Layer (and up)");
    EXPECT_EQ(dialog.combo->currentIndex(), 5) << "preset with the last destination";
    dialog.reject();
  });
  run(ID_EDIT_SELECTION_REPLICATE);
  EXPECT_FALSE(layer_has_elements(7));
}
