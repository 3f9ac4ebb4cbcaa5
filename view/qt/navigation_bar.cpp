/*
 * Draws a small overview of the data and turns clicks, drags and keys in it into moves of the main
 * view. The handlers here only translate Qt events: logic_ holds the drag state, plans each
 * picture and receives the clicks and bands. Painting has two layers, a cached picture_ that is
 * rebuilt when logic_ asks for it, and a rubber band XORed over it in the window. A closed bar
 * deletes itself later, so the global pointer is cleared in closeEvent and a new bar may exist
 * before the old one is gone.
 */
#include "view/qt/navigation_bar.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "utility/process_state.h"
#include "view/background_extents.h"
#include "view/overlays.h"
#include "view/qt/floating_windows.h"
#include "view/qt/main_view.h"
#include "view/qt/view_host.h"
#include "view/transform.h"

CNavBar* navigation_bar = nullptr;
bool navigation_bar_shown = false;

namespace {

// Empty until a bar has been closed; the constructor then keeps its default size.
QByteArray& saved_placement() {
  static QByteArray placement;
  return placement;
}

// The first function tells whether the bar's state is at its default, the second puts it back. The
// destructor nulls navigation_bar, so the reset need not.
const bool registered = register_process_state(
    "navigation bar", [] { return navigation_bar == nullptr && !navigation_bar_shown; },
    [] {
      delete navigation_bar;
      navigation_bar_shown = false;
      saved_placement().clear();
    });

void focus_main_view() {
  if (CK4170View* view = main_view()) view->focus_view();
}

// QRect takes both corners as inside: xmin 0 and xmax 10 give a width of 11.
QRect client_rect(const lRECT& r) { return QRect(QPoint(r.xmin, r.ymin), QPoint(r.xmax, r.ymax)); }

// The pixels of 1.4 mm on the screen.
int drag_threshold(double pixels_per_mm) { return static_cast<int>(std::nearbyint(1.4 * pixels_per_mm)); }

// F12 counts only with Shift; without it the result is false, although out has been set, and the
// key goes on to QDialog.
bool key_of(int qt_key, bool shift, NAV_BAR_KEY& out) {
  switch (qt_key) {
    case Qt::Key_PageUp: out = NAV_BAR_KEY::page_up; return true;
    case Qt::Key_PageDown: out = NAV_BAR_KEY::page_down; return true;
    case Qt::Key_Home: out = NAV_BAR_KEY::home; return true;
    case Qt::Key_Left: out = NAV_BAR_KEY::left; return true;
    case Qt::Key_Up: out = NAV_BAR_KEY::up; return true;
    case Qt::Key_Right: out = NAV_BAR_KEY::right; return true;
    case Qt::Key_Down: out = NAV_BAR_KEY::down; return true;
    case Qt::Key_F12: out = NAV_BAR_KEY::shift_f12; return shift;
    default: return false;
  }
}

}  // namespace

CNavBar::CNavBar(QWidget* parent) : QDialog(parent, Qt::Tool) {
  // Held for the bar's whole life, so that the extents stay current while it is open.
  extents_ = hold_extents_task(true);
  setWindowTitle("Navigation");
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  // Qt no longer clears the background, so paintEvent has to cover the window itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(206, 106);
  if (!saved_placement().isEmpty()) restoreGeometry(saved_placement());
  add_floating_window(this);
}

CNavBar::~CNavBar() {
  remove_floating_window(this);
  hold_extents_task(false);
  // By the time a closed bar is deleted the pointer may already belong to its successor, which
  // must stay.
  if (navigation_bar == this) navigation_bar = nullptr;
}

void CNavBar::render_picture(const NAV_BAR_PAINT& plan) {
  picture_ = QImage(size(), QImage::Format_RGB32);
  picture_.fill(palette().color(QPalette::Window));
  QPainter painter(&picture_);
  if (plan.extents_shown) painter.fillRect(client_rect(plan.extents), QColor(0x00, 0xFF, 0x00));
  if (plan.view_outline_shown) {
    painter.setPen(Qt::black);
    // A one pixel pen draws drawRect's right and bottom edges one pixel outside the QRect. Corners
    // 0 and 10 shrink to 0 and 9, which puts the far edge back on 10.
    painter.drawRect(client_rect(plan.view_outline).normalized().adjusted(0, 0, -1, -1));
  }
}

void CNavBar::paintEvent(QPaintEvent*) {
  const double aspect = view_values.pixel_scale_y != 0 ? view_values.pixel_scale_x / view_values.pixel_scale_y : 1.0;
  NAV_BAR_PAINT plan;
  // While dragging the picture stays as it was, so that the band has a steady ground.
  if (logic_.plan_paint(width(), height(), screen_transform.visible, *extents_, aspect, plan)) {
    render_picture(plan);
    band_shown_ = false;
  }
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
  if (logic_.drag_state() == NAV_BAR_LOGIC::DRAGGING && band_shown_) {
    // White XOR inverts the ground, so the band shows on any colour: green 00FF00 becomes FF00FF.
    // The picture is copied afresh first, so no old band needs erasing.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::white);
    painter.drawRect(client_rect(logic_.band()));
  }
}

void CNavBar::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  update();
}

void CNavBar::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = event->position().toPoint();
  // Each axis has its own threshold: at 4 pixels per mm, 1.4 * 4 = 5.6 rounds to 6 pixels.
  switch (logic_.mouse_move({p.x(), p.y()}, drag_threshold(view_values.screen_pixels_per_mm_x),
                            drag_threshold(view_values.screen_pixels_per_mm_y))) {
    case NAV_BAR_LOGIC::MOVE::nothing: break;
    // repaint() runs paintEvent before it returns; update() would only queue it, and the next move
    // could arrive with the drag state unchanged.
    case NAV_BAR_LOGIC::MOVE::begin_drag:
      repaint();  // the picture without the view outline; the paint moves the drag on
      break;
    case NAV_BAR_LOGIC::MOVE::band:
      band_shown_ = true;
      update();
      break;
  }
}

void CNavBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  logic_.button_up({p.x(), p.y()});
  band_shown_ = false;
  update();
}

void CNavBar::keyPressEvent(QKeyEvent* event) {
  NAV_BAR_KEY key;
  if (!key_of(event->key(), event->modifiers() & Qt::ShiftModifier, key)) {
    // Escape and Return close the bar: without a window manager there is no title bar to close it.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      close();
      return;
    }
    QDialog::keyPressEvent(event);
    return;
  }
  const NAV_BAR_KEY_ACTION action = nav_bar_key_action(key, event->modifiers() & Qt::ControlModifier);
  if (action.focus_view) focus_main_view();
  if (action.command != 0) view_host::post_command(static_cast<int>(action.command));
  if (action.pan_direction != 0) step_crosshair(false, 0.9, action.pan_direction);
}

void CNavBar::closeEvent(QCloseEvent* event) {
  // The window is deleted later: a bar asked for meanwhile is a new one.
  if (navigation_bar == this) navigation_bar = nullptr;
  remove_floating_window(this);
  saved_placement() = saveGeometry();
  navigation_bar_shown = false;
  // QDialog::closeEvent is bypassed because it calls reject(), which here is close() again.
  QWidget::closeEvent(event);
}

void show_navigation_bar(bool show, bool keep_focus, QWidget* parent) {
  navigation_bar_shown = show;
  if (!show) {
    if (navigation_bar) navigation_bar->close();
    return;
  }
  if (!navigation_bar) {
    navigation_bar = new CNavBar(parent);
    navigation_bar->show();
  }
  navigation_bar_shown = true;
  if (!keep_focus) focus_main_view();
}

void refresh_navigation_bar(bool force) {
  if (!navigation_bar) return;
  // The test sees only the main view's window, so a change of the data extents alone needs force.
  if (force || navigation_bar->logic().needs_refresh(screen_transform.visible)) navigation_bar->update();
}
