#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/qt/controls.h"
#include "utility/qt/small_dialogs.h"
#include "utility/qt/tests/qt_test_helpers.h"

namespace {

std::vector<int> selected_rows(const QListWidget& list) {
  std::vector<int> rows;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
  QCoreApplication::sendEvent(w, &event);
}

}  // namespace

TEST(ListBoxWSel, CtrlASelectsAllAndCtrlIInvertsEachWithOneNotification) {
  CListBoxWSel list;
  list.addItems({"Apple", "Banana", "Cherry", "Date", "Elder"});
  int notifications = 0;
  QObject::connect(&list, &QListWidget::itemSelectionChanged, [&] { ++notifications; });
  list.item(0)->setSelected(true);
  list.item(2)->setSelected(true);
  list.setCurrentRow(2, QItemSelectionModel::NoUpdate);
  QCoreApplication::processEvents();
  notifications = 0;

  press(&list, Qt::Key_I, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(selected_rows(list), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list.currentRow(), 2) << "inverting keeps the caret";
  EXPECT_EQ(notifications, 1);

  press(&list, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(selected_rows(list), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(notifications, 2);

  press(&list, Qt::Key_A, Qt::NoModifier, "a");  // a plain key is the list box's own
  QCoreApplication::processEvents();
  EXPECT_NE(selected_rows(list).size(), 5u);
}

TEST(ListBoxWSel, SelectedItemsGiveTheirLayers) {
  CListBoxWSel list;
  for (int layer : {3, 7, 12, 200}) {
    auto* item = new QListWidgetItem(QString("Layer %1").arg(layer), &list);
    item->setData(Qt::UserRole, layer);
  }
  list.item(1)->setSelected(true);
  list.item(3)->setSelected(true);
  LAYER_SET set(true);
  layer_set_from_list(set, &list);
  std::string text;
  EXPECT_EQ(set.text(text), "7, 200") << "earlier members are cleared";
  EXPECT_EQ(set.first, 0);
}

TEST(WindowPlacementQt, RestoredAtTheMinimumSizeOnAVisibleScreen) {
  QWidget window;
  ASSERT_TRUE(set_window_placement_min_size(&window, {SHOW_NORMAL, {10, 20, 110, 60}}));
  EXPECT_EQ(window.pos(), QPoint(10, 20));
  EXPECT_EQ(window.size(), QSize(150, 150));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(set_window_placement_min_size(&window, {SHOW_MAXIMIZED, {50000, 50000, 50400, 50300}}));
  EXPECT_TRUE(screen.contains(QRect(window.pos(), window.size()))) << "moved back onto the screen";
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(set_window_placement_min_size(nullptr, {}));
}

namespace {
int step_closes = 0;
class TestStepDialog : public CSingleStepDlg {
 protected:
  void on_close() override { ++step_closes; }
};
}  // namespace

TEST(SingleStep, NextWithoutAWaitBeepsAndAWaitEndsOnNextOrClose) {
  step_closes = 0;
  auto* dialog = new TestStepDialog;
  const QPointer<TestStepDialog> alive(dialog);
  dialog->next_button->click();
  EXPECT_FALSE(dialog->go);
  EXPECT_EQ(platform::headless_ui().beeps(), std::vector<unsigned>{platform::BEEP_STOP});

  QMetaObject::invokeMethod(dialog->next_button, "click", Qt::QueuedConnection);
  dialog->wait_step("Step 1");
  EXPECT_TRUE(dialog->go);
  EXPECT_FALSE(dialog->waiting);
  EXPECT_EQ(dialog->text_control->text(), "Step 1");

  QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
  dialog->wait_step("Step 2");  // closing ends the wait instead of leaving it spinning
  EXPECT_EQ(step_closes, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "the window deletes itself";
}

TEST(AskDialogs, TextAndDontAskAgain) {
  {
    MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
    EXPECT_EQ(ask_yes_dont_ask_again("Layer #3 will be inserted before layer #1.\nAre you sure?"), 1);
    EXPECT_EQ(status_line_text, "Layer #3 will be inserted before layer #1. Are you sure?");
  }
  when_shown<CDontAskAgainDlg>([](CDontAskAgainDlg* d) {
    d->dont_ask->setChecked(true);
    d->no_button->click();
  });
  EXPECT_EQ(ask_yes_dont_ask_again("Move?"), 2) << "No, and do not ask again";

  std::string text = "Old";
  when_shown<CTextDialog>([](CTextDialog* d) {
    EXPECT_EQ(d->edit->text(), "Old");
    d->edit->setText("New label");
    d->accept();
  });
  EXPECT_TRUE(ask_text("Enter the text you want on the button", text));
  EXPECT_EQ(text, "New label");
  when_shown<CTextDialog>([](CTextDialog* d) { d->reject(); });
  EXPECT_FALSE(ask_text("t", text));
  EXPECT_EQ(text, "New label");
}
