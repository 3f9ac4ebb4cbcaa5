#include "model/element_texts.h"

#include <gtest/gtest.h>

#include "model/custom_props.h"
#include "model/nc_tools.h"
#include "model/nets.h"
#include "model/routing_path.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"

namespace {

class ElementTexts : public JobTest {
 protected:
  void SetUp() override { d10 = round_aperture(10, 10000); }
  void TearDown() override {
    JobTest::TearDown();
    selection_filter.restore_defaults();
  }
  void show_in(int unit) {
    display_unit = static_cast<int8_t>(unit);
    display_factor = db_units_per(unit);
    display_decimals = unit_decimals(unit);
  }
  EL_HANDLE handle(uint8_t type) {
    EL_HANDLE h(type);
    h.aperture = d10;
    h.layer = 1;
    h.ordinal = 1;
    h.net = NO_NET;
    return h;
  }
  EL_HANDLE quarter_arc(uint32_t quadrants) {
    EL_HANDLE h = handle(EL_ARC);
    h.arc = {1000000, 0, 0, -1000000, 0, 0, 1000000, quadrants};
    return h;
  }
  std::string status(const EL_HANDLE& h) { return element_status_text(selection_filter, h); }
  std::string report(const EL_HANDLE& h, bool one_line) {
    std::string out;
    h.report(out, one_line);
    return out;
  }
  uint32_t d10 = 0;
};

struct UNIT_CASE {
  int unit;
  const char *pad, *trace, *arc, *circle, *arc_report, *trace_line;
};

TEST_F(ElementTexts, StatusAndReportInEveryUnit) {
  const UNIT_CASE cases[] = {
      {UNIT_INCH, "Pad: 1 0.5 C 0.01 Net 5 Mid", "Trace: (0, 0) (3, 4) len=5 C 0.01",
       "Arc: (1, 0) (0, -1) len=1.570796 C=(0 0) R=1 C 0.01", "Circle: C=(0 0) R=1 C 0.01",
       "**Arc**\nCenter: 0 0\nRadius: 1   Chord angle: 90.0 degrees\nLength: 1.570796\nEndpoints: 1 0;    0 -1",
       "Layer 1: Trace(0, 0) (3, 4)  D10"},
      {UNIT_MIL, "Pad: 1000 500 C 10 Net 5 Mid", "Trace: (0, 0) (3000, 4000) len=5000 C 10",
       "Arc: (1000, 0) (0, -1000) len=1570.796 C=(0 0) R=1000 C 10", "Circle: C=(0 0) R=1000 C 10",
       "**Arc**\nCenter: 0 0\nRadius: 1000   Chord angle: 90.0 degrees\nLength: 1570.796\nEndpoints: 1000 0;    0 "
       "-1000",
       "Layer 1: Trace(0, 0) (3000, 4000)  D10"},
      {UNIT_MM, "Pad: 25.4 12.7 C 0.254 Net 5 Mid", "Trace: (0, 0) (76.2, 101.6) len=127 C 0.254",
       "Arc: (25.4, 0) (0, -25.4) len=39.89822 C=(0 0) R=25.4 C 0.254", "Circle: C=(0 0) R=25.4 C 0.254",
       "**Arc**\nCenter: 0 0\nRadius: 25.4   Chord angle: 90.0 degrees\nLength: 39.89822\nEndpoints: 25.4 0;    0 "
       "-25.4",
       "Layer 1: Trace(0, 0) (76.2, 101.6)  D10"},
  };
  for (const UNIT_CASE& c : cases) {
    SCOPED_TRACE(c.unit);
    show_in(c.unit);
    EL_HANDLE pad = handle(EL_PAD);
    pad.x1 = 1000000, pad.y1 = 500000;
    pad.net = net_word_of(5);
    EXPECT_EQ(status(pad), c.pad);
    EL_HANDLE trace = handle(EL_TRACE);
    trace.x2 = 3000000, trace.y2 = 4000000;
    EXPECT_EQ(status(trace), c.trace);
    EXPECT_EQ(report(trace, true), c.trace_line);
    EXPECT_EQ(status(quarter_arc(0)), c.arc);
    EXPECT_EQ(status(quarter_arc(31)), c.circle);
    EXPECT_EQ(report(quarter_arc(0), false), c.arc_report);
  }
}

TEST_F(ElementTexts, ReportsOfPadsTracesAndArcs) {
  EL_HANDLE pad = handle(EL_PAD);
  pad.x1 = 1000000, pad.y1 = 500000;
  pad.net = net_word_of(5, NET_FLAG_END_POINT);
  EXPECT_EQ(report(pad, false), "**Pad**\nCenter: 1 0.5");
  EXPECT_EQ(report(pad, true), "Layer 1: Pad: 1 0.5  D10  Net=5");
  EL_HANDLE trace = handle(EL_TRACE);
  trace.x2 = 3000000, trace.y2 = 4000000;
  EXPECT_EQ(report(trace, false), "**Trace**\nLength: 5\nEndpoints: 0 0;    3 4");
  EXPECT_EQ(report(quarter_arc(0), true), "Layer 1: Arc(1, 0) (0, -1)  D10");
  EXPECT_EQ(report(EL_HANDLE(), true), "Undefined");
  // Instance offsets move the printed points.
  pad.offset_x = 1000000;
  EXPECT_EQ(report(pad, false), "**Pad**\nCenter: 2 0.5");
}

TEST_F(ElementTexts, PolygonsHolesAndScratchLevels) {
  EL_HANDLE poly = handle(EL_POLYGON);
  poly.polygon = box_group(0, 0, 2000000, 1000000);
  EXPECT_EQ(status(poly), "Polygon: 4 vertices. (0, 0) (2, 1)");
  EXPECT_EQ(report(poly, false), "**Polygon**\nOuter: 4 vertices. Arcs: No\nHoles: 0");
  EXPECT_EQ(report(poly, true), "Layer 1: Polygon: 0 0");
  lPOLYGROUP* hole = box_group(500000, 250000, 1000000, 750000);
  poly.polygon->add_hole(new lPOLY(*hole->polygons));
  free_polygroup(hole);
  EXPECT_EQ(status(poly), "Polygon: 4 vertices. Holes=1 (0, 0) (2, 1)");
  poly.picked_poly = poly.polygon->polygons->next;
  EXPECT_EQ(status(poly), "Polygon hole: 4 vertices. (0.5, 0.25) (1, 0.75)");
  EL_HANDLE scratch = handle(EL_PAD);
  scratch.ordinal = 2;
  EXPECT_EQ(status(scratch), "Pad: 0 0 (scratch) C 0.01");
}

TEST_F(ElementTexts, RoutingPathsCountTheirEdges) {
  nc_tool_table.set_size(1, 10000);
  EL_HANDLE path = handle(EL_PATH);
  path.path = new pkPOLY_D(make_poly({{0, 0}, {1000000, 0}, {1000000, 1000000}, {0, 1000000}}), 1, 3);
  path.path->line->set_orientation(false);
  EXPECT_EQ(status(path), "Routing Path: 4 edges CCW, None, T1, 0.01, Prec 3. Length=4");
  EXPECT_EQ(report(path, true), "Layer 1: PathT1");
  EL_HANDLE open = handle(EL_PATH);
  lPOLY* line = make_poly({{0, 0}, {1000000, 0}}, true);
  open.path = new pkPOLY_D(line, 1);
  EXPECT_EQ(status(open), "Routing Path: one edge Open, None, T1, 0.01, Prec 0. Length=1");
}

TEST_F(ElementTexts, SegmentsAndShortTexts) {
  EXPECT_EQ(segment_report(lSEG::line(0, 0, 3000000, 4000000)), "Straight=5; 3 4 (3 4)");
  EXPECT_EQ(point_text({1000000, -500000}), "(1, -0.5)");
  EXPECT_EQ(dbp_short_text(DBP{}), "<Null>");
  add_pad(0, 1, 1, d10, 1000000, 2000000);
  DBP pad{element_dbs[0].layers[1].first->first, element_dbs[0].layers[1].first->first->first};
  EXPECT_EQ(dbp_short_text(pad), "Pad: 1, 2");
  EXPECT_STREQ(dbp_type_name(pad), "Pad");
}

TEST_F(ElementTexts, PropertyCriterionIsAppendedUnlessUnknown) {
  EL_HANDLE pad = handle(EL_PAD);
  EXPECT_EQ(status(pad), "Pad: 0 0 C 0.01");  // "?" is left out
  NAME* side = name_table.get("Side", PROP_TEXT);
  CUST_PROP prop(side, "Top");
  selection_filter.take_properties(&prop);
  EXPECT_EQ(status(pad), "Pad: 0 0 C 0.01 Side=Top");
}

}  // namespace
