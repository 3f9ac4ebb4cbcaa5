// The layer pick dialogs offscreen: the texts the one-layer, board-number and layer-range fields take
// and refuse, OK storing, Cancel leaving the caller's data and the job as they were, the layer list
// box following its selection, the drill-layer and board-layer pickers and the layers page.

#include "dialogs/layer_pick_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "dialogs/layers_combo.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "edit/layer_panel_logic.h"
#include "model/layers.h"
#include "utility/dialog_values.h"

namespace {

// Sets up layer data, types into or selects in a picker, calls accept() or reject() and checks
// where the choice went: through the caller's pointer, into layer_attrs or into insertion_targets.
// Where a call runs a dialog modally, a zero timer queued beforehand finds it as the active modal
// widget and steers it. In a full layer list the row is the layer number less one, whereas board
// numbers start at 0 and match their row in the number combo.
class LayerPickDialogs : public DialogsTest {
 protected:
  MESSAGES_MODE_SCOPE batch_{MESSAGES_BATCH};
  void TearDown() override {
    // A new CLayersForInsertDialog starts from these global targets, so a list left behind would
    // show up in the next test.
    insertion_targets = INSERTION_TARGETS{};
    DialogsTest::TearDown();
  }
  // The text form joins neighbours into ranges, so 5, 6, 7, 9 and 10 compare as "5-7, 9-10".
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
    // Starts at 0, the value the table uses for refused texts, so a refusal must not leave a layer
    // number here.
    int layer = 0;
    const char* error = layer_entry_error(c.text, layer);
    EXPECT_EQ(layer, c.layer) << c.text;
    // A null message means the text was taken; EXPECT_STREQ treats two null pointers as equal.
    EXPECT_STREQ(error, c.message) << c.text;
  }
  // 9 is a marker: the refused "-1" must leave it alone, while "abc" is accepted and read as 0.
  int number = 9;
  std::string message;
  EXPECT_FALSE(parse_board_layer_number("-1", number, message));
  EXPECT_EQ(number, 9);
  EXPECT_TRUE(parse_board_layer_number("abc", number, message));
  EXPECT_EQ(number, 0);
  EXPECT_EQ(LAYER_SET::from_text("All").count(), 255);
  // One bad word spoils the whole text: the result is empty, not layer 3 alone.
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
  // Shown first, because refusal and acceptance are told apart below by whether the dialog is
  // still visible.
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
  // The choice comes from the list this time and not from typed text: index 6 is layer 7.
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
  // The entries are 0 to 255, so index and board number are equal and index 9 below stores 9.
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
  // Text that is no number counts as 0, so this closes the dialog and stores 0 where "-1" kept it
  // open.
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
  // Makes layer 3 the active one, which the dialog falls back on while no target layers are
  // listed.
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
    // Runs inside the event loop of pick_layers(). The cast gives null when no such dialog is up,
    // and a failed ASSERT leaves only this lambda, not the test.
    auto* list = dynamic_cast<CLayersListDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->list->count(), 255);
    // The typed "5-7, 9" stands for four layers: 5, 6, 7 and 9.
    EXPECT_EQ(list->list->selectedItems().size(), 4);
    // Row 9 is layer 10, which joins 9 and turns the text into "5-7, 9-10".
    list->list->item(9)->setSelected(true);
    list->accept();
  });
  // Returns only after the list dialog has closed, so the timer must be queued before this call.
  dialog.pick_layers();
  EXPECT_EQ(dialog.layers_edit->text(), "5-7, 9-10");
  dialog.accept();
  EXPECT_EQ(insertion_targets.into_listed_layers, 1);
  EXPECT_EQ(set_text(insertion_targets.layers), "5-7, 9-10");

  // A third dialog starts from what the second one stored: the radio button and the text both come
  // from insertion_targets.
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
  // The set works both ways: fill() takes the rows to offer from it and then the box writes its
  // selection back into it.
  LAYER_SET offered = LAYER_SET::from_text("2, 4, 6");
  {
    CLayersSelect several;
    // Must be set before fill(). Layer 4 still gets a row but starts unselected, so the set
    // shrinks from "2, 4, 6" to "2, 6".
    several.excluded_layer = 4;
    several.layers = &offered;
    several.fill();
    ASSERT_EQ(several.count(), 3);
    EXPECT_EQ(several.item(1)->text().toStdString(), " 4) B2 (" + layer_attrs[4].cfg.type_name() + ") inner");
    EXPECT_EQ(set_text(offered), "2, 6");
    // The set follows the selection at once; there is no OK step.
    several.item(1)->setSelected(true);
    EXPECT_EQ(set_text(offered), "2, 4, 6");
  }
  // Single choice whose preselected layer is not offered: the first row.
  CLayersSelect single;
  // Layer 5 is not among 2, 4 and 6, so the first row is chosen and the set becomes "2".
  single.single_layer = 5;
  single.layers = &offered;
  single.fill();
  EXPECT_EQ(set_text(offered), "2");
  // The rows were made from "2, 4, 6" and stay, although the set now holds only 2; row 2 is
  // therefore still layer 6.
  single.setCurrentRow(2);
  EXPECT_EQ(set_text(offered), "6");
}

// Only visible drill-type layers with elements are offered; with none, a note row and an empty result.
TEST_F(LayerPickDialogs, DrillLayerPicker) {
  // Starts with a layer in it, so that the emptying by OK on the note row can be seen.
  LAYER_SET picked = LAYER_SET::from_text("7");
  {
    CPickDrillLayerDlg none(CPickDrillLayerDlg::IDD_SINGLE, true, nullptr, &picked);
    EXPECT_EQ(none.windowTitle(), "Pick Drill Layer");
    ASSERT_EQ(none.list->count(), 1);
    EXPECT_EQ(none.list->item(0)->text(), "There are no available drill layers");
    EXPECT_FALSE(none.list->isEnabled());
    none.accept();
    EXPECT_FALSE(picked.any());
  }
  const uint32_t d10 = round_aperture(10, 100);
  for (const int layer : {2, 3, 4, 6}) add_pad(0, layer, 1, d10, 0, 0);
  update_highest_layers(0x3);
  layer_attrs[2].cfg.type = 2;  // drill
  layer_attrs[3].cfg.type = 3;  // via
  layer_attrs[6].cfg.type = 2;  // drill, but hidden
  layer_attrs[9].cfg.type = 2;  // drill without elements
  for (const int layer : {2, 3, 4, 9}) layer_attrs[layer].cfg.state |= LAYER_VISIBLE;
  // Layers 4, 6 and 9 each fail one condition: 4 is no drill type, 6 is hidden and 9 has no
  // elements. That leaves 2 and 3, a via layer counting as well.
  layer_attrs[6].cfg.state &= ~LAYER_VISIBLE;

  CPickDrillLayerDlg several(CPickDrillLayerDlg::IDD_SEVERAL, false, "Drill Layers", &picked);
  EXPECT_EQ(several.windowTitle(), "Drill Layers");
  ASSERT_EQ(several.list->count(), 2);
  EXPECT_EQ(several.list->item(1)->text().toStdString(), layer_list_text(3, 3));
  EXPECT_EQ(several.list->selectionMode(), QAbstractItemView::ExtendedSelection);
  // The first row is already selected and this adds to it, hence "2-3" and not "3".
  several.list->item(1)->setSelected(true);
  several.accept();
  EXPECT_EQ(set_text(picked), "2-3");

  // Anything but OK empties the caller's set.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<CPickDrillLayerDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(dialog->list->currentRow(), 0) << "the first row preselected";
    // The set still holds 2 and 3 from the dialog before, so its being empty afterwards is the
    // work of this reject().
    dialog->reject();
  });
  EXPECT_FALSE(pick_drill_layers("Pick Drill Layer", &picked, true));
  EXPECT_FALSE(picked.any());
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<CPickDrillLayerDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // In single selection a new current row replaces the preselected one, so the result is layer 3
    // alone.
    dialog->list->setCurrentRow(1);
    dialog->accept();
  });
  EXPECT_TRUE(pick_drill_layers("Pick Drill Layer", &picked, true));
  EXPECT_EQ(set_text(picked), "3");
}

TEST_F(LayerPickDialogs, LayersChooseText) {
  struct CASE {
    const char* typed;
    const char* stored;
  };
  // The last text is refused as a whole, so the caller keeps the layer 4 it started with.
  const CASE cases[] = {{"1-5, 7", "1-5, 7"}, {"All", "All"}, {"3, top", "4"}};
  for (const CASE& c : cases) {
    LAYER_SET layers = LAYER_SET::single(4);
    CLayersChooseDialog dialog("Make Visible Only", &layers, nullptr);
    EXPECT_EQ(dialog.layers_edit->text(), "4");
    EXPECT_EQ(dialog.board_check, nullptr) << "no board option asked for";
    dialog.layers_edit->setText(c.typed);
    dialog.accept();
    EXPECT_EQ(set_text(layers), c.stored) << c.typed;
  }
  LAYER_SET kept = LAYER_SET::single(4);
  bool board = false;
  // Passing a flag creates board_check; reject() must then leave both the set and the flag as they
  // were.
  CLayersChooseDialog cancelled("Toggle Visibility Of", &kept, &board);
  cancelled.layers_edit->setText("1-9");
  cancelled.board_check->setChecked(true);
  cancelled.reject();
  EXPECT_EQ(set_text(kept), "4");
  EXPECT_FALSE(board);
}

// With "&Board Layer" ticked "<" lists the board layer numbers in use and the result holds them.
TEST_F(LayerPickDialogs, LayersChooseBoardNumbers) {
  const uint32_t d10 = round_aperture(10, 100);
  for (const int layer : {2, 5, 8, 9}) add_pad(0, layer, 1, d10, 0, 0);
  update_highest_layers(0x3);
  layer_attrs[9].cfg.bnum = 0;
  // Layer 3 has no elements, so its number 40 is not in use. The others give 0 from layer 9, 1
  // from layer 2, and 3 from layers 5 and 8 together.
  layer_attrs[3].cfg.bnum = 40;
  layer_attrs[2].cfg.bnum = 1;
  layer_attrs[5].cfg.bnum = 3;
  layer_attrs[8].cfg.bnum = 3;
  layer_attrs[5].name = "inner.gbr";
  // As the board flag is true, this 1 means board number 1 and not layer 1; it is the row found
  // selected in the list.
  LAYER_SET layers = LAYER_SET::single(1);
  bool board = true;
  CLayersChooseDialog dialog("Rotate", &layers, &board);
  ASSERT_NE(dialog.board_check, nullptr);
  EXPECT_TRUE(dialog.board_check->isChecked());
  QTimer::singleShot(0, [] {
    auto* list = dynamic_cast<CLayersListDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), "Board Layers");
    EXPECT_EQ(list->list->count(), 3) << "board numbers 0, 1 and 3";
    // EXPECT_EQ does not stop the lambda, so this leaves before rows that may not exist are used,
    // and closes the dialog so that pick_layers() can return.
    if (list->list->count() != 3) return list->reject();
    // Layers 5 and 8 share board number 3, and the row carries the type and name of the lower one.
    EXPECT_EQ(list->list->item(2)->text().toStdString(), "3) " + layer_type_and_name(5));
    EXPECT_TRUE(list->list->item(1)->isSelected());
    list->list->item(0)->setSelected(true);
    list->list->item(2)->setSelected(true);
    list->accept();
  });
  dialog.pick_layers();
  EXPECT_EQ(dialog.layers_edit->text(), "0-1, 3");
  // With the box cleared the text "0-1, 3" is read as layers. There is no layer 0, so 1 and 3
  // remain.
  dialog.board_check->setChecked(false);
  dialog.accept();
  EXPECT_FALSE(board);
  EXPECT_EQ(set_text(layers), "1, 3") << "plain layers once the box is cleared";
}

TEST_F(LayerPickDialogs, BoardLayersDialog) {
  const uint32_t d10 = round_aperture(10, 100);
  for (const int layer : {1, 2, 3, 4}) add_pad(0, layer, 1, d10, 0, 0);
  update_highest_layers(0x3);
  // Entry 0 is filler so that both arrays can be indexed by layer number.
  const int numbers[] = {0, 4, 2, 7, 6};
  const char* names[] = {"", "b.gbr", "C.gbr", "a.gbr", "hidden"};
  for (int layer = 1; layer <= 4; ++layer) {
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(numbers[layer]);
    layer_attrs[layer].name = names[layer];
  }
  int clicks = 0;
  // The last argument decides which layers count: layer 4 fails it, so board number 6 gets no row.
  // The null caption leaves button2 uncreated.
  CBoardLayersDialog dialog(
      "&Colors", [&clicks] { ++clicks; }, nullptr, nullptr, [](int layer) { return layer <= 3; });
  EXPECT_EQ(dialog.windowTitle(), "Board Layers");
  ASSERT_NE(dialog.button1, nullptr);
  EXPECT_EQ(dialog.button1->text(), "&Colors");
  EXPECT_EQ(dialog.button2, nullptr);
  CBoardLayerSelect* list = dialog.list;
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->headerItem()->text(1), "Type");
  const auto column = [list](int c) {
    std::string text;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      text += list->topLevelItem(row)->text(c).toStdString() + ";";
    return text;
  };
  // The rows start in order of board number, not of layer: layers 1, 2 and 3 have 4, 2 and 7.
  EXPECT_EQ(column(0), "2;4;7;");
  EXPECT_EQ(list->selectedItems().size(), 3);
  // The same column twice reverses the order; names compare without case.
  list->sort_by_column(2);
  // A comparison that minds case would put "C.gbr" first, since capitals sort before small
  // letters.
  EXPECT_EQ(column(2), "a.gbr;b.gbr;C.gbr;");
  list->sort_by_column(2);
  EXPECT_EQ(column(2), "C.gbr;b.gbr;a.gbr;");
  // Numbers that ran ascending from first to last row (2 before 7) now run descending.
  list->sort_by_column(0);
  EXPECT_EQ(column(0), "7;4;2;");
  list->sort_by_column(0);
  EXPECT_EQ(column(0), "2;4;7;");
  EXPECT_EQ(list->selectedItems().size(), 3) << "sorting keeps the selection";

  dialog.show();
  dialog.button1->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(dialog.isVisible()) << "an extra button keeps the dialog open";
  list->topLevelItem(1)->setSelected(false);  // board layer 4
  dialog.accept();
  // The result holds board numbers, not layers: dropping the middle row leaves 2 and 7.
  EXPECT_EQ(set_text(list->board_layers), "2, 7");
}

TEST_F(LayerPickDialogs, LayersListTabCandidates) {
  add_pad(0, 2, 1, round_aperture(10, 100), 0, 0);
  add_pad(0, 5, 1, round_aperture(10, 100), 0, 0);
  update_highest_layers(0x3);
  // Visibility is cleared everywhere first, so the row counts depend only on the layers switched
  // on next.
  for (int layer = 1; layer <= MAX_LAYER; ++layer) layer_attrs[layer].cfg.state &= ~LAYER_VISIBLE;
  for (const int layer : {2, 3}) layer_attrs[layer].cfg.state |= LAYER_VISIBLE;
  struct CASE {
    bool with_elements, visible;
    int rows;
  };
  // Elements lie on 2 and 5, and 2 and 3 are visible. Both conditions leave layer 2, either one
  // alone leaves two layers, and neither offers all 255.
  for (const CASE& c : {CASE{true, true, 1}, CASE{true, false, 2}, CASE{false, true, 2}, CASE{false, false, 255}}) {
    LAYER_SET layers;
    CLayersListTab page(&layers, c.with_elements, c.visible);
    EXPECT_EQ(page.list->count(), c.rows) << c.with_elements << c.visible;
  }
  // Layer 9 has no elements and gets no row, so only 5 of the given layers can start out selected.
  LAYER_SET layers = LAYER_SET::from_text("5, 9");
  CLayersListTab page(&layers, true, false);
  EXPECT_EQ(page.list->item(0)->text().toStdString(), layer_list_text(2, 3));
  EXPECT_FALSE(page.list->item(0)->isSelected());
  EXPECT_TRUE(page.list->item(1)->isSelected());
  page.list->item(0)->setSelected(true);
  // The selected rows replace the set: 2 comes in, and 9 is gone because it had no row to be
  // selected in.
  page.store_selection();
  EXPECT_EQ(set_text(layers), "2, 5");
}
