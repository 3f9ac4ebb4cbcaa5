#pragma once
// The progress dialog of the desktop program and the Qt progress display port that shows it.

#include <QDialog>
#include <QPointer>

#include "platform/progress_dialog_port.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Modeless, with a caption, one text line, a progress bar that shows once an operation gives it a
// range or a position (the netlist engine's runs), and Cancel; no close button. Cancel, Escape and a
// close request all ask for the cancel, which the operation throws from its next progress call or
// cancel poll. The dialog has no parent widget: the busy state disables (or minimises) the main
// window meanwhile, and the dialog must stay usable and visible.
class CProgressDialog : public QDialog {
 public:
  explicit CProgressDialog(const QString& title);

  QLabel* text_control() const { return text_; }
  QProgressBar* progress_bar() const { return bar_; }
  QPushButton* cancel_button() const { return cancel_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

class QT_PROGRESS_DIALOG : public platform::PROGRESS_DIALOG_PORT {
 public:
  ~QT_PROGRESS_DIALOG() override;
  void open(const std::string& title, platform::WINDOW* owner) override;
  void set_text(const std::string& text) override;
  void set_range(int maximum) override;
  void set_position(int position) override;
  void close() override;
  void begin_wait_cursor() override;
  void end_wait_cursor() override;

  CProgressDialog* dialog() const { return dialog_.data(); }

 private:
  QPointer<CProgressDialog> dialog_;
  int wait_depth_ = 0;
};
