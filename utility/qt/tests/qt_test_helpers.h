#pragma once
// Driving modal dialogs and posting user input in the offscreen Qt tests.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "platform/qt/qt_cancel.h"

// Runs act on the first visible top-level T once the event loop of the modal dialog runs. A dialog
// that never shows closes whatever other modal widget is up, so a broken test fails instead of
// hanging. While no modal widget is up yet (the command still working towards its dialog, slowly on
// a loaded machine) it waits up to `idle_tries` more polls, but never into the next test.
template <class T>
void when_shown(std::function<void(T*)> act, int tries = 50, int idle_tries = 3000,
                const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
  QTimer::singleShot(10, [act, tries, idle_tries, test] {
    if (::testing::UnitTest::GetInstance()->current_test_info() != test) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<T*>(w); dialog && dialog->isVisible()) {
        act(dialog);
        return;
      }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      if (idle_tries > 0) when_shown<T>(act, tries, idle_tries - 1, test);
    } else if (tries > 0) {
      when_shown<T>(act, tries - 1, idle_tries, test);
    } else {
      ADD_FAILURE() << "the expected dialog did not show";
      modal->close();
    }
  });
}

// A left click posted to the widget, as the window system would queue it.
inline void post_click(QWidget* w) {
  const QPointF local(w->rect().center());
  const QPointF global(w->mapToGlobal(w->rect().center()));
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Puts the name into a file dialog's name box as the user types it. selectFile leaves a name box
// that has the focus alone (the dialog of a window that has just closed gets it), and OK then takes
// the folder and the dialog stays up.
inline void type_file_name(QFileDialog* dialog, const QString& name) {
  if (auto* box = dialog->findChild<QLineEdit*>("fileNameEdit")) box->setText(name);
  else dialog->selectFile(name);
}

// The program's own cancel port, whose polls pump the event loop, for the life of the object.
class QT_CANCEL_INSTALLED {
 public:
  QT_CANCEL_INSTALLED() : previous_(platform::set_cancel_port(&cancel_)) {}
  ~QT_CANCEL_INSTALLED() { platform::set_cancel_port(previous_); }
  QT_CANCEL_INSTALLED(const QT_CANCEL_INSTALLED&) = delete;
  QT_CANCEL_INSTALLED& operator=(const QT_CANCEL_INSTALLED&) = delete;

 private:
  platform::QT_CANCEL cancel_;
  platform::CANCEL_PORT* previous_;
};
