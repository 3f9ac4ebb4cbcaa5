/*
 * Turns event traffic into calls of one callback. The filter on the application object sets
 * wanted_, the dispatcher's aboutToBlock signal starts the timer, and run_pass stores the
 * callback's answer in wanted_, so a true answer arms the timer again the next time the loop is
 * about to block.
 */
#include "app/idle_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

IDLE_PUMP::IDLE_PUMP(IDLE_FUNCTION idle) : idle_(std::move(idle)) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &IDLE_PUMP::run_pass);
  QCoreApplication::instance()->installEventFilter(this);
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IDLE_PUMP::loop_about_to_block);
}

IDLE_PUMP::~IDLE_PUMP() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool IDLE_PUMP::eventFilter(QObject* watched, QEvent* event) {
  const bool own_timer = watched == &timer_ && event->type() == QEvent::Timer;
  // Timers of other objects and the paint and layout requests they cause do not wake the idle pass:
  // the loop would otherwise never rest.
  const QEvent::Type type = event->type();
  if (!own_timer && type != QEvent::Timer && type != QEvent::UpdateRequest && type != QEvent::Paint &&
      type != QEvent::LayoutRequest && type != QEvent::DeferredDelete) {
    // Resets the count only from rest. Events arriving between passes leave it rising: after a
    // pass with 2 the next gets 3, not 0.
    if (!wanted_) count_ = 0;
    wanted_ = true;
  }
  return false;
}

void IDLE_PUMP::loop_about_to_block() {
  if (wanted_ && !timer_.isActive()) timer_.start();
}

void IDLE_PUMP::run_pass() {
  if (!wanted_) return;
  wanted_ = idle_(count_++);
}
