#pragma once
// Independent geometry for the kit's tests: shapes made of segments and arcs, exact distances to
// them, point-in-region tests, areas of offset curves, a brute-force inscribed circle and seeded
// random simple polygons.

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "platform/voronoi/voronoi_kit.h"

namespace platform {
inline void PrintTo(VK_RESULT r, std::ostream* os) { *os << "VK_RESULT(" << static_cast<int>(r) << ")"; }
}  // namespace platform

namespace kit_test {

struct PT {
  double x = 0, y = 0;
};

// One edge of a test shape: a segment, or an arc from a to b about c (ccw when sense > 0).
struct EDGE {
  bool arc = false;
  platform::VK_POINT a, b, c;
  int sense = 1;
};

// Closed outlines (outer counter-clockwise, holes clockwise) or open polylines, edge by edge.
struct SHAPE {
  std::vector<std::vector<EDGE>> outlines;
};

SHAPE polygon(const std::vector<platform::VK_POINT>& points, double scale = 1);
void add_outline(SHAPE& shape, const std::vector<platform::VK_POINT>& points, double scale = 1);
void feed(platform::VORONOI_KIT& kit, const SHAPE& shape);

double distance_to_edge(const EDGE& e, PT p);
double distance_to_shape(const SHAPE& shape, PT p);
// The closed outlines flattened finely (arcs within a few thousandths of their radius), for
// point-in-region tests.
using RINGS = std::vector<std::vector<PT>>;
RINGS flatten(const SHAPE& shape);
int winding(const RINGS& rings, PT p);
// The sweep of an arc edge in its own direction, (0, 2 pi].
double arc_sweep(const EDGE& e);

using CURVE = std::vector<platform::VK_OFFSET_ELEMENT>;
std::vector<CURVE> offset_curves(const platform::VORONOI_KIT& kit);
// Signed area enclosed by a curve (positive counter-clockwise), arcs included exactly.
double curve_area(const CURVE& c);
// Points along an element, both ends included.
std::vector<PT> sample(const platform::VK_OFFSET_ELEMENT& e, int count);

// Largest clearance of a point inside the region (winding != 0), by grid search and refinement.
double brute_force_inscribed_radius(const SHAPE& shape, PT& where);

// A simple outline around the origin: a star with n vertices at random radii in [r_min, r_max];
// with arc_share > 0 about that share of its edges become arcs bulging in or out.
SHAPE random_star(std::mt19937& rng, int n, double r_min, double r_max, double arc_share);

}  // namespace kit_test
