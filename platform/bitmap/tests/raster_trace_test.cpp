/*
 * Checks the raster tracer by measuring the outlines it returns rather than comparing exact
 * vertices. Rasters come from text drawings or a seeded generator, pass through one helper that
 * expects success, and are judged by area, perimeter and an even-odd point test. Half the
 * perimeter serves as the area tolerance because an outline may stray half a pixel from the pixel
 * edges along its whole length.
 */
#include "platform/bitmap/raster_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

using platform::ONE_BIT_RASTER;
using platform::TRACE_RESULT;
using platform::TRACED_OUTLINE;

// Rows from the top, '#' set.
ONE_BIT_RASTER raster_from(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // it.
  const int32_t h = static_cast<int32_t>(rows.size()), w = static_cast<int32_t>(rows[0].size());
  ONE_BIT_RASTER r(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (rows[static_cast<size_t>(h - 1 - y)][static_cast<size_t>(x)] == '#') r.set(x, y);
  return r;
}

// Shoelace sum: the sign depends on the direction of the points, so the tests take its absolute
// value.
double signed_area(const TRACED_OUTLINE& o) {
  double a = 0;
  for (size_t k = 0; k < o.points.size(); ++k) {
    const auto& p = o.points[k];
    const auto& q = o.points[(k + 1) % o.points.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

double perimeter(const TRACED_OUTLINE& o) {
  double l = 0;
  for (size_t k = 0; k < o.points.size(); ++k) {
    const auto& p = o.points[k];
    const auto& q = o.points[(k + 1) % o.points.size()];
    l += std::hypot(q.x - p.x, q.y - p.y);
  }
  return l;
}

// Even-odd over every outline.
bool inside(const std::vector<TRACED_OUTLINE>& outlines, double x, double y) {
  bool in = false;
  for (const TRACED_OUTLINE& o : outlines)
    for (size_t k = 0, j = o.points.size() - 1; k < o.points.size(); j = k++) {
      const auto& a = o.points[k];
      const auto& b = o.points[j];
      // Only edges with ends on different sides of y count, so a horizontal edge never reaches the
      // division. A point in a hole crosses both outlines and ends up outside.
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
  return in;
}

std::vector<TRACED_OUTLINE> trace(const ONE_BIT_RASTER& r) {
  std::vector<TRACED_OUTLINE> out;
  EXPECT_EQ(platform::trace_raster(r, out, nullptr), TRACE_RESULT::DONE);
  return out;
}

TEST(RasterTrace, NestedOutlinesComeOuterThenItsHoles) {
  // A frame with a hole holding an island, and a lone pixel beside it.
  const auto out = trace(raster_from({
      "#######..",
      "#.....#..",
      "#.###.#.#",
      "#.###.#..",
      "#.....#..",
      "#######..",
  }));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FALSE(out[0].hole);
  // Whichever outer comes first, a hole follows only the frame, and the island comes after it.
  size_t frame = std::fabs(signed_area(out[0])) > 10 ? 0 : 1;
  EXPECT_TRUE(out[frame + 1].hole);
  // The frame spans 7 by 6 pixels, 42 in all, and its hole 5 by 4, which is 20.
  EXPECT_NEAR(std::fabs(signed_area(out[frame])), 42, 0.5 * perimeter(out[frame]));
  EXPECT_NEAR(std::fabs(signed_area(out[frame + 1])), 20, 0.5 * perimeter(out[frame + 1]));
  EXPECT_FALSE(out[3].hole);
  EXPECT_EQ(frame, 0u) << "the island inside the hole must come after the frame";
}

TEST(RasterTrace, RandomBlobsCoverTheirPixelsWithinHalfAPixel) {
  std::mt19937 rng(7);
  // At 70 pixels a row takes more than one word, even with 64-bit words, so outlines cross a word
  // boundary.
  ONE_BIT_RASTER r(70, 50);
  int32_t set = 0;
  for (int32_t y = 0; y < r.height(); ++y)
    for (int32_t x = 0; x < r.width(); ++x)
      if (rng() % 3 == 0) {
        r.set(x, y);
        ++set;
      }
  const auto out = trace(r);
  double area = 0, outline = 0;
  for (const TRACED_OUTLINE& o : out) {
    // Holes subtract, while an island inside a hole is an outer outline of its own and adds again.
    area += std::fabs(signed_area(o)) * (o.hole ? -1 : 1);
    outline += perimeter(o);
  }
  EXPECT_NEAR(area, set, 0.5 * outline);
  // Pixel centres: set ones inside, clear ones outside, unless an outline passes within a pixel.
  auto near_outline = [&](double x, double y) {
    for (const TRACED_OUTLINE& o : out)
      for (size_t k = 0; k < o.points.size(); ++k) {
        const auto& a = o.points[k];
        const auto& b = o.points[(k + 1) % o.points.size()];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        // The clamp keeps the nearest point on the segment, and a zero-length edge falls back to
        // its start.
        const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        if (std::hypot(a.x + t * dx - x, a.y + t * dy - y) <= 1) return true;
      }
    return false;
  };
  int wrong = 0;
  for (int32_t y = 0; y < r.height(); ++y)
    for (int32_t x = 0; x < r.width(); ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (inside(out, cx, cy) != r.get(x, y) && !near_outline(cx, cy)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(RasterTrace, CancelIsPolledBeforeAndAfter) {
  const ONE_BIT_RASTER r = raster_from({"##", "##"});
  std::vector<TRACED_OUTLINE> out;
  int polls = 0;
  EXPECT_EQ(platform::trace_raster(r, out, [&] { return ++polls == 1; }), TRACE_RESULT::CANCELLED);
  EXPECT_EQ(polls, 1);
  polls = 0;
  // The second poll comes after the tracing has filled the list, so this cancel must empty it
  // again.
  EXPECT_EQ(platform::trace_raster(r, out, [&] { return ++polls == 2; }), TRACE_RESULT::CANCELLED);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(trace(ONE_BIT_RASTER(5, 4)).empty());
}

}  // namespace
