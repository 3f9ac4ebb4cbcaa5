// Rotate, mirror and shave pad: positions and apertures after quarter turns, mirrors and free angles,
// which apertures turn in place and which are mapped to other D codes, the refusals that change
// nothing, the way back through Undo, and the clear slot of a shaved pad against its exact area.

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "edit/rotate_mirror.h"
#include "edit/tests/edit_test_support.h"
#include "geometry/polygon_group.h"
#include "geometry/tests/boolean_oracle.h"
#include "model/stroke_text.h"

namespace {

// The listing without unused D codes: a turn defines D codes for the turned apertures, which the
// elements no longer use once later turns bring them back.
std::string elements_listing() {
  std::string out;
  const std::string all = dump_job();
  for (size_t at = 0; at < all.size();) {
    // For a last line without a newline, find gives npos and the minimum picks the last character.
    // An empty listing never enters the loop, so size() - 1 cannot wrap around.
    const size_t end = std::min(all.find('\n', at), all.size() - 1);
    const std::string line = all.substr(at, end - at + 1);
    if (line.find("uses=0,0,0") == std::string::npos) out += line;
    at = end + 1;
  }
  return out;
}

// Both sizes are passed on as they are; for a square the caller gives 0 as the second one.
uint32_t shaped_aperture(int32_t dcode, uint8_t type, int32_t first, int32_t second) {
  set_dcode_shape(dcode, shape(type, first, second));
  return dcode_index(dcode);
}

// The first record of the first bucket of the type in the table's layer.
const EL_BUCKET* first_bucket(int db, int layer, uint8_t type) {
  // Looks only at the buckets that hang directly on a level, not at those inside a text group. A
  // null result means that the layer has no such bucket, which one test below expects.
  for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == type) return b;
  return nullptr;
}

// The strokes of a text group as point pairs (a flash as a pair of equal points).
std::vector<POINT_PAIR> group_strokes(const EL_BUCKET* group) {
  // Starts at the group's own block, so loose pads and traces elsewhere on the layer are not
  // picked up. Buckets of other types add nothing.
  std::vector<POINT_PAIR> out;
  for (const EL_BUCKET* b = group->first_in_block(); b; b = b->next)
    for (const EL_REC* r = b->first; r; r = r->next) {
      if (b->type == EL_PAD) {
        const auto* p = static_cast<const PAD_REC*>(r);
        out.push_back({p->x, p->y, p->x, p->y});
      } else if (b->type == EL_TRACE) {
        const auto* t = static_cast<const TRACE_REC*>(r);
        out.push_back({t->x1, t->y1, t->x2, t->y2});
      }
    }
  return out;
}

// Every expected stroke has a stroke within the distance, either way round, and the counts agree.
void expect_same_strokes(const std::vector<POINT_PAIR>& got, const std::vector<POINT_PAIR>& want, int32_t slack) {
  // Without equal counts, surplus strokes would go unnoticed, since the loop only asks whether
  // each wanted stroke was found. A failed ASSERT leaves this helper but not the test that called
  // it.
  ASSERT_EQ(got.size(), want.size());
  const auto near = [slack](int32_t a, int32_t b) { return std::abs(a - b) <= slack; };
  for (const POINT_PAIR& w : want) {
    const bool found = std::any_of(got.begin(), got.end(), [&](const POINT_PAIR& g) {
      return (near(g.x1, w.x1) && near(g.y1, w.y1) && near(g.x2, w.x2) && near(g.y2, w.y2)) ||
             (near(g.x1, w.x2) && near(g.y1, w.y2) && near(g.x2, w.x1) && near(g.y2, w.y1));
    });
    EXPECT_TRUE(found) << w.x1 << "," << w.y1 << " - " << w.x2 << "," << w.y2;
  }
}

}  // namespace

using RotateMirror = EditTest;

TEST(ShaveAngle, SnapsToMultiplesOfSevenAndAHalfDegrees) {
  // The switch between two multiples lies halfway: 3.7 is below 3.75 and gives 0, while 11.2501 is
  // just above 11.25 and gives 15. Negative angles mirror this, so -179 ends at -180 and not at
  // 180.
  const struct {
    double degrees, snapped;
  } cases[] = {{10, 7.5}, {11.2501, 15}, {-4, -7.5}, {0, 0}, {3.7, 0}, {90, 90}, {-179, -180}};
  for (const auto& c : cases) {
    const double a = c.degrees * M_PI / 180;
    // At a radius of 1e6, rounding to whole units shifts the angle by about 0.00004 degrees at
    // most, less than the 0.0001 by which 11.2501 clears the halfway point.
    const lPOINT cursor{static_cast<int32_t>(std::lround(1e6 * std::cos(a))),
                        static_cast<int32_t>(std::lround(1e6 * std::sin(a)))};
    EXPECT_NEAR(snapped_shave_angle({0, 0}, cursor) * 180 / M_PI, c.snapped, 1e-9) << c.degrees;
  }
}

TEST_F(RotateMirror, QuarterTurnMapsRectanglesAndKeepsRoundApertures) {
  TEST_FOLDER folder;
  const uint32_t rect = shaped_aperture(10, SHAPE_RECT, 100, 40);
  const uint32_t round = round_aperture(11, 50);
  add_pad(1, 1, 1, rect, 1000, 0);
  add_pad(1, 1, 1, round, 0, 1000);
  add_pad(0, 2, 1, rect, 0, 0);  // an unselected user: D10 itself stays as it is
  const std::string listing = elements_listing();
  // Only the two pads in table 1, the selection, count and turn; the pad in table 0 does not.
  EXPECT_EQ(rotate_selection(0, 0, 90), 2);
  // The 100 x 40 rectangle needs a 40 x 100 partner, while the round aperture maps to itself,
  // hence one new D code for two elements.
  EXPECT_EQ(status_line_text, "2 elements rotated. One new D Code created");
  const EL_BUCKET* turned = first_bucket(1, 1, EL_PAD);
  ASSERT_NE(turned, nullptr);
  const APERTURE& a = apertures[turned->aperture];
  EXPECT_NE(a.dcode, 10);
  EXPECT_EQ(a.shape.type, SHAPE_RECT);
  EXPECT_EQ(a.shape.first_size, 40);
  EXPECT_EQ(a.shape.second_size, 100);
  // The old table entry must keep its width of 100, because the unselected pad on layer 2 still
  // uses it.
  EXPECT_EQ(apertures[rect].shape.first_size, 100);
  bool saw_round = false;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next) {
      // Each aperture has one pad on this layer, so the first record of a bucket is enough. The
      // turn is counterclockwise: (1000, 0) goes to (0, 1000) and (0, 1000) goes to (-1000, 0).
      const auto* p = static_cast<const PAD_REC*>(b->first);
      if (b->aperture == round) {
        saw_round = true;
        EXPECT_EQ(p->x, -1000);
        EXPECT_EQ(p->y, 0);
      } else {
        EXPECT_EQ(p->x, 0);
        EXPECT_EQ(p->y, 1000);
      }
    }
  EXPECT_TRUE(saw_round) << "a round aperture keeps its D code";
  undo_last();
  EXPECT_EQ(elements_listing(), listing);
}

TEST_F(RotateMirror, FourQuarterTurnsAndTwoMirrorsGiveTheElementsBack) {
  // The angle counts only when mirror is false, and mirror_x only when it is true.
  const struct {
    const char* name;
    int steps;
    bool mirror, mirror_x;
    double angle;
  } cases[] = {{"four quarter turns", 4, false, false, 90},
               {"two mirrors in x", 2, true, true, 0},
               {"two mirrors in y", 2, true, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t rect = shaped_aperture(10, SHAPE_RECT, 100, 40);
    const uint32_t round = round_aperture(11, 50);
    add_pad(1, 1, 1, rect, 1234, -567);
    add_trace(1, 1, 1, round, 10, 20, 3000, 4000);
    // add_polygon_record is given no place for its record, so the bucket has to be chosen right
    // before it.
    find_or_create_bucket({1, 1, 1}, EL_POLYGON, NO_APERTURE);
    lPOLYGROUP* g = box_group(-500, -500, 700, 900);
    add_polygon_record(g);
    element_dbs[1].highest = 1;
    const std::string listing = elements_listing();
    // Each step reports the pad, the trace and the polygon, hence 3. Quarter turns and mirrors map
    // whole units to whole units, so nothing drifts: about (111, 222) the pad at (1234, -567)
    // first turns to (900, 1345), and a mirror in x takes it to (-1012, -567).
    for (int i = 0; i < c.steps; ++i) EXPECT_EQ(rotate_or_mirror_selection(111, 222, c.mirror, c.angle, c.mirror_x), 3);
    EXPECT_EQ(elements_listing(), listing);
    // Undo steps, elements and apertures all go, so the next case defines D10 and D11 afresh and
    // cannot undo into this one.
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(RotateMirror, TextGroupsStayGroupsStrokedAtTheNewAngle) {
  // The strokes of the turned group are the old strokes turned (within rounding), yet the group
  // record with its text stays, so the text can still be edited as text.
  const struct {
    // A mirror in y equals a mirror in x followed by a half turn, so one mirrored flag is enough
    // and the last case expects it together with 180 degrees.
    const char* name;
    bool mirror, mirror_x;
    double angle;
    double want_angle;
    uint8_t want_mirrored;
  } cases[] = {{"30 degrees", false, false, 30, 30, 0},
               {"217.5 degrees", false, false, 217.5, 217.5, 0},
               {"mirror in x", true, true, 0, 0, 1},
               {"mirror in y", true, false, 0, 180, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_FOLDER folder;
    TEXT_BLOCK* t = make_text_group(target_sublayer(1, 1, 1), round_aperture(10, 1000));
    t->spec.font = "Roman", t->spec.text = "Ab7", t->spec.height = 127000;
    t->spec.origin_x = 30000, t->spec.origin_y = -20000;
    // The strokes are made from the spec, so font, text, height and origin must be set before this
    // call.
    ASSERT_TRUE(t->stroke());
    element_dbs[1].highest = 1;
    const std::string before = job_file_bytes(folder);
    const int32_t cx = 1000, cy = 2000;
    const double a = c.angle * M_PI / 180;
    // Works on the offset from the centre. A mirror in x negates dx, so the text origin (30000,
    // -20000) goes to (-28000, -20000). For a rotation the pair is complete before tie assigns it,
    // so the new dy is still computed from the old dx.
    const auto turned = [&](int32_t x, int32_t y) {
      double dx = x - cx, dy = y - cy;
      if (c.mirror) (c.mirror_x ? dx : dy) = -(c.mirror_x ? dx : dy);
      else std::tie(dx, dy) = std::make_pair(dx * std::cos(a) - dy * std::sin(a), dx * std::sin(a) + dy * std::cos(a));
      return lPOINT{static_cast<int32_t>(std::lround(dx + cx)), static_cast<int32_t>(std::lround(dy + cy))};
    };
    std::vector<POINT_PAIR> want;
    // The expected strokes must be collected before the command runs, because it changes this very
    // group.
    for (const POINT_PAIR& s : group_strokes(t->owner)) {
      const lPOINT p = turned(s.x1, s.y1), q = turned(s.x2, s.y2);
      want.push_back({p.x, p.y, q.x, q.y});
    }

    EXPECT_EQ(rotate_or_mirror_selection(cx, cy, c.mirror, c.angle, c.mirror_x), 1);
    const EL_BUCKET* group = first_bucket(1, 1, EL_GROUP);
    ASSERT_NE(group, nullptr);
    // first_bucket does not look into groups, so a trace found here would lie loose on the layer.
    EXPECT_EQ(first_bucket(1, 1, EL_TRACE), nullptr) << "no stroke left the group";
    const TEXT_SPEC& spec = group->text_block()->spec;
    EXPECT_EQ(spec.text, "Ab7");
    EXPECT_NEAR(spec.angle, c.want_angle, 1e-9);
    EXPECT_EQ(spec.mirrored, c.want_mirrored);
    const lPOINT origin = turned(30000, -20000);
    EXPECT_EQ(spec.origin_x, origin.x);
    EXPECT_EQ(spec.origin_y, origin.y);
    // The expected ends were turned from coordinates already rounded once and then rounded again,
    // so they may differ slightly from the group's new strokes; 2 units allow for that.
    expect_same_strokes(group_strokes(group), want, 2);

    // Undo has to restore the saved job byte for byte, a stricter test than the filtered listing
    // used for plain elements.
    undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before);
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(RotateMirror, RefusalsChangeNothing) {
  // The centre and axis cases fail on the result, not the input: a point at x = 0 turned by 180
  // degrees about 900000000 lands at 1800000000, which still fits in 32 bits but is over the limit
  // that the command reports.
  const struct {
    const char* name;
    int32_t cx;
    bool mirror;
    double angle;
    const char* status;
  } cases[] = {
      {"square traces at 30 degrees", 0, false, 30,
       "Error 79: Following D Code(s) cannot be processed.   Traces must be mapped to C: 12 Operation aborted."},
      {"obround traces at 90 degrees", 0, false, 90,
       "Error 79: Following D Code(s) cannot be processed.   Traces can only be mapped to C, S, or R: 13 "
       "Operation aborted."},
      {"a far centre", 900000000, false, 180, "Error 60: Coordinate exceeds largest allowed value"},
      {"a far mirror axis", -900000000, true, 0, "Error 60: Coordinate exceeds largest allowed value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_FOLDER folder;
    // The case name picks the aperture, so a renamed case can change what is tested. The numbers
    // 12 and 13 must match those in the expected messages.
    const bool obround = std::string(c.name).find("obround") != std::string::npos;
    add_trace(1, 1, 1, obround ? shaped_aperture(13, SHAPE_OBROUND, 60, 30) : shaped_aperture(12, SHAPE_SQUARE, 60, 0),
              0, 0, 1000, 0);
    // A round pad could turn by any angle. It is here to show that one refused trace holds back
    // the whole selection.
    add_pad(1, 1, 1, round_aperture(11, 50), 5, 5);
    element_dbs[1].highest = 1;
    const std::string before = job_file_bytes(folder);
    // A refusal gives -1, unlike the 0 for a turn that has nothing to do.
    EXPECT_EQ(rotate_or_mirror_selection(c.cx, 0, c.mirror, c.angle, true), -1);
    // Only the start of the status line is compared, so text after the expected part does not
    // matter.
    EXPECT_EQ(status_line_text.substr(0, std::string(c.status).size()), c.status);
    EXPECT_TRUE(job_file_bytes(folder) == before);
    EXPECT_FALSE(undo_available());
    // No undo_clear is needed here, as the refused command has left no undo step.
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(RotateMirror, InPlaceOnlyWhenEveryUserTurns) {
  // Whole job selected and shown: the aperture turns itself, no D code is made. A user on a hidden
  // layer or in a step-and-repeat block keeps its place and so must keep the aperture's old shape.
  const struct {
    const char* name;
    bool hidden_user;
    bool expect_in_place;
  } cases[] = {{"whole job", false, true}, {"a user on a hidden layer", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t rect = shaped_aperture(10, SHAPE_RECT, 100, 40);
    add_pad(1, 1, 1, rect, 1000, 0);
    add_pad(1, 1, 1, rect, 0, 0);
    element_dbs[1].highest = 1;
    if (c.hidden_user) {
      // This pad is in the selection table like the others; only the hidden layer keeps it from
      // turning.
      add_pad(1, 2, 1, rect, 0, 0);
      element_dbs[1].highest = 2;
      set_layer_state_bits(2, false, LAYER_VISIBLE);
    }
    // Taken before both commands, so an equal count at the end means that neither of them defined
    // a D code.
    const int32_t defined = dcode_count;
    EXPECT_EQ(mirror_selection({0, 0}, true) >= 2, true);
    EXPECT_EQ(apertures[rect].shape.first_size, 100) << "a mirror leaves a rectangle as it is";
    // Gives 2 in both cases, so the pad on the hidden layer is not counted.
    EXPECT_EQ(rotate_selection(0, 0, 90), 2);
    EXPECT_EQ(dcode_count == defined, c.expect_in_place);
    // In place, the entry itself swaps its sizes and its width becomes 40. With the hidden user it
    // stays 100 and the turned pads go over to a new D code.
    EXPECT_EQ(apertures[rect].shape.first_size, c.expect_in_place ? 40 : 100);
    if (c.hidden_user) {
      const EL_BUCKET* kept = first_bucket(1, 2, EL_PAD);
      ASSERT_NE(kept, nullptr);
      EXPECT_EQ(kept->aperture, rect);
      set_layer_state_bits(2, true, LAYER_VISIBLE);
    }
    undo_last();
    EXPECT_EQ(apertures[rect].shape.first_size, 100) << "Undo gives the aperture's old shape back";
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(RotateMirror, RotationByFullTurnsDoesNothing) {
  add_pad(1, 1, 1, round_aperture(11, 50), 5, 5);
  element_dbs[1].highest = 1;
  // Whole turns in either direction come down to no turn: the result is 0 and no undo step is
  // made.
  EXPECT_EQ(rotate_selection(0, 0, 360), 0);
  EXPECT_EQ(rotate_selection(0, 0, -720), 0);
  EXPECT_FALSE(undo_available());
}

TEST_F(RotateMirror, ShaveCoversThePadUpToTheCursorWithAClearSlot) {
  // A 1000 square pad, shaved from its left edge 300 into it: the margin t = 200, the pad grown by
  // t / 2 with round corners, cut at x = 300. Dark area left: the 700 x 1000 part right of the cut.
  POLYGROUP_LIST outline;
  outline.first = box_group(0, 0, 1000, 1000);
  add_pad(0, 1, 1, round_aperture(11, 50), 500, 500);
  element_dbs[0].highest = 1;
  const std::string listing = elements_listing();
  // The pad ends at x = 1000, so a cursor at 1300 is refused. This comes first, while the undo
  // list is still empty, so that the next check can show that nothing was recorded.
  EXPECT_FALSE(shave_pad(outline, 1, {0, 500}, {1300, 500})) << "the cursor outside the pad";
  EXPECT_FALSE(undo_available());
  ASSERT_TRUE(shave_pad(outline, 1, {0, 500}, {300, 500}));
  // The slot runs from x = -100 to 300 and from y = -100 to 1100. Each of its two round corners on
  // the left loses a 100 x 100 square less a quarter circle, about 2146, which leaves about
  // 475708. The 0.5 percent allowed below leaves room for flattened arcs.
  const double expected = 400.0 * 1200.0 - 2 * (100.0 * 100.0 - M_PI * 100.0 * 100.0 / 4);
  EXPECT_NEAR(polygon_area(0, 1), expected, expected * 0.005);
  bool clear_level = false;
  for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_POLYGON) {
        // Levels alternate in polarity by their ordinal, and the even ones are clear.
        clear_level = s->ordinal % 2 == 0;
        // The shave line is horizontal, so the cut is upright and the slot must end exactly at the
        // cursor's x.
        EXPECT_EQ(b->box.xmax, 300);
      }
  EXPECT_TRUE(clear_level) << "the slot is clear";
  undo_last();
  EXPECT_EQ(elements_listing(), listing);
}

TEST_F(RotateMirror, ShavedPadsDarkAreaIsThePadMinusTheSlot) {
  // Independent of the boolean engine: Boost.Polygon's area of the pad minus the slot rectangle,
  // built here from the shave line (its length L, the margin t, the angle snapped to 7.5 degrees,
  // reaching L / 2 beyond the cursor's side and L + t behind it), against the pad minus the clear
  // polygons the command made. Arcs are flattened alike on both sides.
  const lPOINT skewed[4] = {{0, 0}, {3000, 1000}, {2600, 2200}, {-400, 1200}};
  const struct {
    const char* name;
    lPOLYGROUP* (*pad)(const lPOINT*);
    lPOINT near_point, cursor;
  } cases[] = {
      {"square from the left at 10 degrees",
       [](const lPOINT*) { return box_group(0, 0, 1000, 1000); },
       {0, 400},
       {350, 462}},
      {"circle from below at 100 degrees",
       [](const lPOINT*) { return make_polygroup(new lPOLY(0, 0, 2000)); },
       {0, -1000},
       {-120, -300}},
      {"circle from the upper right at -140 degrees",
       [](const lPOINT*) { return make_polygroup(new lPOLY(0, 0, 2000)); },
       {707, 707},
       {100, 190}},
      {"skewed quadrilateral across its short side",
       [](const lPOINT* q) { return make_polygroup(lPOLY::from_points(q, 4)); },
       {2800, 1600},
       {2000, 1500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    POLYGROUP_LIST outline;
    outline.first = c.pad(skewed);
    // The outlines here consist of one polygon each, so the box of the first is the box of the
    // pad.
    const lRECT box = outline.first->polygons->box;
    const int32_t m = std::min(box.xmax - box.xmin, box.ymax - box.ymin);
    const int32_t big = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
    // The margin is a fifth of the shorter box side: 200 for the square, 400 for the circles and
    // 440 for the quadrilateral, so the limit of 1000 is not reached in these cases.
    const int32_t t = std::min(m / 5, 1000);
    const double dx = c.cursor.x - c.near_point.x, dy = c.cursor.y - c.near_point.y;
    const auto length = static_cast<int32_t>(std::lround(std::hypot(dx, dy)));
    const double a = std::atan2(dy, dx);
    const double step = M_PI / 24;
    // Rounds the size of the angle and then puts the sign back, so both directions snap alike: 10
    // degrees becomes 7.5 and -139.6 becomes -142.5.
    const double snapped = std::copysign(std::floor((std::fabs(a) + step / 2) / step) * step, a);
    const double mx = (c.near_point.x + c.cursor.x) / 2, my = (c.near_point.y + c.cursor.y) / 2;
    std::vector<oracle::POINT> slot;
    // Here u runs along the shave line and v across it, both from the midpoint between the near
    // point and the cursor. For the square, L = 355 and t = 200, so u goes from -555 to 177, and v
    // = -2000 to 2000 reaches past the pad on both sides.
    for (const auto& [u, v] : {std::pair<double, double>{-(length + t), -2.0 * big},
                               {length / 2, -2.0 * big},
                               {length / 2, 2.0 * big},
                               {-(length + t), 2.0 * big}})
      slot.emplace_back(static_cast<int>(std::lround(mx + u * std::cos(snapped) - v * std::sin(snapped))),
                        static_cast<int>(std::lround(my + u * std::sin(snapped) + v * std::cos(snapped))));
    oracle::POLYGON slot_polygon;
    boost::polygon::set_points(slot_polygon, slot.begin(), slot.end());
    oracle::SET slot_set;
    slot_set.insert(slot_polygon);
    const oracle::SET pad = oracle::set_of(outline.first);
    // The wanted area is fixed before the command runs, so nothing it does can influence the
    // expectation.
    const double want = oracle::measure(oracle::subtract(pad, slot_set), 0).area;

    ASSERT_TRUE(shave_pad(outline, 1, c.near_point, c.cursor));
    // The inner loop's condition skips buckets that hold no polygons, so only polygon records
    // reach the cast to POLY_REC.
    oracle::SET clear;
    for (SUBLAYER* s = element_dbs[0].layers[1].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        for (EL_REC* r = b->first; b->type == EL_POLYGON && r; r = r->next)
          clear = oracle::unite(clear, oracle::set_of(&static_cast<POLY_REC*>(r)->group));
    // Subtracting from the pad ignores whatever the slot covers outside it. The margin and the
    // round corners therefore do not count, and a plain rectangle can stand against the real slot.
    const double got = oracle::measure(oracle::subtract(pad, clear), 0).area;
    const double pad_area = oracle::measure(pad, 0).area;
    // These two bounds keep a case from passing with a slot that misses the pad or swallows it
    // whole.
    EXPECT_GT(want, 0.05 * pad_area) << "the case leaves some of the pad";
    EXPECT_LT(want, 0.95 * pad_area) << "the case shaves some of the pad";
    // The tolerance is a share of the pad's area, not of what is left: 1000 square units for the
    // square pad of 1000000.
    EXPECT_NEAR(got, want, 0.001 * pad_area);
    undo_clear();
    clear_database(true, false);
  }
}
