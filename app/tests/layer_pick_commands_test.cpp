// The layer pick and custom property commands through the main frame's route, with their dialogs
// answered: the current layer picked, the layer list's name and board number items, the insertion
// layers, the custom properties' enabling, the visibility of a layer range, the table's Setup VIA, the
// layer list's Transfer, Replicate and Swap, its context menu's Move and Properties..., Convert Negative
// To Positive and the board layers of Print By Board Layer.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <initializer_list>
#include <memory>

#include "app/document/job_statistics.h"
#include "app/layer_pick_commands.h"
#include "app/main_frame.h"
#include "app/tests/app_test_support.h"
#include "dialogs/layer_list.h"
#include "dialogs/layer_pick_dialogs.h"
#include "dialogs/layer_table_dialog.h"
#include "dialogs/layers_combo.h"
#include "dialogs/layers_range_dialog.h"
#include "dialogs/swap_layers_dialog.h"
#include "edit/layer_operations.h"
#include "edit/layer_polarity.h"
#include "edit/layer_table_model.h"
#include "formats/import_commands.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/process_state.h"
#include "utility/qt/tests/qt_test_helpers.h"
#include "view/bmp_print.h"
#include "view/pick_modes.h"
#include "view/qt/view_input.h"
#include "view/transform.h"

namespace {

// Drives layer commands the way a user would: a test first queues the answer to a dialog with
// answer_modal, then starts the command through the frame's route, and the command's own modal
// loop carries out that answer before run returns. The results are read from process-wide state
// such as layer_attrs, selection_filter, destination_layer and the element databases. Tests put
// elements straight into those databases with add_pad and call update_highest_layers before a
// command looks at them. Because that state outlives a test, TearDown puts the shared parts back,
// and tests that change more restore it themselves.
class LayerPickCommands : public FrameTest {
 protected:
  void TearDown() override {
    selection_filter.restore_defaults();
    insertion_targets = INSERTION_TARGETS{};
    destination_layer = 1;
    model_hooks::reset_all();
    // The dialogs remember the range typed last for the whole process. Without this reset a test
    // that expects the current layer as preset, such as "3", could meet "1-2" from an earlier
    // test. The state is found by its name, so the text here has to match the registered name
    // exactly; no match resets nothing and reports nothing.
    for (const PROCESS_STATE& state : process_states())
      if (state.name == "layer range texts") state.reset();
    FrameTest::TearDown();
  }
  // Fails when the route does not handle the command. The assertion is fatal for this helper but
  // returns from the helper alone, so the calling test goes on with its next line. With a dialog
  // command, control comes back here once the dialog is closed.
  void run(int id) { ASSERT_TRUE(frame->route().run(id)) << id; }
};

// The modal dialog of that class gets the answer once the command's loop runs.
template <class DIALOG>
void answer_modal(std::function<void(DIALOG&)> answer) {
  // A zero timer fires when events are next processed, which is inside the loop of the modal
  // dialog the command opens, so this has to be called before run. The answer is captured by value
  // because this function has returned by then. Callers may capture their locals by reference,
  // since run comes back after the answer. The answer must accept or reject the dialog, or the
  // command's loop does not end.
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
    // The two ways to pick are both used in this test: here the number is put in as text, below
    // the row is chosen by index.
    dialog.combo->setEditText("7");
    dialog.accept();
  });
  run(ID_SETUP_LAYER_ACTIVE);
  EXPECT_EQ(selection_filter.layer, 7);

  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Only Active And Visible Layer");
    // Rows count from 0 and layers from 1, so index 4 is layer 5.
    dialog.combo->setCurrentIndex(4);
    dialog.accept();
  });
  run(ID_SETUP_LAYER_ONLY_VISIBLE_ACTIVE);
  EXPECT_EQ(selection_filter.layer, 5);
  EXPECT_TRUE(layer_attrs[5].cfg.state & LAYER_VISIBLE);
  EXPECT_FALSE(layer_attrs[2].cfg.state & LAYER_VISIBLE);

  // Cancel has to leave the pick of the step before, layer 5, as the current layer.
  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) { dialog.reject(); });
  run(ID_SETUP_LAYER_ACTIVE);
  EXPECT_EQ(selection_filter.layer, 5);
}

namespace {

// Types the text into the box's edit with real keys and presses Return, as the user does.
void type_and_return(QComboBox* box, const char* text) {
  // The dialog's window is made active and its edit focused before the keys are sent, because the
  // completion under test reacts to typing in a focused edit and not to text set by code.
  QApplication::setActiveWindow(box->window());
  box->lineEdit()->setFocus();
  // With the preset text selected the first key replaces it; otherwise "20" would be added to the
  // label already in the box.
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), text);
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

}  // namespace

// A layer number typed into the layer box of Active..., Transfer Selection... and Transfer Layer...
// picks that layer: "20" is not completed to layer 200 nor "12" to 120, and the completed label that
// Return accepts is the layer OK takes.
TEST_F(LayerPickCommands, ATypedLayerNumberPicksThatLayer) {
  // Gives one of the tried layers a name, so the label compared below is checked for a named layer
  // as well as for ones this test leaves unnamed.
  layer_attrs[20].name = "inner.gbr";
  struct CASE {
    const char* typed;
    int layer;
  } cases[] = {{"20", 20}, {"12", 12}, {"2", 2}, {"200", 200}, {"7", 7}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.typed);
    // Set inside the answer and read after run, which works by reference because run does not
    // return before the dialog has closed. It tells a dialog closed by the second Return from one
    // that had to be rejected.
    bool answered = false;
    answer_modal<CPickLayerDlg>([&c, &answered](CPickLayerDlg& dialog) {
      QComboBox* box = dialog.combo;
      type_and_return(box, c.typed);
      EXPECT_TRUE(dialog.isVisible()) << "the first Return takes the completion";
      EXPECT_EQ(box->currentText().toStdString(), layer_list_text(c.layer, 3));
      QTest::keyClick(box->lineEdit(), Qt::Key_Return);
      answered = !dialog.isVisible();
      // Closes a dialog that ignored the second Return, so that the test reports a failure after
      // run instead of waiting in the modal loop.
      if (!answered) dialog.reject();
    });
    run(ID_SETUP_LAYER_ACTIVE);
    EXPECT_TRUE(answered) << "the second Return is OK";
    EXPECT_EQ(selection_filter.layer, c.layer);
    EXPECT_TRUE(platform::headless_ui().boxes().empty()) << platform::headless_ui().boxes().back().text;
  }

  // Typed and left by a click on OK, without Return.
  add_pad(1, 2, 1, round_aperture(10, 100), 0, 0);
  // The pad just added went into database 1, the selected elements, because the next command
  // transfers the selection and not a whole layer.
  update_highest_layers(0x3);
  answer_modal<CPickLayerDlg>([](CPickLayerDlg& dialog) {
    QApplication::setActiveWindow(&dialog);
    dialog.combo->lineEdit()->setFocus();
    dialog.combo->lineEdit()->selectAll();
    QTest::keyClicks(dialog.combo->lineEdit(), "12");
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ok->setFocus();  // the click's press moves the focus first
    ok->click();
    if (dialog.isVisible()) dialog.reject();
  });
  run(ID_EDIT_SELECTION_TRANSFER);
  EXPECT_EQ(destination_layer, 12);

  // The transfer before this moved the pad from layer 2 to layer 12. Making 12 the current layer
  // turns it into the source of the next command, which takes the same pad on to layer 20.
  selection_filter.set_layer(12, true);
  answer_modal<CDialogSwapLayers>([](CDialogSwapLayers& dialog) {
    type_and_return(dialog.destination_combo, "20");
    QTest::keyClick(dialog.destination_combo->lineEdit(), Qt::Key_Return);
    if (dialog.isVisible()) dialog.reject();
  });
  run(ID_EDIT_TRANSFER_LAYER);
  EXPECT_EQ(destination_layer, 20);
  EXPECT_TRUE(layer_has_elements(20));
  EXPECT_TRUE(platform::headless_ui().boxes().empty());
}

TEST_F(LayerPickCommands, LayerListItemsActOnTheCurrentLayer) {
  // Neither answer below says which layer is meant; both the name and the board number land on
  // layer 4 because it is the current one.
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

namespace {

// The row of the layer list's context menu at that path of texts, such as {"&Edit", "&Move"}.
QAction* context_row(QMenu& menu, std::initializer_list<const char*> path) {
  QMenu* at = &menu;
  QAction* found = nullptr;
  for (const char* text : path) {
    found = nullptr;
    if (!at) return nullptr;
    for (QAction* action : at->actions())
      if (action->text() == text) found = action;
    if (!found) return nullptr;
    at = found->menu();
  }
  return found;
}

// Reads the first record of the first bucket of the first level in database 0, the unselected
// elements, with no check on the way. The layer must therefore hold an unselected element there,
// and it must be a pad, as the cast relies on it.
lPOINT first_pad_of_layer(int layer) {
  const auto* pad = static_cast<const PAD_REC*>(element_dbs[0].layers[layer].first->first->first);
  return {pad->x, pad->y};
}

}  // namespace

// A layer's statistics count its polarity changes along its levels whichever of its elements are
// selected: a selection moves elements, never their level.
TEST(LayerStatistics, SelectingChangesNoPolarityCount) {
  std::string texts[4];
  // The pass number is read as two bits: bit 0 chooses the database of the pads on levels 1 and 3,
  // bit 1 that of the pad on level 2. Pass 2, for example, selects the middle level alone, and
  // pass 3 selects all three pads.
  for (int selected = 0; selected < 4; ++selected) {
    const uint32_t d10 = round_aperture(10, 100);
    add_pad(selected & 1, 3, 1, d10, 1000, 1000);
    add_pad((selected >> 1) & 1, 3, 2, d10, 1000, 1000);
    add_pad(selected & 1, 3, 3, d10, 3000, 1000);
    update_highest_layers(0x3);
    texts[selected] = layer_statistics_text(3);
    // Each pass builds the same three pads again, so the job has to be empty before the next one
    // or the counts would add up.
    clear_database(true, false);
  }
  // Going from level 1 to 2 and from 2 to 3 makes two changes. Pass 0, with nothing selected, is
  // checked against that number and then serves as the reference for the other three.
  EXPECT_NE(texts[0].find("polarity changes: 2"), std::string::npos) << texts[0];
  for (int selected = 1; selected < 4; ++selected) EXPECT_EQ(texts[selected], texts[0]) << selected;
}

// The context menu of a row in the frame's layer list: Properties... describes that row's layer in a
// box, Edit > Move moves that layer by two clicks in the view.
TEST_F(LayerPickCommands, LayerListContextMenuMovesAndDescribesTheRowsLayer) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 2, 1, d10, 1000, 1000);
  add_pad(0, 3, 1, d10, 2000, 2000);
  update_highest_layers(0x3);
  // The frame is created, sized and shown before anything is clicked, because the move below takes
  // its two points from the visible part of the view.
  frame->OnCreate();
  frame->resize(1200, 800);
  frame->show();
  QCoreApplication::processEvents();
  CLayersListBox* list = frame->layer_list();
  ASSERT_NE(list, nullptr);
  // Choosing a row in the list also makes its layer the current one; row 2 is layer 3, as rows
  // count from 0.
  list->setCurrentRow(2);
  ASSERT_EQ(selection_filter.layer, 3);

  // With true as second argument the test keeps the menu and deletes it through the unique_ptr,
  // while the popup in the next test deletes itself. The actions are triggered directly here,
  // without mouse clicks.
  std::unique_ptr<QMenu> menu(list->show_context_menu(QPoint(), true));
  QAction* properties = context_row(*menu, {"P&roperties..."});
  ASSERT_NE(properties, nullptr);
  ASSERT_TRUE(properties->isEnabled());
  platform::headless_ui().reset();
  properties->trigger();
  QCoreApplication::sendPostedEvents();  // the rows' commands run once the menu is done
  EXPECT_EQ(platform::headless_ui().boxes().size(), 1u);
  if (!platform::headless_ui().boxes().empty()) {
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, layer_statistics_text(3));
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means that the text begins with "Layer 3:".
    EXPECT_EQ(platform::headless_ui().boxes()[0].text.rfind("Layer 3:", 0), 0u);
  }
  platform::headless_ui().reset();

  menu.reset(list->show_context_menu(QPoint(), true));
  QAction* move = context_row(*menu, {"&Edit", "&Move"});
  ASSERT_NE(move, nullptr);
  ASSERT_TRUE(move->isEnabled());
  move->trigger();
  QCoreApplication::sendPostedEvents();
  // Triggering Move has changed no element yet; it has started a pick mode that waits for the two
  // clicks below.
  EXPECT_EQ(pick_mode.id, 33331u);
  // From the mark to the second click, both inside the view.
  const lRECT& shown = screen_transform.visible;
  // Fractions of the visible area keep both points in view at any zoom. If the view showed 0 to
  // 1200 both ways, the mark would be at (300, 300) and the target at (600, 400), and the pad
  // would go from (2000, 2000) to (2300, 2100).
  const lPOINT from{shown.xmin + (shown.xmax - shown.xmin) / 4, shown.ymin + (shown.ymax - shown.ymin) / 4};
  const lPOINT to{shown.xmin + (shown.xmax - shown.xmin) / 2, shown.ymin + (shown.ymax - shown.ymin) / 3};
  ASSERT_NE(from, to);
  set_crosshair_world(from.x, from.y);
  pick_click();
  set_crosshair_world(to.x, to.y);
  pick_click();
  EXPECT_EQ(first_pad_of_layer(3), (lPOINT{2000 + to.x - from.x, 2000 + to.y - from.y})) << status_line_text;
  EXPECT_EQ(first_pad_of_layer(2), (lPOINT{1000, 1000}));
  // The pick mode is shared by the process, so it is ended here and not left running for the next
  // test.
  pick_mode.cancel(true);
}

// The layer list's popup deletes itself on close, and a command that polls cancel pumps events,
// which may delete it: each row runs once the popup is done with the click, never inside it. On a
// board whose layer 1 switches polarity twice, with the program's own cancel port.
TEST_F(LayerPickCommands, LayerListPopupRowsRunOnceThePopupIsDoneWithTheClick) {
  QT_CANCEL_INSTALLED cancel;
  ASSERT_TRUE(import_file_by_name(APP_TEST_DATA "/2-13-2_Polarities_and_Apertures.gbr"));
  ASSERT_EQ(count_polarity_switches(1), 2);
  frame->OnCreate();
  frame->resize(1200, 800);
  frame->show();
  QCoreApplication::processEvents();
  CLayersListBox* list = frame->layer_list();
  ASSERT_NE(list, nullptr);
  // Selected elements live in a database of their own, so a level on layer 1 there shows that the
  // selecting command has run.
  const auto selected_on_layer_1 = [] { return element_dbs[SELECTED_DATABASE].layers[1].has_sublayers(); };
  const struct {
    const char* submenu;
    const char* row;
    std::function<bool()> done;
  } cases[] = {
      {"Se&lect", "&New", selected_on_layer_1},
      {"Se&lect", "&Add", selected_on_layer_1},
      // The board's layer is at its optimum already: the passes run and say so.
      {"&Paint And Scratch", "&Optimize", [] { return status_line_text == "Already at optimum"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // Each case must start with its done check false. Without clearing the selection, Add would
    // find what New had selected, and the check right after the click would fail although the
    // command had not run yet.
    select_all_elements(false);
    status_line_text.clear();
    list->setCurrentRow(0);
    // A QPointer turns null when its object is deleted, which lets the end of the loop see that
    // the popup is gone without touching it.
    QPointer<QMenu> menu = list->show_context_menu(list->viewport()->mapToGlobal(QPoint(20, 5)));
    ASSERT_TRUE(menu && menu->isVisible());
    QAction* opener = context_row(*menu, {c.submenu});
    ASSERT_NE(opener, nullptr);
    QMenu* submenu = opener->menu();
    // Real mouse clicks are sent, not trigger(), so that the popup's own click handling is under
    // way when the row is activated; that is the situation this test is about.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(opener).center());
    // The submenu may open after a delay, so it is polled every 10 ms, 100 times at most, which is
    // about one second.
    for (int wait = 0; wait < 100 && !submenu->isVisible(); ++wait) QTest::qWait(10);
    ASSERT_TRUE(submenu->isVisible());
    QAction* row = context_row(*menu, {c.submenu, c.row});
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEnabled());
    QTest::mouseClick(submenu, Qt::LeftButton, {}, submenu->actionGeometry(row).center());
    EXPECT_FALSE(c.done()) << "the command ran inside the popup's click";
    // The click has returned, so the posted command can run now. Several passes are made because
    // handling one event may post another.
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    // Deletions requested with deleteLater are not carried out by a plain processEvents call at
    // this level, so they are delivered explicitly; without this the popup would still exist at
    // the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.done()) << status_line_text;
    EXPECT_TRUE(menu.isNull()) << "the popup deleted itself";
  }
}

TEST_F(LayerPickCommands, InsertIntoLayersAndCustomPropertiesEnabling) {
  answer_modal<CLayersForInsertDialog>([](CLayersForInsertDialog& dialog) {
    // The typed list belongs to the choice of specified layers, so that radio button is set along
    // with the text. The result is both the flag into_listed_layers and the set parsed from "3,
    // 8".
    dialog.specified_radio->setChecked(true);
    dialog.layers_edit->setText("3, 8");
    dialog.accept();
  });
  run(ID_INSERT_INTO_LAYERS);
  EXPECT_EQ(insertion_targets.into_listed_layers, 1);
  EXPECT_TRUE(insertion_targets.layers.contains(8));

  EXPECT_FALSE(frame->route().update(ID_SELECT_CUSTOM_PROPERTIES).enabled) << "nothing selected";
  // The enabling is worked out from the selection on each update call: the same query that was
  // refused a line earlier is granted once database 1 holds a pad.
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
    // Index 5 is layer 6, the target of the transfer just made: a confirmed destination is offered
    // again by a different command.
    EXPECT_EQ(dialog.combo->currentIndex(), 5) << "preset with the last destination";
    dialog.reject();
  });
  run(ID_EDIT_SELECTION_REPLICATE);
  EXPECT_FALSE(layer_has_elements(7));
}

TEST_F(LayerPickCommands, VisibilityOfALayerRange) {
  // Sets a known start for layers 1 to 9, with layer 2 alone visible, so that toggling 1-2 has to
  // turn one layer on and the other off.
  for (int layer = 1; layer <= 9; ++layer) layer_attrs[layer].cfg.state &= ~LAYER_VISIBLE;
  layer_attrs[2].cfg.state |= LAYER_VISIBLE;
  selection_filter.set_layer(3, true);
  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Toggle Visibility Of");
    EXPECT_EQ(dialog.layers_edit->text(), "3") << "preset with the current layer";
    dialog.layers_edit->setText("1-2");
    dialog.accept();
  });
  run(ID_SETUP_LAYER_TOGGLE_VISIBILITY);
  EXPECT_TRUE(layer_attrs[1].cfg.state & LAYER_VISIBLE);
  EXPECT_FALSE(layer_attrs[2].cfg.state & LAYER_VISIBLE);

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Make Visible Only");
    dialog.layers_edit->setText("5, 7");
    dialog.accept();
  });
  run(ID_SETUP_LAYER_ONLY_VISIBLE);
  for (int layer = 1; layer <= 9; ++layer)
    EXPECT_EQ((layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0, layer == 5 || layer == 7) << layer;
  EXPECT_EQ(status_line_text, layer_set_text(LAYER_SET::from_text("5, 7"), true) + " visible");

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    dialog.layers_edit->setText("1-9");
    dialog.reject();
  });
  // After the previous command 5 is visible and 6 is not. Had the rejected "1-9" been applied,
  // both would be the other way round.
  run(ID_SETUP_LAYER_TOGGLE_VISIBILITY);
  EXPECT_TRUE(layer_attrs[5].cfg.state & LAYER_VISIBLE);
  EXPECT_FALSE(layer_attrs[6].cfg.state & LAYER_VISIBLE);
}

// The layer-range dialogs have the "Board Layer" box: ticked, the numbers typed are board layer numbers.
// Each state of the box offers the range last confirmed in it (at first the current layer or its board
// number), and the box keeps its state from one OK to the next; Cancel changes neither.
TEST_F(LayerPickCommands, LayerRangeDialogsRememberTheirRangeAndReadBoardNumbers) {
  // Indexed by layer, with entry 0 unused. Layers 2 and 3 share board number 2, layer 4 has number
  // 3, and layers 5 and 6 have 0, so a board number and a layer number lead to different layers in
  // the checks below.
  const uint8_t board_numbers[] = {0, 1, 2, 2, 3, 0, 0};
  for (int layer = 1; layer <= 6; ++layer) {
    layer_attrs[layer].cfg.bnum = board_numbers[layer];
    layer_attrs[layer].cfg.state &= ~LAYER_VISIBLE;
    add_pad(0, layer, 1, round_aperture(10, 100), 0, 0);
  }
  update_highest_layers(0x3);
  selection_filter.set_layer(3, true);
  // Collects the visible layers through a predicate and returns them as text, so that one
  // comparison covers both the layers that should be shown and those that should not.
  const auto visible = [] {
    LAYER_SET shown([](int layer) { return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0; });
    return layer_set_text(shown, false);
  };

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    // A dialog without the box is rejected after the failure is noted, because returning with it
    // open would leave the command waiting.
    if (!dialog.board_check) {
      ADD_FAILURE() << "no Board Layer box";
      return dialog.reject();
    }
    EXPECT_FALSE(dialog.board_check->isChecked());
    EXPECT_EQ(dialog.layers_edit->text(), "3") << "nothing typed yet: the current layer";
    dialog.layers_edit->setText("1-2");
    dialog.accept();
  });
  run(ID_SETUP_LAYER_ONLY_VISIBLE);
  EXPECT_EQ(visible(), "layers 1-2");

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    if (!dialog.board_check) {
      ADD_FAILURE() << "no Board Layer box";
      return dialog.reject();
    }
    EXPECT_EQ(dialog.layers_edit->text(), "1-2") << "the range typed last";
    // Ticking the box changes the text at once to the range kept for board numbers. Nothing has
    // been confirmed there yet, so it starts from layer 3, whose board number is 2.
    dialog.board_check->click();
    EXPECT_EQ(dialog.layers_edit->text(), "2") << "the current layer's board number";
    dialog.layers_edit->setText("1, 3");
    dialog.accept();
  });
  // This command adds to what is visible. Board number 1 is layer 1, visible already, and board
  // number 3 is layer 4, so layers 1-2 become 1-2 and 4.
  run(ID_VIEW_MAKE_LAYERS_VISIBLE);
  EXPECT_EQ(visible(), "layers 1-2, 4") << "board layers 1 and 3";

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    if (!dialog.board_check) {
      ADD_FAILURE() << "no Board Layer box";
      return dialog.reject();
    }
    EXPECT_TRUE(dialog.board_check->isChecked()) << "the box as it was at the last OK";
    EXPECT_EQ(dialog.layers_edit->text(), "1, 3");
    // Unticking brings back "1-2", the range confirmed with the box clear. Both this click and the
    // "6" typed next are dropped by the rejection, as the following dialog shows.
    dialog.board_check->click();
    EXPECT_EQ(dialog.layers_edit->text(), "1-2");
    dialog.layers_edit->setText("6");
    dialog.reject();
  });
  run(ID_SETUP_LAYER_TOGGLE_VISIBILITY);
  EXPECT_EQ(visible(), "layers 1-2, 4") << "Cancel";

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    if (!dialog.board_check) {
      ADD_FAILURE() << "no Board Layer box";
      return dialog.reject();
    }
    EXPECT_EQ(dialog.windowTitle(), "Select Layers");
    EXPECT_TRUE(dialog.board_check->isChecked()) << "Cancel kept the box";
    EXPECT_EQ(dialog.layers_edit->text(), "1, 3");
    dialog.layers_edit->setText("2");
    dialog.accept();
  });
  run(ID_SELECT_LAYERS);
  EXPECT_FALSE(element_dbs[1].layers[1].first);
  EXPECT_TRUE(element_dbs[1].layers[2].first) << "board layer 2 is layers 2 and 3";
  EXPECT_TRUE(element_dbs[1].layers[3].first);
}

// Setup VIA... of the layer table reaches the frame, which asks for the board layers the cursor row's
// via layer crosses and writes the span into its name.
TEST_F(LayerPickCommands, SetupViaOfTheTableLayer) {
  const uint32_t d10 = round_aperture(10, 100);
  // Board numbers are set equal to the layer numbers, which leaves 1, 2, 4 and 6 in use, with gaps
  // that the dialog's list has to skip.
  for (const int layer : {1, 2, 4, 6}) {
    add_pad(0, layer, 1, d10, 0, 0);
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer);
  }
  update_highest_layers(0x3);
  layer_attrs[6].cfg.type = 3;  // via
  layer_attrs[6].name = "L2L4 vias.drl";
  EXPECT_TRUE(frame->route().update(ID_LT_SETUP_VIA).enabled);

  // The command takes its layer from the cursor row of an open layer table, so a real table is
  // shown over the frame and stays open for both runs. The dialog that the command opens on top of
  // it becomes the active modal one, which is what answer_modal looks for.
  CSetupLayers table(frame.get());
  table.setModal(true);
  table.show();
  // The row of layer 6 is searched for, not assumed. If it is missing, the loop ends at the row
  // count and the assertion on current_layer stops the test.
  int row = 0;
  while (row < table.item_model->rowCount() && table.table.row_layer(row) != 6) ++row;
  table.view->setCurrentIndex(table.item_model->index(row, 1));
  ASSERT_EQ(table.current_layer(), 6);
  answer_modal<CLayersListDialog>([](CLayersListDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Pick range of board layers");
    EXPECT_EQ(dialog.prompt_label->text(),
              "Pick the range of board layers crossed by via layer 6. Pick first and last or a range");
    std::string rows, selected;
    for (int i = 0; i < dialog.list->count(); ++i) {
      // Keeps the part of each row before its first ")", the board number, so a row starting "2)"
      // adds "2;".
      rows += dialog.list->item(i)->text().section(')', 0, 0).toStdString() + ";";
      if (dialog.list->item(i)->isSelected())
        selected += dialog.list->item(i)->text().section(')', 0, 0).toStdString() + ";";
    }
    EXPECT_EQ(rows, "1;2;4;6;") << "the board numbers in use";
    EXPECT_EQ(selected, "2;4;") << "the span in the name";
    dialog.list->clearSelection();
    // Rows 0 and 3 are board numbers 1 and 6, so "L2L4 vias.drl" becomes "L1L6 vias.drl": the span
    // is replaced and the rest of the name stays.
    dialog.list->item(0)->setSelected(true);
    dialog.list->item(3)->setSelected(true);
    dialog.accept();
  });
  run(ID_LT_SETUP_VIA);
  EXPECT_EQ(layer_attrs[6].name, "L1L6 vias.drl");

  answer_modal<CLayersListDialog>([](CLayersListDialog& dialog) { dialog.reject(); });
  run(ID_LT_SETUP_VIA);
  EXPECT_EQ(layer_attrs[6].name, "L1L6 vias.drl");
}

// The layer list's Replicate... copies the current layer into the other layers typed.
TEST_F(LayerPickCommands, ReplicateTheCurrentLayer) {
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 2, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 500, 0);
  update_highest_layers(0x3);
  selection_filter.set_layer(2, true);
  const std::string source_counts = layer_list_text(2, 1);
  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Replicate Layer 2 To");
    EXPECT_EQ(dialog.layers_edit->text(), "3") << "the first empty layer after it";
    dialog.reject();
  });
  run(ID_LAYER_LIST_REPLICATE);
  EXPECT_FALSE(layer_has_elements(3));

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    // The range includes the source itself. Layer 2 must keep its counts and not receive its own
    // copy, while 3 and 4 each get the two pads.
    dialog.layers_edit->setText("2-4");
    dialog.accept();
  });
  run(ID_LAYER_LIST_REPLICATE);
  EXPECT_EQ(layer_list_text(2, 1), source_counts);
  // Compares the texts from the "(" on, where the counts are, because the part before it belongs
  // to the particular layer.
  EXPECT_EQ(layer_list_text(4, 1).substr(layer_list_text(4, 1).find('(')),
            source_counts.substr(source_counts.find('(')));
  EXPECT_TRUE(layer_has_elements(3));
}

TEST_F(LayerPickCommands, TransferAndSwapTheCurrentLayer) {
  // The transfer and swap commands ask for their layers through a hook, which has to be installed
  // before they run.
  install_layers_range_dialog();
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 2, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 500, 0);
  add_pad(0, 5, 1, d10, 0, 0);
  update_highest_layers(0x3);
  selection_filter.set_layer(2, true);
  const std::string two = layer_list_text(2, 1), five = layer_list_text(5, 1);
  const auto counts = [](const std::string& text) { return text.substr(text.find('(')); };

  answer_modal<CLayersRangeDialog>([](CLayersRangeDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Transfer Layer 2 To");
    EXPECT_EQ(dialog.range_edit->text(), "3") << "the first empty layer after it";
    dialog.reject();
  });
  run(ID_LAYER_LIST_TRANSFER);
  EXPECT_EQ(layer_list_text(2, 1), two) << "a cancelled target changes nothing";

  answer_modal<CLayersRangeDialog>([](CLayersRangeDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Swap Layer 2 With");
    dialog.range_edit->setText("5");
    dialog.accept();
  });
  // Layer 2 held two pads and layer 5 one. After the swap layer 2 holds one, so the transfer to
  // layer 7 that follows is compared with the former counts of layer 5.
  run(ID_LAYER_LIST_SWAP);
  EXPECT_EQ(counts(layer_list_text(2, 1)), counts(five));
  EXPECT_EQ(counts(layer_list_text(5, 1)), counts(two));

  answer_modal<CLayersRangeDialog>([](CLayersRangeDialog& dialog) {
    dialog.range_edit->setText("7");
    dialog.accept();
  });
  run(ID_LAYER_LIST_TRANSFER);
  EXPECT_FALSE(layer_has_elements(2));
  EXPECT_EQ(counts(layer_list_text(7, 1)), counts(five));
  // This class's TearDown does not reset the layer operation hooks, so the test removes the dialog
  // it installed.
  layer_operation_hooks::reset_all();
  // The swap exchanged the layers' attributes and the dialog showed its layer.
  reset_all_layers();
  shown_layer_range = {};
}

TEST_F(LayerPickCommands, ConvertNegativeLayers) {
  EXPECT_FALSE(frame->route().update(ID_EDIT_CONVERT_NEGATIVE).enabled) << "an empty job";
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(0, 3, 1, d10, 0, 0);
  add_pad(0, 5, 1, d10, 0, 0);
  update_highest_layers(0x3);
  EXPECT_TRUE(frame->route().update(ID_EDIT_CONVERT_NEGATIVE).enabled);
  // No answer is queued for this run: without a negative layer the command shows a message box,
  // which the headless platform records, and opens no dialog.
  run(ID_EDIT_CONVERT_NEGATIVE);
  ASSERT_FALSE(platform::headless_ui().boxes().empty());
  EXPECT_EQ(platform::headless_ui().boxes().back().text, "There are no negative layers");

  for (const int layer : {3, 5, 7}) layer_attrs[layer].cfg.state |= LAYER_NEGATIVE;  // 7 holds nothing
  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Convert To Positive");
    EXPECT_EQ(dialog.layers_edit->text(), "3, 5");
    // The preset lists the negative layers that hold elements. Cutting it down to 5 shows that the
    // typed text decides: layer 3 stays negative.
    dialog.layers_edit->setText("5");
    dialog.accept();
  });
  run(ID_EDIT_CONVERT_NEGATIVE);
  EXPECT_TRUE(layer_attrs[3].cfg.state & LAYER_NEGATIVE);
  EXPECT_FALSE(layer_attrs[5].cfg.state & LAYER_NEGATIVE);
}

// Print View By Board Layer... offers the board layers of the visible layers holding elements.
TEST_F(LayerPickCommands, PrintByBoardLayerOffersTheBoardLayers) {
  // The print options are process-wide and TearDown does not restore them, so they are copied here
  // and put back at the end.
  const BMP_PRINT_OPTIONS saved = bmp_print_options;
  const uint32_t d10 = round_aperture(10, 100);
  for (const int layer : {2, 4, 6}) {
    add_pad(0, layer, 1, d10, 0, 0);
    // Numbers one above the layer, 3, 5 and 7, make the rows show whether board numbers or layer
    // numbers are listed. Layer 6, number 7, is hidden below and must be missing from them.
    layer_attrs[layer].cfg.bnum = static_cast<uint8_t>(layer + 1);
    layer_attrs[layer].cfg.state |= LAYER_VISIBLE;
  }
  update_highest_layers(0x3);
  layer_attrs[6].cfg.state &= ~LAYER_VISIBLE;
  answer_modal<CBoardLayersDialog>([](CBoardLayersDialog& dialog) {
    std::string rows;
    for (int row = 0; row < dialog.list->topLevelItemCount(); ++row)
      rows += dialog.list->topLevelItem(row)->text(0).toStdString() + ";";
    EXPECT_EQ(rows, "3;5;");
    ASSERT_TRUE(dialog.button1 && dialog.button2);
    EXPECT_EQ(dialog.button1->text(), "&Colors");
    EXPECT_EQ(dialog.button2->text(), "&File");
    dialog.reject();
  });
  run(ID_BMP_VIEW_BY_BOARD_LAYER);
  EXPECT_EQ(bmp_print_options.board_layers.count(), saved.board_layers.count()) << "Cancel prints nothing";
  bmp_print_options = saved;
}

// Edit > Layers Stackup: enabled only while the current layer holds elements; the dialog's two layers
// are the source and the destination, and the destination is remembered.
TEST_F(LayerPickCommands, StackupSwapTransferAndReplicateTheCurrentLayer) {
  selection_filter.set_layer(2, true);
  for (int id : {ID_EDIT_SWAP_TWO_LAYERS, ID_EDIT_TRANSFER_LAYER, ID_EDIT_REPLICATE_LAYER})
    EXPECT_FALSE(frame->route().update(id).enabled) << id << ": the current layer is empty";
  add_pad(0, 2, 1, round_aperture(10, 100), 0, 0);
  add_pad(0, 5, 1, round_aperture(20, 100), 100, 0);
  update_highest_layers(0x3);
  for (int id : {ID_EDIT_SWAP_TWO_LAYERS, ID_EDIT_TRANSFER_LAYER, ID_EDIT_REPLICATE_LAYER})
    EXPECT_TRUE(frame->route().update(id).enabled) << id;

  struct CASE {
    int id;
    const char* title;
    int destination;
    bool source_keeps;  // the current layer still holds elements afterwards
  } cases[] = {
      {ID_EDIT_REPLICATE_LAYER, "Replicate Layer", 7, true},
      {ID_EDIT_SWAP_TWO_LAYERS, "Swap Layers", 5, true},
      {ID_EDIT_TRANSFER_LAYER, "Transfer Layer", 9, false},
  };
  // The order of the cases matters, as the commands need elements on the current layer 2.
  // Replicating keeps them, swapping brings in those of layer 5, and the transfer, which empties
  // layer 2, comes last.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string destination = std::to_string(c.destination);
    answer_modal<CDialogSwapLayers>([&c, destination](CDialogSwapLayers& dialog) {
      EXPECT_EQ(dialog.windowTitle(), c.title);
      EXPECT_EQ(dialog.current_combo->currentIndex(), 1) << "the current layer";
      dialog.destination_combo->setEditText(QString::fromStdString(destination));
      dialog.accept();
    });
    run(c.id);
    EXPECT_EQ(destination_layer, c.destination);
    EXPECT_TRUE(layer_has_elements(c.destination));
    EXPECT_EQ(layer_has_elements(2), c.source_keeps);
  }
  answer_modal<CDialogSwapLayers>([](CDialogSwapLayers& dialog) {
    EXPECT_EQ(dialog.destination_combo->currentIndex(), 8) << "preset with the last destination";
    dialog.reject();
  });
  // The transfer has emptied layer 2, which would leave the command disabled, so layer 9, where
  // the elements went, becomes the current one. The answer queued above has not run yet, as it
  // waits for the dialog's loop.
  selection_filter.set_layer(9, true);
  run(ID_EDIT_SWAP_TWO_LAYERS);
  EXPECT_TRUE(layer_has_elements(9)) << "Cancel changes nothing";
}

TEST_F(LayerPickCommands, MakeVisibleAndInvisibleCountTheLayersTurned) {
  selection_filter.set_layer(3, true);
  // Starts with all layers visible, so that hiding 2-4 turns off exactly three and the number in
  // the status line is known.
  set_layers_visible(LAYER_SET(true), true, true, false);
  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Make Invisible Group Of Layers");
    dialog.layers_edit->setText("2-4");
    dialog.accept();
  });
  run(ID_VIEW_MAKE_LAYERS_INVISIBLE);
  for (int layer : {2, 3, 4}) EXPECT_FALSE(layer_attrs[layer].cfg.state & LAYER_VISIBLE) << layer;
  EXPECT_TRUE(layer_attrs[5].cfg.state & LAYER_VISIBLE);
  EXPECT_EQ(status_line_text, "3 layers turned OFF");

  answer_modal<CLayersChooseDialog>([](CLayersChooseDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Make Visible Group Of Layers");
    dialog.layers_edit->setText("4-5");
    dialog.accept();
  });
  // The status line counts the layers that changed, not those typed: of 4-5 just layer 4 was off.
  run(ID_VIEW_MAKE_LAYERS_VISIBLE);
  EXPECT_TRUE(layer_attrs[4].cfg.state & LAYER_VISIBLE);
  EXPECT_EQ(status_line_text, "One layer turned ON") << "layer 5 was visible already";
}
