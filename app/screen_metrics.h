#pragma once
// The screen's metrics, measured when the main frame is created: pixels per millimetre (the user's
// calibration, or the logical dpi), the small cursor's arm size, the screen font's metrics and two
// text colours.

#include <cstdint>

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
// the settings block.
void measure_screen(QWidget* window);
