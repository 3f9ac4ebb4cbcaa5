// Copy, move, replicate, transfer and stretch on small jobs: where the elements go, what the status
// line says, and that refused arguments and out-of-range results change nothing.

#include <set>
#include <utility>

#include "edit/copy_move.h"
#include "edit/tests/edit_test_support.h"
#include "model/poly_ops.h"
#include "utility/messages.h"

namespace {

uint32_t d10() { return round_aperture(10, 100); }

// The first record of the selected table's layer 1.
template <typename REC>
REC* first_selected() {
  // Takes the first record of the first bucket of the first level, with no check for null or for
  // the element type. The caller must have put a REC there before anything else, so tests clear
  // the database between elements of different types.
  return static_cast<REC*>(element_dbs[1].layers[1].first->first->first);
}

void add_selected_arc(const ARC_WORDS& arc) {
  // add_arc_record is given no layer or aperture, so the bucket must be selected first.
  find_or_create_bucket({1, 1, 1}, EL_ARC, d10());
  add_arc_record(arc);
  update_highest_layers(0x3);
}

// The ends of an arc are stored as offsets from its centre, so the centre is added to get job
// coordinates.
lPOINT arc_start(const ARC_WORDS& w) { return {w.cx + w.x1, w.cy + w.y1}; }
lPOINT arc_end(const ARC_WORDS& w) { return {w.cx + w.x2, w.cy + w.y2}; }

}  // namespace

using CopyMove = EditTest;

TEST_F(CopyMove, TransferAndReplicateGoToConsecutiveTargetLayers) {
  struct CASE {
    int mode;
    int first_target;
    // sources_after lists the layers of the selected table that must still hold elements, targets
    // those that must have received some.
    std::vector<int> sources_after, targets;
    const char* status;
  };
  // In the last case the pad on layer 3 is already on the target and is not counted. Because the
  // target stays at 3, the pad of layer 5 goes there and the count is one.
  const CASE cases[] = {
      {COPY_MODE_TRANSFER, 10, {}, {10, 11}, "2 elements transferred"},
      {COPY_MODE_REPLICATE, 10, {3, 5}, {10, 11}, "2 elements replicated"},
      // The layer the elements are on is passed over and the target does not advance.
      {COPY_MODE_TRANSFER, 3, {3}, {3}, "One element transferred"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.status);
    add_pad(1, 3, 1, d10(), 0, 0);
    add_pad(1, 5, 1, d10(), 0, 0);
    EXPECT_EQ(copy_selection(c.mode, c.first_target), c.mode == COPY_MODE_TRANSFER && c.first_target == 3 ? 1 : 2);
    EXPECT_EQ(status_line_text, c.status);
    for (int layer : c.sources_after) EXPECT_TRUE(element_dbs[1].layers[layer].has_sublayers()) << layer;
    for (int layer : c.targets) {
      // A target may hold its elements in either table. Only for Transfer to layer 10 does the
      // check further down insist on the selected one.
      EXPECT_TRUE(element_dbs[0].layers[layer].has_sublayers() || element_dbs[1].layers[layer].has_sublayers())
          << layer;
    }
    if (c.mode == COPY_MODE_TRANSFER) {
      EXPECT_FALSE(element_dbs[1].layers[5].has_sublayers());
    }
    if (c.mode == COPY_MODE_TRANSFER && c.first_target == 10) {
      EXPECT_TRUE(element_dbs[1].layers[10].has_sublayers()) << "transferred elements stay selected";
      EXPECT_FALSE(element_dbs[1].layers[3].has_sublayers());
    }
    // Nothing may be left behind in tables 2 and 3.
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0);
    // The undo steps refer to this case's elements, so they are dropped together with the job
    // before the next case.
    undo_clear();
    clear_database(true, false);
  }
}

// The counts are the job's: a text is one element, a group that is no text counts its members;
// Copy leaves groups behind and counts what it copied.
TEST_F(CopyMove, CountsTakeGroupsAsTheJobCountsThem) {
  const struct {
    int mode;
    int count;
    const char* status;
  } cases[] = {
      {COPY_MODE_MOVE, 4, "4 elements moved"},
      {COPY_MODE_COPY, 1, "One element copied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The group with a font name is a text and counts as one, the "<Unknown>" group counts its two
    // members and the pad adds one, giving 4 for Move. Copy takes the pad alone, giving 1.
    add_group(1, 1, d10(), "Roman (Hershey)", {{0, 0}, {50, 0}});
    add_group(1, 1, d10(), "<Unknown>", {{0, 100}, {50, 100}});
    add_pad(1, 1, 1, d10(), 900, 900);
    ASSERT_EQ(element_dbs[1].layers[1].count_elements(UINT32_MAX), 4u);
    // The displacement is a global that copy_selection reads, not an argument. It is set back to
    // zero after the call so that later cases and tests do not inherit it.
    move_delta = {10, 0};
    EXPECT_EQ(copy_selection(c.mode, 0), c.count);
    EXPECT_EQ(status_line_text, c.status);
    move_delta = {};
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(CopyMove, RefusedArgumentsAndOutOfRangeResultsChangeNothing) {
  struct CASE {
    int mode, layer;
    lPOINT delta;
    const char* status;
  };
  // The pads lie on three layers, so a command needs three consecutive targets and 255 is the last
  // valid one. Transfer from 255 fails at its second target and Replicate from 254 at its third,
  // both naming layer 256.
  const CASE cases[] = {
      {COPY_MODE_TRANSFER, 256, {}, "Error 98: Invalid layer number: 256"},
      {COPY_MODE_TRANSFER, 255, {}, "Error 98: Invalid layer number: 256"},
      // Three layers from 254: 256 is the first target past the last layer.
      {COPY_MODE_REPLICATE, 254, {}, "Error 98: Invalid layer number: 256"},
      {COPY_MODE_REPLICATE, 0, {}, "Error 98: Invalid layer number: 0"},
      {COPY_MODE_MOVE, 0, {COORD_LIMIT, 0}, "Error 60: Coordinate exceeds largest allowed value (1000000000)"},
      {COPY_MODE_COPY, 0, {0, -COORD_LIMIT}, "Error 60: Coordinate exceeds largest allowed value (1000000000)"},
  };
  // This pad decides the coordinate cases. The pads at 0 would land exactly on the limit, while x
  // = 10 goes past it when moved by COORD_LIMIT, and y = -10 when copied by -COORD_LIMIT.
  add_pad(1, 3, 1, d10(), 10, -10);
  add_pad(1, 5, 1, d10(), 0, 0);
  add_pad(1, 7, 1, d10(), 0, 0);
  const std::string before = dump_job();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.status);
    move_delta = c.delta;
    EXPECT_EQ(copy_selection(c.mode, c.layer), -1);
    EXPECT_EQ(status_line_text, c.status);
    // The dump covers the whole job, so a command that had handled some layers before meeting the
    // bad target would show up here.
    EXPECT_EQ(dump_job(), before);
    EXPECT_FALSE(undo_available());
  }
  move_delta = {};
}

TEST_F(CopyMove, StretchMovesWhatTheWindowHoldsAndOneEndOfATraceThatCrossesIt) {
  const uint32_t ap = d10();
  add_pad(1, 1, 1, ap, 10, 10);
  add_pad(1, 1, 1, ap, 500, 500);
  add_trace(1, 1, 1, ap, 0, 0, 500, 0);
  move_delta = {5, 7};
  // The pad at (10,10) goes to (15,17). The trace counts as one moved element although only its
  // start is inside the window, which makes two with that pad.
  EXPECT_TRUE(stretch_in_window({-100, -100, 100, 100}));
  move_delta = {};
  const std::string listing = dump_job();
  EXPECT_NE(listing.find("PAD D10 15 17"), std::string::npos) << listing;
  EXPECT_NE(listing.find("PAD D10 500 500"), std::string::npos);
  EXPECT_NE(listing.find("TRACE D10 5 7 500 0"), std::string::npos) << "only the end in the window moves";
  EXPECT_EQ(status_line_text, "2 elements moved");
}

TEST_F(CopyMove, CenterToFrameCentresTheVisibleSelectionOnTheJobFrame) {
  const uint32_t ap = d10();
  add_pad(1, 1, 1, ap, 100, 100);
  add_trace(1, 1, 1, ap, 100, 100, 300, 500);  // the selection's box centre is (200, 300)
  add_pad(0, 1, 1, ap, 0, 0);                  // unselected: stays
  // The centre of this frame is (2000000, 2300000), so the selection moves by (1999800, 2299700)
  // and the pad at (100,100) arrives at (1999900, 2299800).
  job_display.frame = {1000000, 2000000, 3000000, 2600000};
  EXPECT_EQ(copy_selection(COPY_MODE_CENTRE, 0), 2);
  job_display.frame = JOB_DISPLAY_STATE{}.frame;
  const std::string listing = dump_job();
  EXPECT_NE(listing.find("PAD D10 1999900 2299800"), std::string::npos) << listing;
  EXPECT_NE(listing.find("TRACE D10 1999900 2299800 2000100 2300200"), std::string::npos) << listing;
  EXPECT_NE(listing.find("PAD D10 0 0"), std::string::npos) << listing;
  EXPECT_EQ(status_line_text, "2 elements moved");
}

TEST_F(CopyMove, AlignmentPointsOfTheModes) {
  const lRECT box{-3, 10, 8, 21};
  // Modes 0 to 2 give the upper edge, middle and lower edge in y with x at 0, modes 3 to 5 the
  // left edge, middle and right edge in x with y at 0. The middles drop the half: (10 + 21) / 2
  // gives 15 and (-3 + 8) / 2 gives 2.
  const lPOINT expected[] = {{0, 21}, {0, 15}, {0, 10}, {-3, 0}, {2, 0}, {8, 0}};
  for (int8_t mode = 0; mode <= 5; ++mode) {
    alignment_mode = mode;
    EXPECT_EQ(alignment_point(box), expected[mode]) << int(mode);
  }
  alignment_mode = 0;
}

TEST_F(CopyMove, SnapToGridMovesPadsAndTraceEndsToTheNearestGridPoint) {
  struct CASE {
    const char* what;
    lPOINT origin, step;
    bool trace;
    // Pads use only the first point of the pair.
    POINT_PAIR in, want;
    int moved;
  };
  // Distances are measured from the grid's origin. With origin (30,-20) and step (100,50), x = 79
  // is 49 from the origin, less than half a step, and y = 4 is 24 from it, so the pad goes to the
  // origin itself. An element already on the grid is not counted, and a trace whose ends meet is
  // kept with zero length.
  const CASE cases[] = {
      {"pad", {0, 0}, {100, 100}, false, {149, 151, 0, 0}, {100, 200, 0, 0}, 1},
      {"pad on a grid through an origin", {30, -20}, {100, 50}, false, {79, 4}, {30, -20}, 1},
      {"pad on the grid", {0, 0}, {100, 100}, false, {300, -200}, {300, -200}, 0},
      {"trace ends each to their own point", {0, 0}, {100, 100}, true, {149, 51, 251, -49}, {100, 100, 300, 0}, 1},
      {"trace whose ends meet on one point", {0, 0}, {100, 100}, true, {10, 10, 40, -20}, {0, 0, 0, 0}, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.trace) add_trace(1, 1, 1, d10(), c.in.x1, c.in.y1, c.in.x2, c.in.y2);
    else add_pad(1, 1, 1, d10(), c.in.x1, c.in.y1);
    update_highest_layers(0x3);
    EXPECT_EQ(snap_selection_to_grid(c.origin, c.step), c.moved);
    if (c.trace) {
      const TRACE_REC* t = first_selected<TRACE_REC>();
      EXPECT_EQ((POINT_PAIR{t->x1, t->y1, t->x2, t->y2}), c.want);
    } else {
      const PAD_REC* p = first_selected<PAD_REC>();
      EXPECT_EQ((lPOINT{p->x, p->y}), (lPOINT{c.want.x1, c.want.y1}));
    }
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(CopyMove, SnapToGridKeepsArcsWholeAndMovesPolygonsByTheirFirstVertex) {
  const lPOINT origin{0, 0}, step{300, 300};
  // A quarter circle of radius 1000 about the origin: its start goes to (900, 0), its end to (0, 900),
  // and the centre follows so that the arc is still a quarter circle about (0, 0).
  add_selected_arc(arc_words_from({1000, 0}, {0, 1000}, {0, 0}, true));
  EXPECT_EQ(snap_selection_to_grid(origin, step), 1);
  ARC_WORDS w = first_selected<ARC_REC>()->arc;
  // Compared as a set because the test does not depend on which of the two ends is stored as the
  // start.
  const std::set<std::pair<int32_t, int32_t>> ends{{arc_start(w).x, arc_start(w).y}, {arc_end(w).x, arc_end(w).y}};
  EXPECT_EQ(ends, (std::set<std::pair<int32_t, int32_t>>{{900, 0}, {0, 900}}));
  EXPECT_EQ((lPOINT{w.cx, w.cy}), (lPOINT{0, 0}));
  EXPECT_EQ(w.radius, 900);
  clear_database(true, false);

  // Both ends of a small arc fall on one grid point: the arc moves whole with its start instead of
  // collapsing.
  const ARC_WORDS small = arc_words_from({100, 0}, {0, 100}, {0, 0}, true);
  add_selected_arc(small);
  EXPECT_EQ(snap_selection_to_grid(origin, step), 1);
  w = first_selected<ARC_REC>()->arc;
  EXPECT_EQ(w.radius, small.radius);
  EXPECT_EQ(arc_start(w), (lPOINT{0, 0}));
  // The centre is displaced by the same amount as the start, which together with the unchanged
  // radius shows a plain shift.
  EXPECT_EQ((lPOINT{w.cx, w.cy}), (lPOINT{small.cx - arc_start(small).x, small.cy - arc_start(small).y}));
  clear_database(true, false);

  // A full circle moves by its centre.
  add_selected_arc(arc_words_from({1130, 260}, {1130, 260}, {130, 260}, false));
  EXPECT_EQ(snap_selection_to_grid(origin, step), 1);
  w = first_selected<ARC_REC>()->arc;
  EXPECT_EQ((lPOINT{w.cx, w.cy}), (lPOINT{0, 300}));
  EXPECT_EQ(w.radius, 1000);
  clear_database(true, false);

  find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* box = box_group(320, 130, 520, 330);
  add_polygon_record(box);
  update_highest_layers(0x3);
  EXPECT_EQ(snap_selection_to_grid(origin, step), 1);
  // The vertex (320,130) goes to (300,0), a shift of (-20,-130) that applies to the whole polygon.
  // The opposite corner ends at (500,200), off the grid, so the size is kept.
  EXPECT_EQ(first_selected<POLY_REC>()->group.polygons->box, (lRECT{300, 0, 500, 200}));
}

TEST_F(CopyMove, SnapToGridIsOneUndoStepAndLeavesHiddenLayersAlone) {
  add_pad(1, 1, 1, d10(), 149, 151);
  add_trace(1, 1, 1, d10(), 149, 51, 251, -49);
  add_pad(1, 2, 1, d10(), 149, 151);
  update_highest_layers(0x3);
  // Layer attributes are global state, so the bit is set again at the end of the test.
  layer_attrs[2].cfg.state &= ~LAYER_VISIBLE;
  const std::string before = dump_job();
  EXPECT_EQ(snap_selection_to_grid({0, 0}, {100, 100}), 2);
  EXPECT_EQ(status_line_text, "2 elements snapped to grid");
  const std::string after = dump_job();
  EXPECT_NE(after.find("PAD D10 100 200"), std::string::npos) << after;
  // The pad of layer 1 had the same coordinates but has moved to (100,200), so this text can only
  // come from the hidden layer 2.
  EXPECT_NE(after.find("PAD D10 149 151"), std::string::npos) << "the hidden layer's pad stays";
  ASSERT_TRUE(undo_available());
  undo_last();
  EXPECT_EQ(dump_job(), before);
  EXPECT_FALSE(undo_available());
  layer_attrs[2].cfg.state |= LAYER_VISIBLE;
}
