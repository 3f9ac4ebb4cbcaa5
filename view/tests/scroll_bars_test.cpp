#include "view/scroll_bars.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ScrollBars, RangeAxesAndCentreInvert) {
  const lRECT extents{0, 0, 1000, 500};
  const lRECT visible{100, 50, 301, 151};  // 201 x 101: grown by 101 and 51
  const SCROLL_RANGE range = scroll_range(extents, visible);
  EXPECT_EQ(range.x1, -101);
  EXPECT_EQ(range.y2, 551);
  const SCROLL_AXIS h = scroll_axis(SCROLL_HORIZONTAL, range, visible);
  const SCROLL_AXIS v = scroll_axis(SCROLL_VERTICAL, range, visible);
  EXPECT_EQ(h, (SCROLL_AXIS{1202, 201, 201}));
  EXPECT_EQ(v, (SCROLL_AXIS{602, 101, 400}));
  // The centre a position stands for is the visible window's centre (to a unit).
  EXPECT_NEAR(scroll_centre(SCROLL_HORIZONTAL, h, range), 200, 1);
  EXPECT_NEAR(scroll_centre(SCROLL_VERTICAL, v, range), 100, 1);
}

TEST(ScrollBars, StepsMoveByPageFractionsAndClamp) {
  const SCROLL_AXIS axis{1000, 205, 500};
  struct CASE {
    SCROLL_CODE code;
    int64_t track, expected;
  } cases[] = {
      {SCROLL_CODE::line_down, 0, 521},  // 20.5 -> 21 (half away from zero)
      {SCROLL_CODE::line_up, 0, 479},   {SCROLL_CODE::page_down, 0, 685},  {SCROLL_CODE::page_up, 0, 315},
      {SCROLL_CODE::thumb, 1200, 1000}, {SCROLL_CODE::thumb, -5, 0},       {SCROLL_CODE::top, 0, 0},
      {SCROLL_CODE::bottom, 0, 1000},   {SCROLL_CODE::end_scroll, 0, 500}, {SCROLL_CODE::thumb_position, 300, 300},
  };
  for (const CASE& c : cases) EXPECT_EQ(scroll_step(axis, c.code, c.track), c.expected) << int(c.code);
}

// Extents at +-10^9 with a window a tenth of them: the range (2.2 * 10^9) passes int; the bar is
// given scaled values and a bar value maps back to the position within one step.
TEST(ScrollBars, RangesPastIntAreScaledBothWays) {
  const lRECT extents{-1000000000, -1000000000, 1000000000, 1000000000};
  const lRECT visible{500000000, -900000000, 700000000, -700000000};
  const SCROLL_RANGE range = scroll_range(extents, visible);
  for (SCROLL_BAR bar : {SCROLL_HORIZONTAL, SCROLL_VERTICAL}) {
    const SCROLL_AXIS axis = scroll_axis(bar, range, visible);
    ASSERT_GT(axis.maximum, int64_t{INT_MAX});
    const BAR_VALUES values = bar_values(axis);
    EXPECT_GT(values.units_per_step, 1);
    EXPECT_GT(values.maximum, 0);
    EXPECT_LE(int64_t{values.maximum} + values.page, int64_t{INT_MAX});
    const int64_t back = position_from_bar(values, values.value);
    EXPECT_LE(axis.position - back, values.units_per_step - 1) << bar;
    EXPECT_GE(axis.position - back, 0) << bar;
    EXPECT_EQ(position_from_bar(values, values.maximum + 10), int64_t{values.maximum} * values.units_per_step);
    const SCROLL_AXIS moved{axis.maximum, axis.page, back};
    const int32_t centre = scroll_centre(bar, moved, range);
    EXPECT_NEAR(centre, bar == SCROLL_HORIZONTAL ? 600000000 : -800000000, values.units_per_step) << bar;
  }
  // A small range keeps one unit per step.
  EXPECT_EQ(bar_values(SCROLL_AXIS{1000, 100, 250}), (BAR_VALUES{1, 900, 100, 250}));
}

}  // namespace
