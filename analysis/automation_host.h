#pragma once
// The windows the automation commands arrange, reached through one small port: the hosted dialog
// (show state, caption, placement, the status window beside it, the debug log window), the main
// window, the desktop work area, a delayed call, and the view's redraw. The view's cursor, zoom and
// pick mode are the view core's own and are called directly.
//
// The desktop program installs its window host; camtool and the tests use the headless host, where
// window calls only record what was asked, the work area is a fixed 1400 x 900 screen and the view a
// fixed raster (automation_view_raster).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SCREEN_RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SCREEN_RECT&) const = default;
};

enum class WINDOW_SHOW { MINIMIZE, MAXIMIZE, RESTORE, SHOW_NORMAL };

class AUTOMATION_HOST {
 public:
  virtual ~AUTOMATION_HOST() = default;

  // The hosted dialog.
  virtual void show_dialog(WINDOW_SHOW how) = 0;
  virtual void set_dialog_caption(const std::string& caption) = 0;
  // False when the window refused the placement.
  virtual bool place_dialog(const SCREEN_RECT& normal) = 0;

  // The main window. compact: minimised with its placement remembered; false restores it.
  virtual void show_main_window(WINDOW_SHOW how, bool to_front) = 0;
  virtual void set_main_window_compact(bool compact) = 0;
  virtual bool place_main_window(const SCREEN_RECT& normal) = 0;
  // The desktop work area in pixels; false when it cannot be had.
  virtual bool work_area(SCREEN_RECT& out) = 0;
  // Whether the main window is up, so that the control may be initialised.
  virtual bool main_window_ready() = 0;

  // The status window ("Zorvik DFM"): shows the whole text, opening the window when needed.
  virtual void show_status_window(const std::string& text) = 0;
  virtual void close_status_window() = 0;
  // Whether the status window is open (the user may have closed it).
  virtual bool status_window_open() = 0;

  // The debug log window: opens it and returns the sink its lines go to.
  virtual std::function<void(const std::string&)> open_log_window() = 0;
  virtual void close_log_window() = 0;

  // Calls fn once after the delay, on the user-interface thread.
  virtual void call_later(int milliseconds, std::function<void()> fn) = 0;
  // The view changed: redraw it when needed.
  virtual void redraw_view() = 0;
};

// What the headless host was asked, for camtool's transcript and the tests.
class HEADLESS_AUTOMATION_HOST final : public AUTOMATION_HOST {
 public:
  void show_dialog(WINDOW_SHOW how) override;
  void set_dialog_caption(const std::string& caption) override;
  bool place_dialog(const SCREEN_RECT& normal) override;
  void show_main_window(WINDOW_SHOW how, bool to_front) override;
  void set_main_window_compact(bool compact) override;
  bool place_main_window(const SCREEN_RECT& normal) override;
  bool work_area(SCREEN_RECT& out) override;
  bool main_window_ready() override { return ready; }
  void show_status_window(const std::string& text) override;
  void close_status_window() override;
  bool status_window_open() override { return status_open; }
  std::function<void(const std::string&)> open_log_window() override;
  void close_log_window() override;
  void call_later(int milliseconds, std::function<void()> fn) override;
  void redraw_view() override {}

  // Runs the delayed calls in order (each may add more); returns how many ran.
  int run_delayed_calls(int most = 1000);

  std::vector<std::string> calls;  // one line per window call
  std::string caption;
  std::string status_text;
  bool status_open = false;
  bool log_open = false;
  std::vector<std::string> log_lines;
  bool ready = true;
  std::vector<std::pair<int, std::function<void()>>> delayed;
};

// The installed host; the headless one unless the desktop program installed its own.
AUTOMATION_HOST& automation_host();
// Installs a host (null for the headless one); returns the one before.
AUTOMATION_HOST* set_automation_host(AUTOMATION_HOST* host);
// The headless host's record, emptied.
HEADLESS_AUTOMATION_HOST& reset_headless_automation_host();

// The headless view raster in pixels: the view commands give the view this size when it has none.
constexpr int32_t automation_view_width = 1000;
constexpr int32_t automation_view_height = 700;
