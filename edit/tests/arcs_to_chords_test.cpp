// Arcs to chords and quadrant breaking: where arcs are broken, how many chords a step gives and how
// close they stay to the arc, the result texts, and that a cancel or running out of memory at any
// step keeps every arc or its replacement and Undo gives the job back.

#include <cmath>
#include <new>

#include "edit/arcs_to_chords.h"
#include "edit/layer_operations.h"
#include "edit/tests/edit_test_support.h"
#include "model/poly_ops.h"
#include "platform/cancel_port.h"
#include "platform/headless/headless_ui.h"

namespace {

// The test arcs share this radius and a centre at the origin, so the distance of a point from the
// circle is simply the difference between hypot(x, y) and R.
constexpr int32_t R = 10000;

// The point at the angle (degrees) on the circle of radius R about the origin.
lPOINT at(double degrees) {
  const double a = degrees * M_PI / 180.0;
  return {static_cast<int32_t>(std::lround(R * std::cos(a))), static_cast<int32_t>(std::lround(R * std::sin(a)))};
}

ARC_WORDS arc_from(double from, double to, bool ccw) { return arc_words_from(at(from), at(to), {0, 0}, ccw); }

void add_arc(int db, int layer, uint32_t aperture, const ARC_WORDS& arc, int32_t net = NO_NET) {
  // The bucket has to be made current first, because add_arc_record takes only the arc and puts it
  // there. The new record is then reached through current_element to set its net. The highest
  // layer is only ever raised, so arcs can be added in any layer order.
  find_or_create_bucket({db, layer, 1}, EL_ARC, aperture);
  add_arc_record(arc);
  static_cast<ARC_REC*>(current_element.record)->net = net;
  if (layer > element_dbs[db].highest) element_dbs[db].highest = layer;
}

// The clockwise sweep of stored arc words, in degrees.
double sweep_degrees(const ARC_WORDS& a) { return arc_segment(a).sweep_angle() * 180.0 / M_PI; }

struct TRACE_CHECK {
  int traces = 0;
  double worst_radius_error = 0;
  int32_t net = 0;
};

// Sums over the buckets through arg: the number of traces and the largest distance of a trace end
// from the circle. The net is overwritten by each trace, so the last one seen is kept. Buckets of
// other types are passed over.
bool check_trace(EL_BUCKET* b, void* arg) {
  auto* c = static_cast<TRACE_CHECK*>(arg);
  if (b->type != EL_TRACE) return true;
  for (EL_REC* r = b->first; r; r = r->next) {
    auto* t = static_cast<TRACE_REC*>(r);
    ++c->traces;
    c->net = t->net;
    for (const lPOINT p : {lPOINT{t->x1, t->y1}, lPOINT{t->x2, t->y2}})
      c->worst_radius_error = std::max(c->worst_radius_error, std::abs(std::hypot(p.x, p.y) - R));
  }
  return true;
}

}  // namespace

using ArcsToChords = EditTest;

TEST(ArcBreaking, ArcsSplitAtEachAxisTheyCrossAndThePiecesCoverTheArc) {
  // Stored arcs run clockwise even when drawn counter-clockwise, so the splits are listed that
  // way. The arc from 45 to 315 degrees counter-clockwise is stored from 315 down to 45 and meets
  // the axes at 270, 180 and 90 degrees: three splits, four pieces. The full circle starts on an
  // axis, and that point is an end and not a split.
  struct CASE {
    double from, to;
    bool ccw;
    std::vector<lPOINT> splits;  // in the order of the pieces (clockwise)
  };
  const CASE cases[] = {
      {10, 80, true, {}},
      {45, 135, true, {{0, R}}},
      {45, 315, true, {{0, -R}, {-R, 0}, {0, R}}},
      {135, 45, false, {{0, R}}},
      {0, 0, false, {{0, -R}, {-R, 0}, {0, R}}},  // a full circle from an axis point
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << (c.ccw ? " ccw" : " cw"));
    const ARC_WORDS arc = c.from == c.to ? arc_words_from(at(0), at(0), {0, 0}, false) : arc_from(c.from, c.to, c.ccw);
    std::vector<ARC_WORDS> pieces;
    // The callback gets the pieces one by one. For an arc within one quadrant break_arc returns
    // false and does not call it, so a caller must deal with the unbroken arc itself.
    const bool broken = break_arc(arc, true, false, [&](const ARC_WORDS& p, const ARC_WORDS&) { pieces.push_back(p); });
    EXPECT_EQ(broken, !c.splits.empty());
    if (!broken) {
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    ASSERT_EQ(pieces.size(), c.splits.size() + 1);
    double total = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const ARC_WORDS& p = pieces[i];
      EXPECT_EQ((p.quadrants & QUAD_REVERSED) != 0, c.ccw) << "the direction is kept";
      EXPECT_EQ(p.radius, arc.radius);
      if (i > 0) {
        // The extra parentheses are needed: without them the preprocessor would take the comma
        // inside the braces as the end of the macro's argument.
        EXPECT_EQ((lPOINT{p.x1, p.y1}), c.splits[i - 1]);
      }
      if (i + 1 < pieces.size()) {
        EXPECT_EQ((lPOINT{p.x2, p.y2}), c.splits[i]);
      }
      EXPECT_FALSE(break_arc(p, true, false, [](const ARC_WORDS&, const ARC_WORDS&) {})) << "one quadrant each";
      total += sweep_degrees(p);
    }
    // A full circle begins and ends at the same point, so its whole sweep is set to 360 from the
    // quadrant flags and not computed from its ends.
    const double whole = (arc.quadrants & QUAD_FULL_CIRCLE) == QUAD_FULL_CIRCLE ? 360.0 : sweep_degrees(arc);
    EXPECT_NEAR(total, whole, 1e-6);
    EXPECT_EQ((lPOINT{pieces.front().x1, pieces.front().y1}), (lPOINT{arc.x1, arc.y1}));
  }
}

TEST(ArcBreaking, ChordAngleMustBeAboveZeroAndAtMostNinety) {
  // The range is open at 0 and closed at 90: a zero step would never get along the arc, while 90
  // still gives one chord per quadrant.
  for (const auto& [angle, valid] : {std::pair{90.0, true}, {0.5, true}, {0.0, false}, {90.5, false}, {-10.0, false}})
    EXPECT_EQ(valid_chord_angle(angle), valid) << angle;
  EXPECT_EQ(chord_angle_error(90.5),
            "90.5 is not a valid chord angle value.\nEnter a value larger than 0 and smaller or equal to 90");
}

TEST_F(ArcsToChords, ChordCountFollowsTheMethodAndChordsStayOnTheArc) {
  struct CASE {
    CHORD_PARAMETERS parameters;
    double from, to;
    int chords;
  };
  // Chord length for a 15 degree step on radius R: 2 R sin(7.5 degrees).
  const int32_t fifteen_degrees = static_cast<int32_t>(std::lround(2 * R * std::sin(7.5 * M_PI / 180)));
  // The count is the sweep divided by the step, rounded. In the bounded method the length is first
  // turned into an angle: the 15 degree chord, 2611 units, beats the 10 degree limit and gives 90
  // / 15 = 6 chords. A length of 10 units is far below one degree, so 10 degrees wins and gives 9.
  const CASE cases[] = {
      {{CHORD_BY_ANGLE, 4000, 25.0}, 0, 60, 2},  // 2.4 steps round to 2
      {{CHORD_BY_ANGLE, 4000, 90.0}, 0, 90, 1},
      {{CHORD_BY_LENGTH, 3 * R, 10.0}, 0, 180, 2},               // ratio limited to 1, then 90 degrees
      {{CHORD_BOUNDED_ANGLE, fifteen_degrees, 10.0}, 0, 90, 6},  // the larger step wins
      {{CHORD_BOUNDED_ANGLE, 10, 10.0}, 0, 90, 9},
  };
  const uint32_t d10 = round_aperture(10, 100);
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.parameters.method << " sweep " << c.to - c.from);
    TEST_FOLDER folder;
    add_arc(1, 1, d10, arc_from(c.from, c.to, true), 7);
    const std::string before = job_file_bytes(folder);
    chord_parameters = c.parameters;
    // chord_parameters is global, and the destructor sets it back to the defaults at the end of
    // the iteration, however that is left. Later tests count on those defaults for their chord
    // counts.
    struct RESTORE {
      ~RESTORE() { chord_parameters = {}; }
    } restore;
    EXPECT_EQ(arcs_selection_command(ID_ARCS_TO_CHORDS_SELECTION), 1);
    EXPECT_EQ(status_line_text, "One arc converted to " + std::to_string(c.chords) + " chords");
    EXPECT_EQ(records_of(1, EL_ARC, d10), 0);
    TRACE_CHECK check;
    visit_database_layers(1, false, true, check_trace, &check);
    EXPECT_EQ(check.traces, c.chords);
    EXPECT_EQ(check.net, 7) << "chords keep the arc's net";
    // One unit of tolerance covers the rounding of the chord ends to whole coordinates.
    EXPECT_LE(check.worst_radius_error, 1.0) << "chord ends lie on the arc";
    EXPECT_EQ(apertures[d10].trace_count, static_cast<uint32_t>(c.chords));
    undo_last();
    EXPECT_TRUE(job_file_bytes(folder) == before);
    // The job is compared after the undo and before the clearing, which would empty it anyway. The
    // aperture was made once before the loop and is used again, so the elements are cleared but
    // the apertures kept.
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(ArcsToChords, ResultTextsOfTheSelectionAndToolsCommands) {
  const uint32_t d10 = round_aperture(10, 100);
  TEST_FOLDER folder;
  add_pad(1, 1, 1, d10, 0, 0);
  const std::string pads_only = job_file_bytes(folder);
  {
    // An information box in the interactive messages mode.
    MESSAGES_MODE_SCOPE interactive{MESSAGES_INTERACTIVE};
    // The boxes are emptied first so that the last one can only come from this command. The ASSERT
    // before back() is needed because back() on an empty list is undefined.
    platform::headless_ui().reset();
    EXPECT_EQ(arcs_selection_command(ID_ARCS_TO_QUADRANTS_SELECTION), 0);
    ASSERT_FALSE(platform::headless_ui().boxes().empty());
    EXPECT_EQ(platform::headless_ui().boxes().back().text, "Selection does not contain any arcs");
    platform::headless_ui().reset();
  }
  EXPECT_TRUE(job_file_bytes(folder) == pads_only);

  add_arc(0, 2, d10, arc_from(10, 80, true));
  EXPECT_TRUE(convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_QUADRANTS));
  EXPECT_EQ(status_line_text, "All active arcs are quandrant arcs. No arcs converted");

  // Active arcs are those of the job frame: an arc outside it stays whole.
  add_arc(0, 3, d10, arc_from(45, 315, true));
  EXPECT_TRUE(convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_QUADRANTS));
  EXPECT_EQ(status_line_text, "All active arcs are quandrant arcs. No arcs converted");
  job_display.frame = {-100000, -100000, 100000, 100000};
  // Removes the arc of layer 3, which would be active now that the frame is set and would add four
  // more quadrant arcs to the count below.
  delete_elements_by_kind(LAYER_SET::single(3), DELETE_ALL_KINDS, false, false);

  // The arc from 45 to 315 degrees gives four pieces and the one from 45 to 135 gives two, six in
  // all. The second starts out selected, the first does not, yet both end up in the selected
  // database.
  add_arc(0, 2, d10, arc_from(45, 315, true));
  add_arc(1, 1, d10, arc_from(45, 135, true));
  const std::string before = job_file_bytes(folder);
  EXPECT_TRUE(convert_active_arcs_command(ID_CONVERT_ACTIVE_ARCS_QUADRANTS));
  EXPECT_EQ(status_line_text, "2 arcs broken into 6 quadrant arcs");
  EXPECT_EQ(records_of(1, EL_ARC, d10), 6) << "the new arcs are selected";
  EXPECT_EQ(records_of(0, EL_ARC, d10), 1) << "the quadrant arc stays as it was";
  undo_last();
  EXPECT_TRUE(job_file_bytes(folder) == before);

  // After the undo only the arc from 45 to 135 degrees is selected: 90 degrees at the default step
  // of 10 make nine chords.
  EXPECT_EQ(convert_selected_arcs(true), 1);
  EXPECT_EQ(status_line_text, "One arc converted to 9 chords");
}

namespace {

int visits_before_failure = 0;
int visits = 0;
int chords_or_out_of_memory() {
  // The count starts at 1, so a limit of 0 never throws. The throw comes before the real visitor
  // runs, so at the failing visit the arc is still whole and the visits before it are complete.
  if (++visits == visits_before_failure) throw std::bad_alloc();
  return arc_to_chords_visitor();
}

}  // namespace

TEST_F(ArcsToChords, EscapeOrOutOfMemoryKeepsEachArcOrItsChordsAndUndoGivesTheJobBack) {
  constexpr int ARCS = 8;
  enum { TOOLS_ESCAPE, TOOLS_OUT_OF_MEMORY, SELECTION_ESCAPE };
  for (const int mode : {TOOLS_ESCAPE, TOOLS_OUT_OF_MEMORY, SELECTION_ESCAPE}) {
    const bool memory = mode == TOOLS_OUT_OF_MEMORY;
    // The last round, one past the number of arcs, lets the out-of-memory mode run to its end. The
    // return value and the message are therefore checked only for k up to ARCS.
    for (int k = 1; k <= ARCS + 1; ++k) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (memory ? " bad_alloc at arc " : " Escape at poll ") << k);
      // The arcs lie in the job frame; one aperture, so one bucket, per arc.
      job_display.frame = {-100000, -100000, 100000, 100000};
      std::vector<uint32_t> own;
      for (int i = 0; i < ARCS; ++i) {
        // With an aperture of its own, an arc and its chords can be counted by aperture alone,
        // wherever they have moved to.
        own.push_back(round_aperture(10 + i, 100));
        add_arc(mode == SELECTION_ESCAPE ? 1 : i % 2, 1 + i % 3, own.back(), arc_from(0, 120, true));
      }
      // Undo of deletions from several buckets of one level gives the buckets back in another order, so
      // the canonical listing is compared here.
      const std::string listing = dump_job();
      ESCAPE_AT_POLL port(memory ? 0 : k);
      platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
      visits_before_failure = memory ? k : 0;
      visits = 0;
      const bool walked =
          mode == SELECTION_ESCAPE ? convert_selected_arcs(true) >= 0 : convert_active_arcs(chords_or_out_of_memory);
      // The port is a local object, so the saved one must be back before this iteration ends, or
      // the global would point to a dead object.
      platform::set_cancel_port(saved);
      if (k <= ARCS) {
        EXPECT_FALSE(walked);
        EXPECT_EQ(status_line_text, memory ? "Error 43: Insufficient memory" : "Aborted");
      }
      for (uint32_t ap : own) {
        const int arcs = records_of(0, EL_ARC, ap) + records_of(1, EL_ARC, ap);
        const int chords = records_of(0, EL_TRACE, ap) + records_of(1, EL_TRACE, ap);
        // An arc of 120 degrees gives 12 chords at the default step of 10. A count between 0 and
        // 12, or an arc together with chords, would mean that the stop came through in the middle
        // of a replacement.
        EXPECT_TRUE((arcs == 1 && chords == 0) || (arcs == 0 && chords == 12)) << "D" << apertures[ap].dcode;
      }
      EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
      EXPECT_EQ(engine_state.cursor_bucket, nullptr);
      // When the stop comes at the first arc there may be nothing to undo; the listing must match
      // in that case too.
      if (undo_available()) undo_last();
      EXPECT_EQ(dump_job(), listing);
      undo_clear();
      clear_database(true, false);
    }
  }
}

TEST_F(ArcsToChords, ChordDialogIsAskedOnlyForSelectedArcsAndItsCancelChangesNothing) {
  // Static, so that the lambda can count without a capture. It is set to 0 separately because a
  // static keeps its value when the test runs again in the same process.
  static int asked = 0;
  asked = 0;
  const auto cancel = [] {
    ++asked;
    return false;
  };
  const uint32_t d10 = round_aperture(10, 100);
  TEST_FOLDER folder;
  add_pad(1, 1, 1, d10, 0, 0);
  EXPECT_EQ(arcs_selection_command(ID_ARCS_TO_CHORDS_SELECTION, cancel), 0);
  EXPECT_EQ(asked, 0) << "no dialog before the selection is known to hold arcs";

  add_arc(1, 1, d10, arc_from(0, 90, true));
  const std::string before = job_file_bytes(folder);
  // A cancelled dialog gives -1, which a caller can tell from 0, the result when there was nothing
  // to convert.
  EXPECT_EQ(arcs_selection_command(ID_ARCS_TO_CHORDS_SELECTION, cancel), -1);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(job_file_bytes(folder) == before);
  EXPECT_EQ(arcs_selection_command(ID_ARCS_TO_QUADRANTS_SELECTION, cancel), 0) << "within one quadrant";
  EXPECT_EQ(asked, 1) << "quadrants need no chord parameters";
}
