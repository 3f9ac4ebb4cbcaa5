/*
 * Turns the data extents and the visible window into scroll bar values and back into a view
 * centre. scroll_range feeds scroll_axis, whose result scroll_step moves and scroll_centre
 * converts to a board coordinate. bar_values and position_from_bar scale the same axis to and from
 * a widget's int range. Nothing is stored between calls.
 */
#include "view/scroll_bars.h"

#include <algorithm>
#include <cmath>

namespace {

int64_t half_up(int64_t size) { return (size + 1) >> 1; }

// Keeps the widget's values well inside int, with room for a page added to a value.
constexpr int64_t bar_limit = int64_t{1} << 30;

int64_t nearest(double value) { return static_cast<int64_t>(std::llround(value)); }

}  // namespace

SCROLL_RANGE scroll_range(const lRECT& extents, const lRECT& visible) {
  // Half a window on each side lets the view centre reach the data's edge: extents 0 to 100 with a
  // window of 40 give -20 to 120.
  const int64_t grow_x = half_up(int64_t{visible.xmax} - visible.xmin);
  const int64_t grow_y = half_up(int64_t{visible.ymax} - visible.ymin);
  return {extents.xmin - grow_x, extents.ymin - grow_y, extents.xmax + grow_x, extents.ymax + grow_y};
}

SCROLL_AXIS scroll_axis(SCROLL_BAR bar, const SCROLL_RANGE& range, const lRECT& visible) {
  SCROLL_AXIS axis;
  if (bar == SCROLL_HORIZONTAL) {
    axis.maximum = range.width();
    axis.page = int64_t{visible.xmax} - visible.xmin;
    axis.position = visible.xmin - range.x1;
  } else {
    axis.maximum = range.height();
    axis.page = int64_t{visible.ymax} - visible.ymin;
    axis.position = range.y2 - visible.ymax;  // board y grows upwards, the bar downwards
  }
  // A negative maximum would break the clamp in scroll_step, which needs its upper bound to be at
  // least 0.
  axis.maximum = std::max<int64_t>(axis.maximum, 0);
  axis.page = std::max<int64_t>(axis.page, 0);
  return axis;
}

int64_t scroll_step(const SCROLL_AXIS& axis, SCROLL_CODE code, int64_t track) {
  int64_t position = axis.position;
  const int64_t line = nearest(axis.page / 10.0);
  // A page step keeps about a tenth of the window in view: a page of 40 moves by 36, a line by 4.
  const int64_t page = nearest(axis.page * 0.9);
  switch (code) {
    case SCROLL_CODE::line_up: position -= line; break;
    case SCROLL_CODE::line_down: position += line; break;
    case SCROLL_CODE::page_up: position -= page; break;
    case SCROLL_CODE::page_down: position += page; break;
    case SCROLL_CODE::thumb:
    case SCROLL_CODE::thumb_position: position = track; break;
    case SCROLL_CODE::top: position = 0; break;
    case SCROLL_CODE::bottom: position = axis.maximum; break;
    case SCROLL_CODE::end_scroll: break;
  }
  return std::clamp<int64_t>(position, 0, axis.maximum);
}

int32_t scroll_centre(SCROLL_BAR bar, const SCROLL_AXIS& axis, const SCROLL_RANGE& range) {
  // The window's middle as a share of the range; an empty range takes 0.5 to avoid dividing by
  // zero. With range -20 to 120, page 40 and position 30, it is 50/140, so the horizontal centre
  // is 30.
  const double fraction =
      axis.maximum > 0 ? (static_cast<double>(axis.page) / 2 + static_cast<double>(axis.position)) / axis.maximum : 0.5;
  const int64_t centre = bar == SCROLL_HORIZONTAL ? range.x1 + nearest(fraction * range.width())
                                                  : range.y2 - nearest(fraction * range.height());
  return static_cast<int32_t>(std::clamp<int64_t>(centre, INT32_MIN, INT32_MAX));
}

BAR_VALUES bar_values(const SCROLL_AXIS& axis) {
  BAR_VALUES bar;
  // Rounded up so that the scaled values stay within bar_limit: a maximum of 4000000000 gives 4
  // units per step.
  bar.units_per_step = std::max<int64_t>(1, (axis.maximum + bar_limit - 1) / bar_limit);
  const int64_t start_max = std::max<int64_t>(0, axis.maximum - axis.page);
  bar.maximum = static_cast<int>(start_max / bar.units_per_step);
  bar.page = static_cast<int>(std::min(axis.page, axis.maximum) / bar.units_per_step);
  bar.value = static_cast<int>(std::clamp<int64_t>(axis.position, 0, start_max) / bar.units_per_step);
  return bar;
}

int64_t position_from_bar(const BAR_VALUES& bar, int value) {
  // The division in bar_values rounds down, so position 10 at 4 units per step comes back as 8.
  return static_cast<int64_t>(std::clamp(value, 0, bar.maximum)) * bar.units_per_step;
}
