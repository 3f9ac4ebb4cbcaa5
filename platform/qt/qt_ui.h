#pragma once
// Qt user-interface port: QMessageBox for boxes, QApplication::beep, the main window's QStatusBar.

#include <QPointer>
#include <QString>

#include "platform/ui_port.h"

class QFontMetrics;
class QLabel;
class QStatusBar;
class QWidget;

namespace platform {

// The prompt in whole words that fit the width, "..." after the last one when some are left out.
QString fit_prompt_to_width(const QString& text, const QFontMetrics& metrics, int width);

class QT_UI : public UI_PORT {
 public:
  BoxAnswer message_box(const std::string& caption, const std::string& text, unsigned flags) override;
  void beep(unsigned kind) override;
  bool set_status_pane(int pane, const std::string& text) override;
  std::string application_title() const override;

  // The window that owns message boxes (the main frame); may be null.
  void set_owner(QWidget* owner) { owner_ = owner; }
  // The status bar whose pane 0 (prompt) and pane 1 (message) the system writes. Creates the two labels.
  void attach_status_bar(QStatusBar* bar);

 private:
  QPointer<QWidget> owner_;
  QPointer<QStatusBar> status_bar_;
  QPointer<QLabel> panes_[2];
};

}  // namespace platform
