#pragma once
// Printing without the printer: the print options, the page's world window and scale for a
// device's resolution and printable size, the page title and the header line. The painting half
// lives with the window code.

#include <cstdint>
#include <ctime>
#include <string>

#include "geometry/point.h"

// Bits of PRINT_OPTIONS::option_byte.
enum : uint8_t {
  PRINT_COLOURS = 0x03,   // 0 Black on white, 1 White on black, 2 Screen colors on white, 3 on black
  PRINT_FIT_PAGE = 0x04,  // clear: by factor
  PRINT_HEADER = 0x10,
  PRINT_FRAME = 0x40,
  PRINT_RASTER = 0x80,
};
// What goes on the paper.
enum : int8_t {
  PRINT_SCREEN = 0,
  PRINT_ALL_BOARD_LAYERS = 1,  // one page each
  PRINT_CURRENT_BOARD_LAYER = 2,
  PRINT_VISIBLE_LAYERS = 3,
};
enum : uint32_t { COLOURS_BLACK_ON_WHITE = 0, COLOURS_WHITE_ON_BLACK = 1, SCREEN_ON_WHITE = 2, SCREEN_ON_BLACK = 3 };

struct PRINT_OPTIONS {
  double factor = 1.0;  // By factor: 1.0 is true size
  int8_t content = PRINT_SCREEN;
  uint8_t option_byte = PRINT_FIT_PAGE | PRINT_HEADER;
  std::string header_face;  // empty: the default font
  int32_t header_tenths_pt = 0;

  uint32_t colour_mode() const { return option_byte & PRINT_COLOURS; }
  bool white_paper() const { return colour_mode() == COLOURS_BLACK_ON_WHITE || colour_mode() == SCREEN_ON_WHITE; }
};
// What the next print uses: the factor, the content and the option byte as the settings block keeps
// them (bytes 420, 428, 429), and the header font chosen in this run.
PRINT_OPTIONS current_print_options();
// The print dialog's OK: the choices into the settings block, the header font for the rest of the run.
void store_print_options(const PRINT_OPTIONS& options);

// Factors the print dialog accepts.
constexpr double min_print_factor = 0.0001;
constexpr double max_print_factor = 10000.0;

// What the printer tells of itself, in device pixels.
struct PRINT_DEVICE {
  double dpi_x = 0, dpi_y = 0;
  int32_t printable_width = 0, printable_height = 0;
  int32_t header_height = 0;  // 0 without header
};

// One page: the world window drawn, device pixels per database unit, and the picture's place.
struct PRINT_PAGE {
  lRECT window;
  double scale_x = 0, scale_y = 0;
  double job_factor = 0;                             // shown in the header: 1.0 is true size
  int32_t left = 0, top = 0, width = 0, height = 0;  // device pixels of the picture
};

// The margin of fit to page: rint(0.32 x dpi).
int32_t print_margin(double dpi);
// The page of a window (database units, db_per_inch units to the inch) on the device. By factor
// the window is re-centred on its own centre to fill the printable area; to fit page it is scaled
// into the printable area less the margins, keeping its aspect on devices whose x and y resolutions
// differ. An empty window prints at true size. The picture lies below the header.
PRINT_PAGE layout_print_page(const PRINT_OPTIONS& options, const PRINT_DEVICE& device, const lRECT& window,
                             double db_per_inch);

// The title of a page: the job name and " (Current screen)" or " (Visible layers)", or by board
// layer "%s (Board layer %d)" with the page layer's name.
std::string print_page_title(int8_t content, const std::string& job_name, const std::string& layer_name,
                             int board_layer);
// The header line: title, " Scale=%.2f  " and the local date in the 24-character ctime form.
std::string print_header_text(const std::string& title, double job_factor, std::time_t when);
