// The contact test that gives an element the net of the region it meets, and the numbering of
// elements that meet no region.

#include "analysis/net_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "analysis/netlist_extraction.h"
#include "geometry/layer_poly_set.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"

namespace {

using RING = std::vector<lPOINT>;
// Ring 0 is the outer outline, the others its holes.
using SHAPE = std::vector<RING>;

// ---- The oracle: every edge against every edge, exact in integers --------------------------------

int side(const lPOINT& a, const lPOINT& b, const lPOINT& p) {
  const int64_t c = (int64_t(b.x) - a.x) * (int64_t(p.y) - a.y) - (int64_t(b.y) - a.y) * (int64_t(p.x) - a.x);
  return (c > 0) - (c < 0);
}

bool on_segment(const lPOINT& a, const lPOINT& b, const lPOINT& p) {
  return side(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool segments_meet(const lPOINT& a, const lPOINT& b, const lPOINT& c, const lPOINT& d) {
  const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
  if (s1 * s2 < 0 && s3 * s4 < 0) return true;
  return on_segment(a, b, c) || on_segment(a, b, d) || on_segment(c, d, a) || on_segment(c, d, b);
}

bool boundaries_meet(const SHAPE& a, const SHAPE& b) {
  for (const RING& r : a)
    for (size_t i = 0; i < r.size(); ++i)
      for (const RING& s : b)
        for (size_t j = 0; j < s.size(); ++j)
          if (segments_meet(r[i], r[(i + 1) % r.size()], s[j], s[(j + 1) % s.size()])) return true;
  return false;
}

// Crossing parity; the point is never on the ring when this is asked.
bool in_ring(const RING& r, const lPOINT& p) {
  bool inside = false;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const lPOINT &a = r[i], &b = r[j];
    if ((a.y > p.y) != (b.y > p.y)) {
      // p.x < the crossing's x, compared without division.
      const int64_t lhs = (int64_t(p.x) - a.x) * (int64_t(b.y) - a.y);
      const int64_t rhs = (int64_t(b.x) - a.x) * (int64_t(p.y) - a.y);
      if ((b.y > a.y) ? lhs < rhs : lhs > rhs) inside = !inside;
    }
  }
  return inside;
}

bool in_shape(const SHAPE& s, const lPOINT& p) {
  if (!in_ring(s[0], p)) return false;
  return std::none_of(s.begin() + 1, s.end(), [&](const RING& hole) { return in_ring(hole, p); });
}

// Closed areas share a point: their boundaries meet, or one lies wholly inside the other.
bool shapes_touch(const SHAPE& a, const SHAPE& b) {
  return boundaries_meet(a, b) || in_shape(a, b[0][0]) || in_shape(b, a[0][0]);
}

bool ring_is_simple(const RING& r) {
  const size_t n = r.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      if (segments_meet(r[i], r[(i + 1) % n], r[j], r[(j + 1) % n])) return false;
    }
  return true;
}

// ---- Random shapes -----------------------------------------------------------------------------

// A star-shaped ring about the centre, vertices on the grid; with at least 8 vertices it holds the
// disc of 0.8 r_min about the centre.
RING star(std::mt19937& random, const lPOINT& centre, int32_t r_min, int32_t r_max, int32_t grid, int fewest = 3) {
  const int n = std::uniform_int_distribution<int>(fewest, 12)(random);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::uniform_int_distribution<int32_t> radius(r_min, r_max);
  RING ring;
  for (int i = 0; i < n; ++i) {
    const double angle = (i + jitter(random)) * 2 * M_PI / n;
    const double r = radius(random);
    const lPOINT p{int32_t(std::lround((centre.x + r * std::cos(angle)) / grid)) * grid,
                   int32_t(std::lround((centre.y + r * std::sin(angle)) / grid)) * grid};
    if (ring.empty() || !(p == ring.back())) ring.push_back(p);
  }
  while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  return ring;
}

RING box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A region: a star or a box with up to two holes well inside it. Boxes on a coarse grid share edges
// and corners with other boxes often, so touching without overlap is tried too.
SHAPE random_region(std::mt19937& random) {
  const int32_t g = 1000;
  std::uniform_int_distribution<int32_t> at(0, 40), size(8, 20);
  const lPOINT c{at(random) * 10 * g, at(random) * 10 * g};
  const int32_t r = size(random) * 10 * g;
  const int holes = std::uniform_int_distribution<int>(0, 2)(random);
  SHAPE s;
  if (random() % 2) {
    s.push_back(box(c.x - r, c.y - r, c.x + r, c.y + r));
    for (int h = 0; h < holes; ++h) {
      const int32_t cx = c.x + (h ? r / 2 : -r / 2) / (10 * g) * (10 * g), q = r / 4 / (10 * g) * (10 * g);
      s.push_back(box(cx - q, c.y - q, cx + q, c.y + q));
    }
  } else {
    s.push_back(star(random, c, r, r + r / 2, g, 8));
    for (int h = 0; h < holes; ++h) s.push_back(star(random, {c.x + (h ? r / 2 : -r / 2), c.y}, r / 8, r / 5, g / 10));
  }
  return s;
}

// An outline anywhere near the region, or now and then about the middle of one of its holes: inside
// the hole, or reaching over its edge.
SHAPE random_outline(std::mt19937& random, const SHAPE& region) {
  const int32_t g = 1000;
  if (region.size() > 1 && random() % 3 == 0) {
    const RING& hole = region[1 + random() % (region.size() - 1)];
    int64_t sx = 0, sy = 0;
    for (const lPOINT& p : hole) sx += p.x, sy += p.y;
    const lPOINT c{int32_t(sx / int64_t(hole.size())), int32_t(sy / int64_t(hole.size()))};
    double nearest = HUGE_VAL;
    for (const lPOINT& p : hole) nearest = std::min(nearest, std::hypot(double(p.x) - c.x, double(p.y) - c.y));
    const int32_t r = int32_t(nearest * std::uniform_real_distribution<double>(0.2, 1.5)(random));
    return {star(random, c, r / 2, std::max(r, g), g / 10)};
  }
  std::uniform_int_distribution<int32_t> at(-10, 50), small(1, 6), large(6, 30);
  const lPOINT c{at(random) * 10 * g, at(random) * 10 * g};
  const int32_t r = ((random() % 3) ? small(random) : large(random)) * 10 * g;
  if (random() % 2) return {box(c.x - r, c.y - r, c.x + r, c.y + r)};
  return {star(random, c, r / 2, r, g / 10)};
}

pkPOLY prepared(const SHAPE& s) {
  auto* group = new lPOLYGROUP(make_poly(s[0]));
  for (size_t i = 1; i < s.size(); ++i) group->add_hole(make_poly(s[i]));
  return pkPOLY(group);
}

}  // namespace

// Random regions with holes against random outlines: the test always ends and agrees with every
// edge tried against every edge; touching, crossing, nested and in-a-hole cases all occur.
TEST(NetRegions, OutlinesTouchAgreesWithAllEdgePairs) {
  std::mt19937 random(46);
  int touching = 0, apart = 0, nested = 0, in_hole = 0, boundary_only = 0, tried = 0;
  for (int i = 0; i < 4000; ++i) {
    const SHAPE region = random_region(random), outline = random_outline(random, region);
    if (!std::all_of(region.begin(), region.end(), ring_is_simple) || !ring_is_simple(outline[0])) continue;
    if (std::any_of(region.begin(), region.end(), [](const RING& r) { return r.size() < 3; }) || outline[0].size() < 3)
      continue;
    ++tried;
    const bool expected = shapes_touch(region, outline);
    pkPOLY a = prepared(region), b = prepared(outline);
    ASSERT_EQ(outlines_touch(a, b), expected) << "case " << i;
    const bool meet = boundaries_meet(region, outline);
    touching += expected;
    apart += !expected;
    nested += expected && !meet;
    in_hole += !expected && in_ring(region[0], outline[0][0]);
    // Boundaries that meet while no vertex of either lies inside the other's area.
    boundary_only +=
        meet &&
        std::none_of(outline[0].begin(), outline[0].end(), [&](const lPOINT& p) { return in_shape(region, p); }) &&
        std::none_of(region[0].begin(), region[0].end(), [&](const lPOINT& p) { return in_ring(outline[0], p); });
  }
  EXPECT_GT(tried, 3000);
  EXPECT_GT(touching, 300);
  EXPECT_GT(apart, 300);
  EXPECT_GT(nested, 30);
  EXPECT_GT(in_hole, 10);
  EXPECT_GT(boundary_only, 10);
}

namespace {

class NetRegionsOnABoard : public ::testing::Test {
 protected:
  void TearDown() override {
    nc_tool_table.reset();
    clear_database(true, false);
    for (int layer : {1, 2}) reset_layer_attr(layer);
  }
};

}  // namespace

// A ground plane with a round clearance, and 43-mil holes: one alone in the clearance, one on the
// plane, one reaching from the clearance onto the plane. The one alone meets no region and keeps its
// word; the numbering ends.
TEST_F(NetRegionsOnABoard, AHoleInsideAPlaneClearanceMeetsNoRegion) {
  constexpr int32_t MIL = 1000;
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, 5};
  layer_attrs[2].cfg = {LAYER_VISIBLE, 0, 2};
  auto* plane = new lPOLYGROUP(lPOLY(lRECT{0, 0, 2000 * MIL, 2000 * MIL}));
  plane->add_copy(lPOLY(1000 * MIL, 1000 * MIL, 80 * MIL));
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(plane);
  nc_tool_table.size[1] = 43 * MIL;
  nc_tool_table.type[1] = TOOL_NON_PLATED;
  APERTURE_SHAPE tool(SHAPE_NC_TOOL, 43 * MIL);
  tool.second_size = 1;
  set_dcode_shape(20, tool);
  EL_BUCKET* holes = find_or_create_bucket({0, 2, 1}, EL_PAD, dcode_index(20));
  const lPOINT at[] = {{1000 * MIL, 1000 * MIL}, {500 * MIL, 500 * MIL}, {1000 * MIL, 1030 * MIL}};
  for (const lPOINT& p : at) add_pad_record(p.x, p.y);
  for (EL_REC* r = holes->first; r; r = r->next) static_cast<PAD_REC*>(r)->net = -64;

  LAYER_POLY_SET regions(0, true);
  ASSERT_TRUE(number_board_layer_regions(regions, 1, nullptr, false));
  number_layer_elements(regions, 2, nullptr);

  int unnumbered = 0, on_plane = 0;
  for (EL_REC* r = holes->first; r; r = r->next) {
    const int32_t net = static_cast<PAD_REC*>(r)->net;
    unnumbered += net == -64;
    on_plane += net >> 6 == 1;
  }
  EXPECT_EQ(unnumbered, 1);
  EXPECT_EQ(on_plane, 2);
}

// Long slanted slivers of copper, each with a trace on it: the slivers all cross the middle of the
// layer and share one list of the regions' tree. Every trace takes its own sliver's net, and the
// numbering tests a few regions per element, not the whole list.
TEST_F(NetRegionsOnABoard, ElementsOverManyLongSliversFindTheirOwn) {
  layer_attrs[1].cfg = {LAYER_VISIBLE, 1, 5};
  for (int n : {500, 1000, 2000}) {
    SCOPED_TRACE(n);
    clear_database(true, false);
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 2));
    for (int i = 0; i < n; ++i) {
      const int32_t y = 10 * i, x = 50000 * (i % 21), rise = x / 50000;
      find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
      lPOLYGROUP* sliver = new lPOLYGROUP(make_poly({{0, y}, {1000000, y + 20}, {1000000, y + 26}, {0, y + 6}}));
      add_polygon_record(sliver);
      find_or_create_bucket({0, 1, 1}, EL_TRACE, dcode_index(10));
      add_trace_record(x, y + rise + 3, x + 50000, y + rise + 4);
    }
    LAYER_POLY_SET regions(0, true);
    ASSERT_TRUE(number_board_layer_regions(regions, 1, nullptr, false));
    number_layer_elements(regions, 1, nullptr);
    // Sliver i starts at y = 10 i; the trace on it at y = 10 i + x / 50000 + 3.
    std::map<int, int32_t> sliver_net, trace_net;
    for (EL_BUCKET* b = element_dbs[0].layers[1].first->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) {
        if (b->type == EL_POLYGON) {
          const POLY_REC& p = *static_cast<POLY_REC*>(r);
          sliver_net[p.group.polygons->box.ymin / 10] = p.group.net >> 6;
        } else if (b->type == EL_TRACE) {
          const TRACE_REC& t = *static_cast<TRACE_REC*>(r);
          trace_net[(t.y1 - t.x1 / 50000 - 3) / 10] = t.net >> 6;
        }
      }
    ASSERT_EQ(sliver_net.size(), size_t(n));
    EXPECT_EQ(trace_net, sliver_net);
    std::set<int32_t> distinct;
    for (const auto& [i, net] : sliver_net) distinct.insert(net);
    EXPECT_EQ(distinct.size(), size_t(n));
    EXPECT_LT(regions.entries_tested, uint64_t(60) * n);
  }
}
