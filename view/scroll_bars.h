#pragma once
// The scroll bars' arithmetic: the range the visible window can scroll over (the data extents grown by
// half a window on each side), each bar's range, page and position in database units, the bar steps,
// and the view centre a bar position stands for. Extents and windows reach +-10^9, so ranges pass
// 2^31: everything is taken in 64 bits, and a bar widget with an int range is given the values
// divided by a scale and multiplied back.

#include <cstdint>

#include "geometry/point.h"

struct SCROLL_RANGE {
  int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int64_t width() const { return x2 - x1; }
  int64_t height() const { return y2 - y1; }
};

// One bar in database units: positions run from 0 to maximum; page is the visible size.
struct SCROLL_AXIS {
  int64_t maximum = 0;
  int64_t page = 0;
  int64_t position = 0;
  bool can_scroll() const { return maximum > page; }
  bool operator==(const SCROLL_AXIS&) const = default;
};

enum SCROLL_BAR { SCROLL_HORIZONTAL = 0, SCROLL_VERTICAL = 1 };
// thumb: the thumb dragged (tracking); thumb_position: the thumb let go where it is.
enum class SCROLL_CODE : uint8_t {
  line_up,
  line_down,
  page_up,
  page_down,
  thumb,
  top,
  bottom,
  end_scroll,
  thumb_position
};

SCROLL_RANGE scroll_range(const lRECT& extents, const lRECT& visible);
SCROLL_AXIS scroll_axis(SCROLL_BAR bar, const SCROLL_RANGE& range, const lRECT& visible);
// The position after a bar step (track is the thumb's position for SCROLL_CODE::thumb), clamped.
int64_t scroll_step(const SCROLL_AXIS& axis, SCROLL_CODE code, int64_t track);
// The view centre coordinate (x for the horizontal bar, y for the vertical) at the axis position.
int32_t scroll_centre(SCROLL_BAR bar, const SCROLL_AXIS& axis, const SCROLL_RANGE& range);

// An axis as an int bar widget shows it: values are database units divided by units_per_step, the
// widget's maximum is where the page's start can go (maximum - page).
struct BAR_VALUES {
  int64_t units_per_step = 1;
  int maximum = 0;
  int page = 0;
  int value = 0;
  bool operator==(const BAR_VALUES&) const = default;
};
BAR_VALUES bar_values(const SCROLL_AXIS& axis);
int64_t position_from_bar(const BAR_VALUES& bar, int value);
