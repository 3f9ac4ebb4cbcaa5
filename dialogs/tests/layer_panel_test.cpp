// The layer panel offscreen: drags that reorder layers and their undo, the confirmation with "don't ask
// again", files dropped on a row, double-clicks with Shift and Ctrl, the single-key shortcuts and the
// context menu.

#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "dialogs/layer_list.h"
#include "dialogs/tests/dialogs_test_support.h"
#include "model/commit.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "utility/qt/small_dialogs.h"

namespace {

class LayerPanelTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    const uint32_t d10 = round_aperture(10, 100);
    for (int l = 1; l <= 10; ++l) {
      add_pad(UNSELECTED_DATABASE, l, 1, d10, l * 1000, 0);
      layer_attrs[l].name = "L" + std::to_string(l);
    }
    update_highest_layers(0x3);
    list.resize(200, 600);
    list.show();
  }
  void TearDown() override {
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
  ASSERT_TRUE(list.drop_layer_row(6, 8));
  EXPECT_EQ(names(1, 10), "L1 L2 L3 L4 L5 L6 L8 L7 L9 L10 ");
  undo_last();
  EXPECT_EQ(names(1, 10), before);

  // 9 onto 3 with the mouse: press, move past the drag distance, release.
  mouse(QEvent::MouseButtonPress, 8, Qt::LeftButton);
  mouse(QEvent::MouseMove, 2, Qt::LeftButton);
  EXPECT_EQ(list.drop_at, 2) << "the insertion mark stands before row 3";
  mouse(QEvent::MouseButtonRelease, 2, Qt::NoButton);
  EXPECT_EQ(names(1, 10), "L1 L2 L9 L3 L4 L5 L6 L7 L8 L10 ");
  EXPECT_EQ(list.drop_at, -1);
  undo_last();
  EXPECT_EQ(names(1, 10), before);
}

TEST_F(LayerPanelTest, DontAskAgainStopsTheQuestion) {
  const MESSAGES_MODE_SCOPE asking(MESSAGES_INTERACTIVE);
  settings_block.word(SB_CONFIRMATIONS) = CONFIRM_LAYER_DRAG;
  int asked = 0;
  auto answer = [&asked](bool tick) {
    QTimer::singleShot(0, [&asked, tick] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      ++asked;
      dialog->findChild<QCheckBox*>()->setChecked(tick);
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text().contains("Yes")) b->click();
    });
  };
  answer(true);
  ASSERT_TRUE(list.drop_layer_row(6, 8));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(settings_block.word(SB_CONFIRMATIONS) & CONFIRM_LAYER_DRAG, 0);
  ASSERT_TRUE(list.drop_layer_row(6, 8));
  EXPECT_EQ(asked, 1) << "the next drag asks nothing";
  EXPECT_EQ(names(7, 8), "L7 L8 ") << "moved there and back";
}

TEST_F(LayerPanelTest, FilesDroppedOnARowGoOnWithItsLayer) {
  QSignalSpy dropped(&list, &CLayersListBox::files_dropped);
  const QStringList paths{"/tmp/a.gbr", "/tmp/b.gbr", "/tmp/c.drl"};
  auto drop_at = [&](QPoint point) { return list.drop_files_at(point, paths); };
  list.scrollToItem(list.item(9));
  EXPECT_TRUE(drop_at(row_centre(9)));
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped[0][0].toStringList(), paths);
  EXPECT_EQ(dropped[0][1].toInt(), 10);
  EXPECT_EQ(selection_filter.layer, 10);
  list.scrollToBottom();
  EXPECT_FALSE(drop_at(QPoint(5, list.viewport()->height() + 40)));
  EXPECT_EQ(dropped.count(), 1) << "a drop below the rows names no layer";
}

TEST_F(LayerPanelTest, DoubleClicksAndShortcutKeys) {
  list.setCurrentRow(8);  // layer 9 current
  list.setCurrentRow(4);  // then layer 5
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, row_centre(4));
  for (int l = 1; l <= 10; ++l) EXPECT_EQ(layer_is_visible(l), l < 5 || l > 9) << l;
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, row_centre(4));
  for (int l = 1; l <= 10; ++l) EXPECT_TRUE(layer_is_visible(l)) << l;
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
  ASSERT_EQ(layer_panel_settings.layer_list_shortcuts, 1);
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
  EXPECT_EQ(texts.join('|').toStdString(),
            "&Visible (ON)|&Negative|&Scratch|&Color...|SIG...|4: L4...||&Board Layer #7...|Board Layer &ON|"
            "Board Layer O&FF||Se&lect|&Edit|&Paint And Scratch|Only This Visible|Convert To Positive|"
            "P&roperties...||Compact|Combine By Board Number|Shortcuts Enabled");
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  EXPECT_FALSE(menu->actions()[15]->isEnabled()) << "not negative";

  // Board Layer OFF hides every layer of board number 7; frame commands go to the main frame.
  layer_attrs[6].cfg.bnum = 7;
  QSignalSpy posted(&list, &CLayersListBox::frame_command);
  for (QAction* a : menu->actions())
    if (a->text() == "Board Layer O&FF") a->trigger();
  EXPECT_FALSE(layer_is_visible(4));
  EXPECT_FALSE(layer_is_visible(6));
  EXPECT_TRUE(layer_is_visible(5));
  list.run_menu_command(33775);
  list.run_menu_command(33066);
  ASSERT_EQ(posted.count(), 2);
  EXPECT_EQ(posted[0][0].toInt(), 33774);
  EXPECT_EQ(posted[1][0].toInt(), 33066);
}
