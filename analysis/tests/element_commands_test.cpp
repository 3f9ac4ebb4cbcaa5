// The element and marker commands as command lines through the automation link.

#include "analysis/element_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analysis_support.h"
#include "analysis/automation.h"
#include "analysis/element_records.h"
#include "analysis/tests/command_answer.h"
#include "edit/edit_engine.h"
#include "model/aperture_shapes.h"
#include "model/commit.h"
#include "model/dcode_table.h"
#include "model/dump.h"
#include "model/element_db.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/selection_filter.h"
#include "model/step_repeat.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/testing/test_files.h"
#include "view/marker_text.h"
#include "view/transform.h"

namespace {

// Database units per inch. The command files give coordinates and sizes in inches, so X0.5 becomes
// 500000 and a size of 0.01 becomes 10000.
constexpr int32_t INCH = 1000000;

// Each test writes its input files into a temporary folder, sends one command line through the
// link and then inspects the global job: databases, status line, message boxes and navigation
// state. Database 0 holds the plain elements and database 1 the selected ones. Databases 2 and 3
// hold staged work, so they must be empty again after a command, whether it succeeded, failed or
// was cancelled.
class ElementCommands : public JobTest {
 protected:
  // The command lines give bare file names, which are looked up in this folder, so it has to be
  // set before the first run().
  void SetUp() override { link.temp_folder = folder.path(); }
  // All of these are globals that outlive the fixture. A marker list, tool, filter or pending
  // cancel left here would change the outcome of whichever test runs next.
  void TearDown() override {
    review_list.reset();
    clear_navigation_state();
    reset_view_transform();
    selection_filter.restore_defaults();
    nc_tool_table.reset();
    platform::headless_cancel().reset();
    platform::headless_ui().reset();
    JobTest::TearDown();
  }
  COMMAND_ANSWER run(const std::string& line) { return send_command(link, line); }
  // Binary mode keeps the line ends exactly as given on every platform. The temporary stream
  // closes at the end of the statement, so the file is complete before a command reads it.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  // Joins the text of all boxes shown since the last reset, each followed by a newline. A test
  // that compares the whole result must therefore reset the headless UI just before its command.
  static std::string shown_text() {
    std::string out;
    for (const auto& b : platform::headless_ui().boxes()) out += b.text + "\n";
    return out;
  }
  // Every top-level record of a database.
  static size_t records_in(int database) {
    size_t n = 0;
    // Counting starts at layer 1, so a record on layer 0 would not be seen here. A repeat block is
    // not descended into, so the holes inside it are not added up.
    for (int layer = 1; layer <= MAX_LAYER; ++layer)
      for (SUBLAYER* s = element_dbs[database].layers[layer].first; s; s = s->next)
        for (EL_BUCKET* b = s->first; b; b = b->next)
          for (EL_REC* r = b->first; r; r = r->next) ++n;
    return n;
  }
  // A tool hole is described in two places that must agree: the tool table gives size and plating,
  // and the aperture shape carries the tool number in its second size. Returns the aperture index
  // that buckets use, not the D-code.
  static uint32_t tool_aperture(int32_t dcode, int tool, uint8_t type, int32_t size) {
    nc_tool_table.size[tool] = static_cast<uint32_t>(size);
    nc_tool_table.type[tool] = type;
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(dcode, s);
    return dcode_index(dcode);
  }
  // A hole of the aperture repeated 3 x 2 with steps of an inch, first at (x, y).
  static void repeated_hole(int layer, uint32_t aperture, int32_t x, int32_t y) {
    // One stored pad stands for six holes. With the pad at (0, 0) they lie at X 0, 1 and 2 inches
    // on each of the rows Y 0 and 1.
    SR_BLOCK* block = new_sr_bucket(element_dbs[0].layers[layer].sublayer_for_ordinal(1), {3, 2, INCH, INCH, 7});
    PAD_REC pad;
    pad.x = x, pad.y = y;
    push_new_bucket(block, EL_PAD, aperture)->add_copy(&pad);
  }
  static std::vector<lPOINT> pad_points(int database, int layer) {
    std::vector<lPOINT> out;
    // Pads inside a repeat block are not among these records, so tests look for the block itself
    // separately.
    for (const DBP& ref : layer_records(database, layer, EL_PAD)) {
      const auto* pad = static_cast<const PAD_REC*>(ref.record);
      out.push_back({pad->x, pad->y});
    }
    // Sorting by X and then Y lets a test list its expected points without depending on the order
    // in which buckets were filled.
    std::sort(out.begin(), out.end(),
              [](const lPOINT& a, const lPOINT& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return out;
  }

  TEST_FOLDER folder;
  QUOTE_DATA link;
};

}  // namespace

TEST_F(ElementCommands, InsertElementsPutsEachKindWhereItsLineSays) {
  write("insert.txt",
        "Pad, False, 0.01, X1, Y2, 1\n"
        "\n"
        "hole, True, 0.02, Plated, X0.5, Y0.25, 2, 4\n"
        "Straight, False, 0.005, X0, Y0, X1, Y0, 3\n"
        "Arc, False, 0.005, X1, Y0, X0, Y1, X0, Y0, 3\n");
  const COMMAND_ANSWER a = run("InsertElements, insert.txt");
  ASSERT_EQ(a.status, 0) << shown_text();
  // The count is of elements made, not of lines read: the hole line names layers 2 and 4 and
  // counts twice, giving 1 + 2 + 1 + 1 = 5. The blank line is skipped.
  EXPECT_EQ(status_line_text, "5 elements inserted");
  EXPECT_EQ(records_in(2) + records_in(3), 0u);

  const std::vector<DBP> pad = layer_records(0, 1, EL_PAD);
  ASSERT_EQ(pad.size(), 1u);
  EXPECT_EQ(pad_points(0, 1), (std::vector<lPOINT>{{INCH, 2 * INCH}}));
  EXPECT_EQ(apertures[pad[0].bucket->aperture].shape.type, SHAPE_ROUND);
  EXPECT_EQ(apertures[pad[0].bucket->aperture].shape.first_size, 10000);

  // A selected line goes into the selected database of every listed layer.
  for (int layer : {2, 4}) {
    const std::vector<DBP> hole = layer_records(1, layer, EL_PAD);
    ASSERT_EQ(hole.size(), 1u) << layer;
    // The aperture of a hole only refers to a tool, so size and plating are read back through the
    // tool: 0.02 inch is 20000 units.
    const NC_TOOL tool = NC_TOOL::from_shape(apertures[hole[0].bucket->aperture].shape);
    EXPECT_EQ(tool.size, 20000);
    EXPECT_EQ(tool.type, TOOL_PLATED);
    EXPECT_EQ(pad_points(1, layer), (std::vector<lPOINT>{{INCH / 2, INCH / 4}}));
  }
  const std::vector<DBP> trace = layer_records(0, 3, EL_TRACE);
  ASSERT_EQ(trace.size(), 1u);
  const auto* t = static_cast<const TRACE_REC*>(trace[0].record);
  EXPECT_EQ((POINT_PAIR{t->x1, t->y1, t->x2, t->y2}), (POINT_PAIR{0, 0, INCH, 0}));
  const std::vector<DBP> arc = layer_records(0, 3, EL_ARC);
  ASSERT_EQ(arc.size(), 1u);
  // The arc line gives start (1, 0), end (0, 1) and centre (0, 0), so both ends lie one inch from
  // the centre.
  EXPECT_EQ(static_cast<const ARC_REC*>(arc[0].record)->arc.radius, INCH);
}

TEST_F(ElementCommands, ABadLineCommitsNothingAndLeavesNothingForTheNextCommand) {
  // These valid lines come before the bad one, so elements have already been staged when the error
  // is met and the command has something to undo.
  const std::string good = "Pad, False, 0.01, X0, Y0, 1\nPad, False, 0.01, X1, Y0, 1\n";
  const char* const bad_lines[] = {
      "Polygon, False, 0.01, X0, Y0, 1",              // a kind that cannot be inserted
      "Path, False, 0.01, X0, Y0, 1",                 //
      "Circle, False, 0.01, X0, Y0, 1",               // no kind
      "Pad, on, 0.01, X0, Y0, 1",                     // booleans are exact
      "Pad, False, -0.01, X0, Y0, 1",                 // negative size
      "Pad, False, 0.01, 0, 0, 1",                    // no X/Y letters
      "Pad, False, 0.01, X0, Y0",                     // no layers
      "Pad, False, 0.01, X0, Y0, 1-x",                // not a layer set
      "Pad, False, 0.01, X0, Y0, 256",                // past the last layer
      "Hole, False, 0.01, ?, X0, Y0, 1",              // undefined tool type
      "Straight, False, 0.01, X0, Y0, X0, Y0, 1",     // zero length
      "Arc, False, 0.01, X1, Y0, X0, Y2, X0, Y0, 1",  // ends not on one circle
      "Pad, False, 0.01, X2000, Y0, 1",               // out of range
  };
  // This pad keeps the job from being empty. Its size of 30000 matches no size in the files, so
  // the apertures for the good lines have to be created and would show in the dump if left behind.
  const uint32_t d11 = round_aperture(11, 30000);
  add_pad(0, 9, 1, d11, 0, 0);
  for (const char* bad : bad_lines) {
    // Taken anew each round, because the successful insert of one.txt at the end of the previous
    // round may leave its aperture in the job even though its pad is deleted.
    const std::string before = dump_job();
    // The Via hole makes the command create a tool as well as apertures before it fails. The valid
    // line after the bad one would show up if reading went on and committed the rest.
    write("bad.txt", good + "Hole, False, 0.02, Via, X2, Y0, 1\n" + bad + "\nPad, False, 0.01, X3, Y0, 1\n");
    platform::headless_ui().reset();
    const COMMAND_ANSWER a = run("InsertElements, bad.txt");
    EXPECT_EQ(a.status, QUOTE_ERROR) << bad;
    // The box repeats the command line, then gives the full path and the offending line unchanged.
    // Comparing the whole text also proves that only the first bad line is reported.
    EXPECT_EQ(shown_text(), "InsertElements, bad.txt\nError in file '" + (folder / "bad.txt") + "':\n" + bad + "\n")
        << bad;
    // Nothing staged, and no aperture or tool made for the earlier lines is left behind.
    EXPECT_EQ(dump_job(), before) << bad;
    EXPECT_EQ(records_in(1) + records_in(2) + records_in(3), 0u) << bad;

    // The earlier lines of the failed file must not ride along with the next commit.
    write("one.txt", "Pad, False, 0.01, X5, Y5, 7\n");
    ASSERT_EQ(run("InsertElements, one.txt").status, 0) << bad;
    // The two are the layer 9 pad and the one just inserted. If the two pads and the hole staged
    // from bad.txt had survived, the count would be 5.
    EXPECT_EQ(records_in(0), 2u) << bad;
    EXPECT_EQ(pad_points(0, 7), (std::vector<lPOINT>{{5 * INCH, 5 * INCH}})) << bad;
    // Removes the pad again so that the next round also starts with the layer 9 pad alone and can
    // expect the same count of 2.
    apply_to_records(layer_records(0, 7, EL_PAD), LAYER_SET::single(7), EDIT_DELETE, 2);
  }
}

TEST_F(ElementCommands, EscapeDuringInsertElementsAnswersCancelledWithStagingEmpty) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Pad, False, 0.01, X" + std::to_string(i) + ", Y0, 1\n";
  write("many.txt", text);
  const std::string before = dump_job();
  // The request is pending before the command starts, so the outcome does not depend on timing.
  platform::headless_cancel().request_cancel();
  const COMMAND_ANSWER a = run("InsertElements, many.txt");
  EXPECT_EQ(a.status, QUOTE_CANCELLED);
  EXPECT_EQ(records_in(0) + records_in(1) + records_in(2) + records_in(3), 0u);
  EXPECT_EQ(dump_job(), before);
  // The command must use up the request it answered; one left pending would cancel the following
  // command too.
  EXPECT_TRUE(platform::headless_cancel().is_clean());
}

TEST_F(ElementCommands, EscapeDuringAHoleWalkAnswersCancelledAndMovesNothing) {
  const uint32_t plated = tool_aperture(20, 1, TOOL_PLATED, 10000);
  add_pad(0, 1, 1, plated, INCH, 0);
  add_pad(0, 1, 1, plated, 2 * INCH, 0);
  write("holes.txt", "X1, Y0\n");
  // Without the cancel both lines would change the job: the first would move both plated holes to
  // layer 2, the second would delete the hole at (1, 0).
  for (const char* line : {"TransferHoles, P, 1, 2", "DeleteHoles, 0.01, 1, holes.txt"}) {
    // Requested again for each line, since the previous command consumed its request.
    platform::headless_cancel().request_cancel();
    EXPECT_EQ(run(line).status, QUOTE_CANCELLED) << line;
    EXPECT_EQ(pad_points(0, 1), (std::vector<lPOINT>{{INCH, 0}, {2 * INCH, 0}})) << line;
    EXPECT_EQ(records_in(0), 2u) << line;
    EXPECT_EQ(records_in(2) + records_in(3), 0u) << line;
  }
}

TEST_F(ElementCommands, InsertFrameSizedContourDrawsTheFrameOnTheNamedLayersOrEveryLayerWithElements) {
  const uint32_t d10 = round_aperture(10, 1000);
  add_pad(0, 2, 1, d10, 0, 0);
  add_pad(0, 5, 1, d10, 0, 0);
  lRECT frame;
  // Read while the job holds only the two pads, so the expected rectangle cannot be influenced by
  // the contours drawn later.
  ASSERT_TRUE(view_hooks::job_frame(frame));
  // Layer 0 means the same as All here: each layer that already holds elements, which are 2 and 5.
  // A named layer gets the contour even when it is empty, like 9. A line width of 0 gives a
  // polygon aperture instead of a round one.
  struct CASE {
    const char* line;
    std::vector<int> layers;  // layers that get the four sides
    uint8_t aperture_shape;
  } cases[] = {
      {"InsertFrameSizedContour, All, 0.01", {2, 5}, SHAPE_ROUND},
      {"InsertFrameSizedContour, 0, 0.01", {2, 5}, SHAPE_ROUND},
      {"InsertFrameSizedContour, 9, 0", {9}, SHAPE_POLYGON},
  };
  for (const CASE& c : cases) {
    ASSERT_EQ(run(c.line).status, 0) << c.line << shown_text();
    // Runs over layer 0 as well, so that a contour drawn on a wrong layer is noticed wherever it
    // lands.
    for (int layer = 0; layer <= MAX_LAYER; ++layer) {
      const std::vector<DBP> sides = layer_records(0, layer, EL_TRACE);
      const bool expected = std::find(c.layers.begin(), c.layers.end(), layer) != c.layers.end();
      ASSERT_EQ(sides.size(), expected ? 4u : 0u) << c.line << " layer " << layer;
      if (!expected) continue;
      // Grown over both ends of all four sides. Together with the check that each side is
      // horizontal or vertical, a box equal to the frame shows that the sides reach its full
      // extent.
      lRECT box = lRECT::empty();
      for (const DBP& s : sides) {
        const auto* t = static_cast<const TRACE_REC*>(s.record);
        box.extend(t->x1, t->y1);
        box.extend(t->x2, t->y2);
        EXPECT_TRUE(t->x1 == t->x2 || t->y1 == t->y2) << c.line;
        EXPECT_EQ(apertures[s.bucket->aperture].shape.type, c.aperture_shape) << c.line;
      }
      EXPECT_EQ(box, frame) << c.line;
    }
    // Deletes the sides again; otherwise the next case would find more than four traces, and layer
    // 9 would count as a layer with elements.
    for (int layer : c.layers)
      apply_to_records(layer_records(0, layer, EL_TRACE), LAYER_SET::single(layer), EDIT_DELETE, 2);
  }
}

TEST_F(ElementCommands, DeleteHolesDeletesExactlyTheListedHolesOfTheSize) {
  // Only this tool has the size 0.01 inch named in the command. The round aperture has the same
  // diameter but is no tool, so its pad must stay although its position is listed.
  const uint32_t small = tool_aperture(20, 1, TOOL_PLATED, 10000);
  const uint32_t large = tool_aperture(21, 2, TOOL_PLATED, 20000);
  const uint32_t round = round_aperture(10, 10000);
  add_pad(0, 3, 1, small, INCH, INCH / 2);
  add_pad(0, 3, 1, small, 2 * INCH, INCH / 2);
  add_pad(0, 3, 1, small, 3 * INCH, INCH / 2);
  add_pad(0, 3, 1, large, 4 * INCH, INCH / 2);
  add_pad(0, 3, 1, round, 5 * INCH, INCH / 2);  // a flash, not a hole
  add_pad(0, 4, 1, small, INCH, INCH / 2);      // another layer
  repeated_hole(3, small, 0, 0);                // 3 x 2 at (0..2, 0..1) inch
  write("holes.txt",
        "X1, Y0.5\n"
        "X2.000001, Y0.5\n"  // one database unit off
        "X4, Y0.5\n"         // another size
        "X5, Y0.5\n"
        "X0, Y0\nX1, Y0\nX2, Y0\nX0, Y1\nX1, Y1\nX2, Y1\n");  // every repeat of the block
  ASSERT_EQ(run("DeleteHoles, 0.01, 3, holes.txt").status, 0) << shown_text();
  // Only the hole at (1, 0.5) is gone. Positions must match exactly: the file lists X 2000001, so
  // the hole at X 2000000 stays.
  EXPECT_EQ(
      pad_points(0, 3),
      (std::vector<lPOINT>{{2 * INCH, INCH / 2}, {3 * INCH, INCH / 2}, {4 * INCH, INCH / 2}, {5 * INCH, INCH / 2}}));
  EXPECT_EQ(pad_points(0, 4).size(), 1u);
  // The block keeps its hole: one repeat cannot go without the others.
  size_t blocks = 0;
  for (EL_BUCKET* b = element_dbs[0].layers[3].first->first; b; b = b->next) blocks += b->type == EL_SR_BLOCK;
  EXPECT_EQ(blocks, 1u);
  // The layer's contents have changed, so polygons cached from them must be marked as out of date.
  EXPECT_TRUE(layer_poly_cache_invalid);

  // A file with a bad line deletes nothing.
  write("bad.txt", "X3, Y0.5\nX2, Y0.5\n3, 0.5\n");
  // The two valid lines at the top of bad.txt name existing holes, so deleting while still reading
  // would change this dump.
  const std::string before = dump_job();
  EXPECT_EQ(run("DeleteHoles, 0.01, 3, bad.txt").status, QUOTE_ERROR);
  // Searches for the message instead of comparing everything, because the boxes are not reset
  // between the two commands.
  EXPECT_NE(shown_text().find("Error in file '" + (folder / "bad.txt") + "':\n3, 0.5"), std::string::npos);
  EXPECT_EQ(dump_job(), before);
}

TEST_F(ElementCommands, TransferHolesMovesTheHolesOfOnePlatingToTheTargetLayer) {
  // The plating can be given as a word or as its first letter. The pad at 3 inches is a plain
  // flash and stays on layer 1 in every case.
  struct CASE {
    const char* line;
    std::vector<lPOINT> left_on_1, on_2;
  } cases[] = {
      {"TransferHoles, P, 1, 2", {{2 * INCH, 0}, {3 * INCH, 0}}, {{INCH, 0}}},
      {"TransferHoles, Non-plated, 1, 2", {{INCH, 0}, {3 * INCH, 0}}, {{2 * INCH, 0}}},
      {"TransferHoles, n, 1, 2", {{INCH, 0}, {3 * INCH, 0}}, {{2 * INCH, 0}}},
  };
  for (const CASE& c : cases) {
    // Each case needs the full set of holes, so the job is emptied and rebuilt before every
    // command.
    clear_database(true, false);
    const uint32_t plated = tool_aperture(20, 1, TOOL_PLATED, 10000);
    const uint32_t non_plated = tool_aperture(21, 2, TOOL_NON_PLATED, 12000);
    const uint32_t round = round_aperture(10, 10000);
    add_pad(0, 1, 1, plated, INCH, 0);
    add_pad(0, 1, 1, non_plated, 2 * INCH, 0);
    add_pad(0, 1, 1, round, 3 * INCH, 0);
    repeated_hole(1, plated, 0, 5 * INCH);
    ASSERT_EQ(run(c.line).status, 0) << c.line << shown_text();
    std::vector<lPOINT> on_1 = pad_points(0, 1);
    EXPECT_EQ(on_1, c.left_on_1) << c.line;
    EXPECT_EQ(pad_points(0, 2), c.on_2) << c.line;
    // The repeat block stays on layer 1 even when its hole has the plating asked for, and it is
    // not counted in the status line below.
    EXPECT_EQ(element_dbs[0].layers[1].first->first->type, EL_SR_BLOCK) << c.line;
    EXPECT_EQ(status_line_text, "One element transferred") << c.line;
  }
}

TEST_F(ElementCommands, DeleteSelectedAndRemoveRedundantElementsDeleteOnlyWhatTheyReport) {
  const uint32_t d10 = round_aperture(10, 10000);
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(1, 1, 1, d10, INCH, 0);
  add_pad(1, 2, 1, d10, INCH, 0);
  // Empties the selected database on all layers, here 1 and 2, and leaves the unselected pad
  // alone.
  ASSERT_EQ(run("DeleteSelected").status, 0);
  EXPECT_EQ(records_in(1), 0u);
  EXPECT_EQ(pad_points(0, 1), (std::vector<lPOINT>{{0, 0}}));

  // A duplicate pad is redundant; the other layer's lone pad is not.
  add_pad(0, 1, 1, d10, 0, 0);
  add_pad(0, 2, 1, d10, INCH, 0);
  const COMMAND_ANSWER a = run("RemoveRedundantElements, 1-2");
  ASSERT_EQ(a.status, 0) << shown_text();
  // Each deleted element is reported as layer, kind and position in inches. Of two identical pads
  // one is reported and one kept.
  EXPECT_EQ(a.text, "1, Pad, 0, 0\n");
  EXPECT_EQ(pad_points(0, 1).size(), 1u);
  EXPECT_EQ(pad_points(0, 2).size(), 1u);
  // The search must not leave anything selected behind.
  EXPECT_EQ(records_in(1), 0u);

  // A layer named by number is searched and cleaned also when it is hidden.
  add_pad(0, 3, 1, d10, 0, INCH);
  add_pad(0, 3, 1, d10, 0, INCH);
  // Clears just the visibility bit and keeps the other state bits of the layer.
  layer_attrs[3].cfg.state &= static_cast<uint8_t>(~LAYER_VISIBLE);
  const COMMAND_ANSWER hidden = run("RemoveRedundantElements, 3");
  ASSERT_EQ(hidden.status, 0) << shown_text();
  EXPECT_EQ(hidden.text, "3, Pad, 0, 1\n");
  EXPECT_EQ(pad_points(0, 3).size(), 1u);
  EXPECT_EQ(records_in(1), 0u);
}

// The first line of the file is the title, commas included. Each further line is layer, kind,
// coordinates and an optional note; blank lines are skipped.
TEST_F(ElementCommands, ShowErrorsLoadsTheMarkersAndABadLineLoadsNone) {
  write("review.txt",
        "Clearance, rev B\n"
        "3, Position, 1, 2, Pad, too close\n"
        "\n"
        "4, arrow, 0, 0, 0.5, 1\n");
  ASSERT_EQ(run("ShowErrors, True, review.txt").status, 0) << shown_text();
  ASSERT_TRUE(review_list);
  EXPECT_EQ(review_list->title, "Clearance, rev B");
  EXPECT_EQ(status_line_text, "Clearance, rev B");
  ASSERT_EQ(review_list->markers.size(), 2u);
  EXPECT_EQ(review_list->markers[0].layer, 3);
  // Everything after the coordinates belongs to the note, so a comma in it does not start a new
  // field.
  EXPECT_EQ(review_list->markers[0].note, "Pad, too close");
  EXPECT_EQ(review_list->markers[0].position(), (lPOINT{INCH, 2 * INCH}));
  EXPECT_EQ(review_list->markers[1].ends(), (POINT_PAIR{0, 0, INCH / 2, INCH}));
  ASSERT_TRUE(marker_set);
  EXPECT_EQ(marker_set->markers.size(), 2u);
  EXPECT_EQ(nav_state.mode, NAV_MARKERS);

  // In order: layer below and above the range, unknown kind, an arrow with one point instead of
  // two, a missing Y, a coordinate out of range, and no layer.
  const char* const bad_lines[] = {"0, Position, 1, 2", "256, Position, 1, 2",  "3, Circle, 1, 2", "3, Arrow, 1, 2",
                                   "3, Position, 1",    "3, Position, 2000, 0", "Position, 1, 2"};
  for (const char* bad : bad_lines) {
    // A valid marker precedes the bad line, so a list kept half loaded would be noticed.
    write("bad.txt", std::string("Title\n3, Position, 1, 2\n") + bad + "\n");
    platform::headless_ui().reset();
    EXPECT_EQ(run("ShowErrors, True, bad.txt").status, QUOTE_ERROR) << bad;
    EXPECT_EQ(shown_text(), std::string("ShowErrors, True, bad.txt\nProblem in ShowErrors file:\n") + bad + "\n");
    // The list loaded from review.txt is gone too: a failed load leaves no markers at all instead
    // of keeping the earlier ones.
    EXPECT_FALSE(review_list) << bad;
  }
  // A second list replaces the first, title and all, while the markers window stays open.
  write("second.txt", "Width\n2, Line, 0, 0, 1, 0\n");
  ASSERT_EQ(run("ShowErrors, True, review.txt").status, 0);
  ASSERT_EQ(run("ShowErrors, True, second.txt").status, 0);
  ASSERT_TRUE(marker_set);
  EXPECT_EQ(marker_set->title, "Width");
  ASSERT_EQ(marker_set->markers.size(), 1u);
  EXPECT_EQ(marker_set->markers[0].kind, MARKER_LINE);
  // Switching off needs no file name and drops the list.
  ASSERT_EQ(run("ShowErrors, False").status, 0);
  EXPECT_FALSE(review_list);
}

TEST_F(ElementCommands, ShowNextErrorGoesToTheMarkerOnItsLayer) {
  // The screen size has to be set before the pixel scale is updated from it. The view then starts
  // at the origin, so the move to the marker is visible in the centre.
  set_screen_size(1000, 800);
  view_window.update_pixel_scale();
  view_window.set_centre(0, 0);
  ASSERT_EQ(run("ShowNextError, 7, Position, 1.5, -2, Spacing 0.004, below 0.005").status, 0) << shown_text();
  EXPECT_EQ(status_line_text, "Spacing 0.004, below 0.005");
  // Going to a marker also narrows the filter to its layer, which takes both the layer number and
  // the cleared all-layers flag.
  EXPECT_EQ(selection_filter.layer, 7);
  EXPECT_EQ(selection_filter.all_layers, 0);
  // X 1.5 inches is 1500000 units, written as 3 * INCH / 2 to stay in whole numbers.
  EXPECT_EQ(view_window.centre_x, 3 * INCH / 2);
  EXPECT_EQ(view_window.centre_y, -2 * INCH);
}

TEST_F(ElementCommands, BadArgumentsAnswerFiveAndChangeNothing) {
  const uint32_t plated = tool_aperture(20, 1, TOOL_PLATED, 10000);
  // One plain and one selected hole give the commands something to change, should one of them act
  // before checking its arguments.
  add_pad(0, 1, 1, plated, 0, 0);
  add_pad(1, 1, 1, plated, INCH, 0);
  // Lists the position of an existing hole, so the DeleteHoles lines fail on their arguments and
  // not for want of a match.
  write("holes.txt", "X0, Y0\n");
  const char* const lines[] = {
      "InsertElements",
      "InsertElements, missing.txt",
      "InsertElements, holes, txt",  // a comma splits the name
      "InsertFrameSizedContour",
      "InsertFrameSizedContour, 256, 0.01",
      "InsertFrameSizedContour, Some, 0.01",
      "InsertFrameSizedContour, 1, -0.01",
      "DeleteHoles, 0.01, 1",
      "DeleteHoles, 0.01, 0, holes.txt",
      "DeleteHoles, wide, 1, holes.txt",
      "DeleteHoles, -0.01, 1, holes.txt",
      "TransferHoles, X, 1, 2",
      "TransferHoles, P, 1",
      "TransferHoles, P, 1, 300",
      "RemoveRedundantElements",
      "RemoveRedundantElements, 1-x",
      "ShowErrors, on, holes.txt",
      "ShowErrors, True",
      "ShowNextError",
      "ShowNextError, 0, Position, 1, 1",
      "ShowNextError, 1, Circle, 1, 1",
      "ShowNextError, 1, Position, 1",
  };
  // One dump serves for all lines, because none of them may change the job.
  const std::string before = dump_job();
  for (const char* line : lines) {
    platform::headless_ui().reset();
    EXPECT_EQ(run(line).status, QUOTE_ERROR) << line;
    EXPECT_EQ(dump_job(), before) << line;
    EXPECT_EQ(records_in(2) + records_in(3), 0u) << line;
    // Each failure shows exactly one box; the reset before the command keeps earlier ones out of
    // the count.
    EXPECT_EQ(platform::headless_ui().boxes().size(), 1u) << line;
  }
}
