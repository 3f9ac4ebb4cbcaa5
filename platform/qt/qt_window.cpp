#include "platform/qt/qt_window.h"

#include <QPointer>

namespace platform {

namespace {
QPointer<QWidget>& main_window_pointer() {
  static QPointer<QWidget> window;
  return window;
}
}  // namespace

QWidget* main_window() { return main_window_pointer().data(); }

void set_main_window(QWidget* window) { main_window_pointer() = window; }

}  // namespace platform
