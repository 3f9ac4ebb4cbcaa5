// The layer setup table offscreen: cell edits through the view, refused edits, keys, the Name and
// Color buttons, a file drop, board mode, OK storing and Cancel not, and the layout in the profile.

#include "dialogs/layer_table_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "dialogs/tests/dialogs_test_support.h"
#include "edit/layer_table_commands.h"
#include "model/layers.h"
#include "model/routing_path.h"
#include "model/settings_block.h"
#include "platform/settings_store.h"
#include "utility/qt/controls.h"

namespace {

// Drives the layer setup dialog without a user and checks what it leaves in the globals
// layer_attrs, layer_table_layout and selection_filter. The fixture swaps the dialog's colour and
// file choosers for stubs and puts a pad on layers 2, 3 and 5 before a test builds its dialog.
// Tests then act through the item model, key presses or the dialog's own methods. The globals
// outlive a dialog, so several tests close one in an inner scope and look at the state, or open a
// second one. In layer mode row r stands for layer r + 1, which explains the index shifts
// throughout.
int colour_dialog_layer = 0;
// Colours just the layer it is called for and records the number, so a 9 on another layer must
// have been put there by the dialog.
bool pick_colour_nine(QWidget*, int layer) {
  colour_dialog_layer = layer;
  layer_attrs[layer].colour = 9;
  return true;
}
// Gives back two paths and no layer numbers, which leaves the choice of the receiving layers to
// the dialog.
bool pick_two_files(const std::string&, std::vector<std::string>& paths) {
  paths = {"a.gbr", "b.gbr"};
  return true;
}

class LayerTableDialog : public DialogsTest {
 protected:
  // Layers 2 and 3 are neighbours and layer 4 stays empty before 5; the move test depends on this
  // gap. The choosers have to be replaced before a test presses a cell button.
  void SetUp() override {
    CSetupLayers::choose_layer_color = pick_colour_nine;
    CSetupLayers::choose_layer_files = pick_two_files;
    const uint32_t d10 = round_aperture(10, 1000);
    for (int layer : {2, 3, 5}) {
      add_pad(0, layer, 1, d10, 0, layer * 100);
      layer_attrs[layer].name = "layer" + std::to_string(layer);
    }
  }
  // Hooks and layout are static or global, so a value left here would reach the next test's
  // dialog.
  void TearDown() override {
    CSetupLayers::choose_layer_color = saved_colour_;
    CSetupLayers::choose_layer_files = saved_files_;
    layer_table_layout = {};
    current_board_layer = 0;
    platform::clear_default_settings_store();
    DialogsTest::TearDown();
  }
  // Moves the current cell with NoUpdate so that the selected rows stay as the test set them. That
  // lets a test put the cursor on one row and the selection on another.
  static void key(CSetupLayers& dialog, int row, int column, Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    dialog.view->selectionModel()->setCurrentIndex(dialog.item_model->index(row, column),
                                                   QItemSelectionModel::NoUpdate);
    QTest::keyClick(dialog.view, k, mods);
  }
  // Member initialisers run when the fixture is constructed, before SetUp, so these two still
  // catch the real choosers.
  CSetupLayers::COLOR_CHOOSER saved_colour_ = CSetupLayers::choose_layer_color;
  CSetupLayers::NAME_CHOOSER saved_files_ = CSetupLayers::choose_layer_files;
};

}  // namespace

TEST_F(LayerTableDialog, EditsGoStraightIntoTheJobAndRefusedOnesRevert) {
  CSetupLayers dialog;
  LayerTableItemModel& model = *dialog.item_model;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Layers Table");
  EXPECT_EQ(model.rowCount(), 255);
  EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString().toStdString(), "1");
  EXPECT_EQ(model.headerData(6, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Color");
  // Row 1 is layer 2; the new name is in layer_attrs as soon as setData returns, with no OK
  // needed.
  EXPECT_TRUE(model.setData(model.index(1, COLUMN_NAME), "top.gbr", Qt::EditRole));
  EXPECT_EQ(layer_attrs[2].name, "top.gbr");
  // A type that is not known makes setData return false, and the cell goes on reading SIG.
  EXPECT_FALSE(model.setData(model.index(1, COLUMN_TYPE), "NOTATYPE", Qt::EditRole));
  EXPECT_EQ(model.data(model.index(1, COLUMN_TYPE), Qt::DisplayRole).toString().toStdString(), "SIG");
  // The pad count is closed twice over: setData refuses a value, and the flags keep the view from
  // opening an editor.
  EXPECT_FALSE(model.setData(model.index(1, COLUMN_PADS), "5", Qt::EditRole));
  EXPECT_FALSE(model.flags(model.index(1, COLUMN_PADS)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model.setData(model.index(1, COLUMN_NEG), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(layer_attrs[2].cfg.state & LAYER_NEGATIVE);
  EXPECT_EQ(model.data(model.index(1, COLUMN_NEG), Qt::CheckStateRole).toInt(), Qt::Checked);
  // Loaded rows white, empty rows gray, the Color cell in the layer's colour.
  EXPECT_EQ(model.data(model.index(1, COLUMN_PADS), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
  // Row 0 is layer 1, which SetUp left without elements.
  EXPECT_EQ(model.data(model.index(0, COLUMN_PADS), Qt::BackgroundRole).value<QBrush>().color(),
            QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(LayerTableDialog, KeysToggleFlagsSelectAndOpenTheCellButtons) {
  CSetupLayers dialog;
  // Pads is not a text column, so the letter works as the shortcut that switches the visible flag
  // of layer 2 off.
  key(dialog, 1, COLUMN_PADS, Qt::Key_V);
  EXPECT_FALSE(layer_attrs[2].cfg.state & LAYER_VISIBLE);
  key(dialog, 1, COLUMN_FILL, Qt::Key_Space);
  EXPECT_TRUE(layer_attrs[2].cfg.state & 0x10);
  // On a text column the letter is typed into the cell, not taken as a flag.
  key(dialog, 2, COLUMN_NAME, Qt::Key_S);
  EXPECT_FALSE(layer_attrs[3].cfg.state & LAYER_SCRATCH);
  // The S has opened a cell editor, so Escape goes to the widget with the focus inside the view to
  // drop that edit before the next keys.
  QTest::keyClick(dialog.view->focusWidget(), Qt::Key_Escape);
  key(dialog, 0, COLUMN_PADS, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(dialog.table.selected_row_count(), 255);
  key(dialog, 0, COLUMN_PADS, Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(dialog.table.selected_row_count(), 0);

  // The colour dialog through Space; the chosen colour goes to every selected row.
  dialog.table.select_row(1, true);
  dialog.table.select_row(4, true);
  // Rows 1 and 4 are layers 2 and 5. The chooser is called once for the cursor's layer 2, and
  // layer 5 gets its 9 from the dialog passing the colour on.
  key(dialog, 1, COLUMN_COLOR, Qt::Key_Space);
  EXPECT_EQ(colour_dialog_layer, 2);
  EXPECT_EQ(layer_attrs[5].colour, 9);
  // The name browser names the layers from the row on.
  dialog.on_cell_button(6, COLUMN_NAME);
  // Row 6 is layer 7, so the two stub paths land on layers 7 and 8 in the order given.
  EXPECT_EQ(layer_attrs[7].name, "a.gbr");
  EXPECT_EQ(layer_attrs[8].name, "b.gbr");
}

TEST_F(LayerTableDialog, ADropNamesTheRowUnderItOnlyOnARow) {
  CSetupLayers dialog;
  dialog.show();
  QTableView& view = *dialog.view;
  view.scrollToTop();
  // drop_file takes viewport coordinates, so the middle of row 3 is its top edge plus half its
  // height. The row belongs to layer 4, which is empty and can still be named.
  const int row_y = view.rowViewportPosition(3) + view.rowHeight(3) / 2;
  EXPECT_TRUE(dialog.drop_file({10, row_y}, "dropped.gbr"));
  EXPECT_EQ(layer_attrs[4].name, "dropped.gbr");
  // A negative y lies above the first row and must not be rounded to row 0.
  EXPECT_FALSE(dialog.drop_file({10, -3}, "above.gbr"));
  view.scrollToBottom();
  // Lets pending events settle the scrolled view before its height and row positions are read.
  QApplication::processEvents();
  EXPECT_FALSE(dialog.drop_file({10, view.viewport()->height() + 5}, "below.gbr"));
  // Row 254 is the last one, layer 255; two pixels below its top edge is still inside the row.
  const int last_y = view.rowViewportPosition(254) + 2;
  EXPECT_TRUE(dialog.drop_file({10, last_y}, "last.gbr"));
  EXPECT_EQ(layer_attrs[255].name, "last.gbr");
  // Looks through the whole array, entry 0 included, so a refused name that slipped into a
  // neighbouring layer would show.
  for (int layer = 0; layer <= 255; ++layer) {
    EXPECT_NE(layer_attrs[layer].name, "above.gbr");
    EXPECT_NE(layer_attrs[layer].name, "below.gbr");
  }
}

TEST_F(LayerTableDialog, BoardModeShowsBoardRows) {
  // Layers 1 to 3 go to board layer 1 and the other 252 to board layer 2, which is why board mode
  // has exactly two rows.
  for (int layer = 1; layer <= 255; ++layer) layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer <= 3 ? 1 : 2);
  CSetupLayers dialog;
  dialog.by_board_layer->setChecked(true);
  EXPECT_EQ(dialog.item_model->rowCount(), 2);
  EXPECT_TRUE(dialog.view->isColumnHidden(COLUMN_BOARD_LAYER));
  EXPECT_TRUE(dialog.view->isColumnHidden(COLUMN_SCR));
  EXPECT_FALSE(dialog.acceptDrops());
  EXPECT_EQ(dialog.corner_caption->text().toStdString(), "BL#");
  for (QPushButton* button : dialog.layer_mode_buttons) EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(dialog.item_model->setData(dialog.item_model->index(0, COLUMN_NAME), "outer", Qt::EditRole));
  // A name typed on a board row goes to the layers with that board number: 1 and 3 each read
  // "outer", hence the joined text, while layer 4 belongs to board layer 2 and stays unnamed.
  EXPECT_EQ(layer_attrs[1].name + layer_attrs[3].name, "outerouter");
  EXPECT_EQ(layer_attrs[4].name, "");
  dialog.by_board_layer->setChecked(false);
  EXPECT_EQ(dialog.item_model->rowCount(), 255);
  // Drops are off in board mode and must come back when it is left.
  EXPECT_TRUE(dialog.acceptDrops());
}

TEST_F(LayerTableDialog, OkStoresTheLayerAndModeCancelDoesNot) {
  {
    CSetupLayers dialog;
    dialog.by_board_layer->setChecked(true);
    // Switching the mode changes the view at once, but reject leaves the stored mode and the
    // current layer alone.
    dialog.reject();
  }
  EXPECT_FALSE(layer_table_layout.by_board_layer);
  EXPECT_EQ(selection_filter.layer, 1);
  {
    CSetupLayers dialog;
    dialog.item_model->setData(dialog.item_model->index(4, COLUMN_NAME), "kept", Qt::EditRole);
    // Cancel does not undo cell edits, since they were written to layer_attrs when made; it holds
    // back just the current layer and the mode.
    key(dialog, 4, COLUMN_PADS, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(layer_attrs[5].name, "kept");
  EXPECT_EQ(selection_filter.layer, 1);
  {
    CSetupLayers dialog;
    dialog.table.select_row(2, true);
    // The selected row 2 and the cursor's row 6 differ on purpose: layer 3 is stored, so the
    // selection decides and not the cursor.
    key(dialog, 6, COLUMN_PADS, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(selection_filter.layer, 3);
  {
    CSetupLayers dialog;
    // The layer stored by the previous OK is the one a new dialog starts on.
    EXPECT_EQ(dialog.current_layer(), 3);
    dialog.by_board_layer->setChecked(true);
    dialog.accept();
  }
  EXPECT_TRUE(layer_table_layout.by_board_layer);
}

TEST_F(LayerTableDialog, LayoutKeptInTheProfile) {
  {
    CSetupLayers dialog;
    dialog.view->setColumnWidth(COLUMN_NAME, 211);
  }
  // The width is in the layout once the dialog is gone, although OK was never pressed. The array
  // is shifted by one against the model's columns.
  EXPECT_EQ(layer_table_layout.column_widths[COLUMN_NAME + 1], 211);
  layer_table_layout.row_height = 40000;  // too large to store
  // False writes the layout to the profile and true, further down, reads it back.
  setup_layers_profile(false);
  EXPECT_EQ(get_profile_int("Persistance\\SetupLayers", "Col2Width", 0), 211);
  // The default 5 comes back, which shows that no RowHeight key was written for 40000.
  EXPECT_EQ(get_profile_int("Persistance\\SetupLayers", "RowHeight", 5), 5);
  EXPECT_NE(get_profile_int("Persistance\\SetupLayers", "showCmd", 0), 0);
  const LAYER_TABLE_LAYOUT saved = layer_table_layout;
  // Emptied first, so that the width and placement checked below can come from nowhere but the
  // profile.
  layer_table_layout = {};
  layer_table_layout.row_height = 17;
  setup_layers_profile(true);
  EXPECT_EQ(layer_table_layout.column_widths[COLUMN_NAME + 1], 211);
  EXPECT_EQ(layer_table_layout.row_height, 17);  // missing: unchanged
  EXPECT_TRUE(layer_table_layout.placement == saved.placement);
  {
    CSetupLayers dialog;
    EXPECT_EQ(dialog.view->columnWidth(COLUMN_NAME), 211);
  }
}

// Move Up N only when layer N-1 is empty; Move Down while the run can move; the colour cell shows
// its swatch, never the colour's number.
TEST_F(LayerTableDialog, MoveEnablingFollowsTheNeighboursAndTheColourCellIsASwatch) {
  CSetupLayers dialog;
  struct CASE {
    int layer;
    bool up;
    bool down;
  } cases[] = {{2, true, true}, {3, false, true}, {5, true, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.layer);
    QMenu menu;
    dialog.fill_context_menu(menu, dialog.item_model->index(c.layer - 1, COLUMN_NAME));
    std::map<int, bool> enabled;
    for (QAction* action : menu.actions())
      if (action->text().startsWith("Move Up")) enabled[0] = action->isEnabled();
      else if (action->text().startsWith("Move Down")) enabled[1] = action->isEnabled();
    // Both entries must have been found; reading a missing key from the map would silently give
    // false.
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0], c.up);
    EXPECT_EQ(enabled[1], c.down);
  }
  QMenu empty_row;
  dialog.fill_context_menu(empty_row, dialog.item_model->index(3, COLUMN_NAME));
  // On an empty layer the move entries are left out of the menu, not just disabled.
  for (QAction* action : empty_row.actions()) EXPECT_FALSE(action->text().startsWith("Move")) << "layer 4 is empty";

  layer_attrs[2].colour = 14;
  dialog.view->selectRow(1);
  const QModelIndex colour = dialog.item_model->index(1, COLUMN_COLOR);
  EXPECT_TRUE(colour.data(Qt::DisplayRole).toString().isEmpty());
  EXPECT_EQ(colour.data(Qt::EditRole).toString(), "14") << "the value stays for editing";
}

// Path... rewrites the names of the selected layers as its dialog's choice says (nothing without a
// selection or on Cancel); Larger font says the table must be opened again.
TEST_F(LayerTableDialog, PathRewritesTheSelectedNamesAndLargerFontAsksToReopen) {
  // The fixture does not save this hook, so the test keeps the old one and puts it back itself.
  const auto saved_job_directory = CSetupLayers::job_directory;
  CSetupLayers::job_directory = [] { return std::string("/jobs/b/"); };
  // One name already has the job's directory, one is bare and one has a foreign path with
  // backslashes, so each choice meets the different kinds.
  layer_attrs[2].name = "/jobs/b/top.gbr";
  layer_attrs[3].name = "bottom.gbr";
  layer_attrs[5].name = "C:\\x\\drill.drl";
  CSetupLayers dialog;
  QPushButton* path = nullptr;
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == "&Path...") path = button;
  ASSERT_NE(path, nullptr);
  std::string caption;
  bool title_fits = false;
  // The next Path dialog answers with the choice (-1: Cancel).
  const auto answer = [&](int choice) {
    QTimer::singleShot(0, [&caption, &title_fits, choice] {
      auto* modal = dynamic_cast<CF10DlgOnPath*>(QApplication::activeModalWidget());
      if (!modal) return;
      caption = modal->windowTitle().toStdString();
      title_fits = modal->width() >= title_bar_width(modal);
      if (choice < 0) return modal->reject();
      modal->choices[static_cast<size_t>(choice)]->setChecked(true);
      modal->accept();
    });
  };
  const auto names = [] {
    return std::vector<std::string>{layer_attrs[2].name, layer_attrs[3].name, layer_attrs[5].name};
  };

  // Without a selection the click just reports error 93 and opens no dialog, so no answer is
  // queued for it.
  path->click();
  EXPECT_EQ(last_message(), "Error 93:\nNo layers selected");
  for (int row = 1; row <= 4; ++row)
    dialog.view->selectionModel()->select(dialog.item_model->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  answer(PATH_PREFIX_JOB);
  path->click();
  EXPECT_EQ(caption, "Manipulate layer name for selected layers");
  EXPECT_TRUE(title_fits) << "the title shows whole";
  // Only the bare name gets the job directory in front; the two that already have a path stay as
  // they are.
  EXPECT_EQ(names(), (std::vector<std::string>{"/jobs/b/top.gbr", "/jobs/b/bottom.gbr", "C:\\x\\drill.drl"}));
  answer(-1);
  path->click();
  answer(PATH_STRIP);
  path->click();
  // Stripping cuts at both kinds of separator, so "C:\x\drill.drl" becomes "drill.drl".
  EXPECT_EQ(names(), (std::vector<std::string>{"top.gbr", "bottom.gbr", "drill.drl"}));
  EXPECT_EQ(dialog.item_model->index(2, COLUMN_NAME).data(Qt::DisplayRole).toString(), "bottom.gbr");
  CSetupLayers::job_directory = saved_job_directory;

  platform::headless_ui().reset();
  constexpr uint16_t SB_LARGER_TABLE_FONT = 1364;  // the table's font switch in the settings block
  const uint16_t font = settings_block.word(SB_LARGER_TABLE_FONT);
  dialog.run_menu_command(ID_LT_LARGER_FONT);
  // The command flips the setting, so the test compares with the old value instead of a fixed one,
  // then restores it because the settings block is global.
  EXPECT_NE(settings_block.word(SB_LARGER_TABLE_FONT), font);
  EXPECT_EQ(last_message(), "You need to close this dialog and re-open for changes to take effect");
  settings_block.word(SB_LARGER_TABLE_FONT) = font;
}

// A rout layer's routing paths count in its Traces cell, in layer and in board mode.
TEST_F(LayerTableDialog, RoutingPathsCountAsTracesOfTheirLayer) {
  constexpr int ROUT_LAYER = 7;
  constexpr uint32_t TOOL = 1;
  // Two paths here and one plain trace below make the 3 expected in the cell. The bucket is
  // created before the path record is added.
  for (int x : {0, 500000}) {
    auto* path = new pkPOLY_D(make_poly({{x, 0}, {x + 100000, 0}, {x + 100000, 100000}}, true), TOOL);
    find_or_create_bucket({0, ROUT_LAYER, 1}, EL_PATH, TOOL);
    add_path_record(path);
  }
  add_trace(0, ROUT_LAYER, 1, round_aperture(12, 1000), 0, 0, 1000, 0);
  update_highest_layers(0x3);
  layer_attrs[ROUT_LAYER].cfg.bnum = 40;
  CSetupLayers dialog;
  const auto traces = [&](int row) {
    return dialog.item_model->index(row, COLUMN_TRACES).data(Qt::DisplayRole).toString().toStdString();
  };
  EXPECT_EQ(traces(ROUT_LAYER - 1), "3");
  dialog.set_by_board_layer(true);
  int row = 0;
  // Board rows carry the board number in their header, so the row is looked up by the text "40";
  // the ASSERT_LT below stops the test if the search ran off the end.
  while (row < dialog.item_model->rowCount() &&
         dialog.item_model->headerData(row, Qt::Vertical, Qt::DisplayRole).toString() != "40")
    ++row;
  ASSERT_LT(row, dialog.item_model->rowCount());
  EXPECT_EQ(traces(row), "3");
}
