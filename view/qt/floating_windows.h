#pragma once
// The program's open modeless tool windows, so that a busy state disables them with the main window,
// layer changes reach them, and the view's keyboard can hand the focus to the newest one. Entries
// whose window has gone are dropped whenever the list is walked.

#include <QDialog>
#include <QEvent>

class QKeyEvent;
class QWidget;

void add_floating_window(QWidget* window);
// Drops dead entries on the way to the window's entry, which it removes.
void remove_floating_window(QWidget* window);
void prune_floating_windows();
void enable_floating_windows(bool enable);
// Posts an event of the type (no parameters) to every listed window that still exists.
void post_to_floating_windows(QEvent::Type type);
// Gives the focus to the most recently added window when there is one, it still exists and it does
// not have the focus already; true when it did.
bool focus_last_floating_window();
bool is_floating_window(const QWidget* window);
int floating_window_count();
// Ctrl+Page Up or Ctrl+Page Down gives the keyboard focus to the main view; true when the key was
// one of them.
bool view_key_to_view(const QKeyEvent* key);

// Base of the modeless tool windows: a tool window of the main window that joins the list when it
// is shown and leaves it when it closes; closing (Escape too) deletes it.
class CFloatingDialog : public QDialog {
 public:
  explicit CFloatingDialog(QWidget* parent = nullptr);
  ~CFloatingDialog() override;
  void reject() override { close(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
