#include "utility/window_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "utility/process_state.h"

int last_command = 0;
int popup_context = 0;

namespace {

const bool registered = register_process_state(
    "last command and popup context", [] { return last_command == 0 && popup_context == 0; },
    [] { last_command = popup_context = 0; });

// Nearest integer, halves to even, held inside the 32-bit range.
int round_to_int(double v) {
  if (std::isnan(v)) return 0;
  v = std::nearbyint(v);
  if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int>(v);
}

int clamp_to_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int64_t overlap(const PLACEMENT_RECT& a, const PLACEMENT_RECT& b) {
  const int64_t w = std::min<int64_t>(a.right, b.right) - std::max<int64_t>(a.left, b.left);
  const int64_t h = std::min<int64_t>(a.bottom, b.bottom) - std::max<int64_t>(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Moves [low, high) into [min, max), cutting it to that size when it is longer.
void fit_span(int& low, int& high, int min, int max) {
  const int64_t room = static_cast<int64_t>(max) - min;
  int64_t size = std::min<int64_t>(static_cast<int64_t>(high) - low, room);
  int64_t start = low;
  if (start + size > max) start = max - size;
  if (start < min) start = min;
  low = static_cast<int>(start);
  high = static_cast<int>(start + size);
}

// Ids that are never remembered, ascending.
constexpr unsigned not_repeated[] = {1096,  1097,  1098,  1106,  32782, 32784, 32797, 32798, 32808, 32809, 32811,
                                     32814, 32815, 32829, 32878, 32911, 32912, 32933, 32938, 32939, 32990, 32998,
                                     32999, 33011, 33023, 33024, 33030, 33032, 33066, 33081, 33082, 33083, 33084,
                                     33102, 33109, 33110, 33119, 33210, 33220, 33257, 33274, 33289, 33321, 33355,
                                     33378, 33385, 33388, 33524, 33525, 33526, 33530, 33569, 33730};

}  // namespace

void FIT_TRANSFORM::set_scale(const int rect[4], int margin_x, int margin_y, double aspect) {
  const double rect_w = static_cast<double>(rect[2]) - rect[0];
  const double rect_h = static_cast<double>(rect[3]) - rect[1];
  const double room_w = static_cast<double>(width) - 2.0 * margin_x;
  const double room_h = static_cast<double>(height) - 2.0 * margin_y;
  double scale = 1.0;
  if (rect_w != 0 && rect_h != 0 && room_w >= 0 && room_h >= 0) scale = std::min(room_w / rect_w, room_h / rect_h);
  scale_x = scale_y = scale;
  if (aspect <= 1) scale_x *= aspect;
  else scale_y /= aspect;
}

void FIT_TRANSFORM::center_on(const int rect[4]) {
  x_origin = rect[0];
  y_origin = rect[3];
  // The midpoint halves its sums truncating toward zero.
  const int mid_x = static_cast<int>((static_cast<int64_t>(rect[0]) + rect[2]) / 2);
  const int mid_y = static_cast<int>((static_cast<int64_t>(rect[1]) + rect[3]) / 2);
  x_offset = 0;
  y_offset = 0;
  const POINT p = to_window(mid_x, mid_y);
  x_offset = clamp_to_int(static_cast<int64_t>(width / 2) - p.x);
  y_offset = clamp_to_int(static_cast<int64_t>(height / 2) - p.y);
}

FIT_TRANSFORM::POINT FIT_TRANSFORM::to_window(int x, int y) const {
  const double wx = (static_cast<double>(x) - x_origin) * scale_x;
  const double wy = (static_cast<double>(y_origin) - y) * scale_y;
  return {clamp_to_int(static_cast<int64_t>(round_to_int(wx)) + x_offset),
          clamp_to_int(static_cast<int64_t>(round_to_int(wy)) + y_offset)};
}

FIT_TRANSFORM::D_POINT FIT_TRANSFORM::to_window_d(double x, double y) const {
  return {(x - x_origin) * scale_x + x_offset, (y_origin - y) * scale_y + y_offset};
}

FIT_TRANSFORM::POINT FIT_TRANSFORM::from_window(int px, int py) const {
  // A zero scale (no room) maps every pixel to the origin.
  const double dx = scale_x != 0 ? (static_cast<double>(px) - x_offset) / scale_x : 0.0;
  const double dy = scale_y != 0 ? (static_cast<double>(py) - y_offset) / scale_y : 0.0;
  return {round_to_int(x_origin + dx), round_to_int(y_origin - dy)};
}

PLACEMENT_RECT fit_placement(PLACEMENT_RECT r, const std::vector<PLACEMENT_RECT>& screens) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  r.right = clamp_to_int(std::max<int64_t>(r.right, static_cast<int64_t>(r.left) + MIN_PLACEMENT_SIZE));
  r.bottom = clamp_to_int(std::max<int64_t>(r.bottom, static_cast<int64_t>(r.top) + MIN_PLACEMENT_SIZE));
  if (screens.empty()) return r;
  const PLACEMENT_RECT* best = &screens.front();
  int64_t best_overlap = 0;
  for (const auto& screen : screens) {
    const int64_t o = overlap(r, screen);
    if (o > best_overlap) {
      best_overlap = o;
      best = &screen;
    }
  }
  fit_span(r.left, r.right, best->left, best->right);
  fit_span(r.top, r.bottom, best->top, best->bottom);
  return r;
}

void record_last_command(unsigned id) {
  if (id < 100 || id >= 36864) return;
  if (id >= 33194 && id <= 33203) return;  // the recent-macro list
  if (id >= 33629 && id <= 33634) return;  // the favourite-position list
  if (std::binary_search(std::begin(not_repeated), std::end(not_repeated), id)) return;
  last_command = static_cast<int>(id);
}
