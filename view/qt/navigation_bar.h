#pragma once
// The navigation bar: a small tool window with an overview of the board (the data extents in green,
// the main view's window as a black outline). A click centres the main view there, a dragged band
// zooms it onto the band, and the page, home and arrow keys zoom and pan it.

#include <QDialog>
#include <QImage>
#include <QRect>

#include "view/navigation_bar_logic.h"

class CNavBar : public QDialog {
 public:
  explicit CNavBar(QWidget* parent = nullptr);
  ~CNavBar() override;

  const NAV_BAR_LOGIC& logic() const { return logic_; }
  // The last painted picture (the overview without the rubber band).
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override { close(); }

 private:
  void render_picture(const NAV_BAR_PAINT& plan);

  const lRECT* extents_;
  NAV_BAR_LOGIC logic_;
  QImage picture_;
  bool band_shown_ = false;
};

// The one bar, null when closed.
extern CNavBar* navigation_bar;
// The shown flag the profile keeps, and the placement a closed bar is reopened at.
extern bool navigation_bar_shown;
// Shows (creating it when needed; unless keep_focus the main view gets the focus back) or closes the
// bar, and records the choice as the shown flag.
void show_navigation_bar(bool show, bool keep_focus, QWidget* parent = nullptr);
// Repaints the bar when it exists: always with force, else only when the main view's window moved
// since its last paint.
void refresh_navigation_bar(bool force);
