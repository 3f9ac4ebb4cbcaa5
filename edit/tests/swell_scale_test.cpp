// Swell and scale of the selection: which apertures change in place and which get new, consecutive D
// codes, the result texts, polygon areas against the exact offset area, transformed positions, and
// that refusals, a cancel and Undo leave or give back the job.

#include <cmath>
#include <string>

#include "edit/swell_scale.h"
#include "edit/tests/edit_test_support.h"
#include "geometry/poly_text.h"
#include "geometry/polygon_group.h"
#include "model/settings_block.h"
#include "platform/cancel_port.h"
#include "utility/str_printf.h"

namespace {

// Every setting back at its default when the test ends.
struct SETTINGS_SCOPE {
  SETTINGS_SCOPE() = default;
  // Copying is ruled out because each copy would reset the shared settings when it ended, possibly
  // in the middle of a test.
  SETTINGS_SCOPE(const SETTINGS_SCOPE&) = delete;
  SETTINGS_SCOPE& operator=(const SETTINGS_SCOPE&) = delete;
  ~SETTINGS_SCOPE() {
    swell_scale_settings = {};
    settings_block.reset_defaults();
  }
};

// Returns the D code of the first pad bucket it meets, so it speaks for the whole layer only while
// the pads there share one aperture. The result is 0 when the layer holds no pad.
int32_t dcode_of_pads(int db, int layer) {
  for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      if (b->type == EL_PAD) return apertures[b->aperture].dcode;
  return 0;
}

void add_polygon(int db, int layer, lPOLYGROUP* group) {
  // The record call names no bucket, so the bucket for database, layer and level has to be
  // selected first. A polygon has no aperture of its own, hence NO_APERTURE.
  find_or_create_bucket({db, layer, 1}, EL_POLYGON, NO_APERTURE);
  add_polygon_record(group);
  // Raised by hand, and never lowered, so that the database's highest layer covers the new
  // polygon.
  if (layer > element_dbs[db].highest) element_dbs[db].highest = layer;
}

// The listing without the D codes the command defined: Undo keeps them, unused.
std::string elements_listing() {
  std::string out;
  const std::string all = dump_job();
  // The aperture table ahead of the first LAYER is skipped. If the dump holds no LAYER, find gives
  // npos, the loop does not run and the listing is empty.
  size_t at = all.find("LAYER");
  while (at < all.size()) {
    // The dump must end in a newline: the step to end + 1 then lands exactly on the size of the
    // text and the loop stops.
    const size_t end = all.find('\n', at);
    const std::string line = all.substr(at, end - at + 1);
    if (line.find(" ? size=10000,0") == std::string::npos) out += line;
    at = end + 1;
  }
  return out;
}

}  // namespace

using SwellScale = EditTest;

// Each case builds three selected pads, two on D10 and one on D11, and lets unselected pads in
// database 0 decide which codes are shared. A shared code must keep its definition for those pads,
// so the selection moves to a new code; an unshared one can simply be resized.
TEST_F(SwellScale, SharedDCodesGetConsecutiveNewCodesAndTheOthersChangeInPlace) {
  struct CASE {
    const char* name;
    bool d10_shared, d11_shared, d25_used, transcode_all;
    DC_RANGE range;
    int32_t selected_d10_becomes, selected_d11_becomes;
    int32_t d10_size_after;  // the definition of D10 itself
    const char* status;
  };
  // The amount of 20 is added to the aperture size, so D10 goes from 100 to 120, and the status
  // shows it as 0.00002, a million units to one. In the second case an unselected pad occupies
  // D25, so D10 and D11 go to 26 and 27.
  const CASE cases[] = {
      {"shared D10 to the first free code",
       true,
       false,
       false,
       false,
       {25, 30},
       25,
       11,
       100,
       "3 elements swelled by 0.00002. One D Code transcoded"},
      {"a used code is passed over, new codes consecutive",
       true,
       true,
       true,
       false,
       {25, 30},
       26,
       27,
       100,
       "3 elements swelled by 0.00002. 2 D Codes transcoded"},
      {"used only by the selection: in place",
       false,
       false,
       false,
       false,
       {25, 30},
       10,
       11,
       120,
       "3 elements swelled by 0.00002"},
      {"transcode all",
       false,
       false,
       false,
       true,
       {25, 30},
       25,
       26,
       100,
       "3 elements swelled by 0.00002. 2 D Codes transcoded"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // Constructed inside the loop so that the defaults return after each case and transcode all
    // does not leak into the next one.
    SETTINGS_SCOPE settings;
    const uint32_t d10 = round_aperture(10, 100), d11 = round_aperture(11, 50);
    add_pad(1, 1, 1, d10, 0, 0);
    add_pad(1, 1, 1, d10, 100, 0);
    add_pad(1, 2, 1, d11, 0, 0);
    if (c.d10_shared) add_pad(0, 3, 1, d10, 0, 0);
    if (c.d11_shared) add_pad(0, 4, 1, d11, 0, 0);
    if (c.d25_used) add_pad(0, 5, 1, round_aperture(25, 10), 0, 0);
    // Taken after the pads are placed and before the command runs, to be compared with the job
    // after Undo.
    const std::string listing = elements_listing();
    swell_scale_settings.swell_amount = 20;
    set_swell_transcode_all(c.transcode_all);
    EXPECT_TRUE(swell_selection(c.range.first, c.range.last));
    EXPECT_EQ(status_line_text, c.status);
    EXPECT_EQ(dcode_of_pads(1, 1), c.selected_d10_becomes);
    EXPECT_EQ(dcode_of_pads(1, 2), c.selected_d11_becomes);
    if (c.d10_shared) {
      EXPECT_EQ(dcode_of_pads(0, 3), 10) << "unselected pads keep their D code";
    }
    // This looks at the old table index, the next line at the code the pads now have. They are the
    // same aperture only when D10 was changed in place; otherwise the old one stays at 100 and the
    // new one has 120.
    EXPECT_EQ(apertures[d10].shape.first_size, c.d10_size_after);
    EXPECT_EQ(aperture_by_dcode(c.selected_d10_becomes)->shape.first_size, 120);
    // Databases 2 and 3 are the staging area of the command, and neither may keep a layer once it
    // is done.
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0);
    undo_last();
    EXPECT_EQ(apertures[d10].shape.first_size, 100);
    EXPECT_EQ(elements_listing(), listing) << "the elements come back with their D codes";
    undo_clear();
    clear_database(true, false);
    // Undo leaves the D codes that the command defined in the table, so clearing the elements
    // alone would carry them into the next case.
    clear_apertures();
  }
}

TEST_F(SwellScale, RefusalsChangeNothing) {
  struct CASE {
    const char* name;
    int32_t amount;
    double fx, fy;
    DC_RANGE range;
    const char* status;
  };
  // Pads lie at 10,10, so a factor of 3e9 puts x at 3e10, past the largest coordinate of
  // 1000000000. A factor of 2e7 gives a valid x of 2e8, but the aperture of 100 would become 2e9
  // and is refused instead. D25 is in use by an unselected pad, which leaves the range 25 to 25
  // without a free code.
  const CASE cases[] = {
      {"range full of used codes", 20, 1, 1, {25, 25}, "Error 63: No free D Code in the range D25-D25 for D10"},
      {"range below the first", 20, 1, 1, {30, 20}, "Error 63: No free D Code in the range D30-D20 for D10"},
      {"scale result out of range", 0, 3e9, 1, {25, 30}, "Error 60: Coordinate exceeds largest allowed value"},
      {"scale by one", 0, 1, 1, {25, 30}, "Scale by 1.0 is a null operation"},
      {"scale factor zero", 0, 0, 1, {25, 30}, "0 is not a valid scale factor"},
      {"aperture too large", 0, 2e7, 1, {25, 30}, "Error 107: Cannot scale D10"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    SETTINGS_SCOPE settings;
    TEST_FOLDER folder;
    const uint32_t d10 = round_aperture(10, 100);
    add_pad(1, 1, 1, d10, 10, 10);
    add_pad(1, 1, 1, round_aperture(11, 100), 10, 10);
    add_pad(0, 2, 1, d10, 0, 0);
    add_pad(0, 2, 1, round_aperture(25, 10), 0, 0);
    const std::string before = job_file_bytes(folder);
    swell_scale_settings.swell_amount = c.amount;
    swell_scale_settings.factor_x = c.fx;
    swell_scale_settings.factor_y = c.fy;
    // Needed for the case of the aperture that is too large: the apertures have to take part in
    // the scaling for their size to matter.
    set_scale_dcodes_too(true);
    swell_scale_settings.scale_location = 2;
    // The amount selects the command: the cases with an amount of 0 are the scale cases.
    if (c.amount != 0) swell_selection(c.range.first, c.range.last);
    else scale_selection(c.range.first, c.range.last);
    // Only the beginning is compared, because some messages go on after the text in the table,
    // such as Error 60 with the limit in brackets.
    EXPECT_EQ(status_line_text.substr(0, std::string(c.status).size()), c.status);
    EXPECT_TRUE(job_file_bytes(folder) == before);
    EXPECT_FALSE(undo_available() && c.amount == 0 && c.fx != 1) << "a refusal records nothing";
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

TEST_F(SwellScale, SwollenPolygonAreaMatchesTheExactOffsetArea) {
  // A 1000 square swelled by 200 grows 100 on each side: with round corners the corners are quarter
  // circles.
  struct CASE {
    int32_t amount;
    bool sharp;
    double area;
  };
  // Four corner squares of 100 by 100 give way to quarter circles that together make one circle of
  // radius 100, so the round result is 1440000 less about 8584. Shrinking a square leaves its
  // corners sharp, so the third case needs no correction.
  const CASE cases[] = {
      {200, false, 1200.0 * 1200.0 - (4 - M_PI) * 100.0 * 100.0},
      {200, true, 1200.0 * 1200.0},
      {-200, false, 800.0 * 800.0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << (c.sharp ? " sharp" : " round"));
    SETTINGS_SCOPE settings;
    add_polygon(1, 1, box_group(0, 0, 1000, 1000));
    const std::string listing = dump_job();
    swell_scale_settings.swell_amount = c.amount;
    set_swell_avoid_rounded_corners(c.sharp);
    EXPECT_TRUE(swell_selection(200, 250));
    // Half a percent is about 7200 here, less than the 8584 between round and sharp corners, so
    // the wrong corner style would fail.
    EXPECT_NEAR(polygon_area(1), c.area, c.area * 0.005);
    undo_last();
    // The whole dump can be compared because a polygon has no aperture, and so no new D code stays
    // behind after Undo.
    EXPECT_EQ(dump_job(), listing);
    undo_clear();
    clear_database(true, false);
  }
}

// A real pad on a bent neck 5,000 wide, swelled by minus the neck's width: the neck goes and the
// pad and the far end stay. The pad was lost ("One element swelled by -0.005" and no pad).
TEST_F(SwellScale, APadOnANeckSwelledByMinusTheNeckWidthStays) {
  // The sides of the neck run at y 690650 and 695650, which is the width of 5000. The outline then
  // bends towards the far end.
  const char* pad =
      "outline\nP 707689 711781\nP 707693 711948\nA 689331 726603 11811 ccw 700440 730614\n"
      "A 689331 726603 11811 ccw 689331 738414\nA 689331 726603 11811 ccw 677520 726603\n"
      "P 685285 715507\nP 703986 708241\nP 704153 708210\nP 704178 708220\n"
      "A 722784 693150 2500 ccw 721016 691382\nP 722784 690650\nP 943966 690650\nP 943982 690566\n"
      "P 955941 661097\nP 956080 660922\nP 956080 645865\nP 1011198 645865\nP 1011198 685235\n"
      "P 989513 685235\nP 989358 685345\nP 956272 692853\nA 952439 693150 2500 ccw 954207 694918\n"
      "P 952439 695650\nP 723820 695650\n";
  // The pad with the neck up to where its sides meet, and the far end with the bend's corner.
  const double kept = 367683748.0 + 134228 + 2034170418;
  // Half the amount comes off each side. At -5000 the two sides of the neck meet exactly, and at
  // -5001 they have passed each other by one unit.
  for (const int32_t amount : {-5000, -5001}) {
    SCOPED_TRACE(amount);
    SETTINGS_SCOPE settings;
    POLYGROUP_LIST shape;
    std::string error;
    ASSERT_TRUE(read_polygon_text(pad, shape, error)) << error;
    add_polygon(1, 1, shape.pop_front());
    swell_scale_settings.swell_amount = amount;
    EXPECT_TRUE(swell_selection(200, 250));
    // The tolerance is about 4.8 million, while the pad accounts for about 368 million of the
    // area, so a lost pad cannot pass.
    EXPECT_NEAR(polygon_area(1), kept, kept * 0.002);
    undo_clear();
    clear_database(true, false);
  }
}

// A circular polygon swells to a circle whose outline runs counter-clockwise, as every outer outline.
TEST_F(SwellScale, SwollenCircleRunsCounterClockwise) {
  for (const bool cw : {false, true}) {
    SCOPED_TRACE(cw ? "clockwise circle" : "counter-clockwise circle");
    SETTINGS_SCOPE settings;
    auto* circle = new lPOLY(0, 0, 2000);
    circle->set_orientation(cw);
    add_polygon(1, 1, new lPOLYGROUP(circle));
    swell_scale_settings.swell_amount = 200;
    EXPECT_TRUE(swell_selection(200, 250));
    const EL_BUCKET* b = element_dbs[1].layers[1].first->first;
    // Must stop the test on failure, since the cast below is valid only for a polygon bucket.
    ASSERT_EQ(b->type, EL_POLYGON);
    const lPOLY* outline = static_cast<const POLY_REC*>(b->first)->group.polygons;
    // The circle has diameter 2000, so a swell of 200 takes its radius from 1000 to 1100. The
    // signed area is positive for a counter-clockwise outline; a clockwise one would give the same
    // size with a minus sign and fail.
    EXPECT_NEAR(outline->signed_area(), M_PI * 1100.0 * 1100.0, 1e3);
    undo_clear();
    clear_database(true, false);
  }
}

// D10 belongs to the selection alone and is scaled in place, while D11 is shared with an
// unselected trace and has to move to D300. Positions are scaled about 0,0 with a factor for each
// axis, but round apertures take the X factor: 100 becomes 200 and 40 becomes 80.
TEST_F(SwellScale, ScaleMovesEveryElementAboutTheCentreAndScalesItsDCodes) {
  SETTINGS_SCOPE settings;
  const uint32_t d10 = round_aperture(10, 100), d11 = round_aperture(11, 40);
  add_pad(1, 1, 1, d10, 100, 50);
  add_trace(1, 1, 1, d11, 0, 0, 100, 0);
  add_trace(0, 2, 1, d11, 0, 0, 10, 0);  // keeps D11
  add_polygon(1, 1, box_group(0, 0, 100, 100));
  swell_scale_settings.factor_x = 2;
  swell_scale_settings.factor_y = 3;
  swell_scale_settings.scale_location = 2;
  set_scale_dcodes_too(true);
  EXPECT_TRUE(scale_selection(300, 310));
  EXPECT_EQ(status_line_text, "3 elements scaled by (2, 3). One D Code transcoded");
  int pads = 0;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) {
        if (b->type == EL_PAD) {
          ++pads;
          EXPECT_EQ((lPOINT{static_cast<PAD_REC*>(r)->x, static_cast<PAD_REC*>(r)->y}), (lPOINT{200, 150}));
          EXPECT_EQ(apertures[b->aperture].shape.first_size, 200) << "D10 scaled in place by the X factor";
          EXPECT_EQ(apertures[b->aperture].dcode, 10);
        }
        if (b->type == EL_TRACE) {
          const auto* t = static_cast<TRACE_REC*>(r);
          EXPECT_EQ(t->x2 - t->x1, 200);
          EXPECT_EQ(apertures[b->aperture].dcode, 300) << "the shared D11 is transcoded";
          EXPECT_EQ(apertures[b->aperture].shape.first_size, 80);
        }
      }
  // Guards the checks inside the loop, which would pass unseen if no pad were found.
  EXPECT_EQ(pads, 1);
  EXPECT_NEAR(polygon_area(1), 200.0 * 300.0, 1.0) << "the repaired polygon";
  // The unselected trace still uses D11, so its definition must not have changed.
  EXPECT_EQ(apertures[d11].shape.first_size, 40);
  undo_last();
  EXPECT_EQ(apertures[d10].shape.first_size, 100);
  // Counting by the old aperture index shows that the trace refers to D11 again and not to the
  // D300 made for it.
  EXPECT_EQ(records_of(1, EL_TRACE, d11), 1);
  EXPECT_EQ(records_of(1, EL_PAD, d10), 1);
}

// Elements pass through staging databases while they are swelled, so a cancel between two buckets
// could strand some there. Each pass stops at a later poll, and the element counts must come out
// the same wherever the stop falls.
TEST_F(SwellScale, EscapeAtAnyBucketLosesNoElementAndUndoGivesTheJobBack) {
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(testing::Message() << "Escape at poll " << k);
    SETTINGS_SCOPE settings;
    for (int i = 0; i < 4; ++i) {
      const uint32_t ap = round_aperture(10 + i, 100);
      add_pad(1, 1 + i, 1, ap, 0, 0);
      add_pad(0, 1 + i, 1, ap, 5, 5);  // shared: the selected pads move to new codes
      add_polygon(1, 1 + i, box_group(0, 0, 1000, 1000));
    }
    const std::string listing = elements_listing();
    ESCAPE_AT_POLL port(k);
    platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
    swell_scale_settings.swell_amount = 100;
    const bool ok = swell_selection(200, 250);
    // Put back at once, so that the checks and Undo below are not cancelled and no pointer to the
    // local port outlives the pass.
    platform::set_cancel_port(saved);
    // No poll number is tied to an outcome: the command may also finish before the k-th poll, and
    // the checks below hold for both.
    if (!ok) {
      EXPECT_EQ(status_line_text, "Aborted");
    }
    // Counted over both databases, four selected and four unselected pads make 8. Whatever is not
    // a pad counts as a polygon, so an element of an unexpected type would upset that total.
    int pads = 0, polygons = 0;
    for (int layer = 1; layer <= 4; ++layer)
      for (int db = 0; db <= 1; ++db)
        for (SUBLAYER* s = element_dbs[db].layers[layer].first; s; s = s->next)
          for (EL_BUCKET* b = s->first; b; b = b->next)
            for (EL_REC* r = b->first; r; r = r->next) (b->type == EL_PAD ? pads : polygons) += 1;
    EXPECT_EQ(pads, 8);
    EXPECT_EQ(polygons, 4);
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    // An aborted command may have recorded no step, in which case the job must already match the
    // listing without Undo.
    if (undo_available()) undo_last();
    EXPECT_EQ(elements_listing(), listing);
    undo_clear();
    clear_database(true, false);
    clear_apertures();
  }
}

namespace {

// The report file as the transcoding log sees it.
struct REPORT_RECORDER {
  // The hooks are plain function pointers and carry no object, so the recorder keeps its state in
  // static members. These outlive a test and have to be cleared before use.
  static inline std::string title, lines;
  static inline bool open = false;
  static bool open_report(const char* t, bool, const char*) {
    title = t;
    open = true;
    return true;
  }
  static bool is_open() { return open; }
  static void line(bool is_tool, int from, int to) {
    // The number is padded to the width of the format, so D10 is followed by three spaces before
    // the arrow, as the expected line has it.
    lines += str_printf(is_tool ? "T%-3d --> T%d\n" : "D%-4d --> D%d\n", from, to);
  }
  static void close(std::string& out, const char* text) {
    open = false;
    // Ends the result text the way the test expects to find it in the status line, which shows
    // that the command closed the report through this hook.
    out = std::string(text) + ". Report added";
  }
};

}  // namespace

TEST_F(SwellScale, TranscodedDCodesAreWrittenToTheReportAndASharedToolIsRefused) {
  SETTINGS_SCOPE settings;
  REPORT_RECORDER::title.clear();
  REPORT_RECORDER::lines.clear();
  model_hooks::open_report = REPORT_RECORDER::open_report;
  model_hooks::report_is_open = REPORT_RECORDER::is_open;
  model_hooks::report_renumber_line = REPORT_RECORDER::line;
  model_hooks::close_report = REPORT_RECORDER::close;
  const uint32_t d10 = round_aperture(10, 100);
  add_pad(1, 1, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, 0, 0);
  // A marker text: it survives only if the swell by 0, the default amount, returns without writing
  // to the status line.
  status_line_text = "unchanged";
  EXPECT_TRUE(swell_selection(25, 30)) << "swell by 0 does nothing";
  EXPECT_EQ(status_line_text, "unchanged");
  EXPECT_FALSE(undo_available());
  swell_scale_settings.swell_amount = 20;
  EXPECT_TRUE(swell_selection(25, 30));
  EXPECT_EQ(status_line_text, "One element swelled by 0.00002. One D Code transcoded. Report added");
  EXPECT_EQ(REPORT_RECORDER::title, "Transcoded for swelled by 0.00002");
  EXPECT_EQ(REPORT_RECORDER::lines, "D10   --> D25\n");
  undo_clear();
  clear_database(true, false);

  // An NC tool aperture that unselected elements share.
  set_dcode_shape(40, shape(SHAPE_NC_TOOL, 500, 3));
  // The amount is still 20 here. Because an unselected pad shares the tool, resizing it in place
  // is ruled out, and a tool cannot move to another code, so the command has to refuse.
  add_pad(1, 1, 1, dcode_index(40), 0, 0);
  add_pad(0, 2, 1, dcode_index(40), 0, 0);
  const std::string listing = dump_job();
  EXPECT_FALSE(swell_selection(25, 30));
  EXPECT_EQ(status_line_text, "Error 108: Cannot swell T3 (T cannot be transcoded)");
  EXPECT_EQ(dump_job(), listing);
}

TEST_F(SwellScale, TextGroupsAreScaledWithTheRestAndUndoGivesThemBack) {
  SETTINGS_SCOPE settings;
  const uint32_t d10 = round_aperture(10, 100);
  add_group(1, 1, d10, "Stroke", {{100, 0}, {200, 0}});
  add_pad(1, 1, 1, d10, 0, 0);
  const std::string listing = dump_job();
  swell_scale_settings.factor_x = swell_scale_settings.factor_y = 2;
  swell_scale_settings.scale_location = 2;
  EXPECT_TRUE(scale_selection(200, 250));
  // Doubling takes the strokes from x 100 and 200 to 200 and 400, while the pad at 0 stays and is
  // not counted. Without scaling, the stroke at 200 alone would match and give 1, so a count of 2
  // needs both to have moved.
  int moved = 0;
  for (SUBLAYER* s = element_dbs[1].layers[1].first; s; s = s->next)
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next)
        if (b->type == EL_PAD) moved += static_cast<PAD_REC*>(r)->x == 200 || static_cast<PAD_REC*>(r)->x == 400;
  EXPECT_EQ(moved, 2) << "the text's strokes moved with the pad";
  undo_last();
  EXPECT_EQ(dump_job(), listing);
}
