/*
 * Drives the current bar, the type bar and their combo boxes with key presses and clicks, and
 * checks that they and selection_filter follow each other. OnUpdateCmdUI() brings the filter's
 * state into the controls; a click, a key or the loss of focus carries the user's input the other
 * way. Each bar has to be created before its controls are used, hence the ASSERT on Create().
 * Signal spies count how often a bar asks to hand the focus back to the view.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "dialogs/cor_width_combo_box.h"
#include "dialogs/current_bar.h"
#include "dialogs/layers_combo.h"
#include "dialogs/select_bar.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "model/layers.h"
#include "utility/messages.h"

namespace {

class SelectionBars : public DialogsTest {};

// Sends key events, which QLineEdit reports as editing by the user, unlike setText(). The edit is
// cleared first because the keys would otherwise be added to the text already there. Callers
// follow it with focus_away() before they look at the result.
void type_into(QLineEdit* edit, const char* text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

TEST_F(SelectionBars, OnlyButtonsArePressedWhileTheirAllFlagIsZero) {
  CCurrentBar bar;
  ASSERT_TRUE(bar.Create(nullptr));
  QSignalSpy focus_requests(&bar, &CInitDialogBar::focus_view_requested);
  struct CASE {
    const char* name;
    QToolButton* button;
    uint8_t* all_flag;
  };
  // Each row pairs a button with the address of its flag, so the loop can both set the filter and
  // read it back.
  const CASE cases[] = {
      {"layers", bar.only_layer_button, &selection_filter.all_layers},
      {"D codes", bar.only_dcode_button, &selection_filter.all_dcodes},
      {"nets", bar.only_net_button, &selection_filter.all_nets},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.button->isCheckable());
    // The second pass leaves the flag at 1 and the button up, the state the two clicks below start
    // from: the first click gives 0, the second 1 again.
    for (uint8_t flag : {0, 1}) {
      *c.all_flag = flag;
      bar.OnUpdateCmdUI();
      EXPECT_EQ(c.button->isChecked(), flag == 0);
    }
    c.button->click();
    EXPECT_EQ(*c.all_flag, 0) << "a click limits selection";
    EXPECT_TRUE(c.button->isChecked());
    c.button->click();
    EXPECT_EQ(*c.all_flag, 1);
    EXPECT_FALSE(c.button->isChecked());
  }
  // Three buttons with two clicks each make 6. The OnUpdateCmdUI() calls must add none, or a mere
  // refresh would take the focus.
  EXPECT_EQ(focus_requests.count(), 6) << "every click gives the focus back to the view";
}

TEST_F(SelectionBars, NetBoxFindsTypedPrefixesAndNamesUnknownNets) {
  make_job();
  CCurrentBar bar;
  ASSERT_TRUE(bar.Create(nullptr));
  // refresh_net_combo() below takes no argument, so the bar has to be registered as the main one
  // for the refresh to reach it.
  set_main_current_bar(&bar);
  QStringList entries;
  for (int i = 0; i < bar.net_combo->count(); ++i) entries << bar.net_combo->itemText(i);
  // Two fixed entries lead the list, followed by the job's nets, here the named one before the
  // numbered ones.
  EXPECT_EQ(entries, (QStringList{"?", "<Several>", "GND", "2", "9"}));

  struct CASE {
    const char* typed;
    int32_t net_word;
    const char* shown;
    const char* message;
  };
  const int32_t gnd = parse_net("GND");
  // An empty message also means that no beep is expected. "12 N/C" and "S/C" are accepted although
  // the list has no such entries, while the unknown name falls back to NET_NONE, shown as "?".
  const CASE cases[] = {
      {"gn", net_word_of(gnd), "GND", ""},  // prefix search, case ignored
      {"9", net_word_of(9), "9", ""},
      {"12 N/C", net_word_of(12, NET_FLAG_NO_CONNECTION), "12 N/C", ""},
      {"S/C", net_word_of(NET_SEVERAL, NET_FLAG_SHORT), "S/C", ""},
      {"VCC", net_word_of(NET_NONE), "?", "Net 'VCC' does not exist"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.typed);
    // Beeps and the status text pile up across cases, so both are emptied before each one.
    platform::headless_ui().reset();
    status_line_text.clear();
    type_into(bar.net_combo->lineEdit(), c.typed);
    focus_away(bar.net_combo);
    EXPECT_EQ(selection_filter.net, c.net_word);
    EXPECT_EQ(bar.net_combo->currentText().toStdString(), c.shown);
    EXPECT_EQ(status_line_text, c.message);
    EXPECT_EQ(platform::headless_ui().beeps().size(), *c.message ? 1u : 0u);
  }

  // Passing through the box keeps a net whose flags its text does not show.
  selection_filter.set_net(net_word_of(2, NET_FLAG_SHORT), true);
  EXPECT_EQ(bar.net_combo->currentText(), "2");
  focus_away(bar.net_combo);
  // Reading the shown "2" afresh would give net_word_of(2) and lose the short flag.
  EXPECT_EQ(selection_filter.net, net_word_of(2, NET_FLAG_SHORT));

  // A new net in the job shows in the box after a refresh; the chosen entry stays.
  add_pad(0, 2, 1, dcode_index(10), 0, 0);
  // Relies on add_pad() leaving the new pad in current_element; the cast is valid only for a pad's
  // record.
  static_cast<PAD_REC*>(current_element.record)->net = net_word_of(40);
  refresh_net_combo();
  // The five entries from before plus net 40.
  EXPECT_EQ(bar.net_combo->count(), 6);
  EXPECT_EQ(bar.net_combo->currentText(), "2");
  // The bar is a local variable, so the registered pointer must be withdrawn before it goes out of
  // scope.
  set_main_current_bar(nullptr);
}

TEST_F(SelectionBars, TypedDCodeBecomesCurrentOrIsRefused) {
  make_job();
  selection_filter.set_dcode(10);
  CCurrentBar bar;
  ASSERT_TRUE(bar.Create(nullptr));
  // The filter was set before Create(), which fills the edit without a call to OnUpdateCmdUI().
  EXPECT_EQ(bar.dcode_edit->text(), "10");
  EXPECT_EQ(bar.shape_text->text().toStdString(), aperture_at(dcode_index(10)).shape.description());

  focus_away(bar.dcode_edit);  // nothing typed: no check, no message
  EXPECT_TRUE(platform::headless_ui().boxes().empty());

  type_into(bar.dcode_edit, "11");
  focus_away(bar.dcode_edit);
  EXPECT_EQ(selection_filter.dcode, 11);

  type_into(bar.dcode_edit, "3");
  focus_away(bar.dcode_edit);
  // The refused 3 leaves the 11 accepted just before, not the 10 the test began with.
  EXPECT_EQ(selection_filter.dcode, 11);
  EXPECT_NE(last_message().find('3'), std::string::npos) << last_message();
  EXPECT_EQ(bar.dcode_edit->text(), "11") << "the edit shows the D code the filter kept";
  platform::headless_ui().reset();
}

TEST_F(SelectionBars, LayerBoxShowsTheCurrentLayer) {
  CCurrentBar bar;
  ASSERT_TRUE(bar.Create(nullptr));
  // Layer 0 is not offered, so an index is one less than its layer: layer 3 sits at index 2.
  EXPECT_EQ(bar.layer_combo->count(), 255);
  selection_filter.set_layer(3, false);
  // The list was filled by Create() under the old name; the update has to renew the entry's text
  // as well as select it.
  layer_attrs[3].set_name("TOP");
  bar.OnUpdateCmdUI();
  EXPECT_EQ(bar.layer_combo->currentIndex(), 2);
  EXPECT_EQ(bar.layer_combo->currentText().toStdString(), layer_list_text(3, 3)) << "renamed since the fill";

  QSignalSpy focus_requests(&bar, &CInitDialogBar::focus_view_requested);
  // A key press counts as the user's choice: index 2 moves to 3, which is layer 4.
  QTest::keyClick(bar.layer_combo, Qt::Key_Down);
  EXPECT_EQ(selection_filter.layer, 4);
  EXPECT_EQ(focus_requests.count(), 1);
}

TEST_F(SelectionBars, TypeBarListsTheRowsAndFollowsTheFilter) {
  CSelectBar bar;
  ASSERT_TRUE(bar.Create(nullptr));
  QComboBox* combo = bar.type_combo;
  ASSERT_EQ(combo->count(), ELEMENT_TYPE_ROWS);
  // A row's text carries its shortcut in parentheses after four spaces; rows without one, such as
  // Arcs, show the bare name.
  EXPECT_EQ(combo->itemText(0), "Any    (U)");
  EXPECT_EQ(combo->itemText(1), "Pads    (P)");
  EXPECT_EQ(combo->itemText(2), "Traces    (T)");
  EXPECT_EQ(combo->itemText(3), "Arcs");
  EXPECT_EQ(combo->itemText(4), "Polygons    (Ctrl+Shift+Y)");
  EXPECT_EQ(combo->itemText(35), "Via Holes");

  selection_filter.set_element_type(6, false);
  bar.OnUpdateCmdUI();
  EXPECT_EQ(combo->currentIndex(), 6);

  QSignalSpy focus_requests(&bar, &CInitDialogBar::focus_view_requested);
  // Moves from row 6 to row 7, and the choice is stored both as the current row and as the last
  // one.
  QTest::keyClick(combo, Qt::Key_Down);  // the user's choice
  EXPECT_EQ(selection_filter.type_row, 7);
  EXPECT_EQ(selection_filter.last_type_row, 7);
  EXPECT_EQ(focus_requests.count(), 1);
}

TEST_F(SelectionBars, LayerComboSelectsItsLayerOrTheFirst) {
  LAYER_SET set;
  set.set(3, true);
  set.set(5, true);
  struct CASE {
    int preselect;
    bool allow_layer0;
    const LAYER_SET layers;
    int items, index, layer;
  };
  // With layers 3 and 5 offered, preselecting 5 gives two items with index 1 chosen. The last row
  // allows layer 0 too, which makes 256 items, 0 to 255.
  const CASE cases[] = {
      {5, false, set, 2, 1, 5},
      {7, false, set, 2, 0, 3},          // not offered: the first item
      {4, false, LAYER_SET(), 1, 0, 1},  // nothing offered: layer 1
      {0, true, LAYER_SET(true, -1), 256, 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.preselect);
    CLayersCombo combo;
    // allow_layer0 and layer are set before fill(), which uses them. The layer field is input and
    // output at once: 7 goes in, and 3 comes out when 7 is not offered.
    combo.allow_layer0 = c.allow_layer0;
    combo.layer = c.preselect;
    combo.fill(c.layers);
    EXPECT_EQ(combo.count(), c.items);
    EXPECT_EQ(combo.currentIndex(), c.index);
    EXPECT_EQ(combo.layer, c.layer);
    EXPECT_EQ(combo.currentText().toStdString(), layer_list_text(c.layer, 0));
  }

  // Choosing a layer makes it current and names it in the status line.
  CLayersCombo combo;
  combo.set_current_on_select = 1;
  combo.layer = 1;
  combo.fill_all_layers();
  QTest::keyClick(&combo, Qt::Key_Down);
  EXPECT_EQ(selection_filter.layer, 2);
  // rfind() with position 0 matches only at the start, so this tests that the status line begins
  // with "2) ".
  EXPECT_EQ(status_line_text.rfind("2) ", 0), 0u) << status_line_text;
}

TEST_F(SelectionBars, DroppedListFitsTheLongestEntry) {
  CCorWidthComboBox combo;
  // Far narrower than the entries, so the dropped list has to be wider than the box itself.
  combo.setFixedWidth(40);
  // A plain drop-down list with a scroll bar (Fusion shows every row of a popup).
  std::unique_ptr<QStyle> style(QStyleFactory::create("Windows"));
  // setStyle() does not take ownership, so the unique_ptr keeps the style and frees it.
  combo.setStyle(style.get());
  combo.setMaxVisibleItems(8);
  fill_element_type_combo(&combo);  // more rows than the list shows: it has a scroll bar
  combo.show();
  // The entry's text must fit beside the scroll bar, with a little room to spare.
  auto fits_longest = [&combo](const QString& longest) {
    // The list is opened anew for each measurement, so an entry added since the last one has to be
    // taken into account.
    combo.showPopup();
    const QFontMetrics metrics(combo.font());
    const int needed = metrics.horizontalAdvance(longest) + metrics.horizontalAdvance('0');
    // The viewport excludes the scroll bar, so this is the width really left for text. The room to
    // spare asked for above is the width of one "0".
    const int shown = combo.view()->viewport()->width();
    combo.hidePopup();
    return shown >= needed;
  };
  EXPECT_TRUE(fits_longest("Polygons    (Ctrl+Shift+Y)"));
  const QString longer = "Selection and alignment will pick endpoints of traces and polygons";
  combo.addItem(longer);  // added after the list was measured
  EXPECT_TRUE(fits_longest(longer));
}

}  // namespace
