/*
 * Keeps the one render target that drawing goes through. initial_target supplies the mode 0
 * routines both at start-up and on reset, and the default test and the reset are registered as a
 * pair. Drawing uses image, borrowed or owned; owned_image only settles who deletes it.
 */
#include "view/render_target.h"

#include <algorithm>

#include "model/job_file.h"
#include "utility/process_state.h"
#include "view/span_back_end.h"
#include "view/transform.h"

namespace {
RENDER_TARGET initial_target() {
  RENDER_TARGET t;
  t.span = t.base_span = span_element_set;
  t.line = line_element;
  return t;
}
}  // namespace

RENDER_TARGET render_target = initial_target();

namespace {

bool target_is_default() {
  const RENDER_TARGET& t = render_target;
  return t.image == nullptr && !t.owned_image && t.current_colour == 0 && t.active == 0 && t.render_flags == 0 &&
         t.raster_mode == 0 && t.span == span_element_set && t.base_span == span_element_set &&
         t.line == line_element && t.xor_pen == 0xFFFFFF && t.brush_colour == 0 && !t.brush_patterned;
}

// Defined after render_target, so the target is already built when it is registered.
const bool registered = register_process_state("render target", target_is_default, reset_render_target);

}  // namespace

void reset_render_target() {
  render_target.release_dc();
  render_target = initial_target();
}

void RENDER_TARGET::attach(RGB32_IMAGE* new_image, bool owns) {
  // Attaching the image already owned must not delete it, so it stays owned here, whatever owns
  // says, and is not adopted twice below.
  if (owned_image.get() != new_image) owned_image.reset();
  image = new_image;
  if (owns && new_image && !owned_image) owned_image.reset(new_image);
}

void RENDER_TARGET::attach(std::unique_ptr<RGB32_IMAGE> new_image) {
  owned_image = std::move(new_image);
  image = owned_image.get();
}

void RENDER_TARGET::release_dc() {
  owned_image.reset();
  image = nullptr;
}

void RENDER_TARGET::reset_colour() { current_colour = job_display.colours[0]; }

bool RENDER_TARGET::draw_x(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  // Taken in 64 bits, so a marker near the int32 limits cannot wrap round; sat brings the ends
  // back into int32 for draw_line.
  const int64_t x1 = int64_t{x} - dx, x2 = int64_t{x} + dx, y1 = int64_t{y} - dy, y2 = int64_t{y} + dy;
  const SCREEN_TRANSFORM& st = screen_transform;
  if (x2 < 0 || y2 < 0 || x1 > st.W || y1 > st.H) return false;
  auto sat = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -raster_coordinate_limit, raster_coordinate_limit));
  };
  draw_line(sat(x1), sat(y2), sat(x2), sat(y1));
  draw_line(sat(x1), sat(y1), sat(x2), sat(y2));
  return true;
}
