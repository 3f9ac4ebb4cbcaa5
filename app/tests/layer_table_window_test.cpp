// The layers table opened with F10 in the main window: the target dialog of Transfer and Replicate
// names the one selected row, the rows done end up the selection, and the columns that board mode
// hides come back in layer mode, also after the layout went through the profile.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <set>
#include <string>

#include "app/settings/profile.h"
#include "app/tests/window_job_test.h"
#include "dialogs/layer_table_dialog.h"
#include "dialogs/layers_range_dialog.h"
#include "edit/layer_operations.h"
#include "edit/layer_table_model.h"
#include "model/layers.h"
#include "utility/qt/tests/qt_test_helpers.h"

namespace {

constexpr const char* PROFILE_SECTION = "Persistance\\SetupLayers";

QPushButton* button(QWidget& dialog, const char* text) {
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

std::set<int> selected_layers(const CSetupLayers& table) {
  std::set<int> layers;
  const LAYER_SET selected = table.table.selected_layers();
  for (int layer = selected.first; selected.next(layer);) layers.insert(layer);
  return layers;
}

class LayerTableWindow : public WindowJobTest {
 protected:
  void SetUp() override {
    WindowJobTest::SetUp();
    if (HasFatalFailure()) return;
    install_layers_range_dialog();
  }
  void TearDown() override {
    layer_table_layout = {};
    destination_range = {1, 1};
    layer_operation_hooks::reset_all();
    WindowJobTest::TearDown();
    // The operations named and numbered the layers they filled.
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "layer table") state.reset();
  }
  // F10 in the view opens the table; the step runs while it is shown.
  void open_table(std::function<void(CSetupLayers&)> step) {
    bool shown = false;
    when_shown<CSetupLayers>([&shown, step](CSetupLayers* table) {
      shown = true;
      step(*table);
      if (table->isVisible()) QTest::keyClick(table->view, Qt::Key_Escape);
    });
    // The offscreen platform gives the frame back no activation when a dialog closed.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F10);
    ASSERT_TRUE(shown) << "F10 opened no table";
    settle();
  }
};

}  // namespace

// The target dialog: "Layer 15" with "Layer(s):" for one selected row, "Selected Layers" with "Layers
// range:" for several; Transfer (any rows) and Replicate of several rows leave the rows done selected.
TEST_F(LayerTableWindow, TargetDialogNamesTheOneSelectedRowAndTheRowsDoneEndSelected) {
  const uint32_t d10 = round_aperture(10, 1000);
  for (const int layer : {15, 16}) add_pad(0, layer, 1, d10, layer * 10000, 0);
  update_highest_layers(0x3);
  struct CASE {
    const char* button;
    std::set<int> rows;
    const char* title;
    const char* prompt;
    const char* typed;
    std::set<int> loaded_after;
    std::set<int> selected_after;
  };
  const CASE cases[] = {
      {"&Replicate...", {15}, "Replicate Layer 15 To", "Layer(s):", "40", {15, 16, 40}, {15}},
      {"&Replicate...",
       {15, 16},
       "Replicate Selected Layers To",
       "Layers range:",
       "30",
       {15, 16, 30, 31, 40},
       {30, 31}},
      {"&Transfer...", {15}, "Transfer Layer 15 To", "Layer(s):", "20", {16, 20, 30, 31, 40}, {20}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.title);
    std::string title, prompt;
    LAYER_RANGE shown{};
    std::set<int> selected;
    open_table([&](CSetupLayers& table) {
      QItemSelection rows;
      for (const int layer : c.rows) {
        const int row = table.table.layer_row(layer);
        rows.select(table.item_model->index(row, 0), table.item_model->index(row, LAYER_TABLE_COLUMNS - 1));
      }
      table.view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
      when_shown<CLayersRangeDialog>([&](CLayersRangeDialog* target) {
        title = target->windowTitle().toStdString();
        prompt = target->prompt->text().toStdString();
        shown = shown_layer_range;
        target->range_edit->setText(c.typed);
        target->accept();
      });
      QPushButton* operation = button(table, c.button);
      ASSERT_NE(operation, nullptr);
      operation->click();
      selected = selected_layers(table);
    });
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(prompt, c.prompt);
    if (c.rows.size() == 1) {
      EXPECT_EQ(shown.first, 15);
      EXPECT_EQ(shown.last, 15);
    }
    std::set<int> loaded;
    for (int layer = 1; layer <= MAX_LAYER; ++layer)
      if (layer_has_elements(layer)) loaded.insert(layer);
    EXPECT_EQ(loaded, c.loaded_after);
    EXPECT_EQ(selected, c.selected_after);
  }
}

// By Board Layer ticked and the table left with Esc: the next opening in layer mode shows "B Layer"
// and "Scr" again, and the profile keeps widths for them; a layout saved with zero widths for them
// (as earlier versions did) shows them too.
TEST_F(LayerTableWindow, ColumnsHiddenInBoardModeComeBackInLayerMode) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 1, 1, d10, 0, 0);
  update_highest_layers(0x3);
  const auto columns_shown = [](CSetupLayers& table) {
    for (const int column : {COLUMN_BOARD_LAYER, COLUMN_SCR}) {
      EXPECT_FALSE(table.view->isColumnHidden(column)) << column;
      EXPECT_GT(table.view->columnWidth(column), 0) << column;
    }
  };
  open_table([](CSetupLayers& table) { table.by_board_layer->click(); });
  open_table([&](CSetupLayers& table) {
    EXPECT_FALSE(table.by_board_layer->isChecked());
    columns_shown(table);
  });
  setup_layers_profile(false);
  for (const char* name : {"Col1Width", "Col10Width"}) EXPECT_GT(get_profile_int(PROFILE_SECTION, name, 0), 0) << name;

  for (const char* name : {"Col1Width", "Col10Width"}) write_profile_int(PROFILE_SECTION, name, 0);
  layer_table_layout = {};
  setup_layers_profile(true);
  open_table(columns_shown);
}
