// F To Polygons and the polygon commands on small jobs: closed and open contours, nesting, splitting
// at crossings, repair, holes separated and regrouped per level, the round trip through F traces,
// and Escape at every poll with Undo giving the job's bytes back.

#include "edit/polygon_commands.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/contours_to_polygons.h"
#include "edit/tests/edit_test_support.h"
#include "geometry/poly_text.h"
#include "geometry/seg_intersect.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/settings_block.h"
#include "utility/progress.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

uint32_t f_aperture(int kind) {
  EXPECT_TRUE(polygon_dcode(10, kind, 0));
  return polygon_aperture_cache[kind == 2 ? 1 : 0];
}

void add_f_square(int layer, int32_t ordinal, uint32_t ap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t gap = 0) {
  add_trace(1, layer, ordinal, ap, x1, y1, x2, y1);
  add_trace(1, layer, ordinal, ap, x2, y1, x2, y2);
  add_trace(1, layer, ordinal, ap, x2, y2, x1, y2);
  add_trace(1, layer, ordinal, ap, x1, y2, x1, y1 + gap);
  if (layer > element_dbs[1].highest) element_dbs[1].highest = layer;
}

void add_polygon(int db, int layer, int32_t ordinal, lPOLYGROUP* group) {
  find_or_create_bucket({db, layer, ordinal}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(group);
  if (layer > element_dbs[db].highest) element_dbs[db].highest = layer;
}

struct POLYGON_SUMMARY {
  int count = 0;
  int contours = 0;
  double area = 0;  // outlines minus holes
};

POLYGON_SUMMARY polygons_of(int db, int layer, int32_t ordinal = 0) {
  POLYGON_SUMMARY s;
  for (SUBLAYER* sub = element_dbs[db].layers[layer].first; sub; sub = sub->next) {
    if (ordinal != 0 && sub->ordinal != ordinal) continue;
    for (EL_BUCKET* b = sub->first; b; b = b->next) {
      if (b->type != EL_POLYGON) continue;
      for (EL_REC* r = b->first; r; r = r->next) {
        const lPOLYGROUP& g = static_cast<POLY_REC*>(r)->group;
        ++s.count;
        for (const lPOLY* p = g.polygons; p; p = p->next) ++s.contours;
        s.area += std::fabs(g.area());
      }
    }
  }
  return s;
}

lPOLYGROUP* box_with_holes(std::initializer_list<lRECT> holes) {
  lPOLYGROUP* g = box_group(0, 0, 10000, 10000);
  for (const lRECT& h : holes)
    g->add_hole(make_poly({{h.xmin, h.ymin}, {h.xmin, h.ymax}, {h.xmax, h.ymax}, {h.xmax, h.ymin}}));
  return g;
}

// The groups linked in order into one chain.
lPOLYGROUP* chain_of(std::initializer_list<lPOLYGROUP*> groups) {
  lPOLYGROUP* first = nullptr;
  lPOLYGROUP** link = &first;
  for (lPOLYGROUP* g : groups) {
    *link = g;
    link = &g->next;
  }
  return first;
}

}  // namespace

using PolygonCommands = EditTest;

TEST_F(PolygonCommands, FTracesCloseIntoPolygonsWithinTheTolerance) {
  struct CASE {
    int32_t gap, tolerance;
    int polygons;
    const char* text;
  };
  const CASE cases[] = {
      {0, 0, 1, "4 traces converted into one polygon"},
      {50, 100, 1, "4 traces converted into one polygon"},
      {500, 100, 0, "No polygons found. Open found at"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.gap);
    add_f_square(1, 1, f_aperture(1), 0, 0, 1000, 1000, c.gap);
    f_to_polygons_options = {};
    f_to_polygons_options.tolerance = c.tolerance;
    TEST_FOLDER folder;
    const std::string before = job_file_bytes(folder);
    polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
    EXPECT_EQ(status_line_text.substr(0, std::string(c.text).size()), c.text);
    EXPECT_EQ(polygons_of(1, 1).count, c.polygons);
    if (c.polygons) {
      EXPECT_EQ(records_of(1, EL_TRACE, f_aperture(1)), 0);
      EXPECT_NEAR(polygons_of(1, 1).area, 1000.0 * 1000, 1000.0 * 50);
      undo_last();
      EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the bytes back";
    } else {
      EXPECT_EQ(f_to_polygons_options.smallest_open_gap, 500);
      EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the bytes back";
    }
    clear_database(true, false);
    undo_clear();
  }
}

// A square of F strokes with one stroke end moved off its corner: the gap reported is the distance
// from that dead end to the end it should meet, whichever stroke the tracing starts from and however
// far the path's own start lies; Autoset Tolerance adopts it, and the next run closes the square.
TEST_F(PolygonCommands, TheOpenGapIsTheDistanceToTheNearestFreeEndAndAutosetAdoptsIt) {
  const POINT_PAIR square[] = {{0, 0, 1000, 0}, {1000, 0, 1000, 1000}, {1000, 1000, 0, 1000}, {0, 1000, 0, 0}};
  struct CASE {
    int moved;       // the stroke whose end moves
    int32_t dx, dy;  // by this much (outward or along the square, so the bridged square is simple)
    int first;       // the stroke added first
  };
  const CASE cases[] = {
      {3, 0, 30, 0},     {3, 0, 30, 1},     {3, 0, 30, 2},  {3, 0, 30, 3},
      {0, 120, -160, 0}, {0, 120, -160, 1}, {1, -30, 0, 2}, {2, 200, 0, 3},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "stroke " << c.moved << " moved by " << c.dx << "," << c.dy << ", first "
                                    << c.first);
    const uint32_t ap = f_aperture(1);
    for (int k = 0; k < 4; ++k) {
      const int i = (c.first + k) % 4;
      POINT_PAIR t = square[i];
      if (i == c.moved) t.x2 += c.dx, t.y2 += c.dy;
      add_trace(1, 1, 1, ap, t.x1, t.y1, t.x2, t.y2);
    }
    element_dbs[1].highest = 1;
    const int32_t gap = static_cast<int32_t>(std::ceil(std::hypot(c.dx, c.dy)));
    f_to_polygons_options = {};
    f_to_polygons_options.tolerance = 10;
    f_to_polygons_options.autoset_tolerance = 1;
    polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
    EXPECT_EQ(polygons_of(1, 1).count, 0);
    EXPECT_EQ(f_to_polygons_options.smallest_open_gap, gap) << status_line_text;
    EXPECT_EQ(f_to_polygons_options.tolerance, gap) << "Autoset takes the gap found";
    polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
    EXPECT_EQ(polygons_of(1, 1).count, 1) << status_line_text;
    EXPECT_EQ(records_of(1, EL_TRACE, ap), 0);
    clear_database(true, false);
    undo_clear();
  }
}

// Strokes that lead nowhere hang off a closed outline: the tracer takes the path back from the dead
// end and goes on with the next continuation, so the outline still closes and the stray strokes stay
// F traces, reported as open. Whichever stroke the tracing starts from, and whichever way the stray
// strokes run.
TEST_F(PolygonCommands, DeadEndsAreTakenBackAndTheOutlineStillCloses) {
  struct CASE {
    const char* name;
    std::vector<POINT_PAIR> before, after;  // strokes added before and after the square's four
    int32_t tolerance, gap;
    int left;  // F traces left
  };
  const CASE cases[] = {
      {"a spur inward from a corner, taken first", {}, {{1000, 0, 500, 500}}, 0, 0, 1},
      {"the same spur, the first stroke traced", {{500, 500, 1000, 0}}, {}, 0, 0, 1},
      {"a chain of two strokes off a corner", {{1000, 0, 600, 300}}, {{600, 300, 400, 200}}, 0, 0, 2},
      {"a chain whose far stroke comes first", {{600, 300, 400, 200}}, {{600, 300, 1000, 0}}, 0, 0, 2},
      {"a stroke lying back along the bottom edge is set aside", {}, {{1000, 0, 600, 0}}, 0, 0, 1},
      {"a spur and a gap bridged within the tolerance", {{500, 500, 1000, 0}}, {}, 100, 60, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t ap = f_aperture(1);
    for (const POINT_PAIR& t : c.before) add_trace(1, 1, 1, ap, t.x1, t.y1, t.x2, t.y2);
    add_f_square(1, 1, ap, 0, 0, 1000, 1000, c.gap);
    for (const POINT_PAIR& t : c.after) add_trace(1, 1, 1, ap, t.x1, t.y1, t.x2, t.y2);
    f_to_polygons_options = {};
    f_to_polygons_options.tolerance = c.tolerance;
    // Undo puts the removed strokes back at the front of the bucket the stray ones stayed in: the
    // elements come back, their order within the bucket not.
    const std::string before = dump_job();
    polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
    EXPECT_EQ(status_line_text.substr(0, 35), "4 traces converted into one polygon") << status_line_text;
    EXPECT_NE(status_line_text.find(". Open found at"), std::string::npos) << "the stray strokes are open";
    const POLYGON_SUMMARY s = polygons_of(1, 1);
    EXPECT_EQ(s.count, 1);
    EXPECT_NEAR(s.area, 1.0e6, 1000.0 * c.gap);
    EXPECT_EQ(records_of(1, EL_TRACE, ap), c.left);
    undo_last();
    EXPECT_EQ(dump_job(), before) << "Undo gives the elements back";
    clear_database(true, false);
    undo_clear();
  }
}

// A path that comes back to one of its own vertices closes that loop: a square reached through a
// lead-in stroke becomes a polygon though the lead-in never closes.
TEST_F(PolygonCommands, ALoopReachedThroughALeadInCloses) {
  const uint32_t ap = f_aperture(1);
  add_trace(1, 1, 1, ap, -500, -500, 0, 0);
  add_f_square(1, 1, ap, 0, 0, 1000, 1000);
  add_trace(1, 1, 1, ap, -500, -500, 0, 0);  // traced first or last, the result is the same
  f_to_polygons_options = {};
  polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
  EXPECT_EQ(polygons_of(1, 1).count, 1);
  EXPECT_NEAR(polygons_of(1, 1).area, 1.0e6, 1);
  EXPECT_EQ(records_of(1, EL_TRACE, ap), 2);
}

TEST_F(PolygonCommands, NestedSquaresBecomeAPolygonWithAHoleOnlyWithNesting) {
  for (const bool nest : {true, false}) {
    SCOPED_TRACE(nest);
    add_f_square(1, 1, f_aperture(1), 0, 0, 1000, 1000);
    add_f_square(1, 1, f_aperture(2), 200, 200, 800, 800);
    f_to_polygons_options = {};
    f_to_polygons_options.nest_polygons = nest;
    polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
    const POLYGON_SUMMARY s = polygons_of(1, 1);
    EXPECT_EQ(s.count, nest ? 1 : 2);
    EXPECT_EQ(s.contours, 2);
    if (nest) {
      EXPECT_NEAR(s.area, 1000.0 * 1000 - 600.0 * 600, 1000);
    }
    clear_database(true, false);
  }
}

// At a vertex where three strokes meet the smallest turn is followed: two squares sharing one
// corner trace into two contours, never one that crosses itself.
TEST_F(PolygonCommands, ThreeStrokesAtAVertexFollowTheSmallestTurn) {
  const uint32_t ap = f_aperture(1);
  add_f_square(1, 1, ap, 0, 0, 1000, 1000);
  add_f_square(1, 1, ap, 1000, 1000, 2000, 2000);
  f_to_polygons_options = {};
  f_to_polygons_options.nest_polygons = false;
  polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
  const POLYGON_SUMMARY s = polygons_of(1, 1);
  EXPECT_EQ(s.count, 2);
  EXPECT_NEAR(s.area, 2.0e6, 1);
}

TEST_F(PolygonCommands, SplitPiecesMeetOnlyAtTheirEnds) {
  struct CASE {
    std::vector<POINT_PAIR> traces;
    size_t pieces;
  };
  const CASE cases[] = {
      {{{0, 0, 100, 100}, {0, 100, 100, 0}}, 4},
      {{{0, 0, 100, 100}, {0, 100, 100, 0}, {50, 0, 50, 100}}, 6},
      {{{0, 0, 100, 0}, {100, 0, 100, 100}}, 0},  // joined at an end: nothing cut
      {{{0, 0, 1000, 0}, {500, -10, 500, 10}, {700, -10, 700, 10}}, 7},
  };
  int records[8] = {};
  for (const CASE& c : cases) {
    std::vector<SPLIT_PIECE> in;
    for (size_t i = 0; i < c.traces.size(); ++i) in.push_back({{nullptr, &records[i]}, c.traces[i]});
    std::vector<SPLIT_PIECE> out;
    std::vector<DBP> cut;
    split_traces_at_crossings(in, out, cut);
    EXPECT_EQ(out.size(), c.pieces);
    for (size_t i = 0; i < out.size(); ++i)
      for (size_t j = i + 1; j < out.size(); ++j) {
        POINT_PAIR hit = no_points();
        const POINT_PAIR& a = out[i].ends;
        const POINT_PAIR& b = out[j].ends;
        intersect_segments(hit, lSEG::line(a.x1, a.y1, a.x2, a.y2), lSEG::line(b.x1, b.y1, b.x2, b.y2));
        if (hit.p1().is_none()) continue;
        const lPOINT p = hit.p1();
        EXPECT_TRUE(p == a.p1() || p == a.p2()) << "pieces cross inside";
      }
  }
}

namespace {
lPOINT on_circle(double degrees, double r = 1000) {
  return {static_cast<int32_t>(std::lround(r * std::cos(degrees * M_PI / 180))),
          static_cast<int32_t>(std::lround(r * std::sin(degrees * M_PI / 180)))};
}

void add_f_arc(uint32_t ap, const ARC_WORDS& arc) {
  find_or_create_bucket({1, 1, 1}, EL_ARC, ap);
  add_arc_record(arc);
  if (element_dbs[1].highest < 1) element_dbs[1].highest = 1;
}

// The arcs of the selected table: their words.
std::vector<ARC_WORDS> selected_arcs() {
  std::vector<ARC_WORDS> out;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_ARC)
        for (EL_REC* r = b->first; r; r = r->next) out.push_back(static_cast<ARC_REC*>(r)->arc);
  return out;
}
}  // namespace

// Traces and arcs are cut at every crossing, a trace with an arc included; the arc's pieces stay on
// its circle, cover its sweep and run its way.
TEST_F(PolygonCommands, SplitTracesCutsArcsAtTheirCrossings) {
  for (const bool ccw : {true, false}) {
    SCOPED_TRACE(ccw ? "counter-clockwise arc" : "clockwise arc");
    clear_database(true, false);
    undo_clear();
    const uint32_t ap = f_aperture(1);
    // The upper half circle of radius 1000, crossed by a trace at y = 500 (x = +-866).
    add_f_arc(ap, ccw ? arc_words_from(on_circle(0), on_circle(180), {0, 0}, true)
                      : arc_words_from(on_circle(180), on_circle(0), {0, 0}, false));
    add_trace(1, 1, 1, ap, -1200, 500, 1200, 500);
    EXPECT_EQ(split_selected_traces_command(), 6);
    EXPECT_EQ(records_of(1, EL_TRACE, ap), 3);
    const std::vector<ARC_WORDS> arcs = selected_arcs();
    ASSERT_EQ(arcs.size(), 3u);
    double sweep = 0;
    for (const ARC_WORDS& a : arcs) {
      const ARC_WALK w = walk_arc(a, {0, 1000});
      sweep += w.sweep;
      EXPECT_EQ((a.quadrants & QUAD_REVERSED) != 0, ccw);
      EXPECT_EQ(a.cx, 0);
      EXPECT_EQ(a.cy, 0);
      int32_t ends[4];
      arc_abs_ends(a, ends);
      for (int e = 0; e < 4; e += 2) {
        EXPECT_LE(walk_arc(a, {ends[e], ends[e + 1]}).off_circle, 1);
        // Every end is an end of the half circle or a crossing with the trace.
        EXPECT_TRUE(ends[e + 1] == 0 || std::abs(ends[e + 1] - 500) <= 1) << ends[e] << "," << ends[e + 1];
      }
    }
    EXPECT_NEAR(sweep, 180, 0.2);
  }
  // Two half circles of radius 1000 about (0, 0) and (1000, 0) cross once, at (500, 866).
  int records[2] = {};
  const std::vector<SPLIT_PIECE> halves = {{{nullptr, &records[0]}, {1000, 0, -1000, 0}, {0, 0}, true},
                                           {{nullptr, &records[1]}, {2000, 0, 0, 0}, {1000, 0}, true}};
  std::vector<SPLIT_PIECE> pieces;
  std::vector<DBP> cut;
  split_traces_at_crossings(halves, pieces, cut);
  EXPECT_EQ(cut.size(), 2u);
  ASSERT_EQ(pieces.size(), 4u);
  for (const SPLIT_PIECE& p : pieces) {
    EXPECT_TRUE(p.is_arc());
    EXPECT_TRUE(p.ends.p1() == (lPOINT{500, 866}) || p.ends.p2() == (lPOINT{500, 866}))
        << p.ends.x1 << "," << p.ends.y1;
  }
}

// Continue At Overlap turns where a trace crosses an arc: a half circle whose ends run past its
// diameter closes with the diameter's middle piece; the pieces no contour took stay as F traces,
// the arc's as the two 10 degree arcs beyond the diameter.
TEST_F(PolygonCommands, ContinueAtOverlapTurnsWhereATraceCrossesAnArc) {
  const uint32_t ap = f_aperture(1);
  add_f_arc(ap, arc_words_from(on_circle(-10), on_circle(190), {0, 0}, true));
  add_trace(1, 1, 1, ap, -1200, 0, 1200, 0);
  f_to_polygons_options = {};
  f_to_polygons_options.continue_at_overlap = 1;
  polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
  EXPECT_EQ(polygons_of(1, 1).count, 1);
  EXPECT_NEAR(polygons_of(1, 1).area, M_PI * 1e6 / 2, 2e3);
  EXPECT_EQ(records_of(1, EL_TRACE, ap), 2);
  const std::vector<ARC_WORDS> arcs = selected_arcs();
  ASSERT_EQ(arcs.size(), 2u) << dump_job();
  for (const ARC_WORDS& a : arcs) {
    EXPECT_NEAR(walk_arc(a, {0, 0}).sweep, 10, 0.1);
    EXPECT_EQ(a.radius, 1000);
  }
}

// Continue At Overlap: the split pieces are part of the undo step, so Undo gives the bytes back.
TEST_F(PolygonCommands, ContinueAtOverlapIsUndoneWhole) {
  const uint32_t ap = f_aperture(1);
  // A square whose left and bottom sides run past the corner: the contour turns at the crossing.
  add_trace(1, 1, 1, ap, -200, 0, 1000, 0);
  add_trace(1, 1, 1, ap, 1000, 0, 1000, 1000);
  add_trace(1, 1, 1, ap, 1000, 1000, 0, 1000);
  add_trace(1, 1, 1, ap, 0, 1000, 0, -200);
  element_dbs[1].highest = 1;
  f_to_polygons_options = {};
  f_to_polygons_options.continue_at_overlap = 1;
  TEST_FOLDER folder;
  const std::string before = job_file_bytes(folder);
  polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
  EXPECT_EQ(polygons_of(1, 1).count, 1);
  EXPECT_NEAR(polygons_of(1, 1).area, 1.0e6, 1);
  EXPECT_EQ(records_of(1, EL_TRACE, ap), 2) << "the two overhangs stay F traces";
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the bytes back";
}

namespace {

// A stroke of a figure: a trace, or an arc about its centre (counter-clockwise with ccw).
struct FIGURE_STROKE {
  lPOINT a, b;
  lPOINT centre = lPOINT::none();
  bool ccw = false;
  FIGURE_STROKE reversed() const { return {b, a, centre, !ccw}; }
};

FIGURE_STROKE arc_stroke(double from_degrees, double to_degrees, double r = 1000) {
  return {on_circle(from_degrees, r), on_circle(to_degrees, r), {0, 0}, to_degrees > from_degrees};
}

// The angle an arc stroke turns through, in its own direction (0 to 2 pi).
double arc_sweep(const FIGURE_STROKE& k) {
  double sweep =
      std::atan2(k.b.y - k.centre.y, k.b.x - k.centre.x) - std::atan2(k.a.y - k.centre.y, k.a.x - k.centre.x);
  if (!k.ccw) sweep = -sweep;
  while (sweep <= 0) sweep += 2 * M_PI;
  return sweep;
}

// The signed area of a closed run of strokes in order, each gap between one stroke's end and the next
// one's start a straight edge: the polygon of the ends, plus or minus each arc's circular segment.
double contour_area(const std::vector<FIGURE_STROKE>& contour) {
  double twice = 0;
  std::vector<lPOINT> points;
  for (const FIGURE_STROKE& k : contour) points.push_back(k.a), points.push_back(k.b);
  for (size_t i = 0; i < points.size(); ++i) {
    const lPOINT& p = points[i];
    const lPOINT& q = points[(i + 1) % points.size()];
    twice += double(p.x) * q.y - double(q.x) * p.y;
  }
  double segments = 0;
  for (const FIGURE_STROKE& k : contour) {
    if (k.centre.is_none()) continue;
    // The radius as the arc stores it: whole units.
    const double r = std::round(std::hypot(k.a.x - k.centre.x, k.a.y - k.centre.y));
    const double sweep = arc_sweep(k);
    const double segment = r * r / 2 * (sweep - std::sin(sweep));
    segments += k.ccw ? segment : -segment;
  }
  return twice / 2 + segments;
}

// How far round the contour is: what whole-unit ends can change of its area is bounded by it.
double contour_length(const std::vector<FIGURE_STROKE>& contour) {
  double length = 0;
  for (size_t i = 0; i < contour.size(); ++i) {
    const FIGURE_STROKE& k = contour[i];
    const lPOINT& next = contour[(i + 1) % contour.size()].a;
    const double chord = std::hypot(k.b.x - k.a.x, k.b.y - k.a.y);
    length += k.centre.is_none() ? chord : arc_sweep(k) * std::hypot(k.a.x - k.centre.x, k.a.y - k.centre.y);
    length += std::hypot(next.x - k.b.x, next.y - k.b.y);
  }
  return length;
}

// The ends of the strokes at which no other of them ends.
std::vector<lPOINT> free_ends_of(const std::vector<FIGURE_STROKE>& strokes) {
  std::vector<lPOINT> ends, free;
  for (const FIGURE_STROKE& k : strokes) ends.push_back(k.a), ends.push_back(k.b);
  for (const lPOINT& p : ends)
    if (std::count(ends.begin(), ends.end(), p) == 1) free.push_back(p);
  return free;
}

}  // namespace

// F To Polygons on a table of stroke figures, each drawn in every order and both ways round: the
// contours that close (bridged gaps straight edges, every stroke kept whole) give the area worked
// out here from their strokes; the strokes left open stay F traces, and the gap reported is the
// smallest distance between two of their free ends that the tolerance does not bridge (the smallest
// of all when the tolerance bridges every one), at one of those two ends.
TEST_F(PolygonCommands, StrokeFiguresCloseWithEveryStrokeAndReportTheGapBetweenFreeEnds) {
  using CONTOUR = std::vector<FIGURE_STROKE>;
  struct FIGURE {
    const char* name;
    int32_t tolerance;
    std::vector<CONTOUR> closes;       // in order around each contour
    std::vector<FIGURE_STROKE> stays;  // left as F traces
    std::vector<FIGURE_STROKE> drawn;  // when the traces are cut at their crossings: what is drawn
    int converted = -1;                // F traces reported converted, when not every stroke of closes
  };
  const CONTOUR square = {
      {{0, 0}, {1000, 0}}, {{1000, 0}, {1000, 1000}}, {{1000, 1000}, {0, 1000}}, {{0, 1000}, {0, 0}}};
  const CONTOUR u = {{{0, 1000}, {0, 999}}, {{0, 999}, {0, 0}}, {{0, 0}, {50, 0}}, {{50, 0}, {50, 1000}}};
  const CONTOUR v = {{{0, 1000}, {0, 0}}, {{0, 0}, {1000, 0}}};
  const CONTOUR mid_gap = {{{0, 0}, {1000, 0}},
                           {{1000, 0}, {1000, 1000}},
                           {{1000, 1000}, {0, 1000}},
                           {{0, 1000}, {0, 600}},
                           {{0, 400}, {0, 0}}};
  const CONTOUR arc_300 = {arc_stroke(30, 330)};
  // One gap within the tolerance and one beyond it: the gap reported is the one beyond.
  const std::vector<FIGURE_STROKE> corner_and_side_gaps = {{{10, 0}, {1000, 0}},
                                                           {{1000, 0}, {1000, 1000}},
                                                           {{1000, 1000}, {0, 1000}},
                                                           {{0, 1000}, {0, 650}},
                                                           {{0, 350}, {0, 0}}};
  const std::vector<FIGURE_STROKE> side_and_corner_gaps = {{{250, 0}, {1000, 0}},
                                                           {{1000, 0}, {1000, 1000}},
                                                           {{1000, 1000}, {400, 1000}},
                                                           {{100, 1000}, {0, 1000}},
                                                           {{0, 1000}, {0, 250}}};
  const std::vector<FIGURE_STROKE> bridged_beside_open = {{{0, 0}, {480, 0}},        {{500, 0}, {1000, 0}},
                                                          {{1000, 0}, {1000, 480}},  {{1000, 500}, {1000, 1000}},
                                                          {{1000, 1000}, {0, 1000}}, {{0, 1000}, {0, 50}}};
  const std::vector<FIGURE_STROKE> arc_gap_and_open_gap = {
      arc_stroke(5, 175), {{-1000, 0}, {-1000, -500}}, {{-1000, -500}, {1000, -500}}, {{1000, -500}, {1000, -150}}};
  const CONTOUR x_pieces = {
      {{0, 0}, {500, 500}}, {{500, 500}, {1000, 1000}}, {{0, 1000}, {500, 500}}, {{500, 500}, {1000, 0}}};
  const std::vector<FIGURE_STROKE> x = {{{0, 0}, {1000, 1000}}, {{0, 1000}, {1000, 0}}};
  const FIGURE figures[] = {
      {"a square", 0, {square}, {}},
      {"a square with gaps at two corners",
       200,
       {{{{0, 0}, {1000, 0}}, {{1000, 0}, {1000, 970}}, {{1000, 1000}, {0, 1000}}, {{0, 1000}, {0, 200}}}},
       {}},
      {"a square with a gap at every corner",
       80,
       {{{{50, 0}, {950, 0}}, {{1000, 50}, {1000, 950}}, {{950, 1000}, {50, 1000}}, {{0, 950}, {0, 50}}}},
       {}},
      {"a square with a gap mid-edge", 200, {mid_gap}, {}},
      {"a square with a gap mid-edge wider than the tolerance", 199, {}, mid_gap},
      {"a square with a corner gap bridged and a gap in its side open", 10, {}, corner_and_side_gaps},
      {"the same at a tolerance just short of the open gap", 299, {}, corner_and_side_gaps},
      {"a square with a gap in its side bridged and a corner gap open", 300, {}, side_and_corner_gaps},
      {"a square with two gaps bridged and a third left open", 30, {}, bridged_beside_open},
      {"an arc's gap bridged and a gap beside it open", 120, {}, arc_gap_and_open_gap},
      {"a U closed across its mouth", 50, {u}, {}},
      {"a U whose mouth is wider than the tolerance", 49, {}, u},
      {"a V", 1000, {}, v},
      {"a V closed across its ends", 1415, {v}, {}},
      {"a lone stroke", 0, {}, {{{0, 0}, {1000, 0}}}},
      {"a lone stroke no longer than the tolerance", 1000, {}, {{{0, 0}, {1000, 0}}}},
      {"two strokes in line, a gap apart", 5, {}, {{{0, 0}, {1000, 0}}, {{1010, 0}, {2000, 0}}}},
      {"two strokes in line within the tolerance of each other's far ends",
       2000,
       {},
       {{{0, 0}, {1000, 0}}, {{1010, 0}, {2000, 0}}}},
      {"a U beside a lone stroke", 0, {}, {u[0], u[1], u[2], u[3], {{3000, 0}, {4000, 0}}}},
      {"a square with a spur", 500, {square}, {{{0, 0}, {300, 300}}}},
      {"a square with a gap where a lead-in meets it",
       50,
       {{{{0, 0}, {1000, 0}}, {{1000, 0}, {1000, 1000}}, {{1000, 1000}, {0, 1000}}, {{0, 1000}, {0, 30}}}},
       {{{-500, -500}, {0, 0}}}},
      {"a square with a spur and a gap",
       500,
       {{{{0, 0}, {1000, 0}}, {{1000, 0}, {1000, 1000}}, {{1000, 1000}, {0, 1000}}, {{0, 1000}, {0, 100}}}},
       {{{500, 500}, {1000, 0}}}},
      {"an X cut at its crossing", 0, {}, x_pieces, x},
      {"an X cut at its crossing, closed across its ends",
       1000,
       {{x_pieces[0], x_pieces[2].reversed()}, {x_pieces[1], x_pieces[3].reversed()}},
       {},
       x,
       2},
      {"an arc across its gap", 1000, {arc_300}, {}},
      {"an arc whose gap is wider than the tolerance", 999, {}, arc_300},
      {"two arcs across two gaps", 200, {{arc_stroke(5, 175), arc_stroke(185, 355)}}, {}},
      {"an arc and a trace across two gaps", 100, {{arc_stroke(95, 265), {{0, -1000}, {0, 1000}}}}, {}},
      {"a clockwise arc and a trace across a gap", 100, {{arc_stroke(265, 95), {{0, 1000}, {0, -950}}}}, {}},
  };
  for (const FIGURE& f : figures) {
    std::vector<FIGURE_STROKE> drawn = f.drawn;
    if (drawn.empty()) {
      for (const CONTOUR& c : f.closes) drawn.insert(drawn.end(), c.begin(), c.end());
      drawn.insert(drawn.end(), f.stays.begin(), f.stays.end());
    }
    double area = 0, length = 0;
    int converted = f.converted;
    if (converted < 0) converted = 0;
    for (const CONTOUR& c : f.closes) {
      area += std::fabs(contour_area(c));
      length += contour_length(c);
      if (f.converted < 0) converted += static_cast<int>(c.size());
    }
    const std::vector<lPOINT> free_ends = free_ends_of(f.stays);
    double gap = -1, any_gap = -1;
    for (size_t i = 0; i < free_ends.size(); ++i)
      for (size_t j = i + 1; j < free_ends.size(); ++j) {
        const double d = std::hypot(free_ends[i].x - free_ends[j].x, free_ends[i].y - free_ends[j].y);
        if (d > f.tolerance && (gap < 0 || d < gap)) gap = d;
        if (any_gap < 0 || d < any_gap) any_gap = d;
      }
    if (gap < 0) gap = any_gap;
    for (size_t first = 0; first < drawn.size(); ++first)
      for (const bool reverse : {false, true}) {
        SCOPED_TRACE(testing::Message() << f.name << ", drawn from stroke " << first << (reverse ? " reversed" : ""));
        const uint32_t ap = f_aperture(1);
        for (size_t i = 0; i < drawn.size(); ++i) {
          const FIGURE_STROKE k =
              reverse ? drawn[(first + i) % drawn.size()].reversed() : drawn[(first + i) % drawn.size()];
          if (k.centre.is_none()) add_trace(1, 1, 1, ap, k.a.x, k.a.y, k.b.x, k.b.y);
          else add_f_arc(ap, arc_words_from(k.a, k.b, k.centre, k.ccw));
        }
        element_dbs[1].highest = 1;
        f_to_polygons_options = {};
        f_to_polygons_options.tolerance = f.tolerance;
        f_to_polygons_options.continue_at_overlap = !f.drawn.empty();
        polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
        const std::string report = status_line_text;
        const POLYGON_SUMMARY s = polygons_of(1, 1);
        EXPECT_EQ(s.count, static_cast<int>(f.closes.size())) << report;
        // Arc ends rounded to whole units lie off their circle by a fraction of a unit.
        EXPECT_NEAR(s.area, area, 0.05 * length) << report << dump_job();
        EXPECT_EQ(records_of(1, EL_TRACE, ap) + records_of(1, EL_ARC, ap), static_cast<int>(f.stays.size())) << report;
        const std::string made =
            f.closes.empty() ? std::string("No polygons found")
                             : str_printf("%d traces converted into %s", converted,
                                          count_noun_text(static_cast<int>(f.closes.size()), "polygon", false).c_str());
        EXPECT_EQ(report.substr(0, made.size()), made) << report;
        EXPECT_EQ(report.find(". Open found at") != std::string::npos, gap >= 0) << report;
        EXPECT_EQ(f_to_polygons_options.smallest_open_gap, gap < 0 ? -1 : static_cast<int32_t>(std::ceil(gap)));
        if (gap >= 0) {
          // At a free end that has another free end at the gap.
          const lPOINT at = open_gap_location;
          EXPECT_TRUE(std::any_of(free_ends.begin(), free_ends.end(),
                                  [&](const lPOINT& q) {
                                    return std::count(free_ends.begin(), free_ends.end(), at) == 1 && q != at &&
                                           std::hypot(q.x - at.x, q.y - at.y) == gap;
                                  }))
              << at.x << "," << at.y;
        }
        clear_database(true, false);
        undo_clear();
      }
  }
}

TEST_F(PolygonCommands, ReportsOfTheCommands) {
  struct CASE {
    int op;
    std::function<void()> build;
    const char* text;
    int selected_polygons;
  };
  const CASE cases[] = {
      {POLY_OP_WELL_FORMED, [] { add_polygon(1, 1, 1, box_group(0, 0, 100, 100)); },
       "Selected polygon was already well-formed", 1},
      {POLY_OP_WELL_FORMED,
       [] {
         add_polygon(1, 1, 1, box_group(0, 0, 100, 100));
         add_polygon(1, 1, 1, box_group(200, 0, 300, 100));
       },
       "All selected polygons were already well-formed", 2},
      {POLY_OP_WELL_FORMED,
       [] {
         add_polygon(1, 1, 1, make_polygroup(make_poly({{0, 0}, {100, 100}, {100, 0}, {0, 100}})));
       },
       "One polygon corrected (replaced with 2)", 2},
      {POLY_OP_STRIPS, [] { add_polygon(1, 1, 1, box_group(0, 0, 100, 100)); }, "No holes in selection", 1},
      {POLY_OP_SEPARATE_HOLES,
       [] {
         add_polygon(1, 1, 1, box_with_holes({{1000, 1000, 2000, 2000}, {5000, 5000, 6000, 6000}}));
       },
       "One polygon separated into 3", 2},
      {POLY_OP_GROUP_HOLES,
       [] {
         add_polygon(1, 1, 1, box_group(0, 0, 1000, 1000));
         add_polygon(1, 1, 1, box_group(200, 200, 800, 800));
       },
       "2 polygons grouped, 1 resulting", 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    c.build();
    TEST_FOLDER folder;
    const std::string before = job_file_bytes(folder);
    polygon_operation(c.op, 0);
    EXPECT_EQ(status_line_text.substr(0, std::string(c.text).size()), c.text);
    EXPECT_EQ(polygons_of(1, 1).count, c.selected_polygons);
    undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the bytes back";
    EXPECT_EQ(polygons_of(0, 1).count, 0) << "Undo gives the polygons back selected";
    clear_database(true, false);
    undo_clear();
  }
}

// The results are the new selection, and Undo gives back the selection the command started from,
// the polygons it left alone included.
TEST_F(PolygonCommands, UndoGivesThePolygonsBackSelected) {
  for (const int op : {POLY_OP_SEPARATE_HOLES, POLY_OP_WELL_FORMED, POLY_OP_CHORDS_TO_ARCS, POLY_OP_STRIPS}) {
    SCOPED_TRACE(op);
    add_polygon(1, 1, 1, box_with_holes({{1000, 1000, 2000, 2000}}));
    add_polygon(1, 1, 1, make_polygroup(make_poly({{0, 0}, {100, 100}, {100, 0}, {0, 100}})));
    add_polygon(1, 1, 1, box_group(20000, 0, 21000, 1000));
    polygon_operation(op, 0);
    undo_last();
    EXPECT_EQ(polygons_of(1, 1).count, 3) << status_line_text;
    EXPECT_EQ(polygons_of(0, 1).count, 0);
    clear_database(true, false);
    undo_clear();
  }
}

// Two 64-gons joined by a bridge of no width: the repair before the arc fitting splits them, and
// the command kept only the larger part, losing the other disc.
TEST_F(PolygonCommands, ChordsToArcsKeepsEveryPartOfARepairedPolygon) {
  std::vector<lPOINT> ring;
  auto around = [&](double cx, double from) {
    for (int k = 0; k < 64; ++k) {
      const double a = from + 2 * M_PI * k / 64;
      ring.push_back({static_cast<int32_t>(std::lround(cx + 10000 * std::cos(a))),
                      static_cast<int32_t>(std::lround(10000 * std::sin(a)))});
    }
    ring.push_back(ring[ring.size() - 64]);
  };
  around(0, 0);
  around(30000, M_PI);
  add_polygon(1, 1, 1, make_polygroup(lPOLY::from_points(ring.data(), static_cast<int>(ring.size()))));
  const double before = polygons_of(1, 1).area;
  polygon_operation(POLY_OP_CHORDS_TO_ARCS, 20);
  const POLYGON_SUMMARY after = polygons_of(1, 1);
  EXPECT_EQ(after.count, 2) << status_line_text;
  EXPECT_NEAR(after.area, before, before * 0.01);
}

// Two quarter arcs about centres a unit apart, as a boolean leaves them: Chords To Arcs at 40 joined
// them into a half circle centred again on its ends, 250 units off the vertex between them. Within
// the tolerance the area moves by at most 40 times the half circle's length.
TEST_F(PolygonCommands, ChordsToArcsKeepsJoinedArcsWithinTheTolerance) {
  POLYGROUP_LIST shape;
  std::string error;
  ASSERT_TRUE(
      read_polygon_text("outline\nA 0 0 31496 ccw -31496 0\nA 1 -1 31497 ccw 0 -31496\nP 31496 1\n"
                        "P 31496 60000\nP 20000 70000\nP 10000 71000\nP 0 71500\nP -10000 71000\n"
                        "P -20000 70000\nP -31496 60000\n",
                        shape, error))
      << error;
  add_polygon(1, 1, 1, shape.pop_front());
  const double before = polygons_of(1, 1).area;
  polygon_operation(POLY_OP_CHORDS_TO_ARCS, 40);
  const POLYGON_SUMMARY after = polygons_of(1, 1);
  EXPECT_EQ(after.count, 1) << status_line_text;
  EXPECT_NEAR(after.area, before, 40 * M_PI * 31496);
}

// A pentagram crosses itself five times: even-odd leaves its five points and clears the pentagon
// in the middle; non-zero fill keeps the whole star as one outline.
TEST_F(PolygonCommands, MakeWellFormedFollowsTheFillMethod) {
  const double outer = 10000, inner = outer * std::cos(M_PI * 2 / 5) / std::cos(M_PI / 5);
  const double star = 5 * outer * inner * std::sin(M_PI / 5);
  const double pentagon = 2.5 * inner * inner * std::sin(M_PI * 2 / 5);
  const struct {
    int32_t method;
    const char* text;
    int polygons;
    double area;
  } cases[] = {{0, "One polygon corrected (replaced with 5)", 5, star - pentagon},
               {1, "One polygon corrected", 1, star}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    settings_block.word(1224) = c.method;
    std::vector<lPOINT> points;
    for (int k = 0; k < 5; ++k) {
      const double a = M_PI / 2 + k * 4 * M_PI / 5;
      points.push_back({static_cast<int32_t>(std::lround(outer * std::cos(a))),
                        static_cast<int32_t>(std::lround(outer * std::sin(a)))});
    }
    add_polygon(1, 1, 1, make_polygroup(lPOLY::from_points(points.data(), 5)));
    TEST_FOLDER folder;
    const std::string before = job_file_bytes(folder);
    EXPECT_EQ(polygon_operation(POLY_OP_WELL_FORMED, 0), c.polygons);
    EXPECT_EQ(status_line_text.substr(0, status_line_text.find(" in ")), c.text);
    const POLYGON_SUMMARY after = polygons_of(1, 1);
    EXPECT_EQ(after.count, c.polygons);
    EXPECT_NEAR(after.area, c.area, c.area * 0.001);
    undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the bytes back";
    clear_database(true, false);
    undo_clear();
  }
  settings_block.reset_defaults();
}

// Group Holes regroups each level on its own: a dark square and a clear square inside it stay on
// their levels, with their polarity.
TEST_F(PolygonCommands, GroupHolesKeepsEachLevel) {
  add_polygon(1, 1, 1, box_group(0, 0, 1000, 1000));
  add_polygon(1, 1, 1, box_group(200, 200, 800, 800));
  add_polygon(1, 1, 2, box_group(300, 300, 700, 700));
  EXPECT_EQ(polygon_operation(POLY_OP_GROUP_HOLES, 0), 2);
  EXPECT_EQ(polygons_of(1, 1, 1).count, 1);
  EXPECT_EQ(polygons_of(1, 1, 1).contours, 2);
  EXPECT_EQ(polygons_of(1, 1, 2).count, 1);
}

// Separate -> Group Holes and Polygons -> F -> Polygons give the same area back.
TEST_F(PolygonCommands, RoundTripsKeepTheArea) {
  for (const int first : {POLY_OP_SEPARATE_HOLES, POLY_OP_POLYGONS_TO_F}) {
    SCOPED_TRACE(first);
    add_polygon(1, 1, 1, box_with_holes({{1000, 1000, 2000, 2000}, {5000, 5000, 6000, 6000}}));
    const double area = polygons_of(1, 1).area;
    polygon_operation(first, 0);
    if (first == POLY_OP_SEPARATE_HOLES) {
      select_all_elements(true);
      polygon_operation(POLY_OP_GROUP_HOLES, 0);
    } else {
      f_to_polygons_options = {};
      polygon_operation(POLY_OP_F_TO_POLYGONS, 0);
    }
    const POLYGON_SUMMARY s = polygons_of(1, 1);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.contours, 3);
    EXPECT_NEAR(s.area, area, 1);
    clear_database(true, false);
  }
}

TEST_F(PolygonCommands, EscapeAtEachPollLosesNothingAndUndoGivesTheBytesBack) {
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(testing::Message() << "Escape at poll " << k);
    for (int i = 0; i < 40; ++i)
      add_polygon(1, 1, 1,
                  make_polygroup(make_poly({{i * 300, 0}, {i * 300 + 100, 100}, {i * 300 + 100, 0}, {i * 300, 100}})));
    TEST_FOLDER folder;
    const std::string before = job_file_bytes(folder);
    ESCAPE_AT_POLL port(k);
    platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
    const int result = polygon_operation(POLY_OP_WELL_FORMED, 0);
    platform::set_cancel_port(saved);
    if (port.polls() >= k) {
      EXPECT_EQ(result, -1);
    }
    EXPECT_GE(polygons_of(1, 1).count + polygons_of(0, 1).count, 40) << "no polygon lost";
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before) << "Undo gives the bytes back";
    EXPECT_EQ(polygons_of(0, 1).count, 0) << "Undo gives the polygons back selected";
    clear_database(true, false);
    undo_clear();
  }
}

TEST(PeelPolygonLevels, GivesEachNestingLevelOutermostFirst) {
  const struct {
    const char* name;
    std::function<lPOLYGROUP*()> build;  // a chain
    std::vector<int> level_sizes;
  } cases[] = {
      {"two squares side by side",
       [] {
         return chain_of({box_group(0, 0, 100, 100), box_group(200, 0, 300, 100)});
       },
       {2}},
      {"an island in the hole of a ring",
       [] {
         lPOLYGROUP* ring = box_group(0, 0, 1000, 1000);
         ring->add_hole(make_poly({{100, 100}, {100, 900}, {900, 900}, {900, 100}}));
         return chain_of({box_group(300, 300, 700, 700), ring, box_group(2000, 0, 2100, 100)});
       },
       {2, 1}},
      {"three squares one inside the other",
       [] {
         return chain_of({box_group(20, 20, 80, 80), box_group(0, 0, 100, 100), box_group(10, 10, 90, 90)});
       },
       {1, 1, 1}},
      {"a patch over the hole of a ring merges with it",
       [] {
         lPOLYGROUP* ring = box_group(0, 0, 1000, 1000);
         ring->add_hole(make_poly({{100, 100}, {100, 900}, {900, 900}, {900, 100}}));
         return chain_of({ring, box_group(50, 50, 950, 950)});
       },
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    POLYGROUP_LIST groups;
    groups.first = c.build();
    const double area = std::fabs(groups.area());
    std::vector<int> sizes;
    std::vector<lRECT> boxes;
    peel_polygon_levels(groups, [&](POLYGROUP_LIST& level) {
      sizes.push_back(level.count());
      lRECT box;
      level.get_bbox(box);
      boxes.push_back(box);
      for (const lPOLYGROUP* g = level.first; g; g = g->next)
        EXPECT_GT(g->polygons->signed_area(), 0) << "outer outlines counter-clockwise";
    });
    EXPECT_EQ(sizes, c.level_sizes);
    for (size_t i = 1; i < boxes.size(); ++i)
      EXPECT_GT(boxes[i - 1].xmax - boxes[i - 1].xmin, boxes[i].xmax - boxes[i].xmin);
    EXPECT_DOUBLE_EQ(std::fabs(groups.area()), area) << "the caller's groups stay as they were";
  }
}

TEST(EdgesCloserThan, MeasuresTheEdgeAndTheOneAfterIt) {
  // A short segment 10 units outside the middle of each edge of a square: close to that edge, seen
  // from it and from the edge before it, and far from the two other edges.
  std::unique_ptr<lPOLYGROUP> square(box_group(0, 0, 1000, 1000));
  const lPOLY& p = *square->polygons;
  for (int32_t i = 0, n = 0; n < p.count; i = p.next_index(i), ++n) {
    SCOPED_TRACE(i);
    POINT_PAIR e;
    p.edge_ends(e, i);
    const double mx = (e.x1 + e.x2) / 2.0, my = (e.y1 + e.y2) / 2.0;
    const double ox = mx < 1 ? -10 : mx > 999 ? 10 : 0, oy = my < 1 ? -10 : my > 999 ? 10 : 0;
    lSEG near;
    near.set_pair({static_cast<int32_t>(mx + ox), static_cast<int32_t>(my + oy), static_cast<int32_t>(mx + ox + oy),
                   static_cast<int32_t>(my + oy + ox)});
    const int32_t opposite = p.next_index(p.next_index(i));
    const struct {
      int32_t edge, limit;
      bool closer;
    } cases[] = {
        {i, 11, true}, {i, 10, false}, {p.prev_index(i), 11, true}, {opposite, 11, false}, {opposite, 1000, true}};
    for (const auto& c : cases)
      EXPECT_EQ(edges_closer_than(p, c.edge, near, c.limit), c.closer) << c.edge << " " << c.limit;
  }
  // An arc edge: the circle of radius 1000 and a point-like segment 10 outside its first vertex.
  const lPOLY circle(0, 0, 2000);
  const lPOINT start = circle.vertex_point(0);
  const double scale = 1010.0 / std::hypot(start.x, start.y);
  const auto x = static_cast<int32_t>(std::lround(start.x * scale)),
             y = static_cast<int32_t>(std::lround(start.y * scale));
  lSEG outside;
  outside.set_pair({x, y, x, y});
  EXPECT_TRUE(edges_closer_than(circle, 0, outside, 11));
  EXPECT_FALSE(edges_closer_than(circle, 0, outside, 10));
}
