/*
 * Works out how many pixels make a millimetre on the screen, and lets the user calibrate that.
 * measure_screen takes the stored calibration or the system's resolution and spreads the result to
 * screen_metrics, the cursor sizes and the view's scale. Calibration takes two calls of
 * calibrate_screen: the first sets the job frame to a square of known size, the second, after the
 * user has sized it, turns its pixel size into a resolution. The new values go to the settings
 * block only, so they take effect when measure_screen next reads them.
 */
#include "app/screen_metrics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <QApplication>

#include <cmath>

#include "model/job_file.h"
#include "model/settings_block.h"
#include "utility/messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/element_raster.h"
#include "view/overlays.h"
#include "view/transform.h"

SCREEN_METRICS screen_metrics;
CURSOR_ARM_SIZE cursor_arm_size;

namespace {

// Offsets of the screen calibration in the settings block: pixels per millimetre in x and y.
constexpr uint16_t SB_SCREEN_CALIBRATION_X = 400;
constexpr uint16_t SB_SCREEN_CALIBRATION_Y = 408;

constexpr const char* APPLICATION_NAME = "Lumora Dudove";
constexpr const char* RESOLUTION_UNIT = "pixels per mm";

// Finds the window by its Qt class, so it gives null as long as no main window exists, and the
// first match if there are several.
QWidget* main_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QMainWindow")) return w;
  return nullptr;
}

// LOGPIXELSX / 25.4 and LOGPIXELSY / 25.4 of the window's screen.
bool system_resolution(double& x, double& y) {
  QWidget* window = main_window();
  if (!window) return false;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  // Dots per inch over 25.4 millimetres per inch: the fallback of 96 gives about 3.78 pixels per
  // millimetre.
  x = (screen ? screen->logicalDotsPerInchX() : 96.0) / 25.4;
  y = (screen ? screen->logicalDotsPerInchY() : 96.0) / 25.4;
  return true;
}

// Red goes in the lowest byte, then green, then blue, the reverse of QRgb: red 255, green 128,
// blue 0 gives 0x000080FF.
uint32_t colour_word(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}

}  // namespace

// A calibration of 0 means that none is stored, and the system's value is used. Each axis is
// decided on its own.
double pixels_per_mm(double calibration, double logical_dpi) {
  return calibration != 0.0 ? calibration : logical_dpi / 25.4;
}

// The half height is 3.5 percent of the screen's height, and the half width is scaled so that both
// arms look equally long where pixels are not square. A height of 1080 gives 37.8, rounded to 38;
// with 4.0 and 3.8 pixels per millimetre the half width is 40. pixels_per_mm_y must not be 0.
CURSOR_ARM_SIZE cursor_arms(int screen_height, double pixels_per_mm_x, double pixels_per_mm_y) {
  CURSOR_ARM_SIZE arms;
  arms.half_height = static_cast<int32_t>(std::nearbyint(0.035 * screen_height));
  arms.half_width = static_cast<int32_t>(std::nearbyint(arms.half_height * pixels_per_mm_x / pixels_per_mm_y));
  return arms;
}

// window may be null: the primary screen and the application's font and palette then stand in.
// Without any screen, 96 dots per inch and a height of 768 are assumed.
void measure_screen(QWidget* window) {
  QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const double dpi_x = screen ? screen->logicalDotsPerInchX() : 96.0;
  const double dpi_y = screen ? screen->logicalDotsPerInchY() : 96.0;
  screen_metrics.pixels_per_mm_x = pixels_per_mm(settings_block.real(SB_SCREEN_CALIBRATION_X), dpi_x);
  screen_metrics.pixels_per_mm_y = pixels_per_mm(settings_block.real(SB_SCREEN_CALIBRATION_Y), dpi_y);
  const QFontMetrics font = window ? window->fontMetrics() : QFontMetrics(QGuiApplication::font());
  screen_metrics.character_width = font.averageCharWidth();
  screen_metrics.text_height = font.height();
  const QPalette palette = window ? window->palette() : QGuiApplication::palette();
  screen_metrics.text_colour = colour_word(palette.color(QPalette::WindowText));
  screen_metrics.grey_text_colour = colour_word(palette.color(QPalette::Disabled, QPalette::WindowText));
  cursor_arm_size = cursor_arms(screen ? screen->size().height() : 768, screen_metrics.pixels_per_mm_x,
                                screen_metrics.pixels_per_mm_y);
  // The crosshair and the marker of pads too small to draw take their one size from this screen.
  cursor_cross.arm_x = cursor_arm_half_width = cursor_arm_size.half_width;
  cursor_cross.arm_y = cursor_arm_half_height = cursor_arm_size.half_height;
  // Zoom 1 is true size on this screen: the view's scale is derived from these metrics.
  view_values.screen_pixels_per_mm_x = screen_metrics.pixels_per_mm_x;
  view_values.screen_pixels_per_mm_y = screen_metrics.pixels_per_mm_y;
  // Has to follow the two assignments above, since the scale is computed from them.
  view_window.update_pixel_scale();
}

bool is_small_motion(const SCREEN_METRICS& metrics, double mm, int32_t dx, int32_t dy) {
  return dx < std::nearbyint(metrics.pixels_per_mm_x * mm) || dy < std::nearbyint(metrics.pixels_per_mm_y * mm);
}

// Compares a with c and b with d, so the measured pair goes first and the reference pair second.
// Both ratios must lie from 0.98 to 1.02: 3.80 against 3.78 is about 1.005 and passes. c and d
// must not be 0.
bool within_two_percent(double a, double b, double c, double d) {
  const auto close = [](double ratio) { return ratio >= 0.98 && ratio <= 1.02; };
  return close(a / c) && close(b / d);
}

std::string format_resolution(double x, double y) { return str_printf("%.3f X %.3f", x, y); }

CALIBRATION_OUTCOME calibration_outcome(int32_t measured_width, int32_t measured_height, bool metric, double current_x,
                                        double current_y, double os_x, double os_y) {
  // The side of the square in millimetres, 6 cm or 2 inches. It has to match the size
  // calibration_square draws. In metric, a measured width of 240 pixels gives 240 / 60 = 4.0
  // pixels per millimetre.
  const double side_mm = metric ? 60.0 : 50.8;
  CALIBRATION_OUTCOME out;
  const double x = measured_width / side_mm, y = measured_height / side_mm;
  // The current values are tested first, so they win when the system's values are close as well.
  // This keeps small errors of the hand from replacing a good calibration.
  if (within_two_percent(x, y, current_x, current_y)) {
    out.kept = true;
    out.stored_x = current_x, out.stored_y = current_y;
    out.reported_x = current_x, out.reported_y = current_y;
  } else if (within_two_percent(x, y, os_x, os_y)) {
    // Only the reported values are set here. The stored ones keep their initial values, so the two
    // pairs can differ in this case.
    out.reported_x = os_x, out.reported_y = os_y;
  } else {
    out.stored_x = out.reported_x = x;
    out.stored_y = out.reported_y = y;
  }
  return out;
}

lRECT calibration_square(const lPOINT& view_lower_left, double zoom, bool metric) {
  // Both sides are in database units: 6,000,000 for 60 mm is 100,000 per millimetre, and 2,000,000
  // for 2 inches is 1,000,000 per inch. Dividing by the zoom keeps the size on screen constant: at
  // zoom 2 the metric side is 3,000,000 units. A zoom of 0 or less counts as 1.
  const double side_units = metric ? 6000000.0 : 2000000.0;
  const int32_t side = static_cast<int32_t>(std::nearbyint(side_units / (zoom > 0 ? zoom : 1.0)));
  // The square starts a little inside the view's lower left corner, so that its edges there are
  // visible.
  const int32_t x = view_lower_left.x + 250000, y = view_lower_left.y + 250000;
  return {x, y, x + side, y + side};
}

// False means that there is no main window or that the user declined the explanation. True is also
// returned when the old values were kept.
bool calibrate_screen(bool finish) {
  double os_x = 0, os_y = 0;
  if (!system_resolution(os_x, os_y)) return false;
  if (!finish) {
    if (!ask_continue("The purpose of this operation is to accurately calibrate your screen so that\n"
                      "at zoom level 1.0 objects will show at accurate dimensions on screen.\n"
                      "It is also useful for adjusting screen aspect ratio (so that a circle will not show\n"
                      "as an oval).\n"
                      "You will be prompted to size a rectangle on screen so that it shows as a square\n"
                      "of given dimensions. The dimension is 2 inches if you are in English mode\n"
                      "or 6 cm in metric.\n\n"
                      "Current settings for the screen resolution in %s: %s\nOperating system reports: %s",
                      RESOLUTION_UNIT,
                      format_resolution(screen_metrics.pixels_per_mm_x, screen_metrics.pixels_per_mm_y).c_str(),
                      format_resolution(os_x, os_y).c_str()))
      return false;
    const lRECT& visible = screen_transform.visible;
    const lRECT square = calibration_square({visible.xmin, visible.ymin}, view_window.zoom, job_metric);
    // The job frame serves as the measuring square, so its previous extent is replaced. The
    // finishing call measures job_display.frame as it is then.
    set_job_frame(square);
    view_window.go_to(square.xmax, square.ymax, true);
    return true;
  }
  const lRECT& frame = job_display.frame;
  // The first operand is widened to double before the subtraction, because the difference of two
  // 32-bit coordinates can overflow. The scale then turns database units into pixels.
  const int32_t width =
      static_cast<int32_t>(std::nearbyint((double(frame.xmax) - frame.xmin) * screen_transform.scale_x));
  const int32_t height =
      static_cast<int32_t>(std::nearbyint((double(frame.ymax) - frame.ymin) * screen_transform.scale_y));
  const CALIBRATION_OUTCOME outcome = calibration_outcome(width, height, job_metric, screen_metrics.pixels_per_mm_x,
                                                          screen_metrics.pixels_per_mm_y, os_x, os_y);
  // Nothing is written in this case, so no restart is needed.
  if (outcome.kept) {
    show_info_text("Old settings were accurate and have beed preserved");
    return true;
  }
  // screen_metrics is left alone, so the running view keeps its scale, hence the request to
  // restart. The message shows the reported values, not the stored ones.
  settings_block.real(SB_SCREEN_CALIBRATION_X) = outcome.stored_x;
  settings_block.real(SB_SCREEN_CALIBRATION_Y) = outcome.stored_y;
  show_info("You must close and restart %s for changes to take effect.\nNew resolution is: %s %s", APPLICATION_NAME,
            format_resolution(outcome.reported_x, outcome.reported_y).c_str(), RESOLUTION_UNIT);
  return true;
}
