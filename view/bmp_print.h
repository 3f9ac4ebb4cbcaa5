#pragma once
// Print To ".bmp" File: the view (in screen colours or as a black-and-white raster) or the job frame
// (rendered off-screen at a chosen resolution) written as bitmap files, once or once per board layer.

#include <cstdint>
#include <string>

#include "utility/layer_set.h"

// Bits of BMP_PRINT_OPTIONS::flags.
enum : uint8_t {
  BMP_BLACK_ON_WHITE = 0x01,  // the raster inverted
  BMP_MONO_VIEW = 0x02,       // black-and-white view (clear: screen colours)
  BMP_FRAME = 0x04,           // the job frame (clear: the view)
  BMP_BY_BOARD_LAYER = 0x08,
};

struct BMP_PRINT_OPTIONS {
  LAYER_SET board_layers;     // one file each, by board layer
  double resolution = 300.0;  // dots per inch in an inch job, per cm in a metric job (frame)
  uint8_t metric = 0;         // the job's unit system when the command ran
  uint8_t flags = BMP_MONO_VIEW;
};
extern BMP_PRINT_OPTIONS bmp_print_options;

// Resolutions the frame options accept.
constexpr double min_bmp_resolution = 1.0;
constexpr double max_bmp_resolution = 200000.0;
// A frame resolution within that range; else error 42 with the message the options dialog shows for
// it, and false. Every road to a frame bitmap checks it (the dialog, a stored option, camtool).
bool check_bmp_resolution(double resolution);

// Sets the frame and by-board-layer bits from the command index (0 view, 1 view by board layer,
// 2 frame, 3 frame by board layer); false for an index above 3.
bool set_bmp_print_mode(int index);

// Writes path (single) or one file per board layer of the options named "%s(L%d).bmp" after the base
// path, and reports what was written; false when nothing or not every file was written.
bool print_to_bmp(const BMP_PRINT_OPTIONS& options, const std::string& path);
// One file of the current visibility; every failure is reported.
bool render_to_bmp(const BMP_PRINT_OPTIONS& options, const std::string& path);
// "%s(L%d).%s" of the base, the board layer and the extension.
std::string board_layer_bmp_name(const std::string& base, int board_layer);
// Shows exactly the layers of the board layer number that are visible and hold elements.
void show_only_board_layer(int board_layer);

namespace bmp_print_hooks {
// The view as last drawn, in screen colours, written as a 24-bit file; false when it was not written.
// Null where there is no view window (headless).
extern bool (*capture_view_to_file)(const std::string& path);
void reset();
}  // namespace bmp_print_hooks
