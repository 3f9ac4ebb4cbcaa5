/*
 * Renders the layers into a frame image, copies that to a screen image and XORs the overlays
 * (grid, marks, edit preview, crosshair) onto the copy, from which paintEvent paints. A redraw
 * request sets a flag and starts a zero timer; when it fires, OnDraw takes up a new client size,
 * then a waiting fit, then renders. XORing an overlay a second time erases it, so moving one needs
 * no new render, and the frame image stays free of overlays. The constructor installs hooks
 * through which the model and overlay code reach the view, and the destructor puts the former ones
 * back.
 */
#include "view/qt/main_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/element_db.h"
#include "model/job_file.h"
#include "model/model_hooks.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/progress_dialog.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/background_extents.h"
#include "view/blankouts.h"
#include "view/overlays.h"
#include "view/qt/navigation_bar.h"
#include "view/qt/pick_dispatch.h"
#include "view/qt/point_navigation.h"
#include "view/qt/view_commands.h"
#include "view/qt/view_host.h"
#include "view/qt/view_input.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/span_back_end.h"
#include "view/transform.h"
#include "view/view_options.h"

namespace {

// Set by the constructor and cleared by the destructor, so the hooks test it for null before use.
// It does not own the view.
CK4170View* the_view = nullptr;

// Controls of the bars whose focus turns the overlays red: the layer list, the selection criterion,
// the current layer, D code and net boxes, the zoom level box and the coordinate units box. The bars
// give their controls these ids in the "control_id" property.
constexpr int RED_PEN_CONTROLS[] = {1262, 1120, 1248, 1249, 1250, 1739, 32934};

// No focus widget at all also counts as red. A widget without a numeric "control_id" leaves ok
// false and does not.
bool turns_overlays_red(const QWidget* focus) {
  if (!focus) return true;
  bool ok = false;
  const int id = focus->property("control_id").toInt(&ok);
  return ok && std::find(std::begin(RED_PEN_CONTROLS), std::end(RED_PEN_CONTROLS), id) != std::end(RED_PEN_CONTROLS);
}

// The painting suspension for the length of a render, and the wait cursor, also on exceptions. The
// passes inside are paints of the view.
class RENDER_SCOPE {
 public:
  // The former flag is kept so that a scope inside another one gives back true and not false.
  RENDER_SCOPE() : view_paint_(render_pass.view_paint) {
    begin_wait_cursor();
    // While the lock holds, an OnDraw reached from inside a pass just sets needs_redraw instead of
    // rendering into the images in use.
    paint_lock(true);
    render_pass.view_paint = true;
  }
  ~RENDER_SCOPE() {
    render_pass.view_paint = view_paint_;
    // Releasing through paint_lock asks for no redraw; suspend_redraw(false) would.
    paint_lock(false);
    end_wait_cursor();
  }
  RENDER_SCOPE(const RENDER_SCOPE&) = delete;
  RENDER_SCOPE& operator=(const RENDER_SCOPE&) = delete;

 private:
  bool view_paint_;
};

// With LUMORA_TRACE_WHEEL set, the time from a wheel turn to the end of the render it caused goes to
// stderr: a measurement on real jobs, not part of the program's behaviour.
QElapsedTimer wheel_clock;
// Read once at program start, so setting the variable later has no effect.
const bool trace_wheel = std::getenv("LUMORA_TRACE_WHEEL") != nullptr;

// The QImage shares the buffer's pixels and copies nothing, so the buffer must outlive it and keep
// its storage. Each row takes 4 bytes a pixel without padding: a width of 801 gives 3204 bytes a
// line.
QImage image_over(RGB32_IMAGE& buffer) {
  if (buffer.width <= 0 || buffer.height <= 0) return {};
  return QImage(reinterpret_cast<uchar*>(buffer.pixels.data()), buffer.width, buffer.height,
                static_cast<qsizetype>(buffer.width) * 4, QImage::Format_RGB32);
}

}  // namespace

// Turns null when the window is destroyed, and from then on invalidate_view accepts requests
// again.
QPointer<QWidget> dcode_setup_window;

CK4170View* main_view() { return the_view; }
bool view_exists() { return the_view != nullptr; }

void paint_lock(bool on) {
  if (on) suspend_painting();
  else resume_painting();
}

void suspend_redraw(bool on) {
  if (on) {
    paint_lock(true);
    return;
  }
  // A release without a suspension before it does nothing.
  if (!painting_suspended()) return;
  resume_painting();
  // Suspensions nest, so the redraw waits for the outermost release. The pen is set first, so that
  // the overlays are drawn in the colour that fits the focus: 0 is grey with it, 1 red without.
  if (painting_suspended() || !the_view) return;
  the_view->set_overlay_pen(the_view->view_has_focus() ? 0 : 1);
  the_view->redraw_if_needed();
}

CK4170View::CK4170View(QWidget* parent) : QWidget(parent) {
  the_view = this;
  setObjectName("MainView");
  setFocusPolicy(Qt::StrongFocus);
  // Move events are wanted with no button pressed too.
  setMouseTracking(true);
  // paintEvent covers every pixel from screen_: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(cursor);
  // The wheel may scroll the bars only where the desktop scrolls lines with it.
  wheel_scrolls = QApplication::wheelScrollLines() != 0;
  // A single shot at interval zero fires once the waiting events are handled, so several
  // invalidate_view calls from one event handler end in one render.
  render_timer_.setSingleShot(true);
  render_timer_.setInterval(0);
  connect(&render_timer_, &QTimer::timeout, this, [this] { render_if_invalid(); });
  horizontal_bar_ = new QScrollBar(Qt::Horizontal, this);
  vertical_bar_ = new QScrollBar(Qt::Vertical, this);
  horizontal_bar_->hide();
  vertical_bar_->hide();
  measure_label_cell();
  connect(&extents_timer_, &QTimer::timeout, this, [] { extents_task_tick(); });
  // The hooks reach the view through the_view, which is set at the top of the constructor.
  install_view_hooks();
  // The scales of zoom 1 at the screen's calibration, so that the first fit has a zoom to work from.
  view_window.update_pixel_scale();
}

CK4170View::~CK4170View() {
  // Goes first, while the images and the_view still exist: it destroys the remaining overlay
  // hiders, and after it no installed hook leads to this view.
  remove_view_hooks();
  if (extents_held_) hold_extents_task(false);
  if (the_view == this) the_view = nullptr;
  extents = nullptr;
  // The marks' drawn state and the grid derived from this window's zoom end with it.
  job_frame_drag = JOB_FRAME_DRAG{};
  cursor_cross = CURSOR_CROSS{};
  screen_grid = SCREEN_GRID{};
  // Both images die with the view. A render target that points at some other image is left alone.
  if (render_target.image == &screen_buffer_ || render_target.image == &frame_buffer_) reset_render_target();
  // The raster and the transform were sized for this window: without it they go back to their start.
  reset_raster_planes();
  reset_view_transform();
}

void CK4170View::OnInitialUpdate() {
  while (painting_suspended()) resume_painting();
  // The font may have changed since the constructor measured it.
  measure_label_cell();
  view_host::post_deferred_action(7, scroll_bars_shown() ? 1 : 0);
}

void CK4170View::measure_label_cell() {
  const QFontMetrics metrics(font());
  label_cell_width_ = metrics.horizontalAdvance(QString::fromLatin1(LABEL_CELL_TEXT));
  label_cell_height_ = metrics.height();
}

// ---- Drawing and redraw -----------------------------------------------------------------------------

void CK4170View::paintEvent(QPaintEvent* event) {
  // The old image is still painted during a suspension; the flag makes suspend_redraw(false)
  // render a current one afterwards.
  if (painting_suspended()) view_values.needs_redraw = true;
  QPainter painter(this);
  const QRect area = event->rect();
  // Image and client share their origin, so the exposed rectangle is copied from the same place in
  // screen_.
  if (!screen_.isNull()) painter.drawImage(area.topLeft(), screen_, area);
  // What screen_ does not cover yet (a larger client before the next render) stays background.
  const QRegion uncovered = QRegion(area).subtracted(QRegion(screen_.rect()));
  for (const QRect& r : uncovered) painter.fillRect(r, QColor(QRgb(colorref_to_rgb32(job_display.colours[0]))));
}

void CK4170View::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  note_client_size();
}

void CK4170View::note_client_size() {
  place_scroll_bars();
  const QSize client = contentsRect().size() - QSize(scroll_bars_shown() ? vertical_bar_->sizeHint().width() : 0,
                                                     scroll_bars_shown() ? horizontal_bar_->sizeHint().height() : 0);
  // The pending size is the largest pixel coordinate, one less than the pixel count: a client 800
  // pixels wide gives 799, and render_view adds the one back when it sizes the images. The size is
  // just noted here and applied by the next OnDraw or fit, so a run of resize events does not
  // render for each.
  pending_cx = client.width() - 1;
  pending_cy = client.height() - 1;
  invalidate_view();
}

void CK4170View::place_scroll_bars() {
  if (!horizontal_bar_) return;
  // Each bar stops short of the other, which leaves the corner free. In an 800 x 600 widget with
  // bars 16 thick, the horizontal one is 784 wide at y 584 and the vertical one 584 high at x 784.
  // The lower limit of 0 covers a widget smaller than a bar.
  const int bar_w = vertical_bar_->sizeHint().width(), bar_h = horizontal_bar_->sizeHint().height();
  horizontal_bar_->setGeometry(0, height() - bar_h, std::max(0, width() - bar_w), bar_h);
  vertical_bar_->setGeometry(width() - bar_w, 0, bar_w, std::max(0, height() - bar_h));
}

void CK4170View::fit_imported_data() { fit_data(false); }

void CK4170View::fit_data(bool include_origin) {
  // The flag stays set even when the fit below succeeds, so OnDraw fits once more with the size
  // and extents of that moment. Before a usable size is known, that later fit is the one that
  // counts.
  fit_at_next_render_ = true;
  fit_origin_ = include_origin;
  if (apply_pending_size()) view_window.zoom_to_extents(include_origin, false, false);
  invalidate_view();
}

void CK4170View::show_loaded_job() {
  if (!job_display.has_view_window) {
    fit_data(true);
    return;
  }
  // The window the job was saved with; a size still to come keeps its centre and zoom.
  VIEW_WINDOW saved;
  saved.centre_x = job_display.view.centre_x;
  saved.centre_y = job_display.view.centre_y;
  saved.zoom = job_display.view.zoom;
  saved.crosshair_x = job_display.view.crosshair_x;
  saved.crosshair_y = job_display.view.crosshair_y;
  // A fit still waiting from an earlier call would replace the restored window at the next render.
  fit_at_next_render_ = false;
  apply_pending_size();
  view_window.restore(saved);
  invalidate_view();
}

void trace_wheel_turn() {
  if (trace_wheel) wheel_clock.start();
}

void CK4170View::invalidate_view() {
  // While this window exists a request is dropped, not kept, so whoever needs the view drawn after
  // it has closed must ask again.
  if (dcode_setup_window) return;
  render_pending_ = true;
  render_timer_.start();
}

void CK4170View::redraw_if_needed() {
  // The job's full-redraw request (set by job changes) counts as the view's own flag.
  if (view_values.needs_redraw || full_redraw) invalidate_view();
}

void CK4170View::render_if_invalid() {
  if (!render_pending_) return;
  // Cleared before drawing, so that a request made during the render sets it again and gets its
  // own render. When this is called before the timer fires, the later tick finds the flag clear
  // and returns.
  render_pending_ = false;
  OnDraw();
}

void CK4170View::OnDraw() {
  if (painting_suspended()) {
    // The request was already taken off render_pending_, so it is kept here for the end of the
    // suspension.
    view_values.needs_redraw = true;
    return;
  }
  // The size comes first because the fit depends on it, and the render on both. With an empty
  // client nothing is drawn until a new size arrives.
  if (!apply_pending_size()) return;
  if (fit_at_next_render_) {
    fit_at_next_render_ = false;
    view_window.zoom_to_extents(fit_origin_, false, false);
  }
  render_view(true);
  refresh_navigation_bar(false);
  // A wheel zoom settles here, after the idle pass that followed the wheel event.
  view_host::view_drawn();
}

bool CK4170View::apply_pending_size() {
  if (pending_cx != NO_PENDING_SIZE) {
    const int32_t w = pending_cx, h = pending_cy;
    pending_cx = pending_cy = NO_PENDING_SIZE;
    // A client one pixel wide has a pending width of 0 and counts as empty. The transform then
    // gets 1 x 1 instead of a zero or negative size, and empty_client_ keeps later calls returning
    // false until a usable size comes.
    if (w < 1 || h < 1) {
      set_screen_size(1, 1);
      empty_client_ = true;
      return false;
    }
    empty_client_ = false;
    set_screen_size(w, h);
    update_visible_rect();
  }
  return !empty_client_ && screen_transform.W >= 1 && screen_transform.H >= 1;
}

void CK4170View::size_images(int32_t width, int32_t height) {
  const uint32_t background = colorref_to_rgb32(job_display.colours[0]);
  frame_buffer_ = RGB32_IMAGE(width, height, background);
  screen_buffer_ = RGB32_IMAGE(width, height, background);
  // The QImages point into the buffers' pixels, so they are made anew each time the buffers are
  // replaced, and after them.
  frame_ = image_over(frame_buffer_);
  screen_ = image_over(screen_buffer_);
}

// Overwrites the overlays together with the picture, so a caller must draw them again afterwards
// or hold an OVERLAY_HIDER across the copy. Both buffers have the same size, as size_images makes
// them together.
void CK4170View::copy_frame_to_screen() { screen_buffer_.pixels = frame_buffer_.pixels; }

bool CK4170View::render_view(bool full) {
  RENDER_SCOPE scope;
  // Both flags are cleared before the passes, so a change that sets one while they run is not
  // lost.
  view_values.needs_redraw = false;
  full_redraw = false;
  size_images(screen_transform.W + 1, screen_transform.H + 1);
  render_target.attach(&frame_buffer_, false);
  render_target.current_colour = job_display.colours[0];
  prepare_view_raster();
  // The view honours the display options (outlines only, blocks as boxes); pictures made for
  // output keep the full detail.
  const bool completed = render_all_layers(true, false);
  // The frame is complete here. The overlays drawn below go to the screen image, which begin_xor
  // attaches.
  render_target.attach(nullptr, false);
  set_raster_mode(0);
  copy_frame_to_screen();
  ++render_count_;
  // The clock is valid only after trace_wheel_turn has started it. Invalidating it makes one wheel
  // turn report one render; 12,500,000 ns print as 12.5 ms.
  if (wheel_clock.isValid()) {
    std::fprintf(stderr, "wheel to redrawn view: %.1f ms (%dx%d)\n", wheel_clock.nsecsElapsed() / 1e6,
                 screen_transform.W + 1, screen_transform.H + 1);
    wheel_clock.invalidate();
  }
  if (full) {
    // The crosshair keeps its world position, but its pixel changes with zoom and centre, so it is
    // worked out again before the overlays use it.
    world_to_screen(view_values.crosshair_raster, view_window.crosshair_x, view_window.crosshair_y);
    draw_overlays();
  }
  update();
  return completed;
}

bool CK4170View::show_screenful(bool next, const lRECT& box) {
  RENDER_SCOPE scope;
  // Existing images are kept, not cleared, so the page is drawn over what the frame already holds.
  if (screen_buffer_.pixels.empty()) size_images(screen_transform.W + 1, screen_transform.H + 1);
  render_target.attach(&frame_buffer_, false);
  const bool shown = page_screenful(next, box);
  render_target.attach(nullptr, false);
  set_raster_mode(0);
  copy_frame_to_screen();
  world_to_screen(view_values.crosshair_raster, view_window.crosshair_x, view_window.crosshair_y);
  draw_overlays();
  // Cleared after paging, so a redraw flag raised before or during it does not make
  // redraw_if_needed replace the page.
  view_values.needs_redraw = false;
  full_redraw = false;
  update();
  return shown;
}

void CK4170View::render_staged(bool swapped) {
  // Without an image, or during a suspension, the elements cannot be added to the picture, so a
  // full redraw is asked for instead.
  if (screen_buffer_.pixels.empty() || painting_suspended()) {
    view_values.needs_redraw = true;
    return;
  }
  // The staged elements go into frame_; screen_ takes them with the overlays drawn afresh.
  OVERLAY_HIDER hider;
  render_target.attach(&frame_buffer_, false);
  // Erasing the overlays may leave raster mode 4 set, in which the elements would be XORed into
  // the frame.
  set_raster_mode(0);
  render_staging(swapped);
  render_target.attach(nullptr, false);
  copy_frame_to_screen();
  update();
}

void CK4170View::draw_overlays() {
  if (!render_target.image && screen_buffer_.pixels.empty()) return;
  // Expects an image just copied from the frame, with no overlay on it: drawing over existing ones
  // would erase them.
  begin_xor();
  draw_blankouts();
  overlay_hooks::draw_point_marks();
  draw_grid_overlay(screen_grid.follows_crosshair != 0);
  draw_job_frame_overlay_if_shown();
  draw_mark();
  // A fresh image holds no preview: marked as not drawn, then drawn.
  view_hooks::discard_edit_previews();
  overlay_hooks::draw_edit_preview(true);
  // The fresh image holds no cross, so the drawn state is reset before the cross is shown; a stale
  // one would not match the pixels.
  cursor_cross.drawn = 0;
  show_cursor_cross(true);
  update_scroll_bars();
}

void CK4170View::set_overlay_pen(int index) {
  if (index == current_overlay_pen_) return;
  // An XOR overlay disappears only when drawn again in the colour it was drawn with. The hider
  // erases with the old pen here and draws with the new one when it goes out of scope, so it must
  // come before the change.
  OVERLAY_HIDER hider;
  current_overlay_pen_ = index;
}

COLORREF CK4170View::overlay_pen_color() const {
  return current_overlay_pen_ >= 1 ? OVERLAY_PEN_RED : OVERLAY_PEN_GREY;
}

void CK4170View::start_extents_timer(int period_ms) {
  // A period of zero or less stops the timer; the stop_timer hook relies on this by passing 0.
  if (period_ms > 0) extents_timer_.start(period_ms);
  else extents_timer_.stop();
}

bool CK4170View::drawing() const { return render_pass_running(); }

void CK4170View::focus_view() {
  // The keys go to the active window: from a floating dialog (a tool window, which counts as its
  // parent's active window) the main window is activated as well.
  if (QApplication::activeWindow() != window()) window()->activateWindow();
  setFocus(Qt::OtherFocusReason);
}
bool CK4170View::view_has_focus() const { return hasFocus(); }

void CK4170View::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  set_mode_cursor(this, 3);
  view_host::post_deferred_action(9, 0);
}

void CK4170View::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Qt has already moved the focus here, so focusWidget() is the widget that gains it. For other
  // widgets nothing is posted and the pen stays as it is.
  if (turns_overlays_red(QApplication::focusWidget())) view_host::post_deferred_action(9, 1);
}

// ---- XOR overlays -------------------------------------------------------------------------------------

void CK4170View::begin_xor() {
  if (screen_buffer_.pixels.empty()) return;
  // Target, mode and pen stay set after the return, so code that draws into the frame must attach
  // it and set its own mode. The pen colour is read at each call, which lets a pen change take
  // effect at once.
  render_target.attach(&screen_buffer_, false);
  set_raster_mode(4);
  render_target.xor_pen = overlay_pen_color();
}

void CK4170View::update_screen_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The corners may come in any order, and QRect counts both: a line from (10, 5) to (3, 5)
  // updates 8 x 1 pixels.
  update(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))));
}

void CK4170View::xor_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (screen_buffer_.pixels.empty()) return;
  begin_xor();
  draw_line(x1, y1, x2, y2);
  update_screen_rect(x1, y1, x2, y2);
}

void CK4170View::xor_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Sides that share no pixel, so that the outline XORs every pixel once.
  xor_line(x1, y1, x2 - 1, y1);
  // With corners (0, 0) and (4, 3) the sides take 4, 3, 4 and 3 pixels, and each corner belongs to
  // one side. The shortened ends assume x1 < x2 and y1 < y2.
  xor_line(x2, y1, x2, y2 - 1);
  xor_line(x2, y2, x1 + 1, y2);
  xor_line(x1, y2, x1, y1 + 1);
}

void CK4170View::xor_cross(int32_t x, int32_t y, int32_t half_width, int32_t half_height) {
  xor_line(x - half_width, y, x + half_width, y);
  // The upright is drawn in two halves around the centre pixel, which the horizontal line has
  // already inverted; a second XOR would put it back.
  xor_line(x, y - half_height, x, y - 1);
  xor_line(x, y + 1, x, y + half_height);
}

void CK4170View::xor_pixel(int32_t x, int32_t y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= screen_buffer_.width || y >= screen_buffer_.height) return;
  // The mask leaves the pixel's top byte alone and XORs the three colour bytes.
  screen_buffer_.at(x, y) ^= colorref_to_rgb32(colour) & 0x00FFFFFFu;
  update(QRect(x, y, 1, 1));
}

void CK4170View::xor_world_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  begin_xor();
  draw_xor_line(x1, y1, x2, y2);
}

void CK4170View::xor_text_cell(const std::string& text, int32_t x, int32_t y, bool verdana) {
  if (screen_buffer_.pixels.empty()) return;
  QFont cell_font = font();
  if (verdana) cell_font = QFont(QStringLiteral("DejaVu Sans"), 12);
  const QFontMetrics metrics(cell_font);
  // The cell is as wide as a fixed sample text, whatever the text, so longer text is cut off at
  // its edge.
  const int w = verdana ? metrics.horizontalAdvance(QString::fromLatin1(LABEL_CELL_TEXT)) : label_cell_width_;
  const int h = verdana ? metrics.height() : label_cell_height_;
  if (w <= 0 || h <= 0) return;
  QImage cell(w, h, QImage::Format_RGB32);
  // XOR with black leaves a pixel as it is and with white inverts it, so just the letters show,
  // whatever the overlay pen. The same call again at the same place takes the text away.
  cell.fill(Qt::black);
  {
    QPainter painter(&cell);
    painter.setFont(cell_font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
  }
  for (int row = 0; row < h; ++row) {
    const int sy = y + row;
    // The cell may hang over the edge of the image; rows and columns outside it are skipped.
    if (sy < 0 || sy >= screen_buffer_.height) continue;
    const auto* source = reinterpret_cast<const uint32_t*>(cell.constScanLine(row));
    for (int column = 0; column < w; ++column) {
      const int sx = x + column;
      if (sx < 0 || sx >= screen_buffer_.width) continue;
      screen_buffer_.at(sx, sy) ^= source[column] & 0x00FFFFFFu;
    }
  }
  update(QRect(x, y, w, h));
}

void CK4170View::draw_dimension_text(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  lPOINT p;
  world_to_screen(p, x2, y2);
  // The text sits 3 pixels right of the second point and mostly above it. With a cell 16 high and
  // the point at (100, 200), the length goes to (103, 186) and the angle above it to (103, 168).
  const int32_t origin_x = p.x + 3, origin_y = p.y - (label_cell_height_ - 2);
  // Subtracted as doubles, since the difference of two int32 coordinates may not fit in an int32.
  // The length is limited to INT32_MAX for the same reason.
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  std::string length;
  format_length(length, static_cast<int>(std::clamp(std::rint(std::hypot(dx, dy)), 0.0, double(INT32_MAX))));
  // The angle runs from -180 to 180 degrees. Trailing zeros go first and then a bare point: 45.500
  // becomes 45.5, and 90.000 becomes 90, because the point stops the loop before it reaches the
  // zero of 90.
  std::string angle = str_printf("%.3f", std::atan2(dy, dx) * 180.0 / M_PI);
  while (!angle.empty() && angle.back() == '0') angle.pop_back();
  if (!angle.empty() && angle.back() == '.') angle.pop_back();
  angle += "\xC2\xB0";  // the degree sign
  set_status_text(length.c_str());
  xor_text_cell(length, origin_x, origin_y);
  xor_text_cell(angle, origin_x, origin_y - label_cell_height_ - 2);
}

void CK4170View::draw_point_labels(const std::vector<POINT_LABEL>& labels) {
  for (const POINT_LABEL& label : labels) xor_text_cell(label.text, label.x, label.y, true);
}

// ---- Frame visibility ---------------------------------------------------------------------------------

bool CK4170View::frame_visible() const { return (view_options.option_byte & VIEW_OPTION_FRAME_VISIBLE) != 0; }

void CK4170View::toggle_frame_visible() { set_frame_visible(!frame_visible()); }

void CK4170View::set_frame_visible(bool visible) {
  end_frame_drag();
  begin_xor();
  // Drawn while set, so the outline appears or disappears with the bit.
  if (visible) view_options.option_byte |= VIEW_OPTION_FRAME_VISIBLE;
  else draw_job_frame_overlay_if_shown();
  if (!visible) view_options.option_byte &= static_cast<uint8_t>(~VIEW_OPTION_FRAME_VISIBLE);
  else draw_job_frame_overlay_if_shown();
}

// ---- Hooks --------------------------------------------------------------------------------------------

namespace {

// The overlays erased around a units switch or an incremental redraw; nested calls nest.
std::vector<std::unique_ptr<OVERLAY_HIDER>> hidden_overlays;

// The hider erases the overlays when made and draws them again when destroyed, so each hide needs
// a matching show.
void hide_overlays_hook() { hidden_overlays.push_back(std::make_unique<OVERLAY_HIDER>()); }
void show_overlays_hook() {
  // Removes the newest hider, so nested calls unwind in reverse order. A show without a hide does
  // nothing.
  if (!hidden_overlays.empty()) hidden_overlays.pop_back();
}

void draw_staged_elements_hook(bool swapped) {
  if (CK4170View* view = main_view()) view->render_staged(swapped);
}

// The hooks as they were before the view installed its own, restored when it goes.
struct SAVED_HOOKS {
  // install_view_hooks fills these fields by position, so a new one must go to the same place in
  // both lists. Swapping two of the same type, such as hide_overlays and show_overlays, would
  // still compile.
  void (*suspend_redraw)(bool) = nullptr;
  void (*draw_staged_elements)(bool) = nullptr;
  void (*redraw_if_needed)() = nullptr;
  void (*hide_overlays)() = nullptr;
  void (*show_overlays)() = nullptr;
  void (*cancel_pick_mode)(bool) = nullptr;
  void (*set_job_frame)(const lRECT&) = nullptr;
  void (*hide_point_marker)() = nullptr;
  lPOINT (*cursor_position)() = nullptr;
  void (*go_to_point)(const lPOINT&) = nullptr;
  void (*view_redraw_if_needed)() = nullptr;
  void (*update_screen_grid)() = nullptr;
  bool (*begin_xor)() = nullptr;
  void (*screen_changed)(int32_t, int32_t, int32_t, int32_t) = nullptr;
  bool (*drag_cursor_with_mouse)() = nullptr;
  void (*update_pixel_scale)() = nullptr;
  lPOINT (*last_pick_point)() = nullptr;
  void (*move_crosshair)(int32_t, int32_t) = nullptr;
  void (*pointer_to_crosshair)() = nullptr;
  void (*store_view_window)() = nullptr;
};
// Also tells whether the view's hooks are installed: it is null when they are not.
std::unique_ptr<SAVED_HOOKS> saved_hooks;

void store_view_window() {
  // A view not drawn yet has no window to keep: the record stays as the job file gave it.
  if (view_window.zoom <= 0) return;
  job_display.view = {view_window.centre_x, view_window.centre_y, view_window.zoom, view_window.crosshair_x,
                      view_window.crosshair_y};
}

void redraw_view_if_needed() {
  if (CK4170View* view = main_view()) view->redraw_if_needed();
}

bool begin_view_xor() {
  CK4170View* view = main_view();
  // False tells the overlay code that there is no image to draw on yet.
  if (!view || view->screen_image().isNull()) return false;
  view->begin_xor();
  return true;
}

void repaint_view_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CK4170View* view = main_view()) view->update_screen_rect(x1, y1, x2, y2);
}

}  // namespace

void install_view_hooks() {
  // A second installation would save the view's own hooks as the former ones, and removal would
  // then leave them in place after the view is gone.
  if (saved_hooks) return;
  saved_hooks = std::make_unique<SAVED_HOOKS>(SAVED_HOOKS{hooks::suspend_redraw,
                                                          model_hooks::draw_staged_elements,
                                                          model_hooks::redraw_if_needed,
                                                          model_hooks::hide_overlays,
                                                          model_hooks::show_overlays,
                                                          model_hooks::cancel_pick_mode,
                                                          model_hooks::set_job_frame,
                                                          model_hooks::hide_point_marker,
                                                          model_hooks::cursor_position,
                                                          model_hooks::go_to_point,
                                                          view_hooks::redraw_if_needed,
                                                          view_hooks::update_screen_grid,
                                                          overlay_hooks::begin_xor,
                                                          overlay_hooks::screen_changed,
                                                          view_hooks::drag_cursor_with_mouse,
                                                          model_hooks::update_pixel_scale,
                                                          model_hooks::last_pick_point,
                                                          overlay_hooks::move_crosshair,
                                                          view_hooks::pointer_to_crosshair,
                                                          model_hooks::store_view_window});
  hooks::suspend_redraw = suspend_redraw;
  model_hooks::draw_staged_elements = draw_staged_elements_hook;
  model_hooks::redraw_if_needed = redraw_view_if_needed;
  model_hooks::hide_overlays = hide_overlays_hook;
  model_hooks::show_overlays = show_overlays_hook;
  model_hooks::cancel_pick_mode = cancel_pick_mode_for_cleared_job;
  model_hooks::set_job_frame = [](const lRECT& frame) { set_job_frame(frame); };
  model_hooks::hide_point_marker = erase_mark;
  model_hooks::cursor_position = [] { return lPOINT{view_window.crosshair_x, view_window.crosshair_y}; };
  model_hooks::go_to_point = [](const lPOINT& p) { view_window.go_to(p.x, p.y, true); };
  // A units switch changes what a database unit is: the view keeps its size on screen.
  model_hooks::update_pixel_scale = [] { view_window.update_pixel_scale(); };
  // A saved job opens at the window the user saw when saving it.
  model_hooks::store_view_window = store_view_window;
  // The view picks at the crosshair.
  model_hooks::last_pick_point = [] { return lPOINT{view_window.crosshair_x, view_window.crosshair_y}; };
  view_hooks::redraw_if_needed = redraw_view_if_needed;
  view_hooks::update_screen_grid = update_screen_grid;
  overlay_hooks::begin_xor = begin_view_xor;
  overlay_hooks::screen_changed = repaint_view_rect;
  // The keyboard's and the go-to commands' crosshair moves bring the mouse pointer along.
  overlay_hooks::move_crosshair = set_crosshair_world;
  view_hooks::pointer_to_crosshair = pointer_to_crosshair;
  // The view has a single timer for this, so the id is just handed back and the stop hook ignores
  // it. Without a view the result is 0 and no timer runs.
  extents_task_hooks::start_timer = [](uint32_t id, uint32_t period_ms) -> uint32_t {
    CK4170View* view = main_view();
    if (!view) return 0;
    view->start_extents_timer(static_cast<int>(period_ms));
    return id;
  };
  extents_task_hooks::stop_timer = [](uint32_t) {
    if (CK4170View* view = main_view()) view->start_extents_timer(0);
  };
  extents_task_hooks::redraw_suspended = [] { return painting_suspended(); };
  view_hooks::drag_cursor_with_mouse = [] { return view_command_state.drag_cursor_with_mouse; };
  extents_task_hooks::extents_changed = [](const lRECT&) {
    refresh_navigation_bar(true);
    if (CK4170View* view = main_view()) view->update_scroll_bars();
  };
  attach_pick_services();
  install_point_navigation();
}

void remove_view_hooks() {
  // Destroying the hiders draws their overlays again, so this must happen while the view and its
  // images still exist.
  hidden_overlays.clear();
  if (!saved_hooks) return;
  remove_point_navigation();
  install_pick_services(nullptr, nullptr);
  // A reference into saved_hooks, which may therefore be reset only after the last field is
  // restored.
  const SAVED_HOOKS& s = *saved_hooks;
  hooks::suspend_redraw = s.suspend_redraw;
  model_hooks::draw_staged_elements = s.draw_staged_elements;
  model_hooks::redraw_if_needed = s.redraw_if_needed;
  model_hooks::hide_overlays = s.hide_overlays;
  model_hooks::show_overlays = s.show_overlays;
  model_hooks::cancel_pick_mode = s.cancel_pick_mode;
  model_hooks::set_job_frame = s.set_job_frame;
  model_hooks::hide_point_marker = s.hide_point_marker;
  model_hooks::cursor_position = s.cursor_position;
  model_hooks::go_to_point = s.go_to_point;
  view_hooks::redraw_if_needed = s.view_redraw_if_needed;
  view_hooks::update_screen_grid = s.update_screen_grid;
  overlay_hooks::begin_xor = s.begin_xor;
  overlay_hooks::screen_changed = s.screen_changed;
  view_hooks::drag_cursor_with_mouse = s.drag_cursor_with_mouse;
  model_hooks::update_pixel_scale = s.update_pixel_scale;
  model_hooks::last_pick_point = s.last_pick_point;
  overlay_hooks::move_crosshair = s.move_crosshair;
  view_hooks::pointer_to_crosshair = s.pointer_to_crosshair;
  model_hooks::store_view_window = s.store_view_window;
  // The extents task's hooks were not saved at installation, so they are reset instead of
  // restored.
  extents_task_hooks::reset();
  // From here on a new view can install its hooks again.
  saved_hooks.reset();
}
