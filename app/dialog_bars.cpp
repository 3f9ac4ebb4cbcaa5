/*
 * Builds the Position, Screen, Visibility and Selection tool bars and keeps their controls in step
 * with the edit tool, the view and the settings. A click goes out as a command id through the
 * frame's route, and the handlers registered here change the shared state rather than the
 * controls. The controls then catch up from that state, mostly in the idle update, while handlers
 * that switch coordinate modes refresh the labels at once. The controls do not exist until
 * create() has run, so the updating methods return early before that.
 */
#include "app/dialog_bars.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>

#include "app/main_frame.h"
#include "dialogs/control_tips.h"
#include "dialogs/selection_options.h"
#include "edit/edit_tool.h"
#include "geometry/transform.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/settings_block.h"
#include "model/undo.h"
#include "model/units.h"
#include "utility/command_ids.h"
#include "utility/messages.h"
#include "utility/text_units.h"
#include "view/overlays.h"
#include "view/pick_modes.h"
#include "view/qt/main_view.h"
#include "view/transform.h"

namespace {

// Settings byte 128 bit 6: switching relative coordinates on moves the relative origin to the crosshair.
constexpr uint16_t AUTOSET_OPTION_OFFSET = 128;
constexpr int32_t AUTOSET_OPTION_BIT = 0x40;

// Ids of controls and commands, also used to look up tips and prompts. The bar tables below repeat
// some as plain numbers: create() finds the grid button by comparing ID_GRID_UNITS with the 32790
// in visibility_buttons, so the two must stay equal.
enum : int {
  ID_POSITION_UNITS = 32934,
  ID_SET_X = 1278,
  ID_SET_Y = 1279,
  ID_X_FIELD = 1272,
  ID_Y_FIELD = 1273,
  ID_POLAR = 1738,
  ID_RELATIVE = 1271,
  ID_ZOOM_BOX = 1739,
  ID_REL_ORIGIN_TOOL = 1740,
  ID_SELECT_INSIDE = 1110,
  ID_SELECT_CROSSING = 1331,
  ID_GRID_UNITS = 32790,
  ID_DESIGN_CHECK_MAIL = 2007,
};

struct BAR_BUTTON {
  int id;
  const char* text;
  int icon = -1;  // a QStyle::StandardPixmap shown instead of the text, or -1
};

// The order of the rows is the order of the buttons on the bar, as in the tables that follow.
constexpr BAR_BUTTON screen_buttons[] = {
    {1336, "Zoom"},
    {32811, "All"},
    {32810, "Frame"},
    {32901, "0,0"},
    {32903, "Centre"},
    {32894, "Left", QStyle::SP_ArrowLeft},
    {32896, "Right", QStyle::SP_ArrowRight},
    {32899, "Down", QStyle::SP_ArrowDown},
    {32898, "Up", QStyle::SP_ArrowUp},
    {32930, "First", QStyle::SP_MediaSkipBackward},
    {32931, "Next", QStyle::SP_MediaSkipForward},
    {32815, "New Frame"},
    {32816, "Fit Frame"},
};

constexpr BAR_BUTTON visibility_buttons[] = {
    {32802, "Pad"}, {32803, "Trc"}, {33221, "Poly"}, {32805, "Uns"}, {32804, "Sel"},  {1335, "Ctr"},
    {32879, "Out"}, {32878, "0W"},  {32792, "Cur"},  {32790, ""},    {32789, "Grid"}, {1287, "Anc"},
    {1288, "Fix"},  {33081, "Wht"}, {33082, "Con"},  {33083, "Dim"}, {33084, "Gry"},
};

// The selection buttons are split in two because create() puts the criterion box between them.
constexpr BAR_BUTTON selection_buttons_before[] = {{ID_SELECT_INSIDE, "Inside"}, {ID_SELECT_CROSSING, "Crossing"}};
constexpr BAR_BUTTON selection_buttons_after[] = {{1232, "Clear"}, {1106, "Invert"}, {1096, "Select"},
                                                  {1097, "Add"},   {1098, "Remove"}, {57642, "All"}};

bool polar_display_on() { return (edit_tool.overlay_flags & OVERLAY_POLAR) != 0; }
bool relative_on() { return edit_tool.relative_origin_set != 0; }
bool autoset_relative_origin() { return (settings_block.word(AUTOSET_OPTION_OFFSET) & AUTOSET_OPTION_BIT) != 0; }

// Gives the keyboard focus back to the drawing after a bar control was used; does nothing while
// the frame or its view is absent.
void focus_main_view() {
  if (CMainFrame* frame = main_frame(); frame && frame->view()) frame->view()->focus_view();
}

void refresh_coordinate_labels() {
  if (CMainFrame* frame = main_frame(); frame && frame->dialog_bars()) frame->dialog_bars()->update_coordinate_labels();
}

}  // namespace

bool distance_reference_on() { return (edit_tool.overlay_flags & OVERLAY_DISTANCE) != 0; }

std::string zoom_box_text(double zoom) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", zoom);
  // Stripping stops at the decimal point, so zeros of the whole part survive: 100 is printed as
  // "100.0000" and shown as "100.".
  std::string shown = text;
  while (!shown.empty() && shown.back() == '0') shown.pop_back();
  return shown;
}

// The distance gauge outranks both modes: while it runs the labels are dx and dy even with polar
// display on. Otherwise polar picks the letters and relative adds the d, so polar with relative
// gives "dr:" and "da:".
COORDINATE_LABELS coordinate_labels() {
  if (distance_reference_on()) return {"dx:", "dy:"};
  if (polar_display_on()) return relative_on() ? COORDINATE_LABELS{"dr:", "da:"} : COORDINATE_LABELS{"R:", "A:"};
  return relative_on() ? COORDINATE_LABELS{"dx:", "dy:"} : COORDINATE_LABELS{"X:", "Y:"};
}

bool job_has_elements() {
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    if (layer_has_elements(layer)) return true;
  return false;
}

// Apart from the mail command, the numbers are the ids in selection_buttons_after; a button added
// there that needs elements must be added here too.
bool needs_elements(int command_id) {
  switch (command_id) {
    case 1232:
    case 1106:
    case 1096:
    case 1097:
    case 1098:
    case 57642:
    case ID_DESIGN_CHECK_MAIL: return true;
    default: return false;
  }
}

void set_display_units(int unit, bool ask) {
  // The view transform is saved before the unit changes and put back after it, so the user keeps
  // the same view.
  XFORM_STATE saved;
  saved.save();
  undo_clear();
  // Compared afterwards because set_units may leave the unit as it was, in which case no "Done"
  // appears.
  const int before = display_unit;
  set_units(unit, ask);
  saved.restore();
  if (ask && display_unit != before) set_status_text("Done");
}

void set_relative_coordinates(bool on) {
  {
    // The inner block ends the hiding before the labels are refreshed. The state changes inside
    // it, so the overlay is not left drawn from the old origin.
    OVERLAY_HIDER hidden;
    edit_tool.run_hidden([on](EDIT_TOOL& tool) {
      // Switching off returns the polar anchor to (0, 0). Switching on moves the origin only under
      // Autoset, otherwise the earlier relative origin is used again.
      if (!on) tool.polar_anchor = lPOINT{0, 0};
      else if (autoset_relative_origin()) tool.set_relative_origin();
      tool.relative_origin_set = on ? 1 : 0;
    });
  }
  refresh_coordinate_labels();
}

void add_dialog_bar_commands(
    const std::function<void(int, COMMAND_TARGET::HANDLER, COMMAND_TARGET::UPDATE_RULE)>& add_command) {
  // Shared by the coordinate mode commands: while the gauge runs the display is fixed to its
  // distances, so switching modes would not show. The rules below capture it by value because they
  // are called after this function has returned.
  auto unless_measuring = [](CMD_UI& ui) { ui.enabled = !distance_reference_on(); };
  add_command(
      ID_RELATIVE,
      [] {
        set_relative_coordinates(!relative_on());
        focus_main_view();
      },
      [unless_measuring](CMD_UI& ui) {
        unless_measuring(ui);
        ui.set_check(relative_on());
      });
  add_command(
      ID_POLAR,
      [] {
        edit_tool.set_polar_display(!polar_display_on());
        refresh_coordinate_labels();
        focus_main_view();
      },
      [unless_measuring](CMD_UI& ui) {
        unless_measuring(ui);
        ui.set_check(polar_display_on());
      });
  // Unlike the Rel button this does not toggle. Choosing it again while relative is already on
  // still runs the switch, so with Autoset on the origin moves to the crosshair once more.
  add_command(
      ID_VIEW_ORIGIN_RELATIVE, [] { set_relative_coordinates(true); },
      [unless_measuring](CMD_UI& ui) {
        unless_measuring(ui);
        ui.set_check(relative_on());
      });
  add_command(
      ID_VIEW_ORIGIN_ABSOLUTE, [] { set_relative_coordinates(false); },
      [unless_measuring](CMD_UI& ui) {
        unless_measuring(ui);
        ui.set_check(!relative_on());
      });
  add_command(ID_VIEW_SET_RELATIVE_ORIGIN, [] { edit_tool.set_relative_origin(); }, {});
  // Flips the one option bit and leaves the rest of the settings word alone. The relative origin
  // itself does not move until relative coordinates are next switched on.
  add_command(
      ID_VIEW_AUTOSET_REL_ORIGIN, [] { settings_block.word(AUTOSET_OPTION_OFFSET) ^= AUTOSET_OPTION_BIT; },
      [](CMD_UI& ui) { ui.set_check(autoset_relative_origin()); });
  add_command(
      ID_SELECT_INSIDE,
      [] {
        selection_options.frame_select_inside = selection_options.frame_select_inside ? 0 : 1;
        focus_main_view();
      },
      [](CMD_UI& ui) { ui.set_check(selection_options.frame_select_inside != 0); });
  add_command(
      ID_SELECT_CROSSING,
      [] {
        set_crossing_windows(!crossing_windows());
        focus_main_view();
      },
      [](CMD_UI& ui) { ui.set_check(crossing_windows()); });
  add_command(ID_SETUP_UNITS,
              [] {
                QStringList units;
                for (const char* name : display_unit_names) units << QString::fromUtf8(name);
                bool chosen = false;
                const QString unit =
                    QInputDialog::getItem(main_frame(), "Units", units.join(", "), units, display_unit, false, &chosen);
                // The list is filled in the order of display_unit_names, so the position of the
                // chosen text is the unit number. Cancel leaves chosen false and the unit
                // untouched.
                if (chosen) set_display_units(static_cast<int>(units.indexOf(unit)), true);
              },
              {});
}

// The frame is the QObject parent and deletes this object, so the frame reference stays valid for
// as long as the handlers need it.
CDialogBars::CDialogBars(CMainFrame& frame) : QObject(&frame), frame_(frame) {}

QAction* CDialogBars::add_button(QToolBar* bar, int id, const char* text) {
  QAction* action = bar->addAction(QString::fromUtf8(text));
  action->setData(id);
  // control_prompt may return null for an id without a prompt; an empty text stands in, since a
  // std::string cannot be built from null.
  std::string prompt = control_prompt(id) ? control_prompt(id) : "";
  const std::string tip = split_prompt(prompt);
  action->setStatusTip(QString::fromStdString(prompt));
  action->setToolTip(control_tooltip_text(id));
  connect(action, &QAction::triggered, this, [this, id] {
    // A checkable button flips its own mark on a click; the command's state decides it.
    frame_.route().run(id);
    // Puts the check mark back in line with the command's state right after the click instead of
    // at the next idle pass.
    frame_.update_bars();
  });
  return action;
}

void CDialogBars::create(QToolBar* position, QToolBar* screen, QToolBar* visibility, QToolBar* selection,
                         QWidget* select_bar_widget) {
  units_combo = new QComboBox(position);
  set_control_tips(units_combo, ID_POSITION_UNITS);
  position->addWidget(units_combo);
  // The activated signal comes from a user's choice and not from setCurrentIndex, so update() can
  // move the box to the current unit without starting another unit change. The rows themselves are
  // added by the first update().
  connect(units_combo, &QComboBox::activated, this, [](int row) { set_display_units(row, true); });

  // Builds one button with its value field. The two members are passed by reference to pointer so
  // that the new widgets land in them, while the click handler copies the id because it outlives
  // this call.
  auto coordinate_pair = [this, position](int button_id, int field_id, QToolButton*& button, QLabel*& field) {
    button = new QToolButton(position);
    button->setFocusPolicy(Qt::NoFocus);
    set_control_tips(button, button_id);
    connect(button, &QToolButton::clicked, this, [this, button_id] { frame_.route().run(button_id); });
    position->addWidget(button);
    field = new QLabel(position);
    // Wide enough for a long negative value, so the bar does not shift as the crosshair moves.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance("-0000.00000"));
    field->setFrameShape(QFrame::StyledPanel);
    set_control_tips(field, field_id);
    position->addWidget(field);
  };
  coordinate_pair(ID_SET_X, ID_X_FIELD, x_button, x_field);
  coordinate_pair(ID_SET_Y, ID_Y_FIELD, y_button, y_field);
  add_button(position, ID_POLAR, "Polar");
  add_button(position, ID_RELATIVE, "Rel");
  position->addWidget(new QLabel("Zoom:", position));
  zoom_edit = new QLineEdit(position);
  zoom_edit->setFixedWidth(zoom_edit->fontMetrics().horizontalAdvance("00000.0000") + 8);
  set_control_tips(zoom_edit, ID_ZOOM_BOX);
  connect(zoom_edit, &QLineEdit::returnPressed, this, &CDialogBars::on_zoom_entered);
  // Leaving the box with typed text applies it as Enter would. Qt also sends editingFinished on
  // Enter, but the box still has the focus then, so that case is left to returnPressed and the
  // zoom runs once.
  connect(zoom_edit, &QLineEdit::editingFinished, this, [this] {
    if (!zoom_edit->hasFocus() && zoom_edit->isModified()) on_zoom_entered();
  });
  position->addWidget(zoom_edit);
  add_button(position, ID_REL_ORIGIN_TOOL, "Origin Tool");

  for (const BAR_BUTTON& button : screen_buttons) {
    QAction* action = add_button(screen, button.id, button.text);
    if (button.icon >= 0)
      action->setIcon(screen->style()->standardIcon(static_cast<QStyle::StandardPixmap>(button.icon)));
  }
  for (const BAR_BUTTON& button : visibility_buttons) {
    QAction* action = add_button(visibility, button.id, button.text);
    // This button starts without text; its action is kept so that update() can write the grid step
    // on it.
    if (button.id == ID_GRID_UNITS) grid_units_action = action;
  }
  for (const BAR_BUTTON& button : selection_buttons_before) add_button(selection, button.id, button.text);
  selection->addWidget(select_bar_widget);
  for (const BAR_BUTTON& button : selection_buttons_after) add_button(selection, button.id, button.text);
  update_coordinate_labels();
}

void CDialogBars::set_text_if_changed(QLabel* label, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (label->text() != shown) label->setText(shown);
}

void CDialogBars::update_coordinate_labels() {
  // A mode can be switched before create() has made the buttons.
  if (!x_button) return;
  const COORDINATE_LABELS labels = coordinate_labels();
  if (x_button->text() != labels.first) x_button->setText(labels.first);
  if (y_button->text() != labels.second) y_button->setText(labels.second);
}

void CDialogBars::update() {
  // The units box is the first control create() makes, so its presence stands for all the pointers
  // used below.
  if (!units_combo) return;
  // The first pass fills the empty box. Later passes leave it alone while its list is open, or the
  // row under the user's pointer would jump.
  if (units_combo->count() == 0) {
    for (const char* name : display_unit_names) units_combo->addItem(QString::fromUtf8(name));
    units_combo->setCurrentIndex(display_unit);
  } else if (!units_combo->view()->isVisible() && units_combo->currentIndex() != display_unit) {
    units_combo->setCurrentIndex(display_unit);
  }
  // The zoom text is written only when the zoom changed, so typing in the box survives idle passes.
  if (view_window.zoom != last_zoom_shown_) {
    // The initial -1 differs from a real zoom, so the first pass writes the text. setText also
    // clears the modified mark, so a zoom made elsewhere discards a half-typed value.
    last_zoom_shown_ = view_window.zoom;
    zoom_edit->setText(QString::fromStdString(zoom_box_text(view_window.zoom)));
  }
  // The labels follow the distance gauge and the coordinate modes, which other commands switch.
  update_coordinate_labels();
  set_text_if_changed(x_field, edit_tool.coordinate_text(true));
  set_text_if_changed(y_field, edit_tool.coordinate_text(false));
  std::string grid_step;
  format_length(grid_step, job_display.grid_step.x);
  if (grid_units_action->text() != QString::fromStdString(grid_step))
    grid_units_action->setText(QString::fromStdString(grid_step));
}

void CDialogBars::on_zoom_entered() {
  // Moving the focus to the view below makes the box send editingFinished while this call still
  // runs; the flag turns such a nested call away.
  if (entering_) return;
  entering_ = true;
  const double zoom = parse_double(zoom_edit->text().toStdString());
  // Cleared before the focus moves, so the loss of focus does not apply the same text again.
  zoom_edit->setModified(false);
  // The current centre is passed back in, so a typed zoom changes the scale and not the place
  // looked at.
  view_window.zoom_to(zoom, view_window.centre_x, view_window.centre_y, true, true);
  focus_main_view();
  entering_ = false;
}
