// Merge Collinear Traces: the cases of extending, contained, gapped and crossing traces, apertures of
// equal and different shapes, traces collinear only within the tolerance, and undo.

#include "edit/collinear_merge.h"

#include <algorithm>

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "utility/messages.h"

namespace {

// Reads table 1, the one the tests fill through add_trace(1, ...). The bucket's type is tested in
// the innermost loop condition, so buckets of other elements are passed over before any record is
// cast to TRACE_REC. The result comes in list order, which is why comparisons go through
// normalised().
std::vector<MERGE_SEGMENT> selected_traces() {
  std::vector<MERGE_SEGMENT> out;
  for (int layer = 1; layer <= element_dbs[1].highest; ++layer)
    for (SUBLAYER* s = element_dbs[1].layers[layer].first; s; s = s->next)
      for (EL_BUCKET* b = s->first; b; b = b->next)
        for (EL_REC* r = b->first; b->type == EL_TRACE && r; r = r->next) {
          const auto* t = static_cast<const TRACE_REC*>(r);
          out.push_back({t->x1, t->y1, t->x2, t->y2});
        }
  return out;
}

// The same segment either way round.
MERGE_SEGMENT normalised(MERGE_SEGMENT s) {
  // The ends are ordered by x, and by y only when the x values are equal, so a vertical trace also
  // has one fixed form. For example (1200,0)-(-100,0) becomes (-100,0)-(1200,0). The comma keeps
  // both swaps under the one condition.
  if (std::tie(s.x2, s.y2) < std::tie(s.x1, s.y1)) std::swap(s.x1, s.x2), std::swap(s.y1, s.y2);
  return s;
}

std::vector<MERGE_SEGMENT> normalised(std::vector<MERGE_SEGMENT> list) {
  // The ends have to be put in order before the sort, because swapping them changes the key the
  // list is sorted by.
  for (auto& s : list) s = normalised(s);
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
  });
  return list;
}

}  // namespace

using CollinearMerge = EditTest;

TEST_F(CollinearMerge, CasesOfTheCommand) {
  struct TRACE {
    int dcode;
    MERGE_SEGMENT s;
  };
  struct CASE {
    const char* name;
    std::vector<TRACE> traces;
    std::vector<MERGE_SEGMENT> expected;
    // Part of the expected status line, or null when nothing may merge. Null also stands for an
    // expected return value of false.
    const char* status;
  };
  // D10 and D12 are both round 100 and D11 is round 150, so it is the shape and not the D code
  // that decides whether traces may join. In the tolerance case the union box is (0,-1)-(150,1),
  // and none of the four ends is one of its corners.
  const std::vector<CASE> cases = {
      {"extending", {{10, {0, 0, 100, 0}}, {10, {100, 0, 250, 0}}}, {{0, 0, 250, 0}}, "2 traces replaced with 1"},
      {"contained", {{10, {0, 0, 100, 0}}, {10, {50, 0, 80, 0}}}, {{0, 0, 100, 0}}, "2 traces replaced with 1"},
      {"three in a row",
       {{10, {0, 0, 100, 0}}, {10, {100, 0, 200, 0}}, {10, {200, 0, 300, 0}}},
       {{0, 0, 300, 0}},
       "3 traces replaced with 1"},
      {"gap of 10", {{10, {0, 0, 100, 0}}, {10, {110, 0, 200, 0}}}, {{0, 0, 100, 0}, {110, 0, 200, 0}}, nullptr},
      {"right angle", {{10, {0, 0, 100, 0}}, {10, {100, 0, 100, 100}}}, {{0, 0, 100, 0}, {100, 0, 100, 100}}, nullptr},
      {"different sizes", {{10, {0, 0, 100, 0}}, {11, {100, 0, 200, 0}}}, {{0, 0, 100, 0}, {100, 0, 200, 0}}, nullptr},
      {"equal shapes, other D code",
       {{10, {0, 0, 100, 0}}, {12, {100, 0, 200, 0}}},
       {{0, 0, 200, 0}},
       "replaced with 1"},
      // No end lies on a corner of the union box: the extreme ends along the first trace span it.
      {"collinear within the tolerance",
       {{10, {0, 0, 100, 1}}, {10, {50, -1, 150, 0}}},
       {{0, 0, 150, 0}},
       "replaced with 1"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty job, otherwise the traces of the case before could join those
    // of this one.
    clear_database(true, false);
    set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 100));
    set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 150));
    set_dcode_shape(12, APERTURE_SHAPE(SHAPE_ROUND, 100));
    for (const TRACE& t : c.traces) add_trace(1, 1, 1, dcode_index(t.dcode), t.s.x1, t.s.y1, t.s.x2, t.s.y2);
    const bool merged = merge_collinear_traces();
    EXPECT_EQ(merged, c.status != nullptr);
    // For the refused cases the expected list is the input itself, so this also checks that the
    // traces stay as they were and stay in the selected table.
    EXPECT_EQ(normalised(selected_traces()), normalised(c.expected));
    if (c.status) EXPECT_NE(status_line_text.find(c.status), std::string::npos) << status_line_text;
    else EXPECT_EQ(status_line_text, "There were no collinear, extending traces in the selection");
  }
}

TEST_F(CollinearMerge, WithoutTracesAndOtherLayersOrLevels) {
  add_pad(1, 1, 1, round_aperture(10, 100), 0, 0);
  EXPECT_FALSE(merge_collinear_traces());
  EXPECT_EQ(status_line_text, "There were no collinear, extending traces in the selection");
  add_trace(1, 1, 1, dcode_index(10), 0, 0, 100, 0);
  // Both further traces start at (100,0), where the first one ends, and use the same aperture.
  // Only the level or the layer keeps them from being merged.
  add_trace(1, 1, 2, dcode_index(10), 100, 0, 200, 0);  // other level
  add_trace(1, 2, 1, dcode_index(10), 100, 0, 200, 0);  // other layer
  EXPECT_FALSE(merge_collinear_traces());
  EXPECT_EQ(selected_traces().size(), 3u);
}

TEST_F(CollinearMerge, UndoGivesTheBytesBack) {
  TEST_FOLDER folder;
  const uint32_t d10 = round_aperture(10, 100);
  // Twenty pieces of 100 laid end to end cover x from 0 to 2000. The vertical pair below overlaps
  // from 850 to 900 and covers y from 500 to 1200, so one command makes two merges and a single
  // undo has to take both back.
  for (int i = 0; i < 20; ++i) add_trace(1, 1, 1, d10, i * 100, 0, i * 100 + 100, 0);
  add_trace(1, 1, 1, d10, 0, 500, 0, 900);
  add_trace(1, 1, 1, d10, 0, 850, 0, 1200);
  const std::string before = job_file_bytes(folder);
  ASSERT_TRUE(merge_collinear_traces());
  EXPECT_EQ(normalised(selected_traces()), normalised({{0, 0, 2000, 0}, {0, 500, 0, 1200}}));
  undo_last();
  // Compared byte for byte and not through normalised(), which would hide a changed order or
  // direction.
  EXPECT_TRUE(job_file_bytes(folder) == before);
}

// The segments of a long random chain of overlapping pieces come back as the one segment they cover.
TEST(CollinearSegments, ChainsOfPiecesInAnyOrderBecomeOneSegmentEach) {
  std::vector<MERGE_SEGMENT> pieces;
  for (int line = 0; line < 30; ++line)
    for (int i = 0; i < 40; ++i) {
      const int32_t x = i * 1000, y = line * 5000;
      // Even pieces are 1000 long. Odd ones run backwards, reaching 100 into the piece before and
      // 200 into the one after. The last piece, i = 39, ends at 39000 + 1200 = 40200, the far end
      // expected for each line.
      pieces.push_back(i % 2 ? MERGE_SEGMENT{x + 1200, y, x - 100, y} : MERGE_SEGMENT{x, y, x + 1000, y});
    }
  std::reverse(pieces.begin() + 300, pieces.end());
  const COLLINEAR_MERGE result = merge_collinear_segments(pieces);
  EXPECT_EQ(result.replaced.size(), pieces.size());
  std::vector<MERGE_SEGMENT> expected;
  for (int line = 0; line < 30; ++line) expected.push_back({0, line * 5000, 40200, line * 5000});
  EXPECT_EQ(normalised(result.merged), normalised(expected));
}
