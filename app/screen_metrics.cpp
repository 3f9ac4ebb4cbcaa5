#include "app/screen_metrics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "model/settings_block.h"

SCREEN_METRICS screen_metrics;
CURSOR_ARM_SIZE cursor_arm_size;

namespace {

// Offsets of the screen calibration in the settings block: pixels per millimetre in x and y.
constexpr uint16_t SB_SCREEN_CALIBRATION_X = 400;
constexpr uint16_t SB_SCREEN_CALIBRATION_Y = 408;

uint32_t colour_word(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}

}  // namespace

double pixels_per_mm(double calibration, double logical_dpi) {
  return calibration != 0.0 ? calibration : logical_dpi / 25.4;
}

CURSOR_ARM_SIZE cursor_arms(int screen_height, double pixels_per_mm_x, double pixels_per_mm_y) {
  CURSOR_ARM_SIZE arms;
  arms.half_height = static_cast<int32_t>(std::nearbyint(0.035 * screen_height));
  arms.half_width = static_cast<int32_t>(std::nearbyint(arms.half_height * pixels_per_mm_x / pixels_per_mm_y));
  return arms;
}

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
}
