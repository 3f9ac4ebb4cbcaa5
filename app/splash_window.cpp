/*
 * Shows one splash window at a time, tracked by a guarded pointer that turns null when the window
 * is deleted. Enabling must come first, as showing does nothing until then. From there the
 * splash's own timer and a filter on the whole application race to the same closing function, and
 * whichever comes first clears the pointer. The about box at the end shares none of this state.
 */
#include "app/splash_window.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>

#include <utility>

#include "app/design_check_mail.h"
#include "dialogs/about_dialog.h"
#include "utility/process_state.h"
#include "version.h"

namespace {

bool splash_enabled = false;
QPointer<CSplashWnd> the_splash;

// The reset deletes the window directly, since close() would leave the deletion to a later event
// loop pass; the deletion nulls the pointer, so the check holds again.
const bool registered = register_process_state(
    "splash", [] { return !splash_enabled && the_splash.isNull(); },
    [] {
      splash_enabled = false;
      delete the_splash.data();
    });

// Reached from the timer and from a key or mouse press: the later of the two finds the pointer
// null and closes nothing.
void close_splash() {
  // Gone at once for the program; the window itself is deleted once its events are done.
  if (the_splash) std::exchange(the_splash, nullptr)->close();
  if (QWidget* main = QApplication::activeWindow()) main->update();
}

}  // namespace

CSplashWnd::CSplashWnd(const QPixmap& picture, int duration_ms, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(picture),
      duration_ms_(duration_ms) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Shown before the frame, the splash would end up under it once the frame maps and activates: it
  // is raised again after each of those, as a window owned by the frame stays above it.
  if (owner) owner->window()->installEventFilter(this);
  setObjectName("Splash");
  // In logical pixels: an 840 x 440 picture with a device ratio of 2 gives a 420 x 220 window.
  setFixedSize(picture_.deviceIndependentSize().toSize());
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &close_splash);
  timer_.start(duration_ms_);
  // On the application, not on this widget, so that a press meant for another of the program's
  // windows is seen too.
  qApp->installEventFilter(&input_filter_);
}

CSplashWnd::~CSplashWnd() { qApp->removeEventFilter(&input_filter_); }

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
    // Queued: the frame's window is mapped after its show event.
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) raise();
    });
  return QWidget::eventFilter(watched, event);
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

QPixmap splash_picture(const QString& application_name) {
  QPixmap picture(420, 220);
  picture.fill(QColor(0x1F, 0x3A, 0x5F));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont title = painter.font();
  title.setPointSize(24);
  title.setBold(true);
  painter.setFont(title);
  // The two rectangles overlap but their centres do not: the name is centred at y = 90 (height
  // 180), the version at y = 160 (100 to 220).
  painter.drawText(picture.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, application_name);
  QFont version = painter.font();
  version.setPointSize(11);
  version.setBold(false);
  painter.setFont(version);
  painter.drawText(picture.rect().adjusted(0, 100, 0, 0), Qt::AlignCenter,
                   QString("Version %1").arg(LUMORA_VERSION_TEXT));
  return picture;
}

void enable_splash(bool on) { splash_enabled = on; }

CSplashWnd* splash_window() { return the_splash; }

void show_splash(QWidget* owner, const QPixmap& picture, double seconds) {
  if (!splash_enabled || the_splash || picture.isNull()) return;
  // Fractions of a millisecond are dropped: 2.5 seconds gives 2500.
  the_splash = new CSplashWnd(picture, static_cast<int>(seconds * 1000), owner);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = the_splash->rect();
    area.moveCenter(screen->availableGeometry().center());
    the_splash->move(area.topLeft());
  }
  the_splash->show();
  // Painted now, before the frame goes on with its start-up.
  the_splash->repaint();
}

bool splash_pre_translate(const QEvent* event) {
  if (!the_splash) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    // Only the press is swallowed; its release still goes through.
    case QEvent::NonClientAreaMouseButtonPress: close_splash(); return true;
    default: return false;
  }
}

bool SPLASH_INPUT_FILTER::eventFilter(QObject* watched, QEvent* event) {
  return splash_pre_translate(event) || QObject::eventFilter(watched, event);
}

void show_about_box(QWidget* parent) {
  ABOUT_TEXTS texts;
  texts.application_name = QApplication::applicationDisplayName().toStdString();
  if (texts.application_name.empty()) texts.application_name = "LumoraDlx";
  texts.version = std::to_string(LUMORA_VERSION_MAJOR) + "." + std::to_string(LUMORA_VERSION_MINOR) + "." +
                  std::to_string(LUMORA_VERSION_PATCH);
  texts.web_host = "quenterra.example";
  texts.telephone = "+1 555 0100";
  texts.support_mail = support_address();
  CAboutDlg dialog(texts, parent);
  // Blocks until the box is closed, so the local texts outlast it.
  dialog.exec();
}
