#pragma once
// The navigation windows that step through the view's navigation places, and the drawing of those
// places over the main view in XOR.

#include <QPointer>
#include <array>

#include "view/point_navigation.h"
#include "view/qt/floating_windows.h"

class CK4170View;
class QLabel;
class QPushButton;

// Control ids of the navigation windows' buttons.
enum : int {
  IDC_NAV_FIRST = 1005,
  IDC_NAV_NEXT = 1604,
  IDC_NAV_PREVIOUS = 1605,
  IDC_NAV_CLOSEST = 1010,
  IDC_NAV_ZOOM_IN = 1006,
  IDC_NAV_ZOOM_OUT = 1007,
  IDC_NAV_CORRECT = 1008,
  IDC_NAV_CORRECT_ALL = 1009,
};

// The common body: the stepping and zoom buttons and the focus hint.
class CNavigateWindow : public CFloatingDialog {
 public:
  explicit CNavigateWindow(QWidget* parent);
  ~CNavigateWindow() override;
  QPushButton* button(int id) const;
  // Steps and shows the new current place.
  virtual void step(NAV_STEP how) = 0;
  virtual void refresh_caption() = 0;

 protected:
  void add_button(int id, const char* text);
  // First, Next, Previous, Closest, Zoom In, Zoom Out.
  void add_stepping_buttons();
  // The grid row below the buttons: the focus hint.
  void add_focus_hint();
  void closeEvent(QCloseEvent* event) override;
  // What a window gives back when it closes.
  virtual void leave() {}
  // Ends the navigation when this is still its window.
  void end_navigation();

 private:
  struct BUTTON {
    int id;
    QPushButton* widget;
  };
  std::vector<BUTTON> buttons_;
};

// Short circuits (mode 2) and navigated points (mode 6).
class CNavigatePointsDlg : public CNavigateWindow {
 public:
  explicit CNavigatePointsDlg(QWidget* parent = nullptr);
  void step(NAV_STEP how) override;
  void refresh_caption() override;
};

// Marker sets (modes 3, 4 and 7); mode 4 zooms onto each marker shown. The Correct buttons come
// with a set that has correction polygons.
class CNavigateMarkersDlg : public CNavigateWindow {
 public:
  CNavigateMarkersDlg(bool zoom_to_marker, QWidget* parent = nullptr);
  void step(NAV_STEP how) override;
  void refresh_caption() override;
  void show_current_marker();
  // Correct (all false) or Correct All: inserts the polygons, reports the count, disables both.
  void correct(bool all);

 protected:
  void leave() override;

 private:
  bool zoom_to_marker_;
  // The layers that were visible when the window opened; closing shows them again.
  std::array<bool, 256> visible_before_{};
};

// The one navigation window, null when none is open.
CNavigateWindow* navigation_window();

// XOR drawing of navigation shapes on the view: lines in light grey, the labels as text cells (the
// label list is emptied after).
void draw_navigation_overlay(CK4170View& view, NAV_OVERLAY& overlay);

// Hooks the navigation windows and overlays into the view core and the job model.
void install_point_navigation();
// Select > Navigate Selection...: the places of every selected element in the navigation window, with
// the noun its caption counts; nothing when the selection is empty.
void navigate_selection(const char* noun);
void remove_point_navigation();
