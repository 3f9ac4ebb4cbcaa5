#pragma once
// The operands of booleans once answered wrong, shared by the tests of the roads that use the booleans: two
// squares holding one hole (with arcs, or differing by a unit), an outline holding a via clearance
// with a cutter running along it, and the measures of an answer against Boost.Polygon.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/poly_text.h"
#include "geometry/tests/boolean_oracle.h"

namespace meeting_faults {
// Their polygon texts. Two squares, the second moved by (100000, -100000).
inline const std::string square_a = "outline\n P 0 0\n P 1000000 0\n P 1000000 1000000\n P 0 1000000\n";
inline const std::string square_b =
    "outline\n P 100000 -100000\n P 1100000 -100000\n P 1100000 900000\n P 100000 900000\n";
// Fault 2: the hole both hold, with two quarter arcs (and its first arc's start written twice).
inline const std::string arc_hole =
    "hole\n P 400000 400000\n P 400000 600000\n A 500000 600000 100000 cw 400000 600000\n"
    " A 500000 600000 100000 cw 500000 700000\n P 600000 600000\n P 600000 400000\n";
// Fault 2 again: a hole with rounded corners (quarter arcs of radius 37,500), the shape of a via
// clearance drawn by a rounded rectangle.
inline const std::string rounded_hole =
    "hole\n P 437500 400000\n A 562500 437500 37500 ccw 562500 400000\n P 600000 437500\n"
    " A 562500 562500 37500 ccw 600000 562500\n P 562500 600000\n A 437500 562500 37500 ccw 437500 600000\n"
    " P 400000 562500\n A 437500 437500 37500 ccw 400000 437500\n";
// Fault 3: the two holes differ by one unit at one vertex.
inline const std::string unit_hole_a =
    "hole\n P 400000 400000\n P 400000 590000\n P 450000 600000\n P 600000 600000\n P 600000 400000\n";
inline const std::string unit_hole_b =
    "hole\n P 400000 400000\n P 400000 590000\n P 450001 600000\n P 600000 600000\n P 600000 400000\n";

// Fault 1's structure: an outline of 1,251 vertices (a square whose sides wander by a few units)
// holding one round via clearance of 32 vertices, and a cutter of 147 vertices whose boundary runs
// along 23 of the clearance's vertices on the copper side and then out across the outline.
inline std::string fault1_outline() {
  std::string s = "outline\n";
  const int32_t c = 500000, h = 100000;
  uint32_t state = 75;
  auto wobble = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>(state >> 29) - 3;  // -3 .. 4
  };
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < 313 - (side == 3 ? 1 : 0); ++k) {
      const int32_t t = -h + static_cast<int32_t>(2LL * h * k / 313);
      const int32_t w = k == 0 ? 0 : wobble();
      const int32_t x = side == 0 ? c + t : side == 1 ? c + h + w : side == 2 ? c - t : c - h + w;
      const int32_t y = side == 0 ? c - h + w : side == 1 ? c + t : side == 2 ? c + h + w : c - t;
      s += " P " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
  s += "hole\n";
  for (int k = 31; k >= 0; --k) {
    const double a = 2 * M_PI * k / 32 + 0.3;
    s += " P " + std::to_string(c + std::lround(15000 * std::cos(a))) + " " +
         std::to_string(c + std::lround(15000 * std::sin(a))) + "\n";
  }
  return s;
}
inline std::string fault1_cutter() {
  const int32_t c = 500000;
  auto at = [&](double a, double r) {
    return " P " + std::to_string(c + std::lround(r * std::cos(a))) + " " +
           std::to_string(c + std::lround(r * std::sin(a))) + "\n";
  };
  const int first = 5, edges = 22;  // 23 vertices of the clearance
  const double a0 = 2 * M_PI * first / 32 + 0.3, a1 = 2 * M_PI * (first + edges) / 32 + 0.3;
  std::string s = "outline\n";
  s += at(a0, 180000);
  for (int k = 1; k <= 122; ++k) s += at(a0 + (a1 - a0) * k / 123, 180000 + 2000 * (k % 3));
  s += at(a1, 180000);
  for (int k = first + edges; k >= first; --k) s += at(2 * M_PI * k / 32 + 0.3, 15000);
  return s;
}

// Fault 4's structure: an outline whose bottom side has n vertices, and m small squares across it.
inline std::string fault4_entry(int n) {
  std::string entry = "outline\n";
  for (int k = 0; k < n; ++k) entry += " P " + std::to_string(k * 100) + " " + std::to_string(k % 2) + "\n";
  entry += " P " + std::to_string(n * 100) + " " + std::to_string(n * 100) + "\n P 0 " + std::to_string(n * 100) + "\n";
  return entry;
}
inline std::string fault4_cutters(int m) {
  std::string cutters;
  for (int k = 0; k < m; ++k) {
    const int32_t x = 500 + k * 1000;
    cutters += "outline\n P " + std::to_string(x) + " -300\n P " + std::to_string(x + 300) + " -300\n P " +
               std::to_string(x + 300) + " 300\n P " + std::to_string(x) + " 300\n";
  }
  return cutters;
}

struct MEASURED {
  double covered = 0, listed = 0;
  int holes = 0;
};
inline MEASURED measured(const std::string& text) {
  POLYGROUP_LIST got;
  std::string error;
  EXPECT_TRUE(read_polygon_text(text, got, error)) << error;
  MEASURED m;
  m.covered = oracle::measure(oracle::set_of(got.first), 0).area;
  m.listed = oracle::listed_area(got.first);
  for (const lPOLYGROUP* g = got.first; g; g = g->next) m.holes += g->polygons ? list_length(g->polygons->next) : 0;
  return m;
}
inline oracle::SET set_of_text(const std::string& text) {
  POLYGROUP_LIST l;
  std::string error;
  EXPECT_TRUE(read_polygon_text(text, l, error)) << error;
  return oracle::set_of(l.first);
}
}  // namespace meeting_faults
