/*
 * Turns the automation commands' window requests into calls on Qt widgets. The dialog is looked up
 * anew on each request and the main window is held by a guarded pointer, so a missing window makes
 * a request do nothing or return false. The status and log windows are each tracked by a member
 * pointer that is non-null while the window counts as open. Destroying the host closes both.
 */
#include "app/automation_window_host.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <utility>

#include "app/app_state.h"
#include "app/tenderix_dialog.h"
#include "dialogs/generic_dialogs.h"
#include "view/qt/main_view.h"

namespace {

constexpr const char* STATUS_WINDOW_TITLE = "Zorvik DFM";
constexpr const char* LOG_WINDOW_TITLE = "Zorvik DFM log";

}  // namespace

QRect qt_rect(const SCREEN_RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Built from left plus width because QRect::right() is one less: for a 1920 wide rectangle at 0 it
// gives 1919, while the exclusive edge is 1920.
SCREEN_RECT screen_rect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

void show_window(QWidget* window, WINDOW_SHOW how) {
  if (!window) return;
  switch (how) {
    case WINDOW_SHOW::MINIMIZE: window->showMinimized(); break;
    case WINDOW_SHOW::MAXIMIZE: window->showMaximized(); break;
    case WINDOW_SHOW::RESTORE:
    case WINDOW_SHOW::SHOW_NORMAL: window->showNormal(); break;
  }
}

QT_AUTOMATION_HOST::QT_AUTOMATION_HOST(QWidget* main_window) : main_window_(main_window) {}

QT_AUTOMATION_HOST::~QT_AUTOMATION_HOST() {
  close_status_window();
  close_log_window();
}

void QT_AUTOMATION_HOST::show_dialog(WINDOW_SHOW how) { show_window(tenderix_dialog(), how); }

void QT_AUTOMATION_HOST::set_dialog_caption(const std::string& caption) {
  if (CTenderixDlg* dialog = tenderix_dialog()) dialog->setWindowTitle(QString::fromStdString(caption));
}

bool QT_AUTOMATION_HOST::place_dialog(const SCREEN_RECT& normal) {
  CTenderixDlg* dialog = tenderix_dialog();
  if (!dialog) return false;
  // Leaves the minimized or maximized state first, so that the geometry set next applies to a
  // normal window.
  dialog->showNormal();
  dialog->setGeometry(qt_rect(normal));
  return true;
}

void QT_AUTOMATION_HOST::show_main_window(WINDOW_SHOW how, bool to_front) {
  show_window(main_window_, how);
  if (to_front && main_window_) {
    main_window_->raise();
    main_window_->activateWindow();
  }
}

void QT_AUTOMATION_HOST::set_main_window_compact(bool compact) {
  if (!main_window_) return;
  if (compact) {
    // normalGeometry is the placement outside the maximized or minimized state, so the right
    // rectangle is kept even if the window is maximized now.
    compact_normal_ = main_window_->normalGeometry();
    main_window_->showMinimized();
  } else {
    main_window_->showNormal();
    // Without an earlier compact call the rectangle is still invalid, and the window is only shown
    // normally.
    if (compact_normal_.isValid()) main_window_->setGeometry(compact_normal_);
  }
}

bool QT_AUTOMATION_HOST::place_main_window(const SCREEN_RECT& normal) {
  if (!main_window_) return false;
  main_window_->showNormal();
  main_window_->setGeometry(qt_rect(normal));
  return true;
}

bool QT_AUTOMATION_HOST::work_area(SCREEN_RECT& out) {
  QScreen* screen = main_window_ ? main_window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return false;
  out = screen_rect(screen->availableGeometry());
  return true;
}

bool QT_AUTOMATION_HOST::main_window_ready() { return app_stage >= 2; }

void QT_AUTOMATION_HOST::show_status_window(const std::string& text) {
  if (status_window_) {
    status_window_->set_text(text);
    return;
  }
  // The dialog receives the address of status_window_, the pointer the other methods test, and the
  // hosted dialog as its parent.
  new CShowTextDialog(STATUS_WINDOW_TITLE, text, &status_window_, tenderix_dialog());
}

// The pointer is emptied before close() runs, so code called from there already sees the window as
// closed. Calling this with no window open does nothing.
void QT_AUTOMATION_HOST::close_status_window() {
  // The window deletes itself later; it is closed from now on.
  if (CShowTextDialog* window = std::exchange(status_window_, nullptr)) window->close();
}

std::string QT_AUTOMATION_HOST::status_window_text() const { return status_window_ ? status_window_->text() : ""; }

// The returned function uses this host, so it must not be called after the host is gone. It tests
// log_window_ for each line, and lines that arrive while no log window is open are dropped.
std::function<void(const std::string&)> QT_AUTOMATION_HOST::open_log_window() {
  if (!log_window_) new CShowTextDialog(LOG_WINDOW_TITLE, "", &log_window_, main_window_);
  // Each command line is a line of its own in the window.
  return [this](const std::string& line) {
    if (log_window_) log_window_->append_text(line.ends_with('\n') ? line : line + "\n");
  };
}

void QT_AUTOMATION_HOST::close_log_window() {
  if (CShowTextDialog* window = std::exchange(log_window_, nullptr)) window->close();
}

// With the application object as context, a call still pending when that object is destroyed is
// not made.
void QT_AUTOMATION_HOST::call_later(int milliseconds, std::function<void()> fn) {
  QTimer::singleShot(milliseconds, qApp, std::move(fn));
}

void QT_AUTOMATION_HOST::redraw_view() {
  if (CK4170View* view = main_view()) view->invalidate_view();
}
