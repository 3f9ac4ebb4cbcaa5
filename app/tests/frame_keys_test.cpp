// The keyboard in the main frame: each top menu takes its own Alt letter, and the menu commands'
// shortcuts reach their handlers while the view has the focus, whatever state the menus were last
// shown in.

#include <QAction>
#include <QMenuBar>
#include <QTest>

#include <map>
#include <memory>

#include "app/dialog_bars.h"
#include "app/main_frame.h"
#include "app/main_view.h"
#include "app/tests/app_test_support.h"
#include "app/tests/window_job_test.h"
#include "dialogs/layer_list.h"
#include "edit/copy_move.h"
#include "edit/tests/edit_test_support.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"

namespace {

using FrameKeys = FrameTest;
using FrameKeysInTheWindow = WindowJobTest;

}  // namespace

// Collects the letter after the ampersand of every top menu title. Letters are compared in upper
// case, so "&s" and "&S" would clash.
TEST_F(FrameKeys, EachTopMenuTakesItsOwnAltLetter) {
  std::map<QChar, QString> taken;
  for (QAction* top : frame->menuBar()->actions()) {
    const QString title = top->text();
    const qsizetype amp = title.indexOf('&');
    // Has to be fatal: without an ampersand, or with one at the very end, there is no letter to
    // read below.
    ASSERT_TRUE(amp >= 0 && amp + 1 < title.size()) << title.toStdString() << " has no mnemonic";
    const QChar letter = title.at(amp + 1).toUpper();
    // emplace leaves an existing entry alone, so on a clash taken[letter] still names the menu
    // that had the letter first.
    EXPECT_TRUE(taken.emplace(letter, title).second) << title.toStdString() << " and " << taken[letter].toStdString()
                                                     << " both take Alt+" << QString(letter).toStdString();
  }
  EXPECT_EQ(taken[QChar('S')], "&Select");
}

// The edit is made by a direct call after the window is up and no menu is opened afterwards, so
// the shortcut has to work without a menu refreshing its Undo item.
TEST_F(FrameKeys, CtrlZInTheViewUndoesAnEditMadeSinceTheMenusWereShown) {
  install_edit_engine();
  CK4170View* view = frame->view() ? frame->view() : frame->create_view();
  frame->resize(800, 600);
  frame->show();
  // The window has to be exposed and active before the view can really hold the keyboard focus.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  frame->activateWindow();
  view->setFocus();
  QApplication::processEvents();

  const uint32_t d10 = round_aperture(10, 100);
  add_pad(1, 1, 1, d10, 0, 0);
  const std::string before = dump_job();
  // copy_selection takes its distance from this global, which is cleared again right after the
  // call.
  move_delta = {500, 0};
  ASSERT_EQ(copy_selection(COPY_MODE_MOVE, 0), 1);
  move_delta = {};
  ASSERT_TRUE(undo_available());
  // Without a real change the comparison after Ctrl+Z would pass even if the key did nothing.
  ASSERT_NE(dump_job(), before);

  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(dump_job(), before) << "Ctrl+Z took the move back";
  // The move was the only undo step, so one key press empties the undo list.
  EXPECT_FALSE(undo_available());
}

// Ctrl+PgUp / Ctrl+PgDn and Alt+Enter are the frame's: they act with the focus in the layer list or
// in the zoom box as they do in the view.
TEST_F(FrameKeysInTheWindow, CtrlPageKeysAndAltEnterActFromTheLayerListAndTheZoomBox) {
  add_pad(1, 1, 1, round_aperture(10, 100), 0, 0);
  ASSERT_NE(frame->layer_list(), nullptr);
  ASSERT_NE(frame->dialog_bars(), nullptr);
  // Reports whether the focus really arrived, since a key sent to a widget without it would prove
  // nothing.
  const auto focus_in = [](QWidget* widget) {
    widget->setFocus();
    QApplication::processEvents();
    return widget->hasFocus();
  };
  for (QWidget* widget :
       {static_cast<QWidget*>(frame->layer_list()), static_cast<QWidget*>(frame->dialog_bars()->zoom_edit)}) {
    SCOPED_TRACE(widget->metaObject()->className());
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown}) {
      // The focus is set anew for every key because the page keys move it to the view.
      ASSERT_TRUE(focus_in(widget));
      QTest::keyClick(widget, key, Qt::ControlModifier);
      QApplication::processEvents();
      EXPECT_TRUE(view->hasFocus()) << "Ctrl+" << (key == Qt::Key_PageUp ? "PgUp" : "PgDn");
    }
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      ASSERT_TRUE(focus_in(widget));
      // Clears the recorded message boxes, so the count of one below belongs to this key alone.
      platform::headless_ui().reset();
      const bool visible = layer_is_visible(1);
      QTest::keyClick(widget, key, Qt::AltModifier);
      QApplication::processEvents();
      const auto& boxes = platform::headless_ui().boxes();
      ASSERT_EQ(boxes.size(), 1u) << "Alt+" << (key == Qt::Key_Return ? "Return" : "Enter");
      EXPECT_EQ(boxes[0].caption, "Job properties");
      EXPECT_EQ(layer_is_visible(1), visible) << "the list's own Enter did not run as well";
    }
  }
  platform::headless_ui().reset();
}
