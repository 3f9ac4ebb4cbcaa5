#pragma once
// The screen's metrics, measured when the main frame is created: pixels per millimetre (the user's
// calibration, or the logical dpi), the small cursor's arm size, the screen font's metrics and two
// text colours.

#include <cstdint>
#include <string>

#include "geometry/point.h"

class QWidget;

struct SCREEN_METRICS {
  double pixels_per_mm_x = 96.0 / 25.4;
  double pixels_per_mm_y = 96.0 / 25.4;
  int32_t character_width = 7;
  int32_t text_height = 16;
  uint32_t text_colour = 0;  // 0x00BBGGRR
  uint32_t grey_text_colour = 0x808080;
};
extern SCREEN_METRICS screen_metrics;

struct CURSOR_ARM_SIZE {
  int32_t half_width = 0;
  int32_t half_height = 0;
};
extern CURSOR_ARM_SIZE cursor_arm_size;

// Pixels per millimetre from a calibration value (0.0: none) and the logical dots per inch.
double pixels_per_mm(double calibration, double logical_dpi);
// The cursor's arms from the screen's height in pixels and the metrics' aspect.
CURSOR_ARM_SIZE cursor_arms(int screen_height, double pixels_per_mm_x, double pixels_per_mm_y);

// Fills the metrics and the arm size from the window's screen and font; the calibration comes from
// the settings block. The view's scale of zoom 1 follows the metrics.
void measure_screen(QWidget* window);

// True when the motion stays under the given millimetres on screen in x or in y.
bool is_small_motion(const SCREEN_METRICS& metrics, double mm, int32_t dx, int32_t dy);
// Both a / c and b / d within 0.98 .. 1.02.
bool within_two_percent(double a, double b, double c, double d);
// "%.3f X %.3f"
std::string format_resolution(double x, double y);

// What the second calibration step decides from the frame's size on screen in pixels.
struct CALIBRATION_OUTCOME {
  bool kept = false;                      // within 2 % of the current metrics: nothing changes
  double stored_x = 0, stored_y = 0;      // the new calibration (0.0, 0.0: the system's values)
  double reported_x = 0, reported_y = 0;  // the resolution the user is told
};
CALIBRATION_OUTCOME calibration_outcome(int32_t measured_width, int32_t measured_height, bool metric, double current_x,
                                        double current_y, double os_x, double os_y);
// The square of the first step: 250,000 units in from the view window's lower-left corner, 6 cm or
// 2 inches on screen at the zoom.
lRECT calibration_square(const lPOINT& view_lower_left, double zoom, bool metric);

// The two steps of Setup > Advanced > Calibrate Screen: the first asks and sets the job frame to the
// square to be sized; the second measures the frame and stores the new calibration. False without a
// main window or when declined.
bool calibrate_screen(bool finish);
