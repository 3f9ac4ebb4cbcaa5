/*
 * Keeps a process-wide list of the open modeless tool windows, oldest first, and passes enabling,
 * posted events and the keyboard focus on to them. CFloatingDialog enters itself when it is shown
 * and leaves when it closes or is destroyed, so a dialog derived from it needs no list code. The
 * list owns no window: its entries turn null with their windows, and the functions that walk it
 * skip or erase such entries.
 */
#include "view/qt/floating_windows.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "utility/process_state.h"
#include "view/qt/main_view.h"

namespace {

// Oldest first; a QPointer turns null when its window is destroyed.
std::vector<QPointer<QWidget>>& floating_list() {
  static std::vector<QPointer<QWidget>> list;
  return list;
}

void drop_dead_entries() {
  auto& list = floating_list();
  list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }),
             list.end());
}

// Entries of destroyed windows are dropped before the test, so they do not count as leftover
// state. Clearing forgets the windows without closing them.
const bool registered = register_process_state(
    "floating windows",
    [] {
      drop_dead_entries();
      return floating_list().empty();
    },
    [] { floating_list().clear(); });

}  // namespace

void add_floating_window(QWidget* window) {
  // A window shown again keeps its old place, so it does not become the newest.
  if (window && !is_floating_window(window)) floating_list().emplace_back(window);
}

void remove_floating_window(QWidget* window) {
  auto& list = floating_list();
  for (auto it = list.begin(); it != list.end();) {
    if (it->isNull()) {
      it = list.erase(it);
    } else if (it->data() == window) {
      // The walk can stop here because add_floating_window lets a window in once. Dead entries
      // further on stay until a later walk.
      list.erase(it);
      return;
    } else {
      ++it;
    }
  }
}

void prune_floating_windows() { drop_dead_entries(); }

void enable_floating_windows(bool enable) {
  for (const auto& w : floating_list())
    if (w) w->setEnabled(enable);
}

void post_to_floating_windows(QEvent::Type type) {
  for (const auto& w : floating_list())
    if (w) QCoreApplication::postEvent(w.data(), new QEvent(type));
}

bool focus_last_floating_window() {
  const auto& list = floating_list();
  if (list.empty()) return false;
  // When the newest window is gone or already active, no older one is tried.
  QWidget* last = list.back().data();
  if (!last || last->isActiveWindow()) return false;
  last->activateWindow();
  last->setFocus();
  return true;
}

bool is_floating_window(const QWidget* window) {
  const auto& list = floating_list();
  return std::any_of(list.begin(), list.end(), [&](const QPointer<QWidget>& w) { return w.data() == window; });
}

int floating_window_count() {
  drop_dead_entries();
  return static_cast<int>(floating_list().size());
}

bool view_key_to_view(const QKeyEvent* key) {
  if (!(key->modifiers() & Qt::ControlModifier)) return false;
  if (key->key() != Qt::Key_PageUp && key->key() != Qt::Key_PageDown) return false;
  // The key counts as handled even when there is no view to take the focus.
  if (CK4170View* view = main_view()) view->focus_view();
  return true;
}

CFloatingDialog::CFloatingDialog(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setModal(false);
  // Qt deletes the dialog after it closes, so it must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
}

CFloatingDialog::~CFloatingDialog() { remove_floating_window(this); }

void CFloatingDialog::showEvent(QShowEvent* event) {
  add_floating_window(this);
  QDialog::showEvent(event);
}

void CFloatingDialog::closeEvent(QCloseEvent* event) {
  // QDialog's own close handling would reject(), which closes again here.
  QWidget::closeEvent(event);
  // The deletion follows later, so the entry goes now; the destructor covers a dialog destroyed
  // without closing.
  remove_floating_window(this);
}

void CFloatingDialog::keyPressEvent(QKeyEvent* event) {
  if (view_key_to_view(event)) return;
  // Escape and Return close the window (a focused button takes Return for itself): without a
  // window manager there is no title bar to close it with.
  const int key = event->key();
  auto* button = qobject_cast<QAbstractButton*>(focusWidget());
  if (event->modifiers() == Qt::NoModifier &&
      (key == Qt::Key_Escape || ((key == Qt::Key_Return || key == Qt::Key_Enter) && !button))) {
    close();
    return;
  }
  // Handled before QDialog, which would click the default button instead of the focused one.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button) {
    button->click();
    return;
  }
  QDialog::keyPressEvent(event);
}
