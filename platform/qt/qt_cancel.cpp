#include "platform/qt/qt_cancel.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace platform {

namespace {

bool is_cancel_key(const QKeyEvent* key) {
  if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Cancel) return true;
  // Ctrl+Break arrives as Ctrl+Pause.
  return key->key() == Qt::Key_Pause && (key->modifiers() & Qt::ControlModifier);
}

bool is_user_input(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture: return true;
    default: return false;
  }
}

bool takes_input_while_busy(QObject* receiver) {
  auto* widget = qobject_cast<QWidget*>(receiver);
  return widget && widget->window()->property(QT_CANCEL::INPUT_WHILE_BUSY).toBool();
}

}  // namespace

QT_CANCEL::QT_CANCEL() { QCoreApplication::instance()->installEventFilter(this); }

QT_CANCEL::~QT_CANCEL() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool QT_CANCEL::pump_messages() {
  ++pumping_;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --pumping_;
  return !quitting_;
}

bool QT_CANCEL::escape_pressed() {
  pump_messages();
  const bool cancel = cancel_requested_;
  cancel_requested_ = false;
  return cancel;
}

// The render pass asks right after its cancel poll, whose pump saw any wheel turn.
bool QT_CANCEL::wheel_turn_waiting() {
  const bool turned = wheel_turned_;
  wheel_turned_ = false;
  return turned;
}

bool QT_CANCEL::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) quitting_ = true;
  if (pumping_ == 0 || !is_user_input(event->type())) return false;
  if (event->type() == QEvent::KeyPress && is_cancel_key(static_cast<QKeyEvent*>(event))) {
    cancel_requested_ = true;
    return true;
  }
  if (takes_input_while_busy(watched)) return false;
  if (event->type() == QEvent::Wheel) wheel_turned_ = true;
  // An accepted override keeps the shortcut map from firing a menu command for the key.
  if (event->type() == QEvent::ShortcutOverride) event->accept();
  // Input reaches a widget after its window: let the window pass it on and stop it at the widget.
  if (!watched->isWidgetType() && event->type() != QEvent::ShortcutOverride && event->type() != QEvent::Shortcut)
    return false;
  return true;
}

void post_outside_operations(QObject* context, const std::function<void()>& command) {
  // An operation's cancel poll dispatches posted calls too: the command waits for the next pass.
  QMetaObject::invokeMethod(
      context,
      [context, command] {
        if (cancel_port().pumping()) post_outside_operations(context, command);
        else command();
      },
      Qt::QueuedConnection);
}

void connect_menu_command(QAction* action, QObject* context, std::function<void()> command) {
  // Posted to the context: the menu and its rows may be gone by then.
  QObject::connect(action, &QAction::triggered, context,
                   [context, command = std::move(command)] { post_outside_operations(context, command); });
}

}  // namespace platform
