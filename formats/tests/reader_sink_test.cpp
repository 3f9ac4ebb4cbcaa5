// The reader element sink: the queue per D code, discarding after an error, the rectangular-draw
// rule, region contours, net words, the polygon companion of flashes and outline apertures.

#include <algorithm>
#include <cmath>

#include "formats/tests/gerber_test_support.h"
#include "model/nets.h"

namespace {

using Lines = std::vector<std::string>;

class SinkTest : public GerberTest {
 protected:
  void SetUp() override {
    GerberTest::SetUp();
    import_layer_current = 1;
    import_polarity = 0;
    pending_elements.reset(0);
  }
  void TearDown() override {
    discard_pending_elements();
    reset_pending_net();
    GerberTest::TearDown();
  }
  static void define(int32_t dcode, const APERTURE_SHAPE& s) { ASSERT_TRUE(set_dcode_shape(dcode, s)); }
  static APERTURE_SHAPE rect(int32_t w, int32_t h) {
    APERTURE_SHAPE s(SHAPE_RECT, w);
    s.second_size = h;
    return s;
  }
  // Flushes and commits what the sink holds; the element lines.
  static Lines flushed() {
    flush_current_dcode();
    commit_new_elements_quiet(false, true);
    return element_lines();
  }
};

bool is_polygon_line(const std::string& l) { return l.find(" POLY ") != std::string::npos; }

}  // namespace

TEST(SinkHelpers, NormalizeHalfTurn) {
  const double cases[][2] = {
      {0, 0},    {M_PI / 2, M_PI / 2},    {-M_PI / 2, -M_PI / 2}, {3 * M_PI / 4, -M_PI / 4}, {-3 * M_PI / 4, M_PI / 4},
      {M_PI, 0}, {5 * M_PI / 2, M_PI / 2}};
  for (const auto& c : cases) EXPECT_NEAR(normalize_half_turn(c[0]), c[1], 1e-12) << c[0];
}

TEST(SinkHelpers, TraceToPolygonIsTheSweptRectangle) {
  struct CASE {
    int32_t w, h;
    double rotation;  // of the rectangle, radians
    POINT_PAIR trace;
  } cases[] = {
      {3, 5, 0, {0, 0, 1000, 0}},
      {20000, 10000, 0, {0, 0, 70711, 70711}},
      {20000, 10000, 0, {500, -300, -80000, 60000}},
      {7, 7, 0, {0, 0, 0, -9999}},
      {20000, 10000, M_PI / 6, {0, 0, 100000, 20000}},
      {15001, 9999, -M_PI / 4, {-5, 7, 30000, -40000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(str_printf("%dx%d rot=%g trace %d,%d %d,%d", c.w, c.h, c.rotation, c.trace.x1, c.trace.y1, c.trace.x2,
                            c.trace.y2));
    lPOLYGROUP* g = trace_to_polygon(c.trace, c.w, c.h, c.rotation);
    ASSERT_NE(g, nullptr);
    const double dx = c.trace.x2 - c.trace.x1, dy = c.trace.y2 - c.trace.y1, length = std::hypot(dx, dy);
    // The rectangle is turned by the rotation relative to the trace: its extent across the trace.
    const double across = c.w * std::fabs(std::sin(c.rotation)) + c.h * std::fabs(std::cos(c.rotation));
    const double expected = static_cast<double>(c.w) * c.h + length * across;
    // Rounded corners move the outline by at most a unit.
    EXPECT_NEAR(std::fabs(g->area()), expected, 4 * (c.w + c.h + length));
    EXPECT_TRUE(g->contains_point(c.trace.x1, c.trace.y1));
    EXPECT_TRUE(g->contains_point(c.trace.x2, c.trace.y2));
    free_polygroup_list(g);
  }
  // An axis-parallel draw is exact, odd sizes included.
  lPOLYGROUP* g = trace_to_polygon({0, 0, 1000, 0}, 3, 5, 0);
  EXPECT_EQ(poly_text(g->polygons), "closed -1,3 -1,-2 1002,-2 1002,3");
  free_polygroup_list(g);
}

TEST_F(SinkTest, RectangularDrawRule) {
  APERTURE_SHAPE single_rect;
  {
    PRIM_LIST_BUILDER b("R", 2);
    PRIMITIVE p;
    p.type = PRIM_RECT, p.width = 20000, p.height = 10000;
    b.append(p, 1);
    ASSERT_TRUE(set_custom_from_builder(b, single_rect));
  }
  struct CASE {
    int32_t kind;
    APERTURE_SHAPE shape;
    POINT_PAIR trace;
    bool polygon;
  } cases[] = {
      {IMPORT_GERBER, rect(20000, 10000), {0, 0, 50000, 50000}, false},  // a Gerber file keeps its draws
      {IMPORT_NC, rect(20000, 10000), {0, 0, 50000, 50000}, true},
      {IMPORT_NC, rect(20000, 10000), {0, 0, 50000, 0}, false},  // horizontal and vertical draws stay
      {IMPORT_NC, rect(20000, 10000), {0, 0, 0, 50000}, false},
      {IMPORT_HPGL, rect(1, 1), {0, 0, 50000, 50000}, false},  // too small to matter
      {IMPORT_GERBER, single_rect, {0, 0, 50000, 0}, true},    // a custom rectangle always
      {IMPORT_GERBER, APERTURE_SHAPE(SHAPE_ROUND, 10000), {0, 0, 50000, 50000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(str_printf("kind %d type %d", c.kind, c.shape.type));
    import_kind = c.kind;
    define(10, c.shape);
    select_sink_dcode(10);
    ASSERT_TRUE(QueueTrace(c.trace.x1, c.trace.y1, c.trace.x2, c.trace.y2));
    const Lines lines = flushed();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(is_polygon_line(lines[0]), c.polygon) << lines[0];
    clear_database(true, false);
  }
  EXPECT_TRUE(boxes().empty());
  // Apertures that cannot draw are asked about; the answer Yes keeps the trace.
  import_kind = IMPORT_GERBER;
  APERTURE_SHAPE obround(SHAPE_OBROUND, 20000);
  obround.second_size = 10000;
  define(10, obround);
  select_sink_dcode(10);
  QueueTrace(0, 0, 5000, 5000);
  EXPECT_EQ(flushed(), Lines{"level=1 TRACE D10 0 0 5000 5000 net=-64"});
  EXPECT_TRUE(box_mentions("not supported for drawing traces"));
}

TEST_F(SinkTest, QueueFlushesAtEveryDCodeChange) {
  define(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  define(11, APERTURE_SHAPE(SHAPE_ROUND, 2000));
  select_sink_dcode(10);
  QueuePad(1, 2);
  QueuePad(3, 4);
  EXPECT_TRUE(element_dbs[2].is_empty());
  select_sink_dcode(11);
  EXPECT_FALSE(element_dbs[2].is_empty());  // the D10 pads are stored before the first D11 element
  EXPECT_FALSE(QueueTrace(5, 5, 5, 5));     // zero length: nothing queued
  QueueTrace(0, 0, 10, 0);
  EXPECT_EQ(flushed(), (Lines{"level=1 PAD D10 1 2 net=-64", "level=1 PAD D10 3 4 net=-64",
                              "level=1 TRACE D11 0 0 10 0 net=-64"}));
  EXPECT_EQ(aperture_by_dcode(10)->pad_count, 2u);
  EXPECT_EQ(aperture_by_dcode(11)->trace_count, 1u);
}

TEST_F(SinkTest, AReportedErrorDiscardsTheQueue) {
  define(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  select_sink_dcode(10);
  QueuePad(1, 2);
  queue_polygon(new_polygroup(make_poly({{0, 0}, {10, 0}, {10, 10}}), NO_NET));
  last_error_number = 7;
  flush_current_dcode();
  EXPECT_TRUE(element_dbs[2].is_empty());
  EXPECT_TRUE(pending_elements.empty());
  last_error_number = 0;
}

TEST_F(SinkTest, NetWordsGoToTheNextElement) {
  define(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  select_sink_dcode(10);
  set_pending_net(5 << 6);
  QueuePad(1, 1);
  QueuePad(2, 2);
  EXPECT_TRUE(net_info_seen());
  EXPECT_EQ(flushed(), (Lines{"level=1 PAD D10 1 1 net=320", "level=1 PAD D10 2 2 net=-64"}));
  reset_pending_net();
  EXPECT_FALSE(net_info_seen());
  // Named nets: the same name the same number; N/C is no connection.
  clear_database(true, false);
  select_sink_dcode(10);
  for (const char* name : {"GND", "VCC", "GND", "N/C"}) {
    set_pending_net_by_name(name);
    QueuePad(1, 1);
  }
  flush_current_dcode();
  std::vector<int32_t> words;
  for (const EL_REC* r = element_dbs[2].layers[1].first->first->first; r; r = r->next)
    words.push_back(static_cast<const PAD_REC*>(r)->net);
  ASSERT_EQ(words.size(), 4u);  // newest first
  int32_t gnd = 0, nc = 0;
  ASSERT_TRUE(net_names.lookup("GND", gnd));
  ASSERT_TRUE(net_names.lookup("N/C", nc));
  EXPECT_EQ(words[3], net_word_of(gnd));
  EXPECT_EQ(words[1], net_word_of(gnd));
  EXPECT_NE(words[2], words[3]);
  EXPECT_EQ(words[0], net_word_of(nc, NET_FLAG_NO_CONNECTION));
  EXPECT_TRUE(net_info_seen());
}

TEST_F(SinkTest, RegionContours) {
  select_sink_dcode(10);
  // A contour that is only a full circle becomes a round polygon without a question.
  begin_region_contour(true);
  ARC_WORDS circle;
  circle.cx = 100, circle.cy = 0, circle.x1 = circle.x2 = 50, circle.radius = 50, circle.quadrants = QUAD_FULL_CIRCLE;
  QueueArc(circle);
  begin_region_contour(false);
  EXPECT_FALSE(region_contour_open());
  // A triangle from its traces' start points.
  begin_region_contour(true);
  QueueTrace(0, 0, 100, 0);
  QueueTrace(100, 0, 100, 100);
  QueueTrace(100, 100, 0, 0);
  begin_region_contour(false);
  const Lines lines = flushed();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "level=1 POLY closed 0,0 100,0 100,100 net=-64");
  EXPECT_NE(lines[1].find("A(100,0,50"), std::string::npos) << lines[1];
  EXPECT_TRUE(boxes().empty());
}

TEST_F(SinkTest, ConverterPolygonsAreTakenOut) {
  select_sink_dcode(10);
  queue_polygon(new_polygroup(make_poly({{0, 0}, {10, 0}, {10, 10}}), NO_NET));
  QueuePad(5, 5);
  set_pending_net(7 << 6);
  queue_polygon(new_polygroup(make_poly({{20, 0}, {30, 0}, {30, 10}}), NO_NET));
  lPOLYGROUP* taken = nullptr;
  take_grouped_polygons(taken);
  ASSERT_EQ(list_length(taken), 2);
  EXPECT_EQ(taken->next->net, 7 << 6);
  EXPECT_EQ(pending_elements.count(), 1u);
  free_polygroup_list(taken);
}

TEST_F(SinkTest, ConverterOutlinesAreRegroupedWithTheirHoles) {
  select_sink_dcode(10);
  set_pending_net(5 << 6);
  queue_polygon(new_polygroup(make_poly({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), NO_NET));
  queue_polygon(new_polygroup(make_poly({{40, 40}, {60, 40}, {60, 60}, {40, 60}}), NO_NET));
  queue_polygon(new_polygroup(make_poly({{200, 0}, {210, 0}, {210, 10}, {200, 10}}), NO_NET));
  flush_grouped_polygons();
  commit_new_elements_quiet(false, true);
  Lines lines = element_lines();
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 2u);
  // The inner square became the hole of the outer one, which keeps its net.
  EXPECT_NE(lines[0].find("40,40"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("net=320"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].find("40,40"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("200,"), std::string::npos) << lines[1];
}

TEST_F(SinkTest, PolygonCompanionClearsUnderEveryFlash) {
  define(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  aperture_by_dcode(10)->flags |= APF_POLYGON_COMPANION;
  sink_hooks::aperture_outline = [](uint32_t) {
    return new_polygroup(make_poly({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}), NO_NET);
  };
  select_sink_dcode(10);
  QueuePad(100, 200);
  // The clearance goes on a clear level, the flash on the dark level above it.
  EXPECT_EQ(flushed(),
            (Lines{"level=2 POLY closed 95,195 105,195 105,205 95,205 net=-64", "level=3 PAD D10 100 200 net=-64"}));
}

TEST_F(SinkTest, OutlineAperturesBecomeContours) {
  APERTURE_SHAPE outline(SHAPE_POLYGON, 1);
  outline.second_size = 1;  // exterior outlines
  define(20, outline);
  define(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  aperture_by_dcode(20)->flags |= APF_OUTLINE;
  static int strokes_seen;
  strokes_seen = 0;
  sink_hooks::store_layer_contours = [](int database, int layer, int32_t, lPOINT*) -> lPOLYGROUP* {
    for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next) strokes_seen += static_cast<int>(b->record_count());
    return new_polygroup(make_poly({{0, 0}, {100, 0}, {100, 100}}), NO_NET);
  };
  select_sink_dcode(20);
  QueueTrace(0, 0, 100, 0);
  QueueTrace(100, 0, 100, 100);
  QueueTrace(100, 100, 0, 0);
  select_sink_dcode(10);  // the strokes wait in the outline queue
  QueuePad(7, 7);
  EXPECT_EQ(strokes_seen, 0);
  const Lines lines = flushed();
  EXPECT_EQ(strokes_seen, 3);
  EXPECT_EQ(lines, (Lines{"level=1 PAD D10 7 7 net=-64", "level=1 POLY closed 0,0 100,0 100,100 net=-64"}));
  EXPECT_TRUE(element_dbs[3].is_empty());
}
