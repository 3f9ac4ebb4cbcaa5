// The NC tool table in both modes, the tool settings dialog and the tool property pages.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/generic_dialogs.h"
#include "dialogs/layers_combo.h"
#include "dialogs/nc_tools_dialog.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "dialogs/tool_pages.h"
#include "edit/nc_tools_setup.h"
#include "model/dcode_table.h"
#include "model/layers.h"
#include "platform/qt/qt_dialogs.h"
#include "utility/numbered_messages.h"

namespace {

// Exercises the NC tool table dialog, with a null D code for plain tool editing and with an
// aperture for mapping it to a tool, and also the tool settings dialog and the property pages. The
// dialogs write into the global nc_tool_table, whereas the pages keep their fields to themselves
// until apply() accepts them. Where a button opens a nested modal dialog, the test queues the
// answer with when_shown first and then calls the handler, which returns once that answer has
// closed the dialog. TearDown puts the shared globals back for the next test.
class NcToolsDialog : public DialogsTest {
 protected:
  void TearDown() override {
    nc_tool_hooks::reset_all();
    transcode_order = ORDER_ASCENDING;
    padmaster_layer = 1;
    hatch_fill_dcode = 100;
    second_dcode = 300;
    last_error_number = 0;
    DialogsTest::TearDown();
  }

  // Makes a tool count as used: D code 100 + tool (D102 for tool 2) gets the tool's shape and one
  // pad, which becomes the 1 in the count column. The tool table gets the same size.
  static void used_tool(int tool, int32_t size, int type) {
    set_dcode_shape(100 + tool, shape(SHAPE_NC_TOOL, size, tool));
    aperture_by_dcode(100 + tool)->pad_count = 1;
    nc_tool_table.set({tool, size, static_cast<uint32_t>(type)});
  }

  static void select_tools(CSetupToolcodes& dialog, std::initializer_list<int> tools) {
    // The dialog may open with a tool already selected, so the old selection is cleared before the
    // wanted rows are added.
    dialog.list->clearSelection();
    for (int t : tools) dialog.row_of(t)->setSelected(true);
  }
};

// Runs act on the first visible dialog of type T once the nested modal dialog's loop runs.
template <typename T>
void when_shown(std::function<void(T*)> act) {
  // The zero timer fires in the nested dialog's event loop, so this must be called before the code
  // that opens the dialog. The callback is copied because this function returns before it runs.
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<T*>(w); dialog && dialog->isVisible()) return act(dialog);
    ADD_FAILURE() << "no dialog shown";
  });
}

}  // namespace

TEST_F(NcToolsDialog, ToolCodesModeListsEveryToolAndEditsTheSelection) {
  used_tool(2, 20000, TOOL_PLATED);
  CSetupToolcodes dialog(nullptr, 2);
  EXPECT_EQ(dialog.windowTitle(), "Tool Codes");
  // Every tool number has a row, used or not.
  ASSERT_EQ(dialog.list->topLevelItemCount(), 255);
  EXPECT_EQ(dialog.row_of(2)->text(0), "T2");
  EXPECT_EQ(dialog.row_of(2)->text(1), "Plated");
  // Sizes are stored as whole numbers, a million to the displayed unit: 20000 shows as 0.02, and
  // 0.05 typed below is stored as 50000.
  EXPECT_EQ(dialog.row_of(2)->text(2), "0.02");
  EXPECT_EQ(dialog.row_of(2)->text(3), "1");
  EXPECT_EQ(dialog.selected_tools(), (std::vector<int>{2})) << "opens on the given tool";

  dialog.list->clearSelection();
  // With nothing selected the handler stops at error 87 and opens no settings dialog, so no answer
  // is queued.
  dialog.on_type_and_diameter();
  EXPECT_EQ(last_error_number, 87);
  EXPECT_EQ(last_message(), "Error 87:\nYou need to select at least one entry from list of tools");

  select_tools(dialog, {3, 5});
  QString caption;
  when_shown<CToolSettings>([&](CToolSettings* settings) {
    caption = settings->windowTitle();
    settings->diameter_edit->setText("0.05");
    // A type text that is not recognised is not refused; both selected tools end up as
    // TOOL_UNDEFINED.
    settings->type_combo->setEditText("xyz");
    settings->accept();
  });
  dialog.on_type_and_diameter();
  EXPECT_EQ(caption, "Tool Settings (for selected tools)");
  for (int t : {3, 5}) {
    EXPECT_EQ(nc_tool_table.size[t], 50000u) << t;
    EXPECT_EQ(nc_tool_table.type[t], TOOL_UNDEFINED) << t;
    EXPECT_EQ(dialog.row_of(t)->text(2), "0.05") << t;
  }
  EXPECT_TRUE(dialog.changed);

  // Space on the list works as the button; Cancel of the settings changes nothing.
  select_tools(dialog, {2});
  when_shown<CToolSettings>([](CToolSettings* settings) {
    settings->diameter_edit->setText("0.09");
    settings->reject();
  });
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QCoreApplication::sendEvent(dialog.list, &space);
  // The rejected 0.09 must not reach the table, so tool 2 keeps its 20000.
  EXPECT_EQ(nc_tool_table.size[2], 20000u);
}

TEST_F(NcToolsDialog, ToolSettingsKeepsABadDiameterOpenWithTheFocusThere) {
  CToolSettings settings(4, false, nullptr);
  EXPECT_EQ(settings.windowTitle(), "Tool Settings (T4)");
  EXPECT_EQ(settings.type_combo->count(), 6);
  EXPECT_EQ(settings.type_combo->currentText(), "?");
  settings.show();
  // The focus starts on the type box, so finding it on the diameter afterwards proves that the
  // refusal moved it there.
  settings.type_combo->setFocus();
  settings.diameter_edit->setText("-0.01");
  settings.accept();
  EXPECT_EQ(settings.result(), QDialog::Rejected);
  EXPECT_EQ(settings.focusWidget(), settings.diameter_edit);
  // result() also reads Rejected before any accept, so the unchanged size is the firmer proof that
  // nothing was stored.
  EXPECT_EQ(nc_tool_table.size[4], 40000u);
  settings.diameter_edit->setText("0.1");
  settings.type_combo->setEditText("rout");
  settings.accept();
  EXPECT_EQ(nc_tool_table.size[4], 100000u);
  EXPECT_EQ(nc_tool_table.type[4], TOOL_ROUT);
}

TEST_F(NcToolsDialog, TypeOnlyAndTranscodeSelected) {
  used_tool(3, 30000, TOOL_PLATED);
  used_tool(7, 70000, TOOL_PLATED);
  CSetupToolcodes dialog(nullptr, 0);
  select_tools(dialog, {3});
  std::string title;
  when_shown<CComboBoxDlg>([&](CComboBoxDlg* combo) {
    title = combo->windowTitle().toStdString();
    combo->edit->setText("via");
    combo->accept();
  });
  dialog.on_type_only();
  // A single selected tool is named in the title; the type changes and the size stays 30000.
  EXPECT_EQ(title, "Tool Type (T3)");
  EXPECT_EQ(nc_tool_table.type[3], TOOL_VIA);
  EXPECT_EQ(nc_tool_table.size[3], 30000u);
  EXPECT_EQ(dialog.row_of(3)->text(1), "Via");

  select_tools(dialog, {3, 7});
  when_shown<CDialogInt>([&](CDialogInt* ask) {
    title = ask->windowTitle().toStdString();
    ask->edit->setText("1");
    ask->accept();
  });
  dialog.on_transcode_selected();
  EXPECT_EQ(title, "Starting Tool Number");
  // Numbering starts at the 1 typed in: T3 becomes T1 and T7 becomes T2, each taking its size
  // along. The Via type set above follows to T1, and the selection moves to the new numbers.
  EXPECT_EQ(nc_tool_table.size[1], 30000u);
  EXPECT_EQ(nc_tool_table.size[2], 70000u);
  EXPECT_EQ(dialog.row_of(1)->text(1), "Via");
  EXPECT_EQ(dialog.selected_tools(), (std::vector<int>{1, 2}));
}

TEST_F(NcToolsDialog, MapModeDefinesAToolForTheSizeAndChecksTheTypedNumber) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 50000));
  APERTURE& d10 = *aperture_by_dcode(10);
  {
    CSetupToolcodes dialog(&d10, 0);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Pick a tool (mapping: " + d10.label() + ")");
    // Merely opening the dialog for D10 has defined tool 1 as plated and set changed, before the
    // user does anything.
    EXPECT_EQ(dialog.tool, 1);
    EXPECT_EQ(dialog.tool_edit->text(), "1");
    EXPECT_EQ(nc_tool_table.type[1], TOOL_PLATED);
    EXPECT_TRUE(dialog.changed);

    dialog.show();
    // The focus is put on the list first, so that its move to the number field can be credited to
    // the refused 300.
    dialog.list->setFocus();
    dialog.tool_edit->setText("300");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(last_message(), "Please enter an integer between 1 and 255.");
    EXPECT_EQ(dialog.focusWidget(), dialog.tool_edit);

    // A typed free tool other than the selected row takes the D code's tool data.
    dialog.tool_edit->setText("9");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.tool, 9);
    EXPECT_EQ(nc_tool_table.size[9], 50000u);
    EXPECT_EQ(nc_tool_table.type[9], TOOL_PLATED);
  }
  // Checked after the inner scope, as the redraw is asked for when the dialog is destroyed.
  EXPECT_TRUE(full_redraw) << "a changed table redraws the shapes when the dialog goes";
}

TEST_F(NcToolsDialog, LayersToCheckPageShowsOnlyTheSourceList) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 2, 1, d10, 0, 0);
  add_pad(0, 4, 1, d10, 0, 0);
  // With no options pointer and a zero mask the page leaves out the destination and clear
  // controls, so their pointers stay null.
  CToolLayers page(false, 5, nullptr, 0, "&Layers To Check:");
  EXPECT_EQ(page.destination_label, nullptr);
  EXPECT_EQ(page.destination_combo, nullptr);
  EXPECT_EQ(page.clear_first, nullptr);
  EXPECT_EQ(page.source_label->text(), "&Layers To Check:");
  ASSERT_EQ(page.source_list->count(), 2);
  const LAYER_SET chosen = page.chosen_layers();
  EXPECT_TRUE(chosen.contains(2) && chosen.contains(4) && !chosen.contains(1))
      << "every visible layer with elements starts selected";
  EXPECT_FALSE(is_marked(4)) << "the layer table's marks wait for OK";
  // apply() is what copies the page's choice into the layer marks; until then chosen_layers()
  // alone knows it.
  EXPECT_TRUE(page.apply());
  EXPECT_TRUE(is_marked(4));

  uint8_t options = 0;
  CToolLayers fill(false, 2, &options, 0x04, nullptr);
  ASSERT_NE(fill.destination_label, nullptr);
  EXPECT_EQ(fill.destination_label->text(), "&Fill Layer:");
  fill.clear_first->setChecked(true);
  fill.destination_combo->setCurrentIndex(fill.destination_combo->index_of_layer(3));
  EXPECT_TRUE(fill.apply());
  // The mask handed to the constructor is the bit that the clear box sets in the caller's options.
  EXPECT_EQ(options, 0x04);
  EXPECT_EQ(destination_layer, 3);
  // TearDown does not reset this global, so the test does it here.
  destination_layer = 1;
}

TEST_F(NcToolsDialog, OptionAndDcodePagesCheckTheirFields) {
  uint8_t options = 0x80;
  CToolOptions page(&options, 0x01, 0, 0x04);
  // The zero mask in the middle leaves the frame option without a bit, and its box is disabled.
  EXPECT_FALSE(page.frame_check->isEnabled());
  page.dcode_check->setChecked(true);
  page.dcode_edit->setText("3");
  EXPECT_FALSE(page.apply());
  EXPECT_EQ(last_message(), "3 is not a valid D Code\nEnter a value between 4 and 9999");
  // The refused D code 3 blocks the whole page, so no option bit is written either.
  EXPECT_EQ(options, 0x80);
  page.dcode_edit->setText("12");
  page.milestone_check->setChecked(true);
  EXPECT_TRUE(page.apply());
  // The bits of the two checked boxes are added to what was there: 0x80 with 0x01 and 0x04 gives
  // 0x85, so unrelated bits survive.
  EXPECT_EQ(options, 0x85);
  EXPECT_EQ(page.dcode, 12);

  int size = 10000;
  CDCodePage dcode_page(true, &size);
  // The starting 300 is the global second_dcode, the value TearDown puts back.
  EXPECT_EQ(dcode_page.dcode_edit->text(), "300");
  EXPECT_EQ(dcode_page.size_edit->text(), "0.01");
  dcode_page.dcode_edit->setText("250");
  dcode_page.size_edit->setText("-1");
  EXPECT_FALSE(dcode_page.apply());
  // 250 alone would be valid, but the bad size stops apply() before anything is stored; both
  // values arrive together once the size is right.
  EXPECT_EQ(second_dcode, 300);
  dcode_page.size_edit->setText("0.02");
  EXPECT_TRUE(dcode_page.apply());
  EXPECT_EQ(second_dcode, 250);
  EXPECT_EQ(size, 20000);
}
