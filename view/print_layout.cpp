/*
 * Turns the print choices, a device's resolution and printable size, and a world window into a
 * page: the scale in device pixels per database unit and the world window that fills the picture
 * at that scale. The choices travel to and from the settings block, except the header font, which
 * lives in two variables here and is reset with the process state. Nothing is drawn here; title
 * and header line are built as plain strings.
 */
#include "view/print_layout.h"

#include <algorithm>
#include <cmath>

#include "model/settings_block.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"

namespace {

// The header font chosen in the print dialog; the rest of the options live in the settings block.
std::string header_face;
int32_t header_tenths_pt = 0;
// The first callback tells whether the font is still at its defaults and the second restores them,
// so a further variable kept here has to appear in both.
const bool registered = register_process_state(
    "print header font", [] { return header_face.empty() && header_tenths_pt == 0; },
    [] {
      header_face.clear();
      header_tenths_pt = 0;
    });

int32_t rounded(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Clamping happens in doubles before the cast, because a very small scale can give a half width
// such as 5e9, which int32_t cannot hold; it ends at 1e9.
int32_t clamp_to_world(double v) {
  constexpr double limit = 1e9;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -limit, limit)));
}

// The window of half sizes (in database units) around the centre.
lRECT centred(double cx, double cy, double half_w, double half_h) {
  return {clamp_to_world(cx - half_w), clamp_to_world(cy - half_h), clamp_to_world(cx + half_w),
          clamp_to_world(cy + half_h)};
}

}  // namespace

PRINT_OPTIONS current_print_options() {
  PRINT_OPTIONS options;
  options.factor = settings_block.real(SB_PRINT_FACTOR);
  options.content = static_cast<int8_t>(settings_block.word(SB_PRINT_CONTENT));
  options.option_byte = static_cast<uint8_t>(settings_block.word(SB_PRINT_OPTIONS));
  options.header_face = header_face;
  options.header_tenths_pt = header_tenths_pt;
  return options;
}

// Mirrors current_print_options field by field; an option added to one has to be added to the
// other or it is lost between dialog and print.
void store_print_options(const PRINT_OPTIONS& options) {
  settings_block.real(SB_PRINT_FACTOR) = options.factor;
  settings_block.word(SB_PRINT_CONTENT) = options.content;
  settings_block.word(SB_PRINT_OPTIONS) = options.option_byte;
  header_face = options.header_face;
  header_tenths_pt = options.header_tenths_pt;
}

// At 600 dpi this gives 192 pixels; at 203 dpi 64.96 becomes 65.
int32_t print_margin(double dpi) { return rounded(0.32 * dpi); }

PRINT_PAGE layout_print_page(const PRINT_OPTIONS& options, const PRINT_DEVICE& device, const lRECT& window,
                             double db_per_inch) {
  PRINT_PAGE page;
  page.left = 0;
  page.top = std::max(device.header_height, 0);
  // At least one pixel each way keeps the window computed at the end from collapsing when the
  // header takes the whole height.
  page.width = std::max(device.printable_width, 1);
  page.height = std::max(device.printable_height - page.top, 1);
  const double cx = (double(window.xmin) + window.xmax) / 2, cy = (double(window.ymin) + window.ymax) / 2;
  const double w = std::max(double(window.xmax) - window.xmin, 0.0);
  const double h = std::max(double(window.ymax) - window.ymin, 0.0);
  const bool fit = (options.option_byte & PRINT_FIT_PAGE) != 0;
  if (!fit || (w == 0 && h == 0)) {
    const double factor = fit ? 1.0 : options.factor;
    page.scale_x = device.dpi_x / db_per_inch * factor;
    page.scale_y = device.dpi_y / db_per_inch * factor;
    page.job_factor = factor;
  } else {
    const double room_w = std::max(page.width - 2.0 * print_margin(device.dpi_x), 1.0);
    const double room_h = std::max(page.height - 2.0 * print_margin(device.dpi_y), 1.0);
    // A side of zero length drops out through HUGE_VAL; both zero took the branch above, so the
    // scale stays finite. Room of 4000 x 6000 pixels for 10000 x 10000 units gives min(0.6, 0.4) =
    // 0.4.
    const double scale = std::min(h > 0 ? room_h / h : HUGE_VAL, w > 0 ? room_w / w : HUGE_VAL);
    page.scale_x = page.scale_y = scale;
    // Square pixels on paper: the axis of the finer resolution takes more pixels per unit.
    const double d = device.dpi_x / device.dpi_y;
    // One axis is only ever reduced, so the window still fits: 600 x 1200 dpi gives d = 0.5 and
    // halves scale_x, 1200 x 600 gives d = 2 and halves scale_y.
    if (d <= 1) page.scale_x *= d;
    else page.scale_y /= d;
    // Inverts the by-factor formula; both axes now have the same scale per dpi, so x alone is
    // enough.
    page.job_factor = db_per_inch * page.scale_x / device.dpi_x;
  }
  // The full page size is used, not the room less margins, so the world around the requested
  // window shows in the margins.
  page.window = centred(cx, cy, page.width / page.scale_x / 2, page.height / page.scale_y / 2);
  return page;
}

std::string print_page_title(int8_t content, const std::string& job_name, const std::string& layer_name,
                             int board_layer) {
  // Both board layer contents, and any value outside the enum, take the default.
  switch (content) {
    case PRINT_SCREEN: return job_name + " (Current screen)";
    case PRINT_VISIBLE_LAYERS: return job_name + " (Visible layers)";
    default: return str_printf("%s (Board layer %d)", layer_name.c_str(), board_layer);
  }
}

std::string print_header_text(const std::string& title, double job_factor, std::time_t when) {
  // The C library's own 24-character form, English whatever the locale; its newline cut off.
  char date[32] = {};
  std::tm local{};
  localtime_r(&when, &local);
  asctime_r(&local, date);
  return title + str_printf(" Scale=%.2f  ", job_factor) + std::string(date, 24);
}
