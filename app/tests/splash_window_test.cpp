/*
 * Checks when the splash appears, that a second request keeps the first one, what closes it and
 * that it stays above the main window. The tests share the one global splash window and its
 * enabled flag: show_splash shows nothing until enable_splash(true) has been called. Both fixtures
 * therefore delete a leftover splash and disable the feature on teardown, so that the next test
 * starts with neither.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/splash_window.h"
#include "app/tests/app_test_support.h"

namespace {

// Counts the key presses that reach it.
class KEY_TARGET : public QWidget {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

class SplashTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // splash_window() is null once the splash has closed itself, and deleting null does nothing.
    delete splash_window();
    enable_splash(false);
  }
};

TEST_F(SplashTest, ShowsOnlyWhenEnabledWithAPictureAndOneAtATime) {
  const QPixmap picture = splash_picture("LumoraDlx");
  show_splash(nullptr, picture, SPLASH_SECONDS);
  EXPECT_EQ(splash_window(), nullptr) << "not enabled";
  enable_splash(true);
  show_splash(nullptr, QPixmap(), SPLASH_SECONDS);
  EXPECT_EQ(splash_window(), nullptr) << "no picture";
  show_splash(nullptr, picture, SPLASH_SECONDS);
  CSplashWnd* first = splash_window();
  ASSERT_NE(first, nullptr);
  // The duration goes in as seconds and is kept in milliseconds.
  EXPECT_EQ(first->duration_ms(), 2500);
  EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(first->size(), picture.size());
  show_splash(nullptr, picture, 1.0);
  EXPECT_EQ(splash_window(), first);
}

TEST_F(SplashTest, KeyThatClosesTheSplashDoesNotReachTheWindow) {
  KEY_TARGET window;
  window.show();
  enable_splash(true);
  show_splash(&window, splash_picture("LumoraDlx"), SPLASH_SECONDS);
  ASSERT_NE(splash_window(), nullptr);
  // The key is sent to the window, not to the splash, so the splash has to intercept it on its
  // way.
  QTest::keyClick(&window, Qt::Key_A);
  EXPECT_EQ(window.keys, 0);
  EXPECT_TRUE(QTest::qWaitFor([] { return splash_window() == nullptr; }));
  QTest::keyClick(&window, Qt::Key_A);
  EXPECT_EQ(window.keys, 1);
}

TEST_F(SplashTest, ClosesItselfAfterItsDuration) {
  enable_splash(true);
  // 0.05 seconds is 50 ms; the wait of 2000 ms leaves room for a slow machine.
  show_splash(nullptr, splash_picture("LumoraDlx"), 0.05);
  ASSERT_NE(splash_window(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([] { return splash_window() == nullptr; }, 2000));
}

// On a display (run under Xvfb with QT_QPA_PLATFORM=xcb): the splash the frame shows while it is
// created is seen on top of the frame once the frame has mapped and activated, not under it.
class SplashOverFrame : public FrameTest {
 protected:
  void TearDown() override {
    delete splash_window();
    enable_splash(false);
    FrameTest::TearDown();
  }
};

TEST_F(SplashOverFrame, TheSplashIsSeenAboveTheMainWindow) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "the stacking of windows needs a display";
  enable_splash(true);
  frame->OnCreate();
  CSplashWnd* splash = splash_window();
  ASSERT_NE(splash, nullptr);
  frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  // As a window manager does with the window it activates (Xvfb runs none).
  frame->raise();
  frame->activateWindow();
  // Lets the raise and the activation take effect; the splash must outlast this wait or there is
  // nothing to compare.
  QTest::qWait(300);
  ASSERT_EQ(splash_window(), splash) << "still within its duration";
  const QPoint inside = splash->geometry().topLeft() + QPoint(8, 8);
  // Window 0 is the whole screen, so the grabbed pixel belongs to whichever window is on top
  // there.
  const QImage seen = QGuiApplication::primaryScreen()->grabWindow(0, inside.x(), inside.y(), 1, 1).toImage();
  EXPECT_EQ(seen.pixelColor(0, 0), splash_picture(frame->windowTitle()).toImage().pixelColor(8, 8));
}

}  // namespace
