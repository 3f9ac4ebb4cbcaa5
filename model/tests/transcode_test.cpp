/*
 * Plays a file reader that meets the same D code or tool more than once with different shapes. A
 * definition goes through define(), and stage_pad() puts an element in table 2, which makes the
 * aperture record count as used. A used record keeps its shape and a conflicting definition gets a
 * record of its own, until finish_equivalences() gives the used extras a free number and drops the
 * rest. Each renumbering arrives through a report hook in logged_lines. transcode_begin() has to
 * come first, as without a file name nothing is logged.
 */
#include "model/transcode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {

std::vector<std::string> logged_lines;

// Stands in for the report file: every renumbering line is kept, the section is always open.
void capture_report() {
  logged_lines.clear();
  model_hooks::report_is_open = [] { return true; };
  model_hooks::report_renumber_line = [](bool tool, int from, int to) {
    logged_lines.push_back((tool ? "T" : "D") + std::to_string(from) + "->" + std::to_string(to));
  };
  // Hands the closing text back unchanged, with a null text as an empty string, so that tests can
  // compare the summary itself.
  model_hooks::close_report = [](std::string& out, const char* text) { out = text ? text : ""; };
}

class Transcode : public JobTest {
 protected:
  void SetUp() override {
    capture_report();
    transcode_begin("job");
  }
  // Ending without a file name keeps later logging from writing report lines for this job.
  void TearDown() override {
    JobTest::TearDown();
    transcode_begin(nullptr);
  }

  // What a reader does for an aperture definition of the file.
  uint32_t define(int32_t dcode, const APERTURE_SHAPE& shape) {
    // The definition starts with the D code and no record; defining fills in the index that is
    // returned. The state is cleared afterwards so that the next definition does not continue this
    // one.
    current_aperture = {dcode, NO_APERTURE};
    EXPECT_TRUE(define_current_aperture(shape, true));
    const uint32_t index = current_aperture.index;
    current_aperture = {};
    return index;
  }
  // An element of the file, staged with the record in use.
  static void stage_pad(uint32_t aperture, int32_t x) { add_pad(2, 1, 1, aperture, x, 0); }

  // Counts records whose D code leads to another record. While two records share D10, the index
  // can name just one of them, so the other counts; after settling the result must be 0.
  static int records_outside_index() {
    int n = 0;
    for (int i = 0; i < APERTURE_COUNT; ++i)
      if (apertures[i].dcode != 0 && dcode_index(apertures[i].dcode) != static_cast<uint32_t>(i)) ++n;
    return n;
  }
};

const APERTURE_SHAPE round10k(SHAPE_ROUND, 10000);
const APERTURE_SHAPE square20k(SHAPE_SQUARE, 20000);

}  // namespace

TEST_F(Transcode, RedefinedUsedDcodeIsSettledOnTheFirstFreeDcodeFrom100) {
  const uint32_t first = define(10, round10k);
  stage_pad(first, 0);
  const uint32_t second = define(10, square20k);
  ASSERT_NE(second, first) << "the used record keeps its shape";
  // While the conflict is open, the latest definition is the master of the group.
  EXPECT_EQ(MasterDCode(&apertures[first]), &apertures[second]);
  stage_pad(second, 5);

  EXPECT_EQ(finish_equivalences(), 1);
  EXPECT_EQ(logged_lines, std::vector<std::string>{"D10->100"});
  // The first record keeps D10, and the second moves to D100 with its shape intact.
  EXPECT_EQ(dcode_index(10), first);
  EXPECT_EQ(dcode_index(100), second);
  EXPECT_EQ(apertures[second].shape.type, SHAPE_SQUARE);
  EXPECT_TRUE(open_equivalence_groups().empty());
  EXPECT_EQ(records_outside_index(), 0);
  EXPECT_EQ(status_line_text, "One D Code transcoded");
  EXPECT_EQ(transcode_counts.total_dcodes, 1);
}

TEST_F(Transcode, RedefinitionsThatNeedNoNewDcode) {
  {
    SCOPED_TRACE("the same shape again");
    const uint32_t first = define(10, round10k);
    stage_pad(first, 0);
    // 10005 differs from 10000 by 0.05 percent, within the tolerance, so no second record is made.
    EXPECT_EQ(define(10, APERTURE_SHAPE(SHAPE_ROUND, 10005)), first) << "equal within 0.1 percent";
    EXPECT_TRUE(open_equivalence_groups().empty());
  }
  {
    SCOPED_TRACE("an unused D code simply takes the new shape");
    const uint32_t first = define(20, round10k);
    // No pad was staged for D20, so its record can be overwritten in place without altering an
    // element.
    EXPECT_EQ(define(20, APERTURE_SHAPE(SHAPE_SQUARE, 30000)), first);
    EXPECT_EQ(apertures[first].shape.type, SHAPE_SQUARE);
  }
  {
    SCOPED_TRACE("back to the first shape: the used record is the master again");
    const uint32_t first = define(30, round10k);
    stage_pad(first, 0);
    const uint32_t second = define(30, square20k);
    stage_pad(second, 1);
    EXPECT_EQ(define(30, round10k), first);
    EXPECT_EQ(define(30, square20k), second) << "a member with the shape is found again";
  }
  // Of the three blocks above, only D30 leaves two used shapes behind, hence a single renumbering.
  EXPECT_EQ(finish_equivalences(), 1);
  EXPECT_EQ(logged_lines, std::vector<std::string>{"D30->100"});
}

TEST_F(Transcode, SettlingReusesAnUnusedEqualApertureAndDropsUnusedMembers) {
  // An aperture with the same square shape that no element uses, so its number can be taken over
  // in place of a new one from 100.
  set_dcode_shape(50, square20k);
  const uint32_t spare = dcode_index(50);
  const uint32_t first = define(10, round10k);
  stage_pad(first, 0);
  const uint32_t second = define(10, square20k);
  stage_pad(second, 1);
  define(10, APERTURE_SHAPE(SHAPE_RECT, 30000));  // a member no element uses
  define(10, round10k);

  EXPECT_EQ(finish_equivalences(), 1);
  EXPECT_EQ(logged_lines, std::vector<std::string>{"D10->50"});
  EXPECT_EQ(dcode_index(50), second);
  EXPECT_EQ(apertures[spare].dcode, 0) << "the unused aperture gave up its D code";
  EXPECT_EQ(records_outside_index(), 0);
  EXPECT_EQ(dcode_index(100), NO_APERTURE);
}

TEST_F(Transcode, FullTableAbandonsTheFileInsteadOfLeavingMembersOutsideTheIndex) {
  // Occupies each D code from 11 to 9999 with a pad count, so settling D10 finds neither a free
  // number nor an unused aperture to take over.
  for (int32_t d = 11; d <= 9999; ++d) apertures[dcode_index_or_create(d)].pad_count = 1;  // all in use
  const uint32_t first = define(10, round10k);
  stage_pad(first, 0);
  const uint32_t second = define(10, square20k);
  stage_pad(second, 1);
  // Taken after the second definition and still the same once that record is dropped, so a record
  // waiting to be settled is not part of the count.
  const int32_t dcodes_before = dcode_count;

  EXPECT_EQ(finish_equivalences(), -1);
  EXPECT_EQ(last_error_number, 7);
  EXPECT_EQ(element_dbs[2].highest, 0) << "the file's staged elements are dropped";
  EXPECT_EQ(apertures[second].dcode, 0);
  EXPECT_EQ(records_outside_index(), 0);
  EXPECT_EQ(dcode_count, dcodes_before);
  EXPECT_TRUE(open_equivalence_groups().empty());
  EXPECT_TRUE(logged_lines.empty());
}

TEST_F(Transcode, UsedToolRedefinedWithAnotherSizeMovesToTheFirstUnusedTool) {
  NC_TOOL t1{1, 40000, TOOL_PLATED};
  APERTURE_SHAPE s;
  t1.to_shape(s);
  const uint32_t first = define(10, s);
  EXPECT_EQ(nc_tool_table.size[1], 40000u);
  stage_pad(first, 0);

  NC_TOOL bigger{1, 60000, TOOL_PLATED};
  bigger.to_shape(s);
  const uint32_t second = define(10, s);
  ASSERT_NE(second, first);
  // Both definitions name T1, but its table entry must go on describing the holes already staged
  // at 40000. The size 60000 reaches the table only with T2, when the conflict is settled.
  EXPECT_EQ(nc_tool_table.size[1], 40000u) << "T1 keeps its size while its holes are in use";
  stage_pad(second, 1);

  EXPECT_EQ(finish_equivalences(), 1);
  EXPECT_EQ(logged_lines, std::vector<std::string>{"T1->2"});
  EXPECT_EQ(apertures[second].shape.tool_number(), 2);
  EXPECT_EQ(nc_tool_table.size[2], 60000u);
  EXPECT_EQ(apertures[second].dcode, 501) << "NC-tool apertures take the NC options' first new D code";
  EXPECT_EQ(status_line_text, "One Tool transcoded");
}

TEST(TranscodeLog, SummaryTextsAndTheReportSection) {
  capture_report();
  struct CASE {
    int dcodes, tools;
    bool force;
    int error;
    const char* expected;
  } cases[] = {
      {2, 1, false, 0, "2 D Codes, one Tool transcoded"},
      {0, 3, false, 0, "3 Tools transcoded"},
      {0, 0, false, 0, ""},
      {0, 0, true, 0, "Nothing transcoded"},
      {1, 0, false, 7, ""},
      {1, 0, true, 7, "One D Code transcoded"},
  };
  for (const CASE& c : cases) {
    transcode_begin("a.gbr");
    for (int i = 0; i < c.dcodes; ++i) transcode_log(0, 10 + i, 100 + i);
    for (int i = 0; i < c.tools; ++i) transcode_log(1, 1 + i, 2 + i);
    // A number mapped to itself must leave the returned total at dcodes + tools.
    transcode_log(0, 10, 10);  // no change: not counted
    last_error_number = c.error;
    std::string out;
    // The total is returned even where the text is held back: after an error the text is empty
    // unless forced, and with nothing counted only force yields a sentence. The counters start
    // again from 0 afterwards.
    EXPECT_EQ(transcode_summary(c.force, out), c.dcodes + c.tools);
    EXPECT_EQ(out, c.expected) << c.dcodes << " " << c.tools;
    EXPECT_EQ(transcode_counts.dcodes + transcode_counts.tools, 0);
  }
  // Without a name nothing is written or said, though the counters count.
  logged_lines.clear();
  transcode_begin(nullptr);
  transcode_log(0, 10, 100);
  std::string out;
  EXPECT_EQ(transcode_summary(true, out), 1);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(logged_lines.empty());
  last_error_number = 0;
  transcode_begin(nullptr);
}
