#pragma once
// The desktop's windows behind the automation commands: the hosted dialog, the main window and its
// work area, the status and debug log windows (text windows beside the dialog), delayed calls as
// timers and the view's redraw.

#include <QPointer>
#include <QWidget>

#include "analysis/automation_host.h"

class CShowTextDialog;

class QT_AUTOMATION_HOST final : public AUTOMATION_HOST {
 public:
  explicit QT_AUTOMATION_HOST(QWidget* main_window);
  ~QT_AUTOMATION_HOST() override;

  void show_dialog(WINDOW_SHOW how) override;
  void set_dialog_caption(const std::string& caption) override;
  bool place_dialog(const SCREEN_RECT& normal) override;
  void show_main_window(WINDOW_SHOW how, bool to_front) override;
  void set_main_window_compact(bool compact) override;
  bool place_main_window(const SCREEN_RECT& normal) override;
  bool work_area(SCREEN_RECT& out) override;
  bool main_window_ready() override;
  void show_status_window(const std::string& text) override;
  void close_status_window() override;
  bool status_window_open() override { return status_window_ != nullptr; }
  std::function<void(const std::string&)> open_log_window() override;
  void close_log_window() override;
  void call_later(int milliseconds, std::function<void()> fn) override;
  void redraw_view() override;

  // The status window's text, empty while it is closed.
  std::string status_window_text() const;

 private:
  QPointer<QWidget> main_window_;
  QRect compact_normal_;  // the main window's placement before compact mode
  CShowTextDialog* status_window_ = nullptr;
  CShowTextDialog* log_window_ = nullptr;
};

// Shows the widget as asked.
void show_window(QWidget* window, WINDOW_SHOW how);
// A screen rectangle as Qt's (right and bottom exclusive) and back.
QRect qt_rect(const SCREEN_RECT& r);
SCREEN_RECT screen_rect(const QRect& r);
