#pragma once
// The one main view: shows the job's layers and draws the XOR overlays over them. Two images: frame_
// holds the last full render, screen_ is frame_ plus the overlays. Overlays XOR into screen_ through
// the raster back end's mode 4 and then ask for a repaint of the rectangle they touched; drawing an
// overlay twice erases it. paintEvent only copies screen_: rendering is started by a zero timer after
// invalidate_view, never from inside a paint.

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "view/render_target.h"
#include "view/view_options.h"

class QScrollBar;

// Overlay pen colours (0x00BBGGRR): light grey while the view has the focus, red while the user types
// into one of the bars' position and selection controls.
constexpr COLORREF OVERLAY_PEN_GREY = 0xC0C0C0;
constexpr COLORREF OVERLAY_PEN_RED = 0x0000C0;
// The text that sizes every XOR text cell.
constexpr const char* LABEL_CELL_TEXT = "1888.888888";
// pending_cx when no size is waiting for the next render.
constexpr int32_t NO_PENDING_SIZE = 0x7FFFFFFF;

// One label of point navigation: text drawn at a client position.
struct POINT_LABEL {
  std::string text;
  int32_t x = 0, y = 0;
};

class QMenu;

class CK4170View : public QWidget {
 public:
  explicit CK4170View(QWidget* parent = nullptr);
  ~CK4170View() override;
  CK4170View(const CK4170View&) = delete;
  CK4170View& operator=(const CK4170View&) = delete;

  // Once the document is attached: redraws allowed, label cell measured, scroll bars as the setting says.
  void OnInitialUpdate();

  // ---- Drawing and redraw ----
  // The paint that OnDraw was: applies a pending size, renders frame_ and draws the overlays.
  void OnDraw();
  // One drawing of the whole view into frame_ (and screen_); true when the layer pass completed.
  bool render_view(bool full);
  // The first screenful of the box (next false) or the next one, drawn straight into frame_ with the
  // overlays over it; false when there was none left.
  bool show_screenful(bool next, const lRECT& box);
  // Every overlay in its fixed order, then the scroll bars.
  void draw_overlays();
  // The incremental pass over the staging tables into frame_, then screen_ with the overlays.
  void render_staged(bool swapped);
  // Gives a size waiting since the last resize to the transform (zooms before the first render need
  // it); false while the client is empty.
  bool apply_pending_size();
  // Fits the view to newly imported data now and once more at the next render, with the client size
  // the window has then: the window may still be taking its final size when the data arrives.
  void fit_imported_data();
  // A job file was opened: the window it was saved with, or else its data fitted with (0, 0).
  void show_loaded_job();
  // Asks for a render at the next turn of the event loop (nothing while the D-code setup window is open).
  void invalidate_view();
  void redraw_if_needed();
  // Runs a render that invalidate_view asked for; tests and the zero timer call it.
  void render_if_invalid();
  bool render_pending() const { return render_pending_; }
  void set_overlay_pen(int index);
  int overlay_pen() const { return current_overlay_pen_; }
  COLORREF overlay_pen_color() const;
  void focus_view();
  bool view_has_focus() const;

  // ---- XOR overlay API: each call drawn twice leaves screen_ as it was ----
  // Prepares the XOR context: the render target on screen_, mode 4, the current overlay pen.
  void begin_xor();
  // Client pixels; the line includes both ends as the back end draws it.
  void xor_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void xor_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void xor_cross(int32_t x, int32_t y, int32_t half_width, int32_t half_height);
  void xor_pixel(int32_t x, int32_t y, COLORREF colour);
  // A world segment through the transform (nothing when its ends coincide on the screen).
  void xor_world_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // The text drawn white on black into a label cell and XORed into screen_ with its top-left at (x, y).
  void xor_text_cell(const std::string& text, int32_t x, int32_t y, bool verdana = false);
  void draw_dimension_text(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void draw_point_labels(const std::vector<POINT_LABEL>& labels);
  // Marks a client rectangle of screen_ for repaint.
  void update_screen_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // ---- Frame visibility (Setup > Frame > Visible) ----
  void toggle_frame_visible();
  void set_frame_visible(bool visible);
  bool frame_visible() const;

  // ---- Input, pick modes and scroll bars (view_input.cpp, pick_dispatch.cpp) ----
  void set_view_cursor(int resource_id);
  void update_scroll_bars();
  void show_scroll_bars(bool show);
  // The view's context menu, in its order, each row with its command's state.
  void build_context_menu(QMenu& menu);
  bool scroll_bars_shown() const;
  void scroll_bar_step(int bar, int code);
  void scroll_to_bar_position(int bar);
  int key_command(int plain, int with_shift, int with_ctrl, int with_shift_ctrl);
  // How often scroll_to_bar_position moved the view (the frame's deferred scrolls coalesce).
  int scroll_updates() const { return scroll_updates_; }
  // True while a render pass runs (deferred pen changes wait for it).
  bool drawing() const;

  // ---- Images and state for tests and the other view parts ----
  const QImage& frame_image() const { return frame_; }
  const QImage& screen_image() const { return screen_; }
  QSize label_cell() const { return {label_cell_width_, label_cell_height_}; }
  int render_count() const { return render_count_; }
  bool extents_timer_active() const { return extents_timer_.isActive(); }
  // Runs the background extents task every period (0 stops it).
  void start_extents_timer(int period_ms);
  QScrollBar* scroll_bar(int bar) const { return bar == 0 ? horizontal_bar_ : vertical_bar_; }

  // Members of the view (the rest of the view's state is module state below).
  bool wheel_scrolls = true;
  uint32_t mouse_tracked = 0;
  int32_t pending_cx = NO_PENDING_SIZE, pending_cy = NO_PENDING_SIZE;
  QCursor cursor{Qt::ArrowCursor};
  const lRECT* extents = nullptr;  // held from the background extents task while the bars are shown
  bool is_nt = true;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // screen_ over the target image (no copy): the back end XORs into what paintEvent shows.
  void size_images(int32_t width, int32_t height);
  void copy_frame_to_screen();
  void measure_label_cell();
  void place_scroll_bars();
  // The client size without the shown scroll bars becomes the size the next render applies.
  void note_client_size();
  // The data extents fitted now and once more at the next render (see fit_imported_data).
  void fit_data(bool include_origin);

  // frame_buffer_ and screen_buffer_ own the pixels; frame_ and screen_ are QImage views of them.
  RGB32_IMAGE frame_buffer_;
  RGB32_IMAGE screen_buffer_;
  QImage frame_;
  QImage screen_;
  int current_overlay_pen_ = 0;
  int32_t label_cell_width_ = 0, label_cell_height_ = 0;
  bool render_pending_ = false;
  bool empty_client_ = false;
  bool fit_at_next_render_ = false;
  bool fit_origin_ = false;
  int scroll_updates_ = 0;
  // extents is the background extents task's box, held while the bars are shown.
  bool extents_held_ = false;
  int render_count_ = 0;
  QTimer render_timer_;
  // Timer 11 of the background extents task.
  QTimer extents_timer_;
  QScrollBar* horizontal_bar_ = nullptr;
  QScrollBar* vertical_bar_ = nullptr;
};

// ---- Module state of the view ----
// The view while it exists, else null.
CK4170View* main_view();
// The redraw suspension counter is the render pass's painting suspension (painting_suspended()),
// the needs-redraw flag is view_values.needs_redraw: one state for the view and the renderer.
// Set while the modeless D-code setup window exists: the view is never invalidated then.
extern QPointer<QWidget> dcode_setup_window;

bool view_exists();
// The busy guard's and the print job's suspension: on waits for a running pass and suspends; off
// resumes and, at zero, picks the pen by the focus and redraws what was skipped.
void suspend_redraw(bool on);
// Adds or subtracts one without the resume work.
void paint_lock(bool on);

// Installs the view's functions in the model's and the utility's hooks (and back to their defaults).
// Starts the wheel-to-redraw clock when LUMORA_TRACE_WHEEL is set.
void trace_wheel_turn();

void install_view_hooks();
void remove_view_hooks();
