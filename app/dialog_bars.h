#pragma once
// The frame's dialog bars built as tool bars: Position (units, coordinates, Relative, Polar, zoom),
// Screen, Visibility and the buttons of the Selection bar around its criterion box. Every control
// shows state that lives elsewhere (the view, the edit tool, the selection filter, the settings);
// update() brings the controls in step at idle and writes a text only when it changed.

#include <QObject>

#include <functional>
#include <string>

#include "app/command_route.h"

class CMainFrame;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class QWidget;

// "%.4f" with trailing zeros removed, the point kept: 1.0 gives "1.", 0.125 "0.125".
std::string zoom_box_text(double zoom);
// The labels of the X and Y buttons for the edit tool's display state.
struct COORDINATE_LABELS {
  const char* first;
  const char* second;
};
COORDINATE_LABELS coordinate_labels();
// Either element database has a layer with elements.
bool job_has_elements();
// The distance gauge is running: the coordinates show dx and dy from its reference.
bool distance_reference_on();
// Commands that only make sense with elements in the job (selection and the design-check mail).
bool needs_elements(int command_id);

// Changes the display unit with the undo history emptied; "Done" when it changed and ask is set.
void set_display_units(int unit, bool ask);
// Shows coordinates relative to the relative origin (on) or to (0, 0); with Autoset Rel. Origin on,
// switching on first moves the relative origin to the crosshair.
void set_relative_coordinates(bool on);

// The frame's commands of the bars: Relative, Polar, Inside, Crossing, the coordinate origins and the
// units dialog.
void add_dialog_bar_commands(
    const std::function<void(int, COMMAND_TARGET::HANDLER, COMMAND_TARGET::UPDATE_RULE)>& add_command);

class CDialogBars : public QObject {
 public:
  explicit CDialogBars(CMainFrame& frame);

  // Fills the bars; select_bar_widget is the criterion box's bar, placed among the buttons.
  void create(QToolBar* position, QToolBar* screen, QToolBar* visibility, QToolBar* selection,
              QWidget* select_bar_widget);
  // The idle update of the controls that are not plain commands.
  void update();
  // Enter in the zoom box: zoom to the typed value, ignored while a previous Enter still runs.
  void on_zoom_entered();
  void update_coordinate_labels();

  QComboBox* units_combo = nullptr;      // 32934
  QToolButton* x_button = nullptr;       // 1278
  QLabel* x_field = nullptr;             // 1272
  QToolButton* y_button = nullptr;       // 1279
  QLabel* y_field = nullptr;             // 1273
  QLineEdit* zoom_edit = nullptr;        // 1739
  QAction* grid_units_action = nullptr;  // 32790

 private:
  QAction* add_button(QToolBar* bar, int id, const char* text);
  void set_text_if_changed(QLabel* label, const std::string& text);

  CMainFrame& frame_;
  double last_zoom_shown_ = -1.0;
  bool entering_ = false;
};
