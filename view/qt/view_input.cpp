// Mouse, wheel, keyboard, context menu and scroll bars of the main view.

#include <QScrollBar>

#include "view/qt/main_view.h"

void CK4170View::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }
void CK4170View::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }
void CK4170View::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }
void CK4170View::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }
void CK4170View::wheelEvent(QWheelEvent* event) { QWidget::wheelEvent(event); }
void CK4170View::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
void CK4170View::keyReleaseEvent(QKeyEvent* event) { QWidget::keyReleaseEvent(event); }
void CK4170View::contextMenuEvent(QContextMenuEvent* event) { QWidget::contextMenuEvent(event); }
void CK4170View::enterEvent(QEnterEvent* event) { QWidget::enterEvent(event); }
void CK4170View::leaveEvent(QEvent* event) { QWidget::leaveEvent(event); }
// Tab belongs to the view's key map, not to focus chaining.
bool CK4170View::focusNextPrevChild(bool) { return false; }

void CK4170View::set_view_cursor(int) {
  cursor = QCursor(Qt::ArrowCursor);
  setCursor(cursor);
}

void CK4170View::update_scroll_bars() {}
bool CK4170View::scroll_bars_shown() const { return horizontal_bar_ && !horizontal_bar_->isHidden(); }
void CK4170View::show_scroll_bars(bool show) {
  if (horizontal_bar_) horizontal_bar_->setVisible(show);
  if (vertical_bar_) vertical_bar_->setVisible(show);
  place_scroll_bars();
}
void CK4170View::scroll_bar_step(int, int) {}
void CK4170View::scroll_to_bar_position(int) { ++scroll_updates_; }
int CK4170View::key_command(int, int, int, int) { return 0; }
