// The layer panel offscreen: drags that reorder layers and their undo, the confirmation with "don't ask
// again", files dropped on a row, double-clicks with Shift and Ctrl, the single-key shortcuts and the
// context menu.

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

#include "dialogs/layer_list.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "model/commit.h"
#include "model/layers.h"
#include "model/poly_ops.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/qt/small_dialogs.h"

namespace {

// Works on a real list widget over the global job tables, where each of ten layers gets one pad
// and a name, so a reorder can be read from the names alone. Actions arrive as direct calls, mouse
// and key events or menu actions, and the outcome is read from layer_attrs, the element tables,
// signals and the status line. Menu actions are queued, so posted events must be delivered before
// their effect is checked. Rows count from 0 and layers from 1: row 6 is layer 7.
class LayerPanelTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    const uint32_t d10 = round_aperture(10, 100);
    for (int l = 1; l <= 10; ++l) {
      // The pad's x is 1000 times its layer number, so layer 2 has its pad at 2000, which the
      // status line shows as 0.002.
      add_pad(UNSELECTED_DATABASE, l, 1, d10, l * 1000, 0);
      layer_attrs[l].name = "L" + std::to_string(l);
    }
    // The pads went straight into the tables, so the highest layer numbers are brought up to date
    // before the list is shown.
    update_highest_layers(0x3);
    list.resize(200, 600);
    list.show();
  }
  void TearDown() override {
    // Shortcuts switched on by one test would otherwise reach the next, and
    // DoubleClicksAndShortcutKeys expects them to start off.
    layer_panel_settings = {};
    for (int l = 1; l <= MAX_LAYER; ++l) reset_layer_attr(l);
    DialogsTest::TearDown();
  }
  std::string names(int first, int last) const {
    std::string out;
    for (int l = first; l <= last; ++l) out += layer_attrs[l].name + " ";
    return out;
  }
  QPoint row_centre(int row) const { return list.visualItemRect(list.item(row)).center(); }
  // Item views take mouse input on their viewport, so the event goes there and not to the list
  // itself. The buttons argument is what is still held: left for press and move, none for release.
  void mouse(QEvent::Type type, int row, Qt::MouseButtons buttons) {
    const QPoint at = row_centre(row);
    QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &event);
  }
  MESSAGES_MODE_SCOPE batch{MESSAGES_BATCH};
  CLayersListBox list;
};

}  // namespace

TEST_F(LayerPanelTest, DragsReorderLayersAndUndoPutsThemBack) {
  const std::string before = names(1, 10);
  EXPECT_FALSE(list.drop_layer_row(6, 7)) << "7 onto 8: already before it";
  EXPECT_EQ(names(1, 10), before);
  // The second argument is the row to insert before. Row 8 is layer 9, so L7 lands between L8 and
  // L9; row 7 would have been the place it already has.
  ASSERT_TRUE(list.drop_layer_row(6, 8));
  EXPECT_EQ(names(1, 10), "L1 L2 L3 L4 L5 L6 L8 L7 L9 L10 ");
  undo_last();
  EXPECT_EQ(names(1, 10), before);

  // 9 onto 3 with the mouse: press, move past the drag distance, release.
  mouse(QEvent::MouseButtonPress, 8, Qt::LeftButton);
  // A single move is enough: six rows up is well past the drag distance, and it also sets the drop
  // position.
  mouse(QEvent::MouseMove, 2, Qt::LeftButton);
  EXPECT_EQ(list.drop_at, 2) << "the insertion mark stands before row 3";
  mouse(QEvent::MouseButtonRelease, 2, Qt::NoButton);
  // Layer 9 takes place 3 and the former layers 3 to 8 each move one place down.
  EXPECT_EQ(names(1, 10), "L1 L2 L9 L3 L4 L5 L6 L7 L8 L10 ");
  EXPECT_EQ(list.drop_at, -1);
  undo_last();
  EXPECT_EQ(names(1, 10), before);
}

TEST_F(LayerPanelTest, DontAskAgainStopsTheQuestion) {
  // The fixture holds batch mode; this inner scope lets the confirmation come up as a real modal
  // dialog for this test.
  const MESSAGES_MODE_SCOPE asking(MESSAGES_INTERACTIVE);
  // Assigning the whole word leaves the layer drag as the only confirmation switched on.
  settings_block.word(SB_CONFIRMATIONS) = CONFIRM_LAYER_DRAG;
  int asked = 0;
  auto answer = [&asked](bool tick) {
    // The question blocks inside drop_layer_row(), so the answer has to be queued before that call
    // and runs in the dialog's own event loop. The tick is captured by value because answer() has
    // returned by then.
    QTimer::singleShot(0, [&asked, tick] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      ++asked;
      // The box is set before Yes is clicked, since the click ends the dialog and its state is
      // read with the answer.
      dialog->findChild<QCheckBox*>()->setChecked(tick);
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text().contains("Yes")) b->click();
    });
  };
  answer(true);
  ASSERT_TRUE(list.drop_layer_row(6, 8));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(settings_block.word(SB_CONFIRMATIONS) & CONFIRM_LAYER_DRAG, 0);
  // No answer is queued for this drag. It moves row 6 again, so L8 L7 becomes L7 L8.
  ASSERT_TRUE(list.drop_layer_row(6, 8));
  EXPECT_EQ(asked, 1) << "the next drag asks nothing";
  EXPECT_EQ(names(7, 8), "L7 L8 ") << "moved there and back";
}

TEST_F(LayerPanelTest, FilesDroppedOnARowGoOnWithItsLayer) {
  QSignalSpy dropped(&list, &CLayersListBox::files_dropped);
  const QStringList paths{"/tmp/a.gbr", "/tmp/b.gbr", "/tmp/c.drl"};
  auto drop_at = [&](QPoint point) { return list.drop_files_at(point, paths); };
  // row_centre() gives viewport coordinates, so row 9 is scrolled into view before a drop is aimed
  // at it.
  list.scrollToItem(list.item(9));
  EXPECT_TRUE(drop_at(row_centre(9)));
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped[0][0].toStringList(), paths);
  EXPECT_EQ(dropped[0][1].toInt(), 10);
  // The drop also makes layer 10 the current one, besides naming it in the signal.
  EXPECT_EQ(selection_filter.layer, 10);
  list.scrollToBottom();
  // With the list scrolled to its end no further row can lie below the viewport, so a point 40
  // pixels under its edge hits none.
  EXPECT_FALSE(drop_at(QPoint(5, list.viewport()->height() + 40)));
  EXPECT_EQ(dropped.count(), 1) << "a drop below the rows names no layer";
}

TEST_F(LayerPanelTest, DoubleClicksAndShortcutKeys) {
  // The order of these two calls matters: Ctrl with a double-click works on the span from the
  // previously current layer, 9, to the clicked one, 5, and so hides 5 to 9.
  list.setCurrentRow(8);  // layer 9 current
  list.setCurrentRow(4);  // then layer 5
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, row_centre(4));
  for (int l = 1; l <= 10; ++l) EXPECT_EQ(layer_is_visible(l), l < 5 || l > 9) << l;
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, row_centre(4));
  for (int l = 1; l <= 10; ++l) EXPECT_TRUE(layer_is_visible(l)) << l;
  // Without a modifier a double-click toggles the clicked layer alone, so a second one brings it
  // back.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, row_centre(4));
  EXPECT_FALSE(layer_is_visible(5));
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, row_centre(4));
  EXPECT_TRUE(layer_is_visible(5));

  list.setCurrentRow(2);
  QTest::keyClick(&list, Qt::Key_N);
  EXPECT_FALSE(layer_attrs[3].cfg.state & LAYER_NEGATIVE) << "shortcuts are off";
  // Shortcuts Enabled from the context menu.
  std::unique_ptr<QMenu> menu(list.show_context_menu(QPoint(), true));
  for (QAction* a : menu->actions())
    if (a->text() == "Shortcuts Enabled") a->trigger();
  QCoreApplication::sendPostedEvents();  // the rows' commands run once the menu is done
  ASSERT_EQ(layer_panel_settings.layer_list_shortcuts, 1);
  // The same key on the same row now acts; row 2 is layer 3, which the keys after it change too.
  QTest::keyClick(&list, Qt::Key_N);
  EXPECT_TRUE(layer_attrs[3].cfg.state & LAYER_NEGATIVE);
  QTest::keyClick(&list, Qt::Key_S);
  EXPECT_TRUE(layer_attrs[3].cfg.state & LAYER_SCRATCH);
  QTest::keyClick(&list, Qt::Key_V);
  EXPECT_FALSE(layer_is_visible(3));
}

TEST_F(LayerPanelTest, ContextMenuItemsForTheLayer) {
  layer_attrs[4].cfg.bnum = 7;
  list.setCurrentRow(3);
  std::unique_ptr<QMenu> menu(list.show_context_menu(QPoint(), true));
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  // Separators have an empty text and so appear as two bars in a row; a submenu adds only its
  // title, not its rows.
  EXPECT_EQ(texts.join('|').toStdString(),
            "&Visible (ON)|&Negative|&Scratch|&Color...|SIG...|4: L4...||&Board Layer #7...|Board Layer &ON|"
            "Board Layer O&FF||Se&lect|&Edit|&Paint And Scratch|Only This Visible|Convert To Positive|"
            "P&roperties...||Compact|Combine By Board Number|Shortcuts Enabled");
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  // Separators count in the index: with those at 6 and 10, entry 15 is "Convert To Positive".
  EXPECT_FALSE(menu->actions()[15]->isEnabled()) << "not negative";

  // Board Layer OFF hides every layer of board number 7; frame commands go to the main frame.
  layer_attrs[6].cfg.bnum = 7;
  QSignalSpy posted(&list, &CLayersListBox::frame_command);
  // The menu was built before layer 6 got board number 7, yet layer 6 is hidden too, so the
  // members are looked up when the command runs.
  for (QAction* a : menu->actions())
    if (a->text() == "Board Layer O&FF") a->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(layer_is_visible(4));
  EXPECT_FALSE(layer_is_visible(6));
  EXPECT_TRUE(layer_is_visible(5));
  // A command can leave under another number: 33775 is sent on as 33774, while 33066 passes
  // unchanged. The signal comes at once, without posted events, and the count of 2 also shows that
  // Board Layer OFF sent none.
  list.run_menu_command(33775);
  list.run_menu_command(33066);
  ASSERT_EQ(posted.count(), 2);
  EXPECT_EQ(posted[0][0].toInt(), 33774);
  EXPECT_EQ(posted[1][0].toInt(), 33066);
}

namespace {

// Pads, traces, arcs and polygons of one layer and table: {pads, traces and arcs, polygons} with the
// ordinals of the levels that hold them.
struct KINDS {
  int pads = 0, traces = 0, polygons = 0;
  // One entry for each sublayer in chain order. The defaulted comparison includes it, so elements
  // that end up on another level fail the test even when the counts agree.
  std::vector<int32_t> levels;
  bool operator==(const KINDS&) const = default;
};
// Walks the sublayers of a layer and the buckets of each, adding up records by type. A layer
// without sublayers gives a default KINDS, which is what the Remove case expects of the selected
// table.
KINDS kinds(int db, int layer) {
  KINDS k;
  for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next) {
    k.levels.push_back(s->ordinal);
    for (const EL_BUCKET* b = s->first; b; b = b->next) {
      if (b->type == EL_PAD) k.pads += records_in(b);
      if (b->type == EL_TRACE || b->type == EL_ARC) k.traces += records_in(b);
      if (b->type == EL_POLYGON) k.polygons += records_in(b);
    }
  }
  return k;
}

}  // namespace

// Se&lect of the context menu acts on the list's layer: New, Add and Remove by the whole layer, All and
// each kind as the new selection, the levels kept.
TEST_F(LayerPanelTest, ContextMenuSelectRowsSelectTheLayersElements) {
  const uint32_t d10 = round_aperture(10, 100);
  add_trace(UNSELECTED_DATABASE, 2, 1, d10, 0, 0, 1000, 0);
  add_trace(UNSELECTED_DATABASE, 2, 2, d10, 0, 500, 1000, 500);
  // add_arc_record() is given no layer or level, so the bucket for it has to be chosen directly
  // before; the polygon below depends on the same order.
  find_or_create_bucket({UNSELECTED_DATABASE, 2, 2}, EL_ARC, d10);
  add_arc_record(arc_words_from({0, 0}, {200, 200}, {0, 200}, true));
  find_or_create_bucket({UNSELECTED_DATABASE, 2, 3}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* box = box_group(0, 0, 300, 300);
  add_polygon_record(box);
  update_highest_layers(0x3);
  // Level 1 holds the pad and a trace, level 2 a trace and the arc, level 3 the polygon.
  const KINDS whole{1, 3, 1, {1, 2, 3}};  // the pad from SetUp, two traces and an arc, a polygon
  ASSERT_EQ(kinds(UNSELECTED_DATABASE, 2), whole);
  // The kinds in a case also fix the levels: traces and arcs sit on levels 1 and 2, so "&Traces"
  // expects {1, 2}. Only Add and Remove leave layer 3's pad selected. In the messages 100 units
  // read as 0.0001, so the polygon's 0.00015 is 150, the middle of its 300 wide box.
  const struct {
    const char* row;
    bool start_with_layer_selected;
    KINDS selected;   // of layer 2
    bool other_kept;  // layer 3's selected pad
    const char* message;
  } cases[] = {
      {"&New", false, whole, false, "5 elements selected (Only L2)"},
      {"&Add", false, whole, true, "5 elements added to selection (Only L2)"},
      {"&Remove", true, {}, true, "5 elements removed from selection (Only L2)"},
      {"A&ll", false, whole, false, "5 elements selected"},
      {"&Traces", false, {0, 3, 0, {1, 2}}, false, "3 elements selected"},
      {"&Pads", false, {1, 0, 0, {1}}, false, "One element selected (Pad: 0.002, 0, C 0.0001)"},
      {"Pol&ygons", false, {0, 0, 1, {3}}, false, "One element selected (Polygon: 0.00015, 0.00015)"},
  };
  list.setCurrentRow(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // Each case starts from an empty selection plus layer 3's pad, which tells whether a row
    // replaces the selection or adds to it.
    select_all_elements(false);
    move_layer_data(element_dbs[SELECTED_DATABASE].layers[3], element_dbs[UNSELECTED_DATABASE].layers[3], false, false);
    // Remove needs something to take away, so for that case the whole of layer 2 is moved to the
    // selected table first.
    if (c.start_with_layer_selected)
      move_layer_data(element_dbs[SELECTED_DATABASE].layers[2], element_dbs[UNSELECTED_DATABASE].layers[2], false,
                      false);
    update_highest_layers(0x3);
    std::unique_ptr<QMenu> menu(list.show_context_menu(QPoint(), true));
    QMenu* select = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == "Se&lect") select = a->menu();
    ASSERT_NE(select, nullptr);
    QAction* row = nullptr;
    for (QAction* a : select->actions())
      if (a->text() == c.row) row = a;
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEnabled());
    row->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(kinds(SELECTED_DATABASE, 2), c.selected) << status_line_text;
    // Selecting moves records between the two tables, so both together must still add up to the
    // whole; a lost or doubled element would show here.
    const KINDS all = kinds(SELECTED_DATABASE, 2), rest = kinds(UNSELECTED_DATABASE, 2);
    EXPECT_EQ(all.pads + rest.pads, whole.pads);
    EXPECT_EQ(all.traces + rest.traces, whole.traces);
    EXPECT_EQ(all.polygons + rest.polygons, whole.polygons);
    EXPECT_EQ(kinds(SELECTED_DATABASE, 3).pads, c.other_kept ? 1 : 0);
    EXPECT_EQ(status_line_text, c.message);
  }
  select_all_elements(false);
}

// A name with underscores shows them, in a plain row and in the chosen one.
TEST_F(LayerPanelTest, RowsShowTheUnderscoresOfLayerNames) {
  const auto row_image = [this](const char* name, bool chosen) {
    layer_attrs[2].name = name;
    list.refresh_items(false);
    const QRect rect = list.visualItemRect(list.item(1));
    QImage image(rect.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    // The image is the canvas, so the row is painted from its origin and not from its place in the
    // viewport.
    option.rect = QRect(QPoint(0, 0), rect.size());
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    if (chosen) option.state |= QStyle::State_Selected;
    list.itemDelegate()->paint(&painter, option, list.model()->index(1, 0));
    // Painting has to end before the image is handed back, or the painter would still be active on
    // it.
    painter.end();
    return image;
  };
  // A trailing underscore against a trailing blank: only the underscore's stroke can differ.
  for (bool chosen : {false, true}) EXPECT_NE(row_image("TOP_", chosen), row_image("TOP ", chosen)) << chosen;
}
