// The kit's compact diagram against Boost.Polygon's own: the builder fills both the same way, so
// every cell, vertex and half-edge must match, with the same links, at the same place in its table.

#include <gtest/gtest.h>
#include <boost/polygon/point_data.hpp>
#include <boost/polygon/segment_data.hpp>
#include <boost/polygon/voronoi.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/voronoi/compact_diagram.h"

namespace {

using POINT = boost::polygon::point_data<int32_t>;
using SEGMENT = boost::polygon::segment_data<int32_t>;
using BOOST_DIAGRAM = boost::polygon::voronoi_diagram<double>;
using platform::vk::COMPACT_DIAGRAM;

struct INPUT {
  std::string name;
  std::vector<POINT> points;
  std::vector<SEGMENT> segments;
};

std::vector<SEGMENT> closed(const std::vector<POINT>& pts) {
  std::vector<SEGMENT> out;
  for (size_t i = 0; i < pts.size(); ++i) out.emplace_back(pts[i], pts[(i + 1) % pts.size()]);
  return out;
}

// Index of a record in its table, -1 for none.
template <typename T, typename TABLE>
long index_in(const T* p, const TABLE& table) {
  return p ? static_cast<long>(p - &table[0]) : -1;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const INPUT& in) {
  SCOPED_TRACE(in.name);
  BOOST_DIAGRAM expected;
  COMPACT_DIAGRAM compact;
  boost::polygon::construct_voronoi(in.points.begin(), in.points.end(), in.segments.begin(), in.segments.end(),
                                    &expected);
  boost::polygon::construct_voronoi(in.points.begin(), in.points.end(), in.segments.begin(), in.segments.end(),
                                    &compact);
  const auto& cells = compact.cells();
  const auto& vertices = compact.vertices();
  const auto& edges = compact.edges();
  ASSERT_EQ(cells.size(), expected.cells().size());
  ASSERT_EQ(vertices.size(), expected.vertices().size());
  ASSERT_EQ(edges.size(), expected.edges().size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const auto& e = expected.cells()[i];
    const auto& c = cells[i];
    ASSERT_EQ(c.source_index(), e.source_index()) << "cell " << i;
    ASSERT_EQ(c.source_category(), e.source_category()) << "cell " << i;
    ASSERT_EQ(c.contains_segment(), e.contains_segment()) << "cell " << i;
    ASSERT_EQ(c.is_degenerate(), e.is_degenerate()) << "cell " << i;
    ASSERT_EQ(index_in(c.incident_edge(), edges), index_in(e.incident_edge(), expected.edges())) << "cell " << i;
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    const auto& e = expected.vertices()[i];
    const auto& v = vertices[i];
    ASSERT_TRUE(same_bits(v.x(), e.x()) && same_bits(v.y(), e.y())) << "vertex " << i;
    ASSERT_EQ(index_in(v.incident_edge(), edges), index_in(e.incident_edge(), expected.edges())) << "vertex " << i;
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    const auto& e = expected.edges()[i];
    const auto& d = edges[i];
    ASSERT_EQ(index_in(d.cell(), cells), index_in(e.cell(), expected.cells())) << "edge " << i;
    ASSERT_EQ(index_in(d.vertex0(), vertices), index_in(e.vertex0(), expected.vertices())) << "edge " << i;
    ASSERT_EQ(index_in(d.vertex1(), vertices), index_in(e.vertex1(), expected.vertices())) << "edge " << i;
    ASSERT_EQ(index_in(d.twin(), edges), index_in(e.twin(), expected.edges())) << "edge " << i;
    ASSERT_EQ(index_in(d.next(), edges), index_in(e.next(), expected.edges())) << "edge " << i;
    ASSERT_EQ(index_in(d.prev(), edges), index_in(e.prev(), expected.edges())) << "edge " << i;
    ASSERT_EQ(index_in(d.rot_next(), edges), index_in(e.rot_next(), expected.edges())) << "edge " << i;
    ASSERT_EQ(d.is_linear(), e.is_linear()) << "edge " << i;
    ASSERT_EQ(d.is_primary(), e.is_primary()) << "edge " << i;
  }
  compact.clear();
  EXPECT_TRUE(compact.cells().empty() && compact.vertices().empty() && compact.edges().empty());
}

TEST(CompactDiagram, MatchesBoostsDiagramRecordForRecord) {
  std::vector<INPUT> inputs;
  inputs.push_back({"a single point", {{5, 7}}, {}});
  // Collinear sites only: no vertex, the rays of each cell are linked to each other.
  inputs.push_back({"one segment", {}, {SEGMENT({0, 0}, {100, 0})}});
  inputs.push_back({"collinear points", {{0, 0}, {10, 0}, {25, 0}, {40, 0}}, {}});
  // Four and eight sites around one centre: the builder makes edges of no length there, which go.
  inputs.push_back({"square", {}, closed({{0, 0}, {100, 0}, {100, 100}, {0, 100}})});
  inputs.push_back(
      {"cocircular points", {{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {7, 7}, {-7, 7}, {-7, -7}, {7, -7}}, {}});
  {
    std::vector<POINT> octagon;
    for (int i = 0; i < 8; ++i)
      octagon.emplace_back(static_cast<int32_t>(std::lround(1000 * std::cos(i * 0.7853981633974483))),
                           static_cast<int32_t>(std::lround(1000 * std::sin(i * 0.7853981633974483))));
    inputs.push_back({"octagon", {}, closed(octagon)});
  }
  // A noisy comb outline as the offsets feed it, with a few loose points and segments beside it.
  {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> jitter(-40, 40);
    std::vector<POINT> comb{{0, 0}, {40000, 0}};
    for (int k = 19; k >= 0; --k) {
      const int32_t x = k * 2000;
      for (int j = 0; j < 10; ++j) comb.emplace_back(x + 1000 + jitter(rng), 3000 + j * 2700 + jitter(rng));
      for (int j = 10; j > 0; --j) comb.emplace_back(x + jitter(rng), 3000 + j * 2700 + jitter(rng));
    }
    INPUT in{"noisy comb", {{50000, 50000}, {-7000, 12000}}, closed(comb)};
    in.segments.emplace_back(POINT{60000, 0}, POINT{61000, 40000});
    inputs.push_back(in);
  }
  for (const INPUT& in : inputs) expect_same(in);
}

}  // namespace
