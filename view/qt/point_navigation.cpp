/*
 * Opens, steps, draws and closes the windows that walk through navigation places.
 * install_point_navigation puts this code's functions into the navigation, overlay and model
 * hooks, and the navigation core then opens or closes windows through them. A button click ends in
 * the virtual step(), which moves the core's current place and refreshes the caption; the marker
 * window also moves the view and changes layer visibility, which it gives back on closing. The one
 * open window is held in current_window, and the closing paths clear that pointer before calling
 * further, so that the calls back into them stop at once.
 */
#include "view/qt/point_navigation.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "edit/edit_engine.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/model_hooks.h"
#include "utility/messages.h"
#include "utility/text_units.h"
#include "view/drc_overlay.h"
#include "view/overlays.h"
#include "view/qt/main_view.h"
#include "view/qt/view_host.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {

// A QPointer drops to null when the widget is destroyed, but only in Qt's base destructors; while
// ~CNavigateWindow runs it still equals this, which end_navigation relies on.
QPointer<CNavigateWindow> current_window;

constexpr int zoom_up_command = 32808;
constexpr int zoom_down_command = 32809;

// Point marks invert light grey, as the marks of the grid and the mark's highlight do.
constexpr COLORREF NAV_MARK_COLOUR = 0xC0C0C0;

// DRC violations have strokes of their own, painted here in XOR, and only their point marks go on
// to the common overlay drawing. Every other mode gets lines and labels from
// build_navigation_overlay.
void draw_point_marks() {
  CK4170View* view = main_view();
  if (!view) return;
  NAV_OVERLAY overlay;
  if (nav_state.mode == NAV_DRC_VIOLATIONS) {
    DRC_MARK_LIST list;
    drc_overlay_hooks::collect_marks(list);
    DRC_OVERLAY drc;
    build_drc_overlay(list, drc);
    view->begin_xor();
    paint_drc_strokes(drc);
    view->update();
    overlay.lines = std::move(drc.point_marks);
  } else {
    build_navigation_overlay(overlay);
  }
  draw_navigation_overlay(*view, overlay);
}

void open_window(uint32_t mode) {
  QWidget* parent = main_view() ? main_view()->window() : nullptr;
  CNavigateWindow* window = nullptr;
  if (mode == NAV_SHORT_CIRCUITS || mode == NAV_POINTS) window = new CNavigatePointsDlg(parent);
  else window = new CNavigateMarkersDlg(mode == NAV_MARKERS_ZOOMED, parent);
  // Set only after construction: a marker window has already shown its first marker in its
  // constructor, so code running from there can't find it through current_window.
  current_window = window;
  window->show();
}

void close_window() {
  // Cleared first: the window's own closing calls close_navigation, which comes back here.
  CNavigateWindow* window = current_window.data();
  current_window = nullptr;
  // closeEvent still runs leave(), so the layers come back, while end_navigation sees that the
  // window is no longer current and returns without calling close_navigation.
  if (window) window->close();
}

void focus_window() {
  if (!current_window) return;
  current_window->refresh_caption();
  current_window->activateWindow();
  current_window->raise();
}

void invalidate_main_view() {
  if (CK4170View* view = main_view()) view->invalidate_view();
}

// A second layer of 0 means there is none: (3, 0) leaves only layer 3 visible, (3, 5) leaves 3 and
// 5. Layers count from 1.
void show_only_layers(int first, int second) {
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    set_layer_state_bits(layer, layer == first || (second != 0 && layer == second), LAYER_VISIBLE);
}

}  // namespace

// ---- Windows --------------------------------------------------------------------------------------

CNavigateWindow* navigation_window() { return current_window.data(); }

// add_button and add_focus_hint cast layout() to this grid without a check, so it must exist
// before either is called.
CNavigateWindow::CNavigateWindow(QWidget* parent) : CFloatingDialog(parent) { new QGridLayout(this); }

// A window destroyed without closing (its parent went first) still ends the navigation.
CNavigateWindow::~CNavigateWindow() { end_navigation(); }

// Reached from closing and from the destructor. Clearing the pointer first makes close_window,
// called back by close_navigation, find no window, so close() is not called on one that is already
// closing or being destroyed.
void CNavigateWindow::end_navigation() {
  if (current_window != this) return;
  current_window = nullptr;
  close_navigation();
}

void CNavigateWindow::closeEvent(QCloseEvent* event) {
  CFloatingDialog::closeEvent(event);
  leave();
  end_navigation();
}

void CNavigateWindow::add_stepping_buttons() {
  add_button(IDC_NAV_FIRST, "&First");
  add_button(IDC_NAV_NEXT, "&Next");
  add_button(IDC_NAV_PREVIOUS, "&Previous");
  add_button(IDC_NAV_CLOSEST, "C&losest");
  add_button(IDC_NAV_ZOOM_IN, "Zoom &In");
  add_button(IDC_NAV_ZOOM_OUT, "Zoom &Out");
}

void CNavigateWindow::add_focus_hint() {
  auto* grid = static_cast<QGridLayout*>(layout());
  // rowCount() is the first free row, so the hint has to be added after the last button: six
  // buttons fill rows 0 to 2 and the hint takes row 3, eight push it to row 4.
  grid->addWidget(new QLabel("Ctrl+PgUp to toggle focus to/from main window", this), grid->rowCount(), 0, 1, 2);
}

void CNavigateWindow::add_button(int id, const char* text) {
  auto* grid = static_cast<QGridLayout*>(layout());
  auto* b = new QPushButton(QString::fromUtf8(text), this);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then click
  // one of them.
  b->setAutoDefault(false);
  // The place follows from the order of the calls, two buttons to a row: the seventh has index 6
  // and lands in row 3, column 0.
  const int index = static_cast<int>(buttons_.size());
  grid->addWidget(b, index / 2, index % 2);
  buttons_.push_back({id, b});
  connect(b, &QPushButton::clicked, this, [this, id] {
    switch (id) {
      case IDC_NAV_FIRST: step(NAV_STEP::first); break;
      case IDC_NAV_NEXT: step(NAV_STEP::next); break;
      case IDC_NAV_PREVIOUS: step(NAV_STEP::previous); break;
      case IDC_NAV_CLOSEST: step(NAV_STEP::closest); break;
      case IDC_NAV_ZOOM_IN: view_host::post_command(zoom_up_command); break;
      case IDC_NAV_ZOOM_OUT: view_host::post_command(zoom_down_command); break;
      case IDC_NAV_CORRECT:
      case IDC_NAV_CORRECT_ALL:
        // Only the marker window can correct; the cast gives null for the points window, and the
        // click does nothing.
        if (auto* markers = dynamic_cast<CNavigateMarkersDlg*>(this)) markers->correct(id == IDC_NAV_CORRECT_ALL);
        break;
      default: break;
    }
  });
}

// Null for an id that was never added, which is how show_current_marker learns that the set came
// without Correct buttons.
QPushButton* CNavigateWindow::button(int id) const {
  for (const BUTTON& b : buttons_)
    if (b.id == id) return b.widget;
  return nullptr;
}

CNavigatePointsDlg::CNavigatePointsDlg(QWidget* parent) : CNavigateWindow(parent) {
  add_stepping_buttons();
  add_focus_hint();
  refresh_caption();
}

void CNavigatePointsDlg::step(NAV_STEP how) {
  {
    // The inner scope ends the hider right after the step, before the caption is refreshed.
    OVERLAY_HIDER hider;
    step_points(how);
  }
  refresh_caption();
}

void CNavigatePointsDlg::refresh_caption() { setWindowTitle(QString::fromStdString(points_caption())); }

CNavigateMarkersDlg::CNavigateMarkersDlg(bool zoom_to_marker, QWidget* parent)
    : CNavigateWindow(parent), zoom_to_marker_(zoom_to_marker) {
  add_stepping_buttons();
  // Added before the first marker is shown, since show_current_marker looks these buttons up to
  // enable or disable them.
  if (marker_set && marker_set->has_polygons()) {
    add_button(IDC_NAV_CORRECT, "&Correct");
    add_button(IDC_NAV_CORRECT_ALL, "Correct &All");
  }
  add_focus_hint();
  const bool several = marker_set && marker_set->markers.size() >= 2;
  button(IDC_NAV_NEXT)->setEnabled(several);
  button(IDC_NAV_PREVIOUS)->setEnabled(several);
  // Must be recorded before show_current_marker, which hides every layer but the marker's own. The
  // array is indexed by layer number, so MAX_LAYER has to stay below 256.
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    visible_before_[static_cast<size_t>(layer)] = (layer_attrs[layer].cfg.state & LAYER_VISIBLE) != 0;
  if (marker_set && !marker_set->markers.empty()) {
    marker_set->current = 0;
    show_current_marker();
  }
  // Needed for a missing or empty set, where show_current_marker was not called and the caption
  // would stay unset.
  refresh_caption();
}

// Works in both directions: a layer that was hidden at opening is hidden again even if a marker
// made it visible.
void CNavigateMarkersDlg::leave() {
  for (int layer = 1; layer <= MAX_LAYER; ++layer)
    set_layer_state_bits(layer, visible_before_[static_cast<size_t>(layer)], LAYER_VISIBLE);
  invalidate_main_view();
}

void CNavigateMarkersDlg::step(NAV_STEP how) {
  step_markers(how);
  show_current_marker();
}

void CNavigateMarkersDlg::refresh_caption() { setWindowTitle(QString::fromStdString(markers_caption())); }

void CNavigateMarkersDlg::show_current_marker() {
  // A negative current means that no marker is chosen; the index is not checked against the upper
  // end, so the stepping code must keep it inside the list.
  if (!marker_set || marker_set->current < 0) return;
  const MARKER& marker = marker_set->markers[static_cast<size_t>(marker_set->current)];
  {
    OVERLAY_HIDER hider;
    if (zoom_to_marker_) {
      const MARKER_ZOOM zoom = marker_zoom_box(marker);
      view_window.zoom_to_fraction(zoom.box, zoom.fraction, 30);
    }
    show_only_layers(marker.layer, marker.second_layer);
    const lPOINT at = marker.position();
    view_window.go_to(at.x, at.y, false);
  }
  invalidate_main_view();
  refresh_caption();
  set_status_text(marker.describe().c_str());
  // The two Correct buttons are added together, so finding one proves the other. Both follow the
  // polygons of the marker now shown, and stepping to a marker that has some enables them again
  // after a correction.
  if (QPushButton* correct_button = button(IDC_NAV_CORRECT)) {
    const bool can_correct = !marker.polygons.empty() && navigation_hooks::correct_marker != nullptr;
    correct_button->setEnabled(can_correct);
    button(IDC_NAV_CORRECT_ALL)->setEnabled(can_correct);
  }
}

void CNavigateMarkersDlg::correct(bool all) {
  if (!marker_set || marker_set->current < 0 || !navigation_hooks::correct_marker) return;
  int inserted = 0;
  if (all) {
    // The hook returns how many polygons it inserted, and the status line gets the sum: markers
    // with 2, 0 and 3 polygons report 5.
    for (const MARKER& m : marker_set->markers) inserted += navigation_hooks::correct_marker(m);
  } else {
    inserted = navigation_hooks::correct_marker(marker_set->markers[static_cast<size_t>(marker_set->current)]);
  }
  set_status_text(count_found_text(inserted, "polygon", "inserted").c_str());
  button(IDC_NAV_CORRECT)->setEnabled(false);
  button(IDC_NAV_CORRECT_ALL)->setEnabled(false);
  invalidate_main_view();
}

// ---- Drawing --------------------------------------------------------------------------------------

void draw_navigation_overlay(CK4170View& view, NAV_OVERLAY& overlay) {
  if (!overlay.lines.empty()) {
    view.begin_xor();
    // xor_pen belongs to the shared render target, so it is put back after the lines for whoever
    // draws next.
    const COLORREF pen = render_target.xor_pen;
    render_target.xor_pen = NAV_MARK_COLOUR;
    for (const POINT_PAIR& line : overlay.lines) {
      draw_line(line.x1, line.y1, line.x2, line.y2);
      view.update_screen_rect(line.x1, line.y1, line.x2, line.y2);
    }
    render_target.xor_pen = pen;
  }
  if (overlay.labels.empty()) return;
  std::vector<POINT_LABEL> labels;
  labels.reserve(overlay.labels.size());
  for (const NAV_OVERLAY::LABEL& label : overlay.labels) labels.push_back({label.text, label.at.x, label.at.y});
  view.draw_point_labels(labels);
  overlay.labels.clear();
}

namespace {

// Correct: the marker's polygons become polygon elements of its layer on a new top-level level, dark
// ones selected on a paint level, clear ones unselected on a scratch level (the two swap on a negative
// layer), as one undo step.
int insert_marker_polygons(const MARKER& marker) {
  // Checked before layer_attrs is indexed with the layer; a marker without polygons returns here
  // too, so no empty undo step is committed.
  if (marker.layer < 1 || marker.layer > MAX_LAYER || marker.polygons.empty()) return 0;
  const bool dark = marker.polarity == 1;
  const bool negative = (layer_attrs[marker.layer].cfg.state & LAYER_NEGATIVE) != 0;
  // Dark on a positive layer gives false, a paint level; dark on a negative layer or clear on a
  // positive one gives true, a scratch level.
  const bool scratch_level = dark == negative;
  int32_t ordinal = top_ordinal(marker.layer) + 1;
  // Scratch levels have even ordinals and paint levels odd ones. With a top ordinal of 4 the next
  // is 5, which a paint level takes, while a scratch level moves on to 6.
  if (((ordinal & 1) == 0) != scratch_level) ++ordinal;
  const DATABASE_BYTES saved = save_database_bytes();
  target_database = dark ? 3 : 2;
  int inserted = 0;
  for (const lPOLYGROUP& group : marker.polygons) {
    EL_HANDLE handle(EL_POLYGON);
    handle.polygon = const_cast<lPOLYGROUP*>(&group);
    handle.borrowed = true;  // inserted as a copy: the marker keeps its polygons
    handle.layer = marker.layer;
    handle.ordinal = ordinal;
    insert_element(handle, true);
    // Lets go of the marker's group before the handle leaves scope, as the group still belongs to
    // the marker.
    handle.detach();
    ++inserted;
  }
  restore_database_bytes(saved);
  // Committed once after the loop, with the database bytes already restored. Correct All calls
  // this function per marker and so commits for each marker separately.
  model_hooks::commit_pending_with_undo(false, false);
  return inserted;
}

// The two hooks that may have had an owner before installation; the navigation hooks are not saved
// but reset on removal.
struct SAVED_HOOKS {
  void (*draw_point_marks)();
  void (*reset_navigation_points)();
};
SAVED_HOOKS saved_hooks;
bool installed = false;
}  // namespace

void install_point_navigation() {
  // Installed once: a second call would save our own hooks as the ones to restore.
  if (installed) return;
  installed = true;
  saved_hooks = {overlay_hooks::draw_point_marks, model_hooks::reset_navigation_points};
  navigation_hooks::open_window = open_window;
  navigation_hooks::close_window = close_window;
  navigation_hooks::focus_window = focus_window;
  navigation_hooks::invalidate_view = invalidate_main_view;
  navigation_hooks::correct_marker = insert_marker_polygons;
  overlay_hooks::draw_point_marks = draw_point_marks;
  model_hooks::reset_navigation_points = clear_navigation_state;
}

void remove_point_navigation() {
  if (!installed) return;
  installed = false;
  // The window closes while the hooks are still in place; they are reset and restored only
  // afterwards.
  close_window();
  navigation_hooks::reset();
  overlay_hooks::draw_point_marks = saved_hooks.draw_point_marks;
  model_hooks::reset_navigation_points = saved_hooks.reset_navigation_points;
}

void navigate_selection(const char* noun) {
  // Returning here leaves a navigation that is already open as it was.
  if (element_dbs[SELECTED_DATABASE].is_empty()) return;
  std::vector<lPOINT> points;
  collect_database_points(points, SELECTED_DATABASE);
  set_navigate_points(points, "Navigate", noun);
}
