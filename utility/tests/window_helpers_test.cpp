#include <gtest/gtest.h>

#include <cstdlib>

#include "utility/window_helpers.h"

TEST(FitTransform, FitsCentresAndMapsBothWays) {
  FIT_TRANSFORM t;
  t.width = 200;
  t.height = 100;
  const int rect[4] = {0, 0, 1000, 400};
  t.set_scale(rect, 0, 0, 1.0);
  EXPECT_DOUBLE_EQ(t.scale_x, 0.2);  // width decides: 200/1000 < 100/400
  EXPECT_DOUBLE_EQ(t.scale_y, 0.2);
  t.center_on(rect);
  const auto mid = t.to_window(500, 200);
  EXPECT_EQ(mid.x, 100);
  EXPECT_EQ(mid.y, 50);
  const auto top_left = t.to_window(0, 400);  // y up in the world, down in the window
  EXPECT_EQ(top_left.x, 0);
  EXPECT_EQ(top_left.y, 10);
  const auto d = t.to_window_d(2.5, 400);
  EXPECT_DOUBLE_EQ(d.x, 0.5);
  // Below one pixel per unit every pixel maps to a world point that maps back onto it.
  for (int px = -50; px <= 250; px += 7)
    for (int py = -30; py <= 130; py += 11) {
      const auto w = t.from_window(px, py);
      const auto back = t.to_window(w.x, w.y);
      ASSERT_EQ(back.x, px);
      ASSERT_EQ(back.y, py);
    }
}

TEST(FitTransform, AspectMarginsAndDegenerateCases) {
  FIT_TRANSFORM t;
  t.width = 106;
  t.height = 56;
  const int rect[4] = {-100, -50, 100, 50};
  t.set_scale(rect, 3, 3, 0.5);
  EXPECT_DOUBLE_EQ(t.scale_x, 0.25);  // min(100/200, 50/100) = 0.5, times the aspect
  EXPECT_DOUBLE_EQ(t.scale_y, 0.5);
  t.set_scale(rect, 3, 3, 2.0);
  EXPECT_DOUBLE_EQ(t.scale_x, 0.5);
  EXPECT_DOUBLE_EQ(t.scale_y, 0.25);
  const int flat[4] = {0, 5, 100, 5};
  t.set_scale(flat, 0, 0, 1.0);
  EXPECT_DOUBLE_EQ(t.scale_x, 1.0);
  t.set_scale(rect, 60, 0, 1.0);  // no room left
  EXPECT_DOUBLE_EQ(t.scale_x, 1.0);
  // The whole coordinate range: differences need more than 32 bits.
  const int world[4] = {-1000000000, -1000000000, 1000000000, 1000000000};
  t.width = t.height = 1000;
  t.set_scale(world, 0, 0, 1.0);
  t.center_on(world);
  const auto corner = t.to_window(1000000000, -1000000000);
  EXPECT_EQ(corner.x, 1000);
  EXPECT_EQ(corner.y, 1000);
  const auto origin = t.from_window(500, 500);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 0);
}

TEST(WindowPlacement, RestoredAtLeastMinimumSizeOnAVisibleScreen) {
  const std::vector<PLACEMENT_RECT> screens = {{0, 0, 800, 600}, {800, 0, 1600, 900}};
  struct ROW {
    PLACEMENT_RECT stored;
    PLACEMENT_RECT restored;
  };
  const ROW rows[] = {
      {{10, 20, 110, 60}, {10, 20, 160, 170}},           // 100 x 40 grows to 150 x 150 keeping left and top
      {{110, 60, 10, 20}, {10, 20, 160, 170}},           // edges out of order
      {{5000, 5000, 5400, 5300}, {400, 300, 800, 600}},  // off every screen: onto the first
      {{-100, 20, 300, 420}, {0, 20, 400, 420}},         // partly off the left edge
      {{900, 100, 1300, 500}, {900, 100, 1300, 500}},    // on the second screen it stays
      {{700, 100, 1300, 500}, {800, 100, 1400, 500}},    // mostly on the second screen
      {{-500, 0, 700, 700}, {0, 0, 800, 600}},           // larger than its screen
  };
  for (const auto& r : rows) {
    const PLACEMENT_RECT got = fit_placement(r.stored, screens);
    EXPECT_EQ(got.left, r.restored.left) << r.stored.left << "," << r.stored.top;
    EXPECT_EQ(got.top, r.restored.top) << r.stored.left << "," << r.stored.top;
    EXPECT_EQ(got.right, r.restored.right) << r.stored.left << "," << r.stored.top;
    EXPECT_EQ(got.bottom, r.restored.bottom) << r.stored.left << "," << r.stored.top;
  }
}

TEST(LastCommand, OnlyRepeatableCommandsAreRemembered) {
  struct ROW {
    unsigned id;
    bool remembered;
  };
  const ROW rows[] = {
      {99, false},    {100, true},    {1096, false},  {1099, true},   {32808, false}, {33081, false},
      {33084, false}, {33085, true},  {33194, false}, {33195, false}, {33203, false}, {33204, true},
      {33629, false}, {33634, false}, {33635, true},  {33730, false}, {36863, true},  {36864, false},
  };
  for (const auto& r : rows) {
    last_command = 1;
    record_last_command(r.id);
    EXPECT_EQ(last_command, r.remembered ? static_cast<int>(r.id) : 1) << r.id;
  }
  last_command = 0;
}
