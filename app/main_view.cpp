#include "app/main_view.h"

#include <QPalette>

CK4170View::CK4170View(QWidget* parent) : QWidget(parent) {
  setObjectName("MainView");
  setFocusPolicy(Qt::StrongFocus);
  // A black board surface, as the layers will be drawn on it.
  QPalette surface = palette();
  surface.setColor(QPalette::Window, Qt::black);
  setPalette(surface);
  setAutoFillBackground(true);
}

void CK4170View::scroll_to_bar_position(int bar) {
  (void)bar;
  ++scroll_updates_;
}
