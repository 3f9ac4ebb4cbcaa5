#pragma once
// The idle pass: when the event loop has drained its events it runs the idle function with a rising
// count through a zero timer, pass after pass while the function says work remains; then it waits
// for the next event that is not its own timer before it starts again at count 0.

#include <QObject>
#include <QTimer>

#include <functional>

class IDLE_PUMP : public QObject {
 public:
  using IDLE_FUNCTION = std::function<bool(int count)>;

  // Watches the application's events and its event dispatcher (both must exist).
  explicit IDLE_PUMP(IDLE_FUNCTION idle);
  ~IDLE_PUMP() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loop_about_to_block();
  void run_pass();

  IDLE_FUNCTION idle_;
  QTimer timer_;
  int count_ = 0;
  bool wanted_ = true;  // an event arrived since the last pass said it was done
};
