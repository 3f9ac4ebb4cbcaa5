// Aperture and stroke outlines against analytic areas and dense sampling of the shapes' definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "geometry/boolean_engine.h"
#include "geometry/intersection_tests.h"
#include "geometry/layer_poly_set.h"
#include "model/aperture_outlines.h"
#include "model/element_outlines.h"
#include "model/layer_outlines.h"
#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"

namespace {

// Every group well formed: no outline crosses itself.
void expect_well_formed(const lPOLYGROUP* chain) {
  for (const lPOLYGROUP* g = chain; g; g = g->next) EXPECT_FALSE(is_self_intersecting(*g, false));
}

double chain_area(const lPOLYGROUP* chain) {
  double a = 0;
  for (const lPOLYGROUP* g = chain; g; g = g->next) a += std::fabs(g->area());
  return a;
}

bool chain_contains(const lPOLYGROUP* chain, double x, double y) {
  for (const lPOLYGROUP* g = chain; g; g = g->next)
    if (g->contains_point(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)))) return true;
  return false;
}

// The fraction of grid points in the box where the outline and the definition disagree.
double disagreement(const lPOLYGROUP* chain, const lRECT& box, const std::function<bool(double, double)>& inside,
                    int steps = 400) {
  int differ = 0, total = 0;
  const double sx = (box.xmax - box.xmin) / static_cast<double>(steps), sy = (box.ymax - box.ymin) / double(steps);
  for (int i = 0; i < steps; ++i)
    for (int j = 0; j < steps; ++j) {
      const double x = box.xmin + (i + 0.5) * sx, y = box.ymin + (j + 0.5) * sy;
      ++total;
      if (chain_contains(chain, x, y) != inside(x, y)) ++differ;
    }
  return static_cast<double>(differ) / total;
}

APERTURE_SHAPE turned(APERTURE_SHAPE s) {
  s.rotate_quarter();
  return s;
}

struct AREA_CASE {
  const char* name;
  APERTURE_SHAPE shape;
  double area;
};

constexpr double PI = M_PI;

}  // namespace

class ApertureOutlines : public JobTest {
 protected:
  void TearDown() override {
    OUTLINE_SCOPE empty_result;  // the flash outline result is valid only inside one outline operation
    JobTest::TearDown();
  }
};

TEST_F(ApertureOutlines, StandardShapesHaveTheirAnalyticArea) {
  const double oct_e = std::rint(10000 / 2.414213562373095);
  const double oct_side = 10000, oct_cut = (oct_side - oct_e) / 2;
  const AREA_CASE cases[] = {
      {"round", shape(SHAPE_ROUND, 10000), PI * 25e6},
      {"round with hole", shape(SHAPE_ROUND, 10000, 4000), PI * (25e6 - 4e6)},
      {"square", shape(SHAPE_SQUARE, 10000), 1e8},
      {"square with hole", shape(SHAPE_SQUARE, 10000, 4000), 1e8 - PI * 4e6},
      {"rectangle", shape(SHAPE_RECT, 10000, 4000), 4e7},
      {"rectangle turned", turned(shape(SHAPE_RECT, 10000, 4000)), 4e7},
      {"obround", shape(SHAPE_OBROUND, 12000, 4000), 8000.0 * 4000 + PI * 4e6},
      {"obround turned", turned(shape(SHAPE_OBROUND, 12000, 4000)), 8000.0 * 4000 + PI * 4e6},
      {"obround upright", shape(SHAPE_OBROUND, 4000, 12000), 8000.0 * 4000 + PI * 4e6},
      {"diamond", shape(SHAPE_DIAMOND, 10000), 5e7},
      {"diamond with hole", shape(SHAPE_DIAMOND, 10000, 2000), 5e7 - PI * 1e6},
      {"octagon", shape(SHAPE_OCTAGON, 10000), 1e8 - 2 * oct_cut * oct_cut},
      {"octagon with hole", shape(SHAPE_OCTAGON, 10000, 2000), 1e8 - 2 * oct_cut * oct_cut - PI * 1e6},
      {"undefined", shape(SHAPE_UNDEFINED, 10000), PI * 25e6},
  };
  for (const AREA_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(flash_outline(c.shape));
    EXPECT_NEAR(chain_area(flash_outline_result.first), c.area, c.area * 1e-3);
    expect_well_formed(flash_outline_result.first);
    EXPECT_TRUE(chain_contains(flash_outline_result.first, flash_inner_point.x, flash_inner_point.y));
  }
}

TEST_F(ApertureOutlines, BoxesAndInnerPointsOfTheSimpleShapes) {
  ASSERT_TRUE(flash_outline(shape(SHAPE_SQUARE, 100)));
  lRECT box;
  flash_outline_result.get_bbox(box);
  EXPECT_EQ(box.as_pair(), (POINT_PAIR{-50, -50, 50, 50}));
  ASSERT_TRUE(flash_outline(shape(SHAPE_RECT, 101, 50)));
  flash_outline_result.get_bbox(box);
  EXPECT_EQ(box.as_pair(), (POINT_PAIR{-50, -25, 51, 25}));
  ASSERT_TRUE(flash_outline(shape(SHAPE_OBROUND, 300, 100)));
  flash_outline_result.get_bbox(box);
  EXPECT_EQ(box.as_pair(), (POINT_PAIR{-150, -50, 150, 50}));
  // A ring's inner point is the middle of the ring on the x axis.
  ASSERT_TRUE(flash_outline(shape(SHAPE_ROUND, 1000, 600)));
  EXPECT_EQ(flash_inner_point, (lPOINT{400, 0}));
}

TEST_F(ApertureOutlines, ShapesWithoutAreaHaveNoOutline) {
  EXPECT_FALSE(flash_outline(shape(SHAPE_ROUND, 1000, 1000)));  // hole as wide as the pad
  EXPECT_FALSE(flash_outline(shape(SHAPE_RECT, 1000, 0)));
  EXPECT_FALSE(flash_outline(shape(SHAPE_ROUND, 0)));
  EXPECT_EQ(flash_outline_result.first, nullptr);
  EXPECT_EQ(stroke_segment_outline(0, 0, 100, 0, 1, true), nullptr);
  EXPECT_EQ(stroke_segment_outline(0, 0, 100, 0, 0, false), nullptr);
  EXPECT_EQ(stroke_arc_outline(ARC_WORDS{1000, 0, 0, -1000, 0, 0, 1000, 0}, 0), nullptr);
}

TEST_F(ApertureOutlines, ThermalsTargetsAndCustomShapesAgreeWithTheirPrimitives) {
  APERTURE_SHAPE thermal;
  THERMAL_PARAMS params;
  params.outer = 10000, params.inner = 6000, params.cut_width = 1000, params.cut_count = 4, params.angle = 45;
  ASSERT_TRUE(set_thermal_aperture(params, thermal));
  ASSERT_TRUE(build_thermal_shape(thermal));
  ASSERT_TRUE(flash_outline(thermal));
  // The thermal by its definition: a ring with four cuts on the diagonals.
  auto in_thermal = [](double x, double y) {
    const double r = std::hypot(x, y);
    if (r > 5000 || r < 3000) return false;
    const double u = (x + y) / std::sqrt(2.0), v = (x - y) / std::sqrt(2.0);
    return std::fabs(u) > 500 && std::fabs(v) > 500;
  };
  EXPECT_LT(disagreement(flash_outline_result.first, {-5200, -5200, 5200, 5200}, in_thermal), 2e-3);
  expect_well_formed(flash_outline_result.first);
  EXPECT_TRUE(chain_contains(flash_outline_result.first, flash_inner_point.x, flash_inner_point.y));

  // A paint circle then a scratch circle is a ring; the other way round only the paint circle.
  POLYGROUP_LIST ring_list, disc_list;
  custom_aperture_outline(ring_list, custom_of({circle(4000), circle(2000, 0)}));
  EXPECT_NEAR(ring_list.area(), PI * (4e6 - 1e6), PI * 3e3);
  custom_aperture_outline(disc_list, custom_of({circle(2000, 0), circle(4000)}));
  EXPECT_NEAR(disc_list.area(), PI * 4e6, PI * 4e3);
  POLYGROUP_LIST leading;
  EXPECT_TRUE(leading_scratch_outline(leading, custom_of({circle(2000, 0), circle(4000)})));
  EXPECT_FALSE(leading_scratch_outline(leading, custom_of({circle(4000), circle(2000, 0)})));
}

TEST_F(ApertureOutlines, TargetsAndCrossesMatchDenseSamplingOfTheirPrimitives) {
  round_aperture(20, 1000);  // the cross's bar
  APERTURE_SHAPE rounded = shape(SHAPE_ROUNDED_RECT, 10000, 6000);
  rounded.first_word = 1000;
  for (const APERTURE_SHAPE& s :
       {shape(SHAPE_TARGET, 10000, 0), shape(SHAPE_TARGET, 10000, 1), shape(SHAPE_CROSS, 10000, 20), rounded}) {
    SCOPED_TRACE(static_cast<int>(s.type));
    const std::vector<uint8_t> block = aperture_primitive_list(s);
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(flash_outline(s));
    // The primitives by their own definitions: paint and scratch in order.
    std::vector<PRIMITIVE> prims = primitives_of(block);
    std::vector<std::unique_ptr<lPOLYGROUP>> pieces;
    for (const PRIMITIVE& p : prims) pieces.emplace_back(primitive_outline(p));
    auto inside = [&](double x, double y) {
      bool in = false;
      for (size_t k = 0; k < prims.size(); ++k)
        if (pieces[k] && chain_contains(pieces[k].get(), x, y)) in = prims[k].polarity != 0;
      return in;
    };
    lRECT box;
    flash_outline_result.get_bbox(box);
    box.inflate(200);
    EXPECT_LT(disagreement(flash_outline_result.first, box, inside, 300), 2e-3);
    expect_well_formed(flash_outline_result.first);
  }
}

// Primitives of alternating polarity combine as if painted one after the other, however the
// outline folds their runs: against the runs combined one primitive at a time, and against the
// painting sampled densely.
TEST_F(ApertureOutlines, MacrosOfInterleavedPolarityCombineAsPaintedInOrder) {
  std::vector<PRIMITIVE> holes, staircase, late_clear = {circle(3000, 1, 0, 0)};
  for (int i = 0; i < 6; ++i) {
    holes.push_back(circle(2000, 1, i * 3000, 0));
    holes.push_back(circle(1000, 0, i * 3000, 0));
  }
  for (int i = 0; i < 8; ++i) {
    staircase.push_back(circle(2500, 1, i * 2000, 0));
    staircase.push_back(circle(1000, 0, i * 2000 + 1100, 0));  // into this pad and the next
  }
  for (int i = 0; i < 5; ++i) {
    late_clear.push_back(circle(1000, 0, 10000 + i * 3000, 0));
    late_clear.push_back(circle(2000, 1, 10000 + i * 3000, 3000));
  }
  late_clear.push_back(circle(1000, 0, 0, 0));  // cuts the first pad, many runs later
  const struct {
    const char* name;
    std::vector<PRIMITIVE> prims;
  } cases[] = {
      {"holes in their pads", holes},
      {"a clear across two pads, a pad on the clear, a pad over an earlier clear",
       {circle(2000, 1, 0, 0), circle(2000, 1, 1800, 0), rect(1000, 1000, 900, 0, 0), circle(600, 1, 900, 0),
        circle(300, 0, 5000, 0), circle(2000, 1, 5000, 0)}},
      {"a staircase, each primitive on the one before", staircase},
      {"a clear on the first pad after many runs", late_clear},
      {"a leading clear", {circle(1000, 0, 0, 0), circle(2000, 1, 0, 0), circle(500, 0, 0, 0), circle(200, 1, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    POLYGROUP_LIST outline;
    custom_aperture_outline(outline, custom_of(c.prims));
    ASSERT_NE(outline.first, nullptr);

    // One run per primitive, combined in order.
    BOOLEAN_ENGINE_GUARD guard(0);
    OUTLINE_BUILDER builder;
    std::vector<std::unique_ptr<lPOLYGROUP>> pieces;
    for (const PRIMITIVE& p : c.prims) {
      pieces.emplace_back(primitive_outline(p));
      POLYGROUP_LIST run;
      run.push_front(primitive_outline(p));
      add_run(builder, run, p.polarity != 0);
    }
    finish_sets(builder);
    LAYER_POLY_SET reference(0, true);
    combine_runs(builder, reference);
    reference.tree_to_list();
    EXPECT_NEAR(outline.area(), reference.groups.area(), 1e-9 * reference.groups.area());
    EXPECT_EQ(outline.count(), reference.groups.count());
    EXPECT_EQ(outline.polygon_count(), reference.groups.polygon_count());

    auto painted = [&](double x, double y) {
      bool in = false;
      for (size_t k = 0; k < c.prims.size(); ++k)
        if (pieces[k] && chain_contains(pieces[k].get(), x, y)) in = c.prims[k].polarity != 0;
      return in;
    };
    lRECT box;
    outline.get_bbox(box);
    box.inflate(300);
    EXPECT_LT(disagreement(outline.first, box, painted, 400), 2e-3);
    expect_well_formed(outline.first);
  }
}

TEST_F(ApertureOutlines, StrokedSegmentsAndArcsHaveTheirSweptArea) {
  struct SEGMENT_CASE {
    int32_t x2, y2, width;
  } segments[] = {{10000, 0, 1000}, {3000, 4000, 700}, {-2500, 9000, 2000}, {0, 0, 1000}};
  for (const SEGMENT_CASE& c : segments) {
    SCOPED_TRACE(c.x2);
    std::unique_ptr<lPOLYGROUP> g(stroke_segment_group(lSEG::line(0, 0, c.x2, c.y2), c.width));
    ASSERT_NE(g, nullptr);
    const double w = c.width, len = std::hypot(c.x2, c.y2);
    EXPECT_NEAR(chain_area(g.get()), len * w + PI * w * w / 4, (len * w + PI * w * w / 4) * 1e-3);
    expect_well_formed(g.get());
  }
  // Square strokes end at the end points.
  std::unique_ptr<lPOLY> flat(stroke_segment_outline(0, 0, 3000, 4000, 1000, false));
  ASSERT_NE(flat, nullptr);
  EXPECT_NEAR(std::fabs(flat->signed_area()), 5000.0 * 1000, 5000.0);

  // Rectangular apertures sweep w*h + |dx|*h + |dy|*w.
  for (const APERTURE_SHAPE& s : {shape(SHAPE_RECT, 400, 200), turned(shape(SHAPE_RECT, 400, 200))}) {
    const EXTENT e = s.extent(true);
    std::unique_ptr<lPOLYGROUP> g(trace_outline(lSEG::line(0, 0, 3000, -1000), s));
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(chain_area(g.get()), e.w * e.h + 3000.0 * e.h + 1000.0 * e.w, 10);
    expect_well_formed(g.get());
  }

  // Arcs: sweep * r * w + pi w^2 / 4 with r > w / 2; stored clockwise from the first end.
  struct ARC_CASE {
    ARC_WORDS arc;
    double sweep;
    int32_t width;
  } arcs[] = {
      {{0, 5000, 5000, 0, 0, 0, 5000, 0}, PI / 2, 1000},           // a quarter within one quadrant
      {{0, 5000, 0, -5000, 100, 200, 5000, 1}, PI, 2000},          // a half turn across +x
      {{0, 5000, -5000, 0, 0, 0, 5000, 1 | 2}, 3 * PI / 2, 1500},  // three quarters
      {{5000, 0, 5000, 0, 0, 0, 5000, 31}, 2 * PI, 1000},          // a full circle: a ring
  };
  for (const ARC_CASE& c : arcs) {
    SCOPED_TRACE(c.sweep);
    std::unique_ptr<lPOLYGROUP> g(stroke_arc_outline(c.arc, c.width));
    ASSERT_NE(g, nullptr);
    const double expected = c.sweep * c.arc.radius * c.width + (c.sweep < 2 * PI ? PI * c.width * c.width / 4.0 : 0);
    EXPECT_NEAR(chain_area(g.get()), expected, expected * 1e-3);
    expect_well_formed(g.get());
  }
}

TEST_F(ApertureOutlines, FlatArcsAreStrokedAsTheirChord) {
  // Sagitta 10 at radius 100000: the chord of half-angle acos(1 - 1e-4).
  const double half = std::acos(1 - 10.0 / 100000);
  const int32_t x = static_cast<int32_t>(std::lround(100000 * std::sin(half)));
  const int32_t y = static_cast<int32_t>(std::lround(100000 * std::cos(half)));
  const ARC_WORDS flat{-x, y, x, y, 0, -100000 + 0, 100000, 0};
  std::unique_ptr<lPOLYGROUP> g(stroke_arc_outline(flat, 4000));
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->polygons->flags & POLY_HAS_ARCS && g->polygons->count > 6);
  std::unique_ptr<lPOLYGROUP> chord(stroke_segment_group(lSEG::line(-x, y - 100000, x, y - 100000), 4000));
  EXPECT_NEAR(chain_area(g.get()), chain_area(chord.get()), 1);
}

TEST_F(ApertureOutlines, ArcsTighterThanTheirWidthCoverTheirSweep) {
  // Radius 400 stroked 1000 wide: no inner arc is left; dense sampling of the distance to the arc.
  const ARC_WORDS arc{0, 400, 400, 0, 0, 0, 400, 0};
  std::unique_ptr<lPOLYGROUP> g(stroke_arc_outline(arc, 1000));
  ASSERT_NE(g, nullptr);
  auto near_arc = [](double x, double y) {
    const double a = std::atan2(y, x);
    double d;
    if (a >= 0 && a <= PI / 2) d = std::fabs(std::hypot(x, y) - 400);
    else d = std::min(std::hypot(x, y - 400), std::hypot(x - 400, y));
    return d <= 500;
  };
  EXPECT_LT(disagreement(g.get(), {-600, -600, 1000, 1000}, near_arc), 2e-3);
  expect_well_formed(g.get());
}

TEST_F(ApertureOutlines, RoutingPathsCoverTheToolWidthAlongTheirLine) {
  nc_tool_table.size[3] = 500;
  lPOLY* line = make_poly({{0, 0}, {5000, 0}, {5000, 3000}}, true);
  pkPOLY_D path(line, 3);
  std::unique_ptr<lPOLYGROUP, POLYGROUP_CHAIN_DELETER> g(stroked_path_outline(path));
  ASSERT_NE(g, nullptr);
  auto near_line = [](double x, double y) {
    auto seg = [](double px, double py, double ax, double ay, double bx, double by) {
      const double dx = bx - ax, dy = by - ay,
                   t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      return std::hypot(px - ax - t * dx, py - ay - t * dy);
    };
    return std::min(seg(x, y, 0, 0, 5000, 0), seg(x, y, 5000, 0, 5000, 3000)) <= 250;
  };
  EXPECT_LT(disagreement(g.get(), {-400, -400, 5400, 3400}, near_line), 2e-3);
  expect_well_formed(g.get());
  pkPOLY_D no_tool(make_poly({{0, 0}, {100, 0}}, true), 4);
  nc_tool_table.size[4] = 0;
  EXPECT_EQ(stroked_path_outline(no_tool), nullptr);
}
