#include "view/bmp_print.h"

#include <cmath>

#include "model/layers.h"
#include "utility/busy_scope.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "view/bmp_writer.h"
#include "view/offscreen.h"
#include "view/raster_planes.h"
#include "view/render_pass.h"
#include "view/transform.h"

BMP_PRINT_OPTIONS bmp_print_options;

namespace bmp_print_hooks {
bool (*capture_view_to_file)(const std::string& path) = nullptr;
void reset() { capture_view_to_file = nullptr; }
}  // namespace bmp_print_hooks

namespace {

// A render that stopped and said why (its work bound, say) needs no write error after it.
class RENDER_ERROR_WATCH {
 public:
  bool told() const { return last_error_number > 0 && last_error_number != before_; }

 private:
  const int before_ = last_error_number;
};

class LAYER_STATES_GUARD {
 public:
  LAYER_STATES_GUARD() { save_layer_cfgs(saved_); }
  ~LAYER_STATES_GUARD() { restore(); }
  void restore() const { restore_layer_cfgs(saved_); }
  LAYER_STATES_GUARD(const LAYER_STATES_GUARD&) = delete;
  LAYER_STATES_GUARD& operator=(const LAYER_STATES_GUARD&) = delete;

 private:
  LAYER_CFG saved_[255];
};

bool write_plane(const RASTER_PLANE& plane, const std::string& path, double dpi, bool invert) {
  if (!plane.bits || plane.bytes_available() < uint64_t{plane.stride} * plane.height) return false;
  return write_bmp_bits(path, plane.bits.get(), plane.width, plane.height, plane.stride, dpi, invert);
}

// The frame at the options' resolution. The picture's size is checked before anything is drawn: a
// large frame at a high resolution would otherwise pass every 32-bit size long before the zoom
// limit stops it.
bool render_frame(const BMP_PRINT_OPTIONS& options, const std::string& path) {
  if (!check_bmp_resolution(options.resolution)) return false;
  lRECT frame;
  if (!view_hooks::job_frame(frame)) {
    show_error_number(150);
    return false;
  }
  if (frame.xmin >= frame.xmax || frame.ymin >= frame.ymax) {
    show_error_number(120);
    return false;
  }
  // Dots per database unit: 1,000,000 units per inch in an inch job, per centimetre in a metric one.
  const double per_unit = options.resolution / 1e6;
  const double width = std::nearbyint((double(frame.xmax) - frame.xmin) * per_unit);
  const double height = std::nearbyint((double(frame.ymax) - frame.ymin) * per_unit);
  constexpr double largest = 4294967295.0;
  if (!refuse_size_problem(raster_size_problem(static_cast<uint64_t>(std::clamp(width, 0.0, largest)),
                                               static_cast<uint64_t>(std::clamp(height, 0.0, largest)))))
    return false;
  const double pitch = 1000.0 / options.resolution;
  bool written = false;
  const RENDER_ERROR_WATCH render_errors;
  {
    OFFSCREEN_RENDER offscreen(false, &frame, pitch, false, nullptr, nullptr, 0, true);
    offscreen.pixels_from_target_corner = true;
    if (offscreen.is_ready() && offscreen.render(-1)) {
      const double dpi = options.metric ? options.resolution * 2.54 : options.resolution;
      written = write_plane(element_plane, path, dpi, options.flags & BMP_BLACK_ON_WHITE);
    }
  }
  if (!written && !render_errors.told()) file_write_error(path.c_str());
  return written;
}

bool render_view_mono(const BMP_PRINT_OPTIONS& options, const std::string& path) {
  if (screen_transform.W <= 0 || screen_transform.H <= 0) {
    // Without a window the view has no size: its raster would be a single pixel.
    show_error_number(40, "the view without a view window");
    return false;
  }
  bool written = false;
  const RENDER_ERROR_WATCH render_errors;
  {
    TRANSFORM_GUARD transform;
    prepare_view_raster();
    if (render_all_layers(false, true))
      written = write_plane(element_plane, path, 0, options.flags & BMP_BLACK_ON_WHITE);
    element_plane.free_bits();
  }
  if (!written && !render_errors.told()) file_write_error(path.c_str());
  return written;
}

}  // namespace

bool check_bmp_resolution(double resolution) {
  if (resolution >= min_bmp_resolution && resolution <= max_bmp_resolution) return true;
  show_error_number(
      42, str_printf("Please enter a number between %g and %g.", min_bmp_resolution, max_bmp_resolution).c_str());
  return false;
}

bool set_bmp_print_mode(int index) {
  if (index < 0 || index > 3) return false;
  uint8_t& flags = bmp_print_options.flags;
  flags = static_cast<uint8_t>(flags & ~(BMP_FRAME | BMP_BY_BOARD_LAYER));
  if (index & 1) flags |= BMP_BY_BOARD_LAYER;
  if (index & 2) flags |= BMP_FRAME;
  return true;
}

std::string board_layer_bmp_name(const std::string& base, int board_layer) {
  return str_printf("%s(L%d).%s", base.c_str(), board_layer, "bmp");
}

void show_only_board_layer(int board_layer) {
  for (int layer = 1; layer <= MAX_LAYER; ++layer) {
    LAYER_CFG& cfg = layer_attrs[layer].cfg;
    const bool shown = cfg.bnum == board_layer && (cfg.state & LAYER_VISIBLE) && layer_has_elements(layer);
    cfg.state = static_cast<uint8_t>(shown ? cfg.state | LAYER_VISIBLE : cfg.state & ~LAYER_VISIBLE);
  }
}

bool render_to_bmp(const BMP_PRINT_OPTIONS& options, const std::string& path) {
  // An empty picture is no bitmap of the job: said as such, not as a file that could not be written.
  if (!LAYER_SET([](int layer) {
         return (layer_attrs[layer].cfg.state & LAYER_VISIBLE) && layer_has_elements(layer);
       }).any()) {
    show_error_number(32);
    return false;
  }
  if (options.flags & BMP_FRAME) return render_frame(options, path);
  if (options.flags & BMP_MONO_VIEW) return render_view_mono(options, path);
  if (!bmp_print_hooks::capture_view_to_file) {
    show_error_number(40, "the view in screen colors without a view window");
    return false;
  }
  if (bmp_print_hooks::capture_view_to_file(path)) return true;
  file_write_error(path.c_str());
  return false;
}

bool print_to_bmp(const BMP_PRINT_OPTIONS& options, const std::string& path) {
  // A resolution the options dialog refuses draws no frame, not even a picture of no pixels.
  if ((options.flags & BMP_FRAME) && !check_bmp_resolution(options.resolution)) return false;
  set_status_text(str_printf("Rendering to %s", path.c_str()).c_str());
  BUSY_SCOPE busy(1);
  if (!(options.flags & BMP_BY_BOARD_LAYER)) {
    if (!render_to_bmp(options, path)) return false;
    show_message("%s rendered to %s", (options.flags & BMP_FRAME) ? "Frame" : "View", path.c_str());
    return true;
  }
  int written = 0;
  {
    // Each board layer starts from the visibility the command found.
    LAYER_STATES_GUARD layer_states;
    for (int board_layer = options.board_layers.first; options.board_layers.next(board_layer);) {
      layer_states.restore();
      show_only_board_layer(board_layer);
      if (!render_to_bmp(options, board_layer_bmp_name(path, board_layer))) break;
      ++written;
    }
  }
  view_values.needs_redraw = true;
  view_hooks::redraw_if_needed();
  show_message("%d file(s) generated: %s...bmp", written, path.c_str());
  return written > 0 && written == options.board_layers.count();
}
