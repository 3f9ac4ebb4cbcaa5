// Mouse, wheel, keyboard, context menu and scroll bars of the main view.

#include "view/qt/view_input.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include "edit/edit_tool.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/job_file.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "model/selection_filter.h"
#include "utility/messages.h"
#include "utility/window_helpers.h"
#include "view/background_extents.h"
#include "view/overlays.h"
#include "view/qt/main_view.h"
#include "view/qt/pick_dispatch.h"
#include "view/qt/view_commands.h"
#include "view/qt/view_cursors.h"
#include "view/qt/view_host.h"
#include "view/render_pass.h"
#include "view/scroll_bars.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// The input's calls into the view that exists now.
class VIEW_TARGET : public VIEW_INPUT_TARGET {
 public:
  bool painting_suspended() const override { return ::painting_suspended(); }
  // Without a view the answer is false, so the input can ask at any time without testing for a
  // view itself.
  bool has_focus() const override { return main_view() && main_view()->hasFocus(); }
  bool drag_cursor_with_mouse() const override { return view_hooks::drag_cursor_with_mouse(); }
  bool drag_view_in_real_time() const override { return view_input_options().drag_view_in_real_time; }
  bool centre_on_wheel_zoom() const override { return view_input_options().centre_on_wheel_zoom; }
  bool wheel_forwards_decreases_zoom() const override { return view_input_options().wheel_forwards_decreases_zoom; }
  // Both the option and visible bars are needed. scroll_bar_step returns early without extents,
  // and show_scroll_bars(false) clears them, so a wheel set to scroll with the bars hidden would
  // do nothing at all.
  bool wheel_scrolls() const override {
    return main_view() && main_view()->scroll_bars_shown() && main_view()->wheel_scrolls;
  }
  void set_crosshair(int x, int y) override { set_crosshair_client(x, y); }
  void pan_pixels(int dx, int dy) override {
    // The repaint depends on the pan's own answer: when pan_pixels returns false the view is left
    // as it is.
    if (view_window.pan_pixels(dx, dy) && main_view()) main_view()->invalidate_view();
  }
  void zoom_step_at(int x, int y, bool zoom_in, bool centre) override {
    const lPOINT anchor{x, y};
    view_window.zoom_step(zoom_in, &anchor, centre ? 0 : 1);
    if (main_view()) main_view()->invalidate_view();
  }
  // The middle button re-centres the view on the point at the current zoom, also when that point is on
  // screen already (go_to would only move the crosshair there); the crosshair goes with it.
  void centre_at(int x, int y) override {
    lPOINT world;
    view_window.screen_to_world(world, x, y);
    // Passing the present zoom back turns zoom_to into a pure re-centring. If it returns false,
    // neither the repaint nor the pointer warp takes place.
    if (!view_window.zoom_to(view_window.zoom, world.x, world.y, false, false)) return;
    if (main_view()) main_view()->invalidate_view();
    pointer_to_crosshair();
  }
  void scroll(SCROLL_BAR bar, SCROLL_CODE code) override {
    if (main_view()) main_view()->scroll_bar_step(bar, static_cast<int>(code));
  }
  void start_rubber_frame(int x, int y) override {
    lPOINT world;
    view_window.screen_to_world(world, x, y);
    // Widened to 64 bits before abs, because the magnitude of the lowest 32-bit value does not fit
    // in 32 bits. A point beyond the limit on either axis starts no frame.
    if (std::abs(int64_t{world.x}) > world_coordinate_limit || std::abs(int64_t{world.y}) > world_coordinate_limit) {
      return;
    }
    start_rubber_frame_at(world);
  }
  void move_rubber_frame(int x, int y) override { move_rubber_frame_to(x, y); }
  void select_at_pointer(int x, int y, int select_mode) override {
    lPOINT world;
    view_window.screen_to_world(world, x, y);
    select_element_at(world, select_mode);
  }
  void set_view_cursor(int resource) override {
    if (main_view()) main_view()->set_view_cursor(resource);
  }
  void refresh_mode_cursor(bool prompt) override { set_mode_cursor(main_view(), prompt ? 3 : 2); }
  void beep() override { beep_warning(); }
  void post_command(int id) override { view_host::post_command(id); }
  void send_command(int id) override { view_host::send_command(id); }
  void key_action(KEY_ACTION action, int key, int modifiers) override;
  int current_layer() const override { return model_hooks::filter_layer(); }
  void set_current_layer(int layer) override {
    model_hooks::set_filter_layer(layer, false);
    model_hooks::sync_layer_controls(true);
  }
  // The value passed is the inverse of the layer's visible bit, so a visible layer is hidden and a
  // hidden one shown. The layer controls are synchronised after the change, so that they read the
  // new state.
  void toggle_layer_visible(int layer) override {
    set_layer_state_bits(layer, !(layer_attrs[layer].cfg.state & LAYER_VISIBLE), LAYER_VISIBLE);
    model_hooks::sync_layer_controls(false);
    if (main_view()) main_view()->invalidate_view();
  }
  void make_only_visible_layer(int layer) override {
    set_current_layer(layer);
    show_only_layer(layer);
  }
};

// The frame's controls the keyboard can jump to; a beep when the frame has no such control.
constexpr uint32_t INSERT_LOCATION_MODE = 33241, INSERT_DIMENSION_MODE = 33291;
// Rows of the context menu.
constexpr int INSERT_AS_SCRATCH = 33602, DRAG_CURSOR_WITH_MOUSE = 32933, DISTANCE_TOOL = 33030;
constexpr int DISTANCE_FROM_EDGE = 33032, EDGE_TO_EDGE_TOOL = 33257, COORDINATES_XY = 32911, COORDINATES_POLAR = 32912;
constexpr int CANCEL_OPERATION = 33011, TOOL_SETUP = 33292, DCODE_DIMENSIONS = 32975;
constexpr int TEXT_PROPERTIES = 33321, STEP_REPEAT_PROPERTIES = 33170;
constexpr int LAYER_LIST_CONTROL = 1262, NET_BOX_CONTROL = 1250, ZOOM_BOX_CONTROL = 1739;

void focus_frame_control(int control_id) {
  if (!view_host::focus_control(control_id)) beep_warning();
}

// The direction bits of step_crosshair for an arrow key.
uint32_t arrow_direction(int key) {
  switch (key) {
    case KEY_LEFT: return STEP_LEFT;
    case KEY_RIGHT: return STEP_RIGHT;
    case KEY_UP: return STEP_UP;
    // KEY_DOWN has no case of its own: whatever is not left, right or up counts as down, so
    // callers must pass an arrow key.
    default: return STEP_DOWN;
  }
}

// Carries out the action found for a key. The key and modifiers come along because step_crosshair
// and filter_type look up their cell again with key_cell and take its id as a parameter.
void VIEW_TARGET::key_action(KEY_ACTION action, int key, int modifiers) {
  CK4170View* view = main_view();
  switch (action) {
    case KEY_ACTION::step_crosshair:
      // One function serves both arrow actions. Here the cell's id of 1 sets the first argument
      // and the second is 0, while pan_view passes a fixed false and 0.9 with the same direction
      // bits.
      step_crosshair(key_cell(key, modifiers, false).id == 1, 0, arrow_direction(key));
      break;
    case KEY_ACTION::pan_view: step_crosshair(false, 0.9, arrow_direction(key)); break;
    case KEY_ACTION::tab_window:
      // Tab stands in for the mouse here. The first press starts a frame at the crosshair; the
      // next one finds the frame active and goes through pick_click. In a mode where a press
      // starts no window it only shows the message.
      if (!press_starts_window()) {
        show_error_text("TAB can be used only while making a frame.\nA tool such as 'Select' must be active");
      } else if (rubber_frame_is_active()) {
        pick_click();
      } else {
        start_rubber_frame_at({view_window.crosshair_x, view_window.crosshair_y});
      }
      break;
    case KEY_ACTION::context_menu:
      if (view) {
        // The Keyboard reason takes this event past the Shift+Ctrl test in contextMenuEvent, which
        // drops mouse events alone. It can live on the stack because sendEvent delivers it before
        // returning.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, view->mapFromGlobal(QCursor::pos()), QCursor::pos());
        QApplication::sendEvent(view, &menu);
      }
      break;
    case KEY_ACTION::insert_menu: view_host::popup_menu("&Insert"); break;
    case KEY_ACTION::focus_layer_list: focus_frame_control(LAYER_LIST_CONTROL); break;
    case KEY_ACTION::focus_net_box: focus_frame_control(NET_BOX_CONTROL); break;
    case KEY_ACTION::focus_zoom_box: focus_frame_control(ZOOM_BOX_CONTROL); break;
    case KEY_ACTION::filter_type: selection_filter.set_element_type_id(key_cell(key, modifiers, false).id, true); break;
    case KEY_ACTION::filter_last_type: selection_filter.set_element_type(selection_filter.last_type_row, false); break;
    case KEY_ACTION::polygon_outlines: view_host::show_next_polygon_outline(); break;
    // Shift turns the corner of a 90 degree trace pair being drawn; the tool ignores it elsewhere.
    case KEY_ACTION::modifier_pressed:
      if (key == KEY_SHIFT) edit_tool.toggle_pair_order();
      break;
    default: break;
  }
}

// Members are built in the order declared, so target must stay ahead of input, which is
// constructed with a reference to it. The view pointer is kept for view_input() to compare with
// main_view(); nothing here dereferences it.
struct INPUT_STATE {
  VIEW_TARGET target;
  VIEW_INPUT input{target};
  const CK4170View* view = nullptr;
};
// Null until view_input() is first called, so code that reads it directly has to test it, as
// view_is_dragged does.
std::unique_ptr<INPUT_STATE> input_state;

// Held flags other than these three, such as Qt's keypad flag, are dropped. That is why
// keyPressEvent can compare the result with INPUT_CTRL to mean Ctrl and nothing else.
int modifier_bits(Qt::KeyboardModifiers held) {
  return (held & Qt::ShiftModifier ? INPUT_SHIFT : 0) | (held & Qt::ControlModifier ? INPUT_CTRL : 0) |
         (held & Qt::AltModifier ? INPUT_ALT : 0);
}

// The limit itself still counts as inside. As in start_rubber_frame, the coordinates are widened
// before abs.
bool in_world(const lPOINT& p) {
  return std::abs(int64_t{p.x}) <= world_coordinate_limit && std::abs(int64_t{p.y}) <= world_coordinate_limit;
}

// Moves the crosshair overlay to the board point (screen position given).
void place_crosshair(const lPOINT& world, const lPOINT& screen) {
  // Many board points can share one pixel. When the crosshair stays on its pixel the overlays need
  // not move, so only the exact board coordinates are stored and a frame being dragged is brought
  // up to date.
  if (screen == view_values.crosshair_raster) {
    view_window.crosshair_x = world.x;
    view_window.crosshair_y = world.y;
    follow_frame_drag(false);
    return;
  }
  place_crosshair_with_overlays(world.x, world.y);
}

}  // namespace

// The state belongs to one view: when main_view() is no longer the view kept, a fresh INPUT_STATE
// replaces the old one, so buttons or drags from the earlier view do not carry over. The reference
// returned dies with that state, so ask for it again at each use instead of storing it.
VIEW_INPUT& view_input() {
  if (!input_state || input_state->view != main_view()) {
    input_state = std::make_unique<INPUT_STATE>();
    input_state->view = main_view();
  }
  return input_state->input;
}

// Reads input_state directly instead of calling view_input(), so that merely asking does not
// create or replace the state.
bool view_is_dragged() { return input_state && (input_state->input.mouse_state() & MOUSE_VIEW_DRAG); }

// Letters and digits become their ASCII characters, and the rest go through the table. With Shift
// held, the 2 key of a US keyboard arrives as Key_At and gives '2'; the caller passes Shift
// separately as a modifier.
int view_key_of(const QKeyEvent& event) {
  const int key = event.key();
  // Qt reports the same key code for a letter with or without Shift, so the result is a capital in
  // both cases: Key_C gives 'A' + 2, which is 'C'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  // Shift turns the main row's digits into these symbols (US layout).
  static constexpr struct {
    int qt_key;
    int view_key;
  } keys[] = {
      {Qt::Key_Exclam, '1'},
      {Qt::Key_At, '2'},
      {Qt::Key_NumberSign, '3'},
      {Qt::Key_Dollar, '4'},
      {Qt::Key_Percent, '5'},
      {Qt::Key_AsciiCircum, '6'},
      {Qt::Key_Ampersand, '7'},
      {Qt::Key_Asterisk, '8'},
      {Qt::Key_ParenLeft, '9'},
      {Qt::Key_ParenRight, '0'},
      {Qt::Key_Return, KEY_ENTER},
      {Qt::Key_Enter, KEY_ENTER},
      {Qt::Key_Tab, KEY_TAB},
      {Qt::Key_Backtab, KEY_TAB},
      {Qt::Key_Space, KEY_SPACE},
      {Qt::Key_PageUp, KEY_PAGE_UP},
      {Qt::Key_PageDown, KEY_PAGE_DOWN},
      {Qt::Key_Home, KEY_HOME},
      {Qt::Key_End, KEY_END},
      {Qt::Key_Left, KEY_LEFT},
      {Qt::Key_Right, KEY_RIGHT},
      {Qt::Key_Up, KEY_UP},
      {Qt::Key_Down, KEY_DOWN},
      {Qt::Key_Delete, KEY_DELETE},
      {Qt::Key_Insert, KEY_INSERT},
      {Qt::Key_Equal, KEY_EQUALS},
      {Qt::Key_Plus, KEY_EQUALS},
      {Qt::Key_Backspace, KEY_BACKSPACE},
      {Qt::Key_Minus, KEY_MINUS},
      {Qt::Key_Underscore, KEY_MINUS},
      {Qt::Key_F8, KEY_F8},
      {Qt::Key_Shift, KEY_SHIFT},
      {Qt::Key_Control, KEY_CTRL},
  };
  // Several Qt keys share one view key, for example Tab with Backtab and Equal with Plus. Qt
  // changes the code when Shift is held, and without the second row the shifted key would be
  // unknown to the key map.
  for (const auto& entry : keys) {
    if (entry.qt_key == key) return entry.view_key;
  }
  return KEY_NONE;
}

void set_crosshair_client(int32_t x, int32_t y) {
  // Starts from the exact board position and keeps it when the point lies on the crosshair's
  // present pixel. Converting that pixel back would replace a point set exactly, as by
  // set_crosshair_world, with the nearest one the pixel can express.
  lPOINT world{view_window.crosshair_x, view_window.crosshair_y};
  const lPOINT screen{x, y};
  if (screen != view_values.crosshair_raster) {
    view_window.screen_to_world(world, x, y);
    // Left before anything is stored, so a point outside the world leaves the crosshair where it
    // was.
    if (!in_world(world)) return;
  }
  place_crosshair(world, screen);
}

void set_crosshair_world(int32_t x, int32_t y) {
  lPOINT world{x, y};
  const lRECT& visible = screen_transform.visible;
  // The edges of the visible rectangle count as on screen; only a point strictly beyond one of
  // them is replaced by the view centre.
  if (x < visible.xmin || x > visible.xmax || y < visible.ymin || y > visible.ymax) {
    world = {view_window.centre_x, view_window.centre_y};
  }
  lPOINT screen;
  world_to_screen(screen, world.x, world.y);
  place_crosshair(world, screen);
  // This has to follow place_crosshair, because the warp takes its target from crosshair_raster
  // and not from the arguments.
  pointer_to_crosshair();
}

void pointer_to_crosshair() {
  CK4170View* view = main_view();
  // Without the focus the user is working in another control or window, and the pointer must not
  // be pulled away from there.
  if (!view || !view_hooks::drag_cursor_with_mouse() || !view->hasFocus()) return;
  const lPOINT& screen = view_values.crosshair_raster;
  const QPoint global = view->mapToGlobal(QPoint(screen.x, screen.y));
  // A warp onto the pointer's own place moves nothing, and the user's next move must not be dropped.
  if (QCursor::pos() == global) return;
  // The input is told before the pointer moves, so that it can recognise the mouse move caused by
  // setPos and not take it for one made by the user.
  view_input().pointer_warped(screen.x, screen.y);
  QCursor::setPos(global);
}

void CK4170View::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  const QPoint p = event->position().toPoint();
  view_input().mouse_move(p.x(), p.y(), event->buttons() & Qt::LeftButton);
  // Copied after mouse_move has run, since that call may change the input's tracking state.
  mouse_tracked = view_input().mouse_tracked() ? 1 : 0;
}

void CK4170View::mousePressEvent(QMouseEvent* event) {
  // Read before the base handler takes the focus. Afterwards hasFocus() could no longer tell the
  // press that brought the focus from one made in a view that already had it.
  const bool had_focus = hasFocus();
  QWidget::mousePressEvent(event);  // takes the focus
  // The press that only brings the view forward does not pick.
  if (view_input().activation_press(had_focus) && !isActiveWindow()) return;
  const QPoint p = event->position().toPoint();
  const int modifiers = modifier_bits(event->modifiers());
  switch (event->button()) {
    case Qt::LeftButton: view_input().left_down(p.x(), p.y(), modifiers); break;
    case Qt::MiddleButton: view_input().middle_down(p.x(), p.y()); break;
    case Qt::RightButton: view_input().right_down(p.x(), p.y(), modifiers); break;
    default: break;
  }
}

void CK4170View::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // A left release goes on to the base class after the input has seen it. A right release does so
  // only when right_up returns false; true means the input has used it up.
  if (event->button() == Qt::LeftButton) {
    view_input().left_up(p.x(), p.y());
  } else if (event->button() == Qt::RightButton && view_input().right_up(modifier_bits(event->modifiers()))) {
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void CK4170View::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends the second press of a quick pair as a double click in place of a press. The base
  // handler passes it to mousePressEvent, so fast middle and right clicks each still count as a
  // press.
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  const QPoint p = event->position().toPoint();
  view_input().left_double_click(p.x(), p.y(), modifier_bits(event->modifiers()));
}

void CK4170View::wheelEvent(QWheelEvent* event) {
  trace_wheel_turn();
  const QPoint p = event->position().toPoint();
  const QPoint delta = event->angleDelta();
  // Some platforms report a wheel turned with Alt held as horizontal, so the x part is used when y
  // is zero: angle deltas of (0, 120) and (120, 0) both give 120. When both are set, y wins.
  view_input().wheel(delta.y() != 0 ? delta.y() : delta.x(), p.x(), p.y(), modifier_bits(event->modifiers()));
  event->accept();
}

void CK4170View::keyPressEvent(QKeyEvent* event) {
  // Esc is Edit > Cancel current operation while the view holds the focus.
  if (event->key() == Qt::Key_Escape) {
    // Esc is used up here even while painting is suspended and nothing is cancelled; it reaches
    // neither the key map nor the base class.
    if (!painting_suspended()) pick_mode.cancel(false);
    return;
  }
  // A held Shift or Ctrl repeats its press: the cursor is shown already and a pair's corner must not flicker.
  if (event->isAutoRepeat() && (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)) return;
  const int modifiers = modifier_bits(event->modifiers());
  // Ctrl+Page Up / Page Down is the frame's accelerator (1726) before it is a zoom key of the view.
  if (modifiers == INPUT_CTRL && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
    // Reached with Ctrl alone. With Shift or Alt held as well, the modifiers differ from
    // INPUT_CTRL and the key goes on to the key map.
    focus_floating_window_or_view();
    return;
  }
  // Alt is handed over apart from the Shift and Ctrl combination. A key that key_down does not
  // take goes to the base class, which lets Qt offer it to the parent widgets.
  const int combination = modifiers & (INPUT_SHIFT | INPUT_CTRL);
  if (!view_input().key_down(view_key_of(*event), combination, modifiers & INPUT_ALT)) QWidget::keyPressEvent(event);
}

void CK4170View::keyReleaseEvent(QKeyEvent* event) {
  view_input().key_up(view_key_of(*event));
  QWidget::keyReleaseEvent(event);
}

void CK4170View::contextMenuEvent(QContextMenuEvent* event) {
  // Shift+Ctrl+right-click is a zoom out: the press that zoomed raises no menu.
  if (event->reason() == QContextMenuEvent::Mouse &&
      (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == (Qt::ShiftModifier | Qt::ControlModifier))
    return;
  QMenu menu(this);
  build_context_menu(menu);
  // Blocks until the menu closes, so the menu can live on the stack. Its rows post their commands
  // and do not run them inside the menu's own signal.
  menu.exec(event->globalPos());
}

void CK4170View::build_context_menu(QMenu& menu) {
  // Each row carries its command's state on the frame's route, as the main menu shows it.
  const auto add = [&menu](const char* text, int id) {
    QAction* action = menu.addAction(QString::fromUtf8(text));
    action->setData(id);
    bool checked = false;
    // One call answers both questions: it returns whether the command is enabled and fills in
    // checked.
    action->setEnabled(view_host::command_state(id, &checked));
    // A row is made checkable only when it is checked, so a command that is off shows no empty
    // check box.
    action->setCheckable(checked);
    action->setChecked(checked);
    // The id is captured by value, because the connection outlives this call of the lambda.
    QObject::connect(action, &QAction::triggered, [id] { view_host::post_command(id); });
  };
  // The last command is offered once: the fixed rows below skip it.
  const auto add_unless_last = [&](const char* text, int id) {
    if (id != last_command) add(text, id);
  };
  if (is_edit_traces_mode(pick_mode.id) || is_edit_traces_mode(last_command)) {
    // In an Edit Traces mode the whole family is at hand, as Edit > Edit Traces lists it.
    for (uint32_t id = adjacent_edit_traces_command(0, true);;) {
      // A command for which menu_label returns null gets no row, but the walk goes on to the next
      // one.
      if (const char* label = view_host::menu_label(static_cast<int>(id))) add(label, static_cast<int>(id));
      // The family forms a ring: 0 gives its first command and an id gives the one after it. The
      // test comes after the step, so with three commands A, B and C the loop adds A, B, C and
      // stops when A comes up again.
      id = adjacent_edit_traces_command(id, true);
      if (id == adjacent_edit_traces_command(0, true)) break;
    }
    menu.addSeparator();
  } else if (last_command != 0) {
    if (const char* label = view_host::menu_label(last_command)) add(label, last_command);
  }
  if (is_insertion_mode(pick_mode.id)) add_unless_last("Insert As Scratch", INSERT_AS_SCRATCH);
  // A single selected text or step-and-repeat block offers its own dialog.
  {
    // The braces end the snapshot's life here, after the selection has been examined. It has to be
    // made before SELECTION_PAIR, which does the walking.
    const EL_SNAPSHOT keep_cursor;  // the selection walk moves the element cursor
    if (const SELECTION_PAIR selected; selected.count == 1) {
      // Reached only with a count of exactly one, so the first handle can be read; with none or
      // several selected there is no row.
      if (selected.first.bucket->type == EL_GROUP) add_unless_last("Text Properties", TEXT_PROPERTIES);
      else if (selected.first.bucket->type == EL_SR_BLOCK)
        add_unless_last("Step And Repeat Properties", STEP_REPEAT_PROPERTIES);
    }
  }
  add("Drag &Crosshair\tSpace", DRAG_CURSOR_WITH_MOUSE);
  add_unless_last("&Distance Measurement Tool", DISTANCE_TOOL);
  if (edit_tool.overlay_flags & OVERLAY_DISTANCE) add_unless_last("From &Edge", DISTANCE_FROM_EDGE);
  add_unless_last("&Edge To Edge Measurement Tool", EDGE_TO_EDGE_TOOL);
  // Offers the form of coordinates not in use now: X,Y while the polar flag is set, polar
  // otherwise.
  if (edit_tool.overlay_flags & OVERLAY_POLAR) add("(&X,Y)", COORDINATES_XY);
  else add("&Polar", COORDINATES_POLAR);
  menu.addSeparator();
  add("Zoom &Up\tPgUp", 32808);
  add("Zoom &Down\tPgDn", 32809);
  menu.addSeparator();
  if (pick_mode.id != 0) add("Cancel\tEsc", CANCEL_OPERATION);
  // This row and the next post the same command, TOOL_SETUP. The mode ids differ, so at most one
  // of the two appears.
  if (pick_mode.id == INSERT_LOCATION_MODE) add("Location Tool Setup...", TOOL_SETUP);
  if (pick_mode.id == INSERT_DIMENSION_MODE) add("Dimensioning Tool Setup...", TOOL_SETUP);
  add("&Undo\tCtrl+Z", 57643);
  // Builds the name shown in the rows below: a filter D-code of 10 gives \"D10\". The joined text
  // passed to add is a temporary, which is enough because add copies it into a QString.
  const std::string dcode = "D" + std::to_string(selection_filter.dcode);
  view_host::add_dcode_menu(&menu, dcode.c_str());
  add((dcode + " Dimensions...").c_str(), DCODE_DIMENSIONS);
  if (highest_used_layer() >= 1) {
    // The two selection submenus are offered only while the selected database holds elements; the
    // rows after them need just a used layer.
    if (!element_dbs[SELECTED_DATABASE].is_empty()) {
      view_host::add_menu_copy(&menu, "&View>&Selection", "View Selection");
      view_host::add_menu_copy(&menu, "&Edit>Edit Selection", "Edit Selection");
    }
    view_host::add_menu_copy(&menu, "&View>&Visibility>&Element", "Visibility");
    add("Elements Overlappin&g Crosshair", 33355);
    add("Job Properties\tAlt+Enter", 33024);
  }
  add("Close This Menu", 2);
}

void CK4170View::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  set_mode_cursor(this, 3);
}

void CK4170View::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // The input must hear of the leaving itself, since clearing mouse_tracked changes the view's
  // copy alone.
  view_input().mouse_leave();
  mouse_tracked = 0;
}

// Tab belongs to the view's key map, not to focus chaining.
bool CK4170View::focusNextPrevChild(bool) { return false; }

void CK4170View::set_view_cursor(int resource_id) {
  cursor = view_cursor(resource_id);
  setCursor(cursor);
}

// Picks one of four commands by the keys held now. The Shift and Ctrl bits serve directly as the
// array index: neither gives 0, Shift 1, Ctrl 2 and both 3, so this order of ids must match the
// bit values.
int CK4170View::key_command(int plain, int with_shift, int with_ctrl, int with_shift_ctrl) {
  const int modifiers = current_modifier_keys();
  const int combination = modifiers & (INPUT_SHIFT | INPUT_CTRL);
  const int ids[4] = {plain, with_shift, with_ctrl, with_shift_ctrl};
  // An id of 0 means no command for that combination, and Alt suppresses posting altogether. The
  // combination is returned in each case.
  if (ids[combination] != 0 && !(modifiers & INPUT_ALT)) view_host::post_command(ids[combination]);
  return combination;
}

// ---- Scroll bars ------------------------------------------------------------------------------------

namespace {

SCROLL_RANGE current_scroll_range(const lRECT& extents) { return scroll_range(extents, screen_transform.visible); }

// The bar's widget values: scaled database units. The scale is kept on the bar for the way back.
void set_bar(QScrollBar* bar, const SCROLL_AXIS& axis) {
  const BAR_VALUES values = bar_values(axis);
  // Holds back the bar's signals while it is brought in line with the view, so that this update is
  // not taken for a scroll.
  const QSignalBlocker blocker(bar);
  bar->setProperty("units_per_step", static_cast<qlonglong>(values.units_per_step));
  // The range comes before the value, because Qt clamps a value to the range in force when it is
  // set.
  bar->setRange(0, values.maximum);
  bar->setPageStep(std::max(1, values.page));
  // A tenth of a page per arrow click, but at least 1: a page of 250 steps by 25, while a page of
  // 7 would give 0 and leave the arrows dead.
  bar->setSingleStep(std::max(1, values.page / 10));
  bar->setValue(values.value);
  bar->setEnabled(axis.can_scroll());
}

// Gives the computed axis with its position taken from the bar. The two can differ, because
// scroll_bar_step moves the slider at once while the view follows through a deferred action.
SCROLL_AXIS axis_of(const QScrollBar* bar, const SCROLL_AXIS& computed) {
  BAR_VALUES values = bar_values(computed);
  SCROLL_AXIS axis = computed;
  axis.position = position_from_bar(values, bar->value());
  return axis;
}

}  // namespace

void CK4170View::update_scroll_bars() {
  if (!scroll_bars_shown() || !extents) return;
  const SCROLL_RANGE range = current_scroll_range(*extents);
  set_bar(horizontal_bar_, scroll_axis(SCROLL_HORIZONTAL, range, screen_transform.visible));
  set_bar(vertical_bar_, scroll_axis(SCROLL_VERTICAL, range, screen_transform.visible));
}

// Asking one bar is enough, since show_scroll_bars switches both together. isHidden reports the
// bar's own setting, so the answer does not depend on whether the window around it is on screen
// yet.
bool CK4170View::scroll_bars_shown() const { return horizontal_bar_ && !horizontal_bar_->isHidden(); }

namespace {

SCROLL_CODE code_of_action(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SCROLL_CODE::line_down;
    case QAbstractSlider::SliderSingleStepSub: return SCROLL_CODE::line_up;
    case QAbstractSlider::SliderPageStepAdd: return SCROLL_CODE::page_down;
    case QAbstractSlider::SliderPageStepSub: return SCROLL_CODE::page_up;
    case QAbstractSlider::SliderToMinimum: return SCROLL_CODE::top;
    case QAbstractSlider::SliderToMaximum: return SCROLL_CODE::bottom;
    // Other actions, above all a dragged slider, count as thumb movement, which scroll_bar_step
    // can keep from moving the view.
    default: return SCROLL_CODE::thumb;
  }
}

// The bars' own actions run through scroll_bar_step, so every scroll takes one road.
void connect_bar(CK4170View* view, QScrollBar* bar, int index) {
  // show_scroll_bars calls this each time, and a second connection would run each step twice. The
  // mark is kept on the bar itself, so it lasts as long as the bar does.
  if (bar->property("connected").toBool()) return;
  bar->setProperty("connected", true);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, view, [view, index](int action) {
    if (action != QAbstractSlider::SliderNoAction)
      view->scroll_bar_step(index, static_cast<int>(code_of_action(action)));
  });
  // Letting go sends thumb_position and not thumb, so the view follows here even when real-time
  // dragging is off.
  QObject::connect(bar, &QAbstractSlider::sliderReleased, view,
                   [view, index] { view->scroll_bar_step(index, static_cast<int>(SCROLL_CODE::thumb_position)); });
}

}  // namespace

void CK4170View::show_scroll_bars(bool show) {
  if (horizontal_bar_) connect_bar(this, horizontal_bar_, SCROLL_HORIZONTAL);
  if (vertical_bar_) connect_bar(this, vertical_bar_, SCROLL_VERTICAL);
  // The bars scroll over the data extents: the background task keeps them while the bars are shown.
  if (show && !extents) {
    // Each hold must be matched by one release. extents_held_ records that this view took the
    // hold, so hiding the bars twice releases it once.
    extents = hold_extents_task(true);
    extents_held_ = true;
  } else if (!show) {
    if (extents_held_) hold_extents_task(false);
    extents_held_ = false;
    // Cleared on hiding, which makes scroll_bar_step and scroll_to_bar_position return early if
    // they are still called afterwards.
    extents = nullptr;
  }
  // Has to be read before setVisible, or the change in the client area could not be noticed.
  const bool was_shown = scroll_bars_shown();
  if (horizontal_bar_) horizontal_bar_->setVisible(show);
  if (vertical_bar_) vertical_bar_->setVisible(show);
  // The bars take their room from the raster.
  if (show != was_shown) note_client_size();
  else place_scroll_bars();
  // Comes last because update_scroll_bars does nothing while the bars are hidden.
  update_scroll_bars();
}

// Moves the slider and asks for the view to follow, but does not move the view itself.
// scroll_to_bar_position is the counterpart that reads the bar and re-centres the view.
void CK4170View::scroll_bar_step(int bar, int code) {
  if (!extents || bar < 0 || bar > 1) return;
  QScrollBar* widget = scroll_bar(bar);
  const SCROLL_RANGE range = current_scroll_range(*extents);
  const SCROLL_AXIS axis = axis_of(widget, scroll_axis(static_cast<SCROLL_BAR>(bar), range, screen_transform.visible));
  // Gives the scale between bar and board: with 100 units per step, a position of 12345 sets the
  // slider to 123, and the remainder is dropped.
  const BAR_VALUES values = bar_values(axis);
  const auto scroll_code = static_cast<SCROLL_CODE>(code);
  // During actionTriggered Qt has already moved sliderPosition but not yet value. The axis
  // therefore starts from the old value, so that a line or page is added once, while the thumb's
  // target comes from sliderPosition.
  const int64_t position = scroll_step(axis, scroll_code, position_from_bar(values, widget->sliderPosition()));
  // Also inside the bar's own action signal: the slider position set here is the one it keeps.
  widget->setSliderPosition(static_cast<int>(position / values.units_per_step));
  // The end of a scroll only settles the slider; it asks for no further move of the view.
  if (scroll_code == SCROLL_CODE::end_scroll) return;
  // Without Drag View In Real Time the view follows the thumb only when it is let go.
  if (scroll_code == SCROLL_CODE::thumb && !view_input_options().drag_view_in_real_time) return;
  view_host::post_deferred_action(6, bar);
}

void CK4170View::scroll_to_bar_position(int bar) {
  // Counted before the tests below, so calls that move nothing are included.
  ++scroll_updates_;
  if (!extents || painting_suspended() || bar < 0 || bar > 1) return;
  const SCROLL_RANGE range = current_scroll_range(*extents);
  const SCROLL_AXIS axis =
      axis_of(scroll_bar(bar), scroll_axis(static_cast<SCROLL_BAR>(bar), range, screen_transform.visible));
  const int32_t centre = scroll_centre(static_cast<SCROLL_BAR>(bar), axis, range);
  // Re-centred at the current zoom; the crosshair goes along without taking the pointer with it.
  const bool drag_cursor = view_command_state.drag_cursor_with_mouse;
  // Off only while zoom_to runs. No return may be added between here and the line that restores
  // it, or the user's setting would be lost.
  view_command_state.drag_cursor_with_mouse = false;
  // Only the scrolled axis gets a new centre; the other keeps the view's present one.
  if (bar == SCROLL_HORIZONTAL) view_window.zoom_to(view_window.zoom, centre, view_window.centre_y, false, false);
  else view_window.zoom_to(view_window.zoom, view_window.centre_x, centre, false, false);
  view_command_state.drag_cursor_with_mouse = drag_cursor;
  invalidate_view();
}
