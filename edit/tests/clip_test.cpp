// Window clip and Break Traces: trace pieces at the border grown by half the aperture, the window's
// side selected, polygon parts whose areas add up to the original, Clip And Replace, and Undo.

#include <cmath>

#include "edit/clip.h"
#include "edit/tests/edit_test_support.h"
#include "geometry/offset.h"
#include "geometry/polygon_group.h"
#include "geometry/tests/boolean_oracle.h"
#include "model/element_outlines.h"
#include "model/poly_ops.h"
#include "utility/exceptions.h"
#include "utility/str_printf.h"

namespace {

struct TRACE_ENDS {
  int db;
  int32_t x1, y1, x2, y2;
  // Orders by database first, so that unselected traces come before selected ones, then by the
  // coordinates.
  bool operator<(const TRACE_ENDS& o) const {
    return std::tie(db, x1, y1, x2, y2) < std::tie(o.db, o.x1, o.y1, o.x2, o.y2);
  }
  bool operator==(const TRACE_ENDS&) const = default;
};

// Collects from both databases, so that a test sees which side of the cut a piece went to. Sorting
// makes the result independent of the order of buckets and records, which cutting and undoing may
// change.
std::vector<TRACE_ENDS> traces_of_layer(int layer) {
  std::vector<TRACE_ENDS> out;
  for (int db = 0; db <= 1; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_TRACE)
          for (EL_REC* r = b->first; r; r = r->next) {
            const auto* t = static_cast<const TRACE_REC*>(r);
            out.push_back({db, t->x1, t->y1, t->x2, t->y2});
          }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

using WindowClip = EditTest;

TEST_F(WindowClip, TracesAreCutHalfAnApertureBeyondTheBorder) {
  const struct {
    const char* name;
    bool replace;
    std::vector<TRACE_ENDS> after;
  } cases[] = {
      // Round aperture 20: the cuts lie 10 outside the window for Break, 10 inside for Replace.
      {"break", false, {{0, -1000, 0, -110, 0}, {0, 1110, 0, 2000, 0}, {1, -110, 0, 1110, 0}}},
      {"replace", true, {{0, -1000, 0, -90, 0}, {0, 1090, 0, 2000, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_FOLDER folder;
    add_trace(0, 1, 1, round_aperture(10, 20), -1000, 0, 2000, 0);
    add_trace(0, 1, 1, round_aperture(10, 20), -1000, 500, -500, 500);  // apart: unchanged
    element_dbs[0].highest = 1;
    const std::string before = job_file_bytes(folder);
    EXPECT_GE(clip_to_window(true, {-100, -100, 1100, 100}, c.replace), 1);
    std::vector<TRACE_ENDS> expected = c.after;
    expected.push_back({0, -1000, 500, -500, 500});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(traces_of_layer(1), expected);
    if (c.replace) {
      int pads = 0;
      for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          if (b->type == EL_PAD) {
            ++pads;
            // The new pad has the size of the window: 1100 + 100 = 1200 wide and 100 + 100 = 200
            // high.
            EXPECT_EQ(apertures[b->aperture].shape.first_size, 1200);
            EXPECT_EQ(apertures[b->aperture].shape.second_size, 200);
          }
      EXPECT_EQ(pads, 1);
    }
    while (undo_available()) undo_last();
    // Unselects what the undo may have left selected, because the expected traces are listed under
    // database 0.
    select_all_elements(false);
    EXPECT_EQ(traces_of_layer(1), (std::vector<TRACE_ENDS>{{0, -1000, 0, 2000, 0}, {0, -1000, 500, -500, 500}}));
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(WindowClip, PolygonPartsAddUpToTheOriginal) {
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* g = box_group(0, 0, 1000, 1000);
  g->add_hole(make_poly({{200, 200}, {200, 400}, {400, 400}, {400, 200}}));
  add_polygon_record(g);
  element_dbs[0].highest = 1;
  // The square of 1000000 less the hole of 40000 leaves 960000. The clip should select 350000 -
  // 20000 = 330000 of it and leave the rest unselected. The sum has a tolerance of half a percent,
  // as cutting may round the new corners.
  const double original = polygon_area(0, 1);
  EXPECT_GE(clip_to_window(true, {300, -100, 2000, 500}, false), 1);
  const double inside = polygon_area(1, 1), outside = polygon_area(0, 1);
  // Inside: x 300..1000, y 0..500 less the hole's part x 300..400, y 200..400.
  EXPECT_NEAR(inside, 700.0 * 500 - 100.0 * 200, 1);
  EXPECT_NEAR(inside + outside, original, original * 0.005);
  undo_last();
  EXPECT_NEAR(polygon_area(0, 1), original, 1);
  EXPECT_EQ(polygon_area(1, 1), 0);
}

TEST_F(WindowClip, BreakTraceAtTheCrosshair) {
  add_trace(0, 1, 1, round_aperture(10, 20), 0, 0, 1000, 0);
  element_dbs[0].highest = 1;
  // The break point comes from this hook and not from an argument, so the test puts the crosshair
  // on the trace at x = 400.
  model_hooks::cursor_position = [] { return lPOINT{400, 0}; };
  EXPECT_TRUE(break_trace_at_point(true));
  EXPECT_EQ(status_line_text, "One trace replaced with two");
  const auto pieces = traces_of_layer(1);
  ASSERT_EQ(pieces.size(), 2u);
  // The cut may be stored as either end of the piece, so both are accepted.
  EXPECT_EQ(pieces[0].x2 == 400 || pieces[0].x1 == 400, true);
  undo_last();
  EXPECT_EQ(traces_of_layer(1), (std::vector<TRACE_ENDS>{{0, 0, 0, 1000, 0}}));
  // Far from the trace nothing can be picked: the command returns false and only the status text
  // changes.
  model_hooks::cursor_position = [] { return lPOINT{5000, 5000}; };
  EXPECT_FALSE(break_trace_at_point(true));
  EXPECT_EQ(status_line_text, "Could not pick a straight trace. Drag a frame for other kinds of elements");
}

namespace {

// The ends are in clockwise order whatever way the arc was drawn, so the direction needs a flag of
// its own, taken from bit 0x20 of the quadrants.
struct ARC_PIECE {
  int db;
  lPOINT start, end;  // in the stored clockwise order
  bool counter_clockwise;
};

std::vector<ARC_PIECE> arcs_of_layer(int layer) {
  std::vector<ARC_PIECE> out;
  for (int db = 0; db <= 1; ++db)
    for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        if (b->type == EL_ARC)
          for (EL_REC* r = b->first; r; r = r->next) {
            const ARC_WORDS& a = static_cast<ARC_REC*>(r)->arc;
            int32_t e[4];
            // The ends are fetched through arc_abs_ends, which gives absolute coordinates as x1,
            // y1, x2, y2, and not read from the stored words.
            arc_abs_ends(a, e);
            out.push_back({db, {e[0], e[1]}, {e[2], e[3]}, (a.quadrants & 0x20) != 0});
          }
  return out;
}

}  // namespace

TEST_F(WindowClip, ArcsAreCutWhereTheyCrossTheBorder) {
  // The upper half of a circle of radius 1000 (stored clockwise from (-1000,0) over the top to
  // (1000,0)) against a band y 300..700: in and out twice, five pieces, the second and fourth
  // inside. A zero aperture keeps the window as it is.
  const struct {
    const char* name;
    bool counter_clockwise;
    lRECT window;
    std::vector<int> sides;  // database of each piece in clockwise order: 1 selected (inside)
  } cases[] = {
      {"crossing twice", false, {-2000, 300, 2000, 700}, {0, 1, 0, 1, 0}},
      {"crossing twice, counter-clockwise", true, {-2000, 300, 2000, 700}, {0, 1, 0, 1, 0}},
      {"leaving once", false, {-2000, -100, 0, 2000}, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_FOLDER folder;
    const uint32_t d10 = round_aperture(10, 0);
    find_or_create_bucket({0, 1, 1}, EL_ARC, d10);
    add_arc_record(c.counter_clockwise ? arc_words_from({1000, 0}, {-1000, 0}, {0, 0}, true)
                                       : arc_words_from({-1000, 0}, {1000, 0}, {0, 0}, false));
    element_dbs[0].highest = 1;
    const std::string before = job_file_bytes(folder);
    EXPECT_GE(clip_to_window(true, c.window, false), 1);
    std::vector<ARC_PIECE> pieces = arcs_of_layer(1);
    ASSERT_EQ(pieces.size(), c.sides.size());
    // Clockwise order from the left end: the pieces join end to start, on the circle.
    std::sort(pieces.begin(), pieces.end(), [](const ARC_PIECE& a, const ARC_PIECE& b) {
      return std::atan2(a.start.y, a.start.x) > std::atan2(b.start.y, b.start.x);
    });
    EXPECT_EQ(pieces.front().start, (lPOINT{-1000, 0}));
    EXPECT_EQ(pieces.back().end, (lPOINT{1000, 0}));
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].db, c.sides[i]) << i;
      EXPECT_EQ(pieces[i].counter_clockwise, c.counter_clockwise) << i;
      EXPECT_NEAR(std::hypot(pieces[i].end.x, pieces[i].end.y), 1000, 1) << i;
      if (i + 1 < pieces.size()) {
        EXPECT_EQ(pieces[i].end, pieces[i + 1].start) << i;
      }
    }
    undo_last();
    // The undo is compared byte by byte with the saved job, so the elements must first be
    // unselected, as they were when it was saved.
    select_all_elements(false);
    EXPECT_EQ(job_file_bytes(folder), before);
    clear_database(true, false);
    clear_apertures();
  }
}

namespace {

// The outlines of every element of the layer in one database, as a chain the caller frees.
POLYGROUP_LIST layer_outlines(int db, int layer) {
  POLYGROUP_LIST out;
  for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next) {
      // Has to be called for a bucket before the outlines of its records are made, as dbp_outline
      // is given only the bucket and the record.
      clip_primitives_begin_bucket(b);
      for (EL_REC* r = b->first; r; r = r->next) out.prepend_list(dbp_outline({b, r}));
    }
  return out;
}

double outline_area(const POLYGROUP_LIST& list) {
  // The absolute value keeps the sum independent of the direction in which an outline runs. Groups
  // are added one by one, so an overlap between elements would count twice.
  double area = 0;
  for (const lPOLYGROUP* g = list.first; g; g = g->next) area += std::fabs(g->area());
  return area;
}

// Layer 1: a crossing trace, an arc crossing the border, a pad on the border, one inside, one
// outside, and a polygon sticking out; layer 2: the clipping polygon, a pentagon.
void add_clip_fixture() {
  const uint32_t d10 = round_aperture(10, 200);
  add_trace(0, 1, 1, d10, -3000, 1000, 7000, 1500);
  add_pad(0, 1, 1, d10, 0, 2000);
  add_pad(0, 1, 1, d10, 2000, 2000);
  add_pad(0, 1, 1, d10, 9000, 9000);
  find_or_create_bucket({0, 1, 1}, EL_ARC, d10);
  add_arc_record(arc_words_from({1000, 4000}, {3000, 4000}, {2000, 4000}, false));
  find_or_create_bucket({0, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* sticking_out = box_group(3000, 2500, 6000, 3500);
  add_polygon_record(sticking_out);
  find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* pentagon = make_polygroup(make_poly({{0, 0}, {4000, 0}, {5000, 3000}, {2000, 5000}, {0, 3000}}));
  add_polygon_record(pentagon);
  element_dbs[0].highest = 2;
}

}  // namespace

TEST_F(WindowClip, ClipToPolygonSplitsTheAreaAsAnIndependentBooleanDoes) {
  for (const int32_t margin : {0, 300}) {
    SCOPED_TRACE(margin);
    TEST_FOLDER folder;
    add_clip_fixture();
    // Taken before the clip, as the reference for both the total area and the oracle.
    POLYGROUP_LIST source = layer_outlines(0, 1);
    POLYGROUP_PTR clipping;
    find_layer_polygon(clipping, 2);
    // The margin is passed doubled and negative, 300 going in as -600, to shrink the polygon.
    // Without a margin a plain copy serves, so that the oracle below has one polygon to work with
    // in either case.
    POLYGROUP_PTR shrunk(margin ? offset_polygroup(-2 * margin, *clipping, false, nullptr, false)
                                : copy_polygroup_list(clipping.get()));
    // Mode 1: the inside parts stay unselected, the outside ones become selected.
    const int selected = clip_to_polygon(1, margin, 2, 1, 3);
    // Outside the pentagon lie both ends of the trace, a part of the pad on the border, the far
    // pad and a part of the box, so at least four elements must come out selected.
    EXPECT_GE(selected, 4);
    EXPECT_EQ(status_line_text, str_printf("%d elements selected", selected));
    const POLYGROUP_LIST inside = layer_outlines(0, 3), outside = layer_outlines(1, 3);
    const double original = outline_area(source);
    EXPECT_NEAR(outline_area(inside) + outline_area(outside), original, original * 0.005);
    // The expected area comes from a separate boolean implementation working on the outlines, so a
    // mistake in the clip's own geometry cannot cancel out.
    const double expected_inside =
        oracle::measure(oracle::intersect(oracle::set_of(source.first), oracle::set_of(shrunk.get())), 0).area;
    EXPECT_NEAR(outline_area(inside), expected_inside, expected_inside * 0.005);
    // The source layer is copied, not changed.
    EXPECT_EQ(outline_area(layer_outlines(0, 1)), original);
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(WindowClip, ClipToPolygonRefusalsChangeNothing) {
  const struct {
    const char* name;
    int polygon_layer;
    int32_t margin;
    bool with_hole;
    const char* message;
  } cases[] = {
      {"no polygon", 1, 0, false, "No polygons in layer 1"},
      {"hole", 2, 0, true, "No holes allowed in polygon"},
      {"margin", 2, 2600, false, "Margin too large - breaks polygon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_FOLDER folder;
    add_trace(0, 1, 1, round_aperture(10, 20), 0, 0, 1000, 0);
    find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = box_group(0, -1000, 5000, 1000);
    if (c.with_hole) g->add_hole(make_poly({{100, -100}, {100, 100}, {200, 100}, {200, -100}}));
    add_polygon_record(g);
    element_dbs[0].highest = 2;
    const std::string before = job_file_bytes(folder);
    try {
      clip_to_polygon(1, c.margin, c.polygon_layer, 1, 3);
      // Reached only when the call did not throw. Without it a refusal that stopped working would
      // go unnoticed, since the message is checked in the catch block.
      ADD_FAILURE() << "accepted";
    } catch (const QTR_EXCEPTION& e) {
      EXPECT_EQ(e.text, c.message);
    }
    // The comparison covers the whole job, so the target layer 3 must not have received a partial
    // copy before the refusal.
    EXPECT_EQ(job_file_bytes(folder), before);
    clear_database(true, false);
    clear_apertures();
  }
}
