// Every edit followed by its undo gives the job back: its listing, with the selection aside, on a
// copper layer with dark and clear levels and on an NC drill layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tests/camtool_edit_support.h"

namespace {

// Two tools, the first used by three hits, the second by two; coordinates in inches.
std::string write_drill_file(const TEST_FOLDER& folder) {
  const std::string path = folder / "holes.drl";
  std::ofstream(path) << "M48\nINCH,TZ\nT1C0.028\nT2C0.040\n%\nG90\nT1\nX0.1Y0.1\nX0.2Y0.1\nX0.3Y0.1\n"
                         "T2\nX0.1Y0.3\nX0.4Y0.3\nM30\n";
  return path;
}

// The listing from its first line on, selected elements listed as unselected, sorted. Apertures
// are listed whether used or not: an undo takes away the D codes its edit defined.
std::vector<std::string> listing_without_selection(const std::string& out) {
  const size_t start = out.find("UNITS ");
  std::istringstream in(start == std::string::npos ? std::string() : out.substr(start));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("EL db=1 ", 0) == 0) line[6] = '0';
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> listing_of(const std::string& job) {
  const CAMTOOL_RESULT r = camtool_run({"load", job, "--dump"});
  EXPECT_EQ(r.status, 0) << r.err;
  return listing_without_selection(r.out);
}

CAMTOOL_RESULT run_edit_dump(const std::vector<std::string>& op, const std::string& job, const std::string& select,
                             bool undo) {
  camtool::ARGS args{"edit"};
  args.insert(args.end(), op.begin(), op.end());
  args.insert(args.end(), {job, "--select", select, "--dump"});
  if (undo) args.push_back("--undo");
  return camtool_run(args);
}

std::string tool_line(const std::vector<std::string>& listing, const std::string& tool) {
  for (const std::string& line : listing)
    if (line.rfind("TOOL " + tool + " ", 0) == 0) return line;
  return {};
}

}  // namespace

TEST(CamtoolEditUndo, EveryEditFollowedByItsUndoGivesTheJobBack) {
  TEST_FOLDER folder;
  // Layer 1: traces, an arc, pads of six apertures and a dark region with a clear cut-out; layer 2:
  // the drill file's five hits.
  const std::string job = make_job(folder, {"2-13-2_Polarities_and_Apertures.gbr", write_drill_file(folder)});
  const std::string separated = folder / "separated.bin";
  ASSERT_EQ(run_edit({"separate", "1"}, job, "", separated).status, 0);
  const struct {
    std::vector<std::string> op;
    const char* select;
    bool on_separated;
  } cases[] = {
      {{"scale", "2,2", "center", "200-250"}, "layers:1", false},
      {{"scale", "2,2", "center", "200-250"}, "layers:2", false},
      {{"scale", "2,3", "origin", "keep"}, "layers:1", false},
      {{"swell", "5000", "200-250"}, "layers:1", false},
      {{"swell", "-2000", "200-250"}, "layers:1", false},
      // Part of the pads of each D code: the swelled ones get new D codes.
      {{"swell", "5000", "200-250"}, "window:0,0,800000,800000", false},
      {{"swell", "5000", "200-250"}, "layers:2", false},
      {{"swell", "-2000", "200-250"}, "layers:2", false},
      {{"rotate", "0,0", "30"}, "layers:1", false},
      {{"rotate", "0,0", "90"}, "layers:2", false},
      {{"mirror", "x", "1000,0"}, "layers:1", false},
      {{"mirror", "y", "0,1000"}, "layers:2", false},
      {{"move", "1000,2000"}, "layers:1", false},
      {{"move", "-3000,500"}, "layers:2", false},
      // A window across the middle of the copper layer: it cuts traces, pads and the region.
      {{"clip", "600000,300000,1000000,1200000"}, "layers:1", false},
      {{"clip-replace", "600000,300000,1000000,1200000"}, "layers:1", false},
      // Polygons To F defines the F D codes.
      {{"poly-op", "1"}, "layers:1", false},
      {{"trim", "250000", "250000", "50"}, "layers:1", false},
      {{"separate", "1"}, "none", false},
      {{"combine", "1"}, "none", true},
      {{"sr-new", "3,2", "50000,60000", "steps", "copies"}, "layers:1", false},
      {{"sr-new", "2,2", "50000,60000", "steps", "blocks"}, "layers:2", false},
      {{"sr-new", "2,3", "1000,1000", "edges", "copies"}, "layers:2", false},
  };
  for (const auto& c : cases) {
    const std::vector<std::string>& op = c.op;
    std::string name;
    for (const std::string& a : op) name += a + " ";
    SCOPED_TRACE(name + c.select);
    const std::string& in = c.on_separated ? separated : job;
    const std::vector<std::string> before = listing_of(in);
    const CAMTOOL_RESULT edited = run_edit_dump(op, in, c.select, false);
    ASSERT_EQ(edited.status, 0) << edited.err << edited.out;
    // The edit changed the job, so that its undo has something to give back.
    EXPECT_NE(listing_without_selection(edited.out), before);
    const CAMTOOL_RESULT undone = run_edit_dump(op, in, c.select, true);
    ASSERT_EQ(undone.status, 0) << undone.err << undone.out;
    EXPECT_EQ(listing_without_selection(undone.out), before);
  }
}

// A D-code scale or a swell of a drill layer changes the sizes of its own tools (no new tools);
// undo puts the sizes back.
TEST(CamtoolEditUndo, DrillToolsChangeInPlaceAndComeBack) {
  TEST_FOLDER folder;
  const std::string job = make_job(folder, {write_drill_file(folder)});
  const std::vector<std::string> before = listing_of(job);
  const std::string t1 = tool_line(before, "T1"), t2 = tool_line(before, "T2");
  ASSERT_NE(t1.find("size=28000 "), std::string::npos) << t1;
  ASSERT_NE(t2.find("size=40000 "), std::string::npos) << t2;
  const struct {
    std::vector<std::string> op;
    const char *t1, *t2;
  } cases[] = {
      {{"scale", "2,2", "center", "200-250"}, "size=56000 ", "size=80000 "},
      {{"swell", "1000", "200-250"}, "size=29000 ", "size=41000 "},
      {{"swell", "-3000", "200-250"}, "size=25000 ", "size=37000 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op[0] + " " + c.op[1]);
    const CAMTOOL_RESULT edited = run_edit_dump(c.op, job, "all", false);
    ASSERT_EQ(edited.status, 0) << edited.err;
    const std::vector<std::string> after = listing_without_selection(edited.out);
    EXPECT_NE(tool_line(after, "T1").find(c.t1), std::string::npos) << edited.out;
    EXPECT_NE(tool_line(after, "T2").find(c.t2), std::string::npos) << edited.out;
    EXPECT_EQ(tool_line(after, "T3"), "") << edited.out;
    const CAMTOOL_RESULT undone = run_edit_dump(c.op, job, "all", true);
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(listing_without_selection(undone.out), before);
  }
}

// An edit of every element of a large layer fits the default undo budget (it was lost without a
// word under the old budget).
TEST(CamtoolEditUndo, DefaultBudgetHoldsAnEditOfALargeLayer) {
  TEST_FOLDER folder;
  const std::string gerber = folder / "many.gbr";
  {
    std::ofstream out(gerber);
    out << "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\n%ADD11C,0.020*%\nD10*\n";
    // 30,000 traces and 15,000 pads.
    for (int i = 0; i < 30000; ++i)
      out << "X" << (i % 300) * 200 << "Y" << (i / 300) * 200 << "D02*X" << (i % 300) * 200 + 150 << "Y"
          << (i / 300) * 200 << "D01*\n";
    out << "D11*\n";
    for (int i = 0; i < 15000; ++i) out << "X" << (i % 150) * 400 + 100 << "Y" << (i / 150) * 400 + 100 << "D03*\n";
    out << "M02*\n";
  }
  const std::string job = make_job(folder, {gerber});
  const std::vector<std::string> before = listing_of(job);
  ASSERT_GT(before.size(), 45000u);
  const CAMTOOL_RESULT undone = run_edit_dump({"move", "1000,2000"}, job, "all", true);
  ASSERT_EQ(undone.status, 0) << undone.err;
  EXPECT_NE(undone.out.find("45000 elements"), std::string::npos) << undone.out.substr(0, 200);
  EXPECT_EQ(listing_without_selection(undone.out), before);

  // A command that changed nothing leaves nothing to undo and says so.
  const CAMTOOL_RESULT null_scale = run_edit_dump({"scale", "1,1", "center", "keep"}, job, "all", true);
  EXPECT_EQ(null_scale.status, 0) << null_scale.err;
  EXPECT_NE(null_scale.out.find("Nothing to undo"), std::string::npos) << null_scale.out.substr(0, 200);
  EXPECT_EQ(listing_without_selection(null_scale.out), before);
}
