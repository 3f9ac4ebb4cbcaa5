#pragma once
// The splash window shown while the frame comes up, and Help > About. The splash is frameless, closes
// itself after its duration, and the first key or mouse press closes it early without reaching the
// window below.

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

constexpr double SPLASH_SECONDS = 2.5;

// Installed on the application while the splash shows: a key or mouse press closes it and is swallowed.
class SPLASH_INPUT_FILTER : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class CSplashWnd : public QWidget {
 public:
  CSplashWnd(const QPixmap& picture, int duration_ms, QWidget* owner);
  ~CSplashWnd() override;

  int duration_ms() const { return duration_ms_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The owner's showing and activation: the splash comes back on top of it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap picture_;
  int duration_ms_;
  QTimer timer_;
  SPLASH_INPUT_FILTER input_filter_;
};

void enable_splash(bool on);
// Shows the picture centred for the seconds given, when the splash is enabled and none shows; a
// picture that cannot be read shows nothing.
void show_splash(QWidget* owner, const QPixmap& picture, double seconds);
// The splash while it shows, else null.
CSplashWnd* splash_window();
// The program's splash picture: its name and version on a plain panel.
QPixmap splash_picture(const QString& application_name);
// True when the event closed the splash (the event must not be passed on).
bool splash_pre_translate(const QEvent* event);

// Help > About: the product, its version and the maker's addresses.
void show_about_box(QWidget* parent);
