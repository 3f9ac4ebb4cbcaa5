// The D-code table without its window: list texts, row texts, the grid comparison, insert
// proposals, delete rules, the selection commands, the key map and the refresh after a change.

#include <gtest/gtest.h>

#include <algorithm>

#include "edit/aperture_shapes.h"
#include "edit/dcode_table.h"
#include "model/model_hooks.h"
#include "model/nc_tools.h"
#include "model/selection_filter.h"
#include "model/tests/model_test_support.h"
#include "model/undo.h"
#include "platform/headless/headless_ui.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

namespace {
// Rows in a vector, as a list box keeps them.
class MEMORY_LIST : public DC_LIST_BASE {
 public:
  MEMORY_LIST() : DC_LIST_BASE(0) {}
  void reset_content() override { rows.clear(); }
  void set_redraw(bool) override {}
  // Gives -1 for an empty list, so loops that run up to and including this row make no pass.
  int last_row() const override { return static_cast<int>(rows.size()) - 1; }
  int selected_count() const override {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const ROW& r) { return r.selected; }));
  }
  // Appends without sorting or looking for a duplicate, so the order of the rows is the order of
  // the calls.
  int add_dcode(int32_t d) override {
    rows.push_back({d, false});
    return last_row();
  }
  // Returns the existing row if there is one, so a D code never gets a second row this way. A code
  // without an aperture gets default_row and no new row. Otherwise a row is inserted at its sorted
  // place, unselected, and the rows below move down by one while the caret number stays as it was.
  int row_for_code(int32_t d) override {
    if (const int row = row_of_dcode(d); row >= 0) return row;
    if (!aperture_by_dcode_checked(d)) return default_row;
    const int row = sorted_insert_row(*this, d);
    rows.insert(rows.begin() + row, ROW{d, false});
    return row;
  }
  bool is_selected(int row) const override { return rows[row].selected; }
  int caret_row() const override { return caret; }
  void set_caret_row(int row) override { caret = row; }
  // The row must exist, as nothing is checked here. The caret is not adjusted, so it may point at
  // another D code or past the end afterwards.
  void delete_row(int row) override { rows.erase(rows.begin() + row); }
  void set_selected(int row, bool on) override { rows[row].selected = on; }
  // Clears every row first, then clamps a row past the end: with three rows, select_only(5)
  // selects row 2. In an empty list the clamp gives -1, so nothing is selected and the caret goes
  // to 0. A preview is counted in either case.
  void select_only(int row) override {
    for (ROW& r : rows) r.selected = false;
    row = std::min(row, last_row());
    if (row >= 0) rows[row].selected = true;
    caret = std::max(row, 0);
    ++previews;
  }
  // Any row outside the list reads as D code 0, which covers a caret of -1 or one left behind by a
  // deletion.
  int32_t dcode_at(int row) const override { return row >= 0 && row <= last_row() ? rows[row].dcode : 0; }
  int row_of_dcode(int32_t d) const override {
    for (int row = 0; row <= last_row(); ++row)
      if (rows[row].dcode == d) return row;
    return -1;
  }
  void refresh_caret_row() override {}
  void select_all() override {
    for (ROW& r : rows) r.selected = true;
  }
  void notify_preview() override { ++previews; }

  // The result follows row order, not the order of picking: after select({12, 10}) on sorted rows
  // it is 10, 12.
  std::vector<int32_t> selected() const {
    std::vector<int32_t> out;
    for (const ROW& r : rows)
      if (r.selected) out.push_back(r.dcode);
    return out;
  }
  // Replaces the whole selection and puts the caret on the first D code named, so the order of the
  // arguments matters. The list must not be empty, since its first element is read. A first code
  // without a row leaves the caret at -1.
  void select(std::initializer_list<int32_t> dcodes) {
    for (ROW& r : rows) r.selected = std::find(dcodes.begin(), dcodes.end(), r.dcode) != dcodes.end();
    caret = row_of_dcode(*dcodes.begin());
  }

  struct ROW {
    int32_t dcode;
    bool selected;
  };
  std::vector<ROW> rows;
  int caret = 0;
  int previews = 0;
};

class DcodeTableTest : public JobTest {
 protected:
  // Interactive for the life of the fixture object, as several tests read the message boxes that
  // the commands raise.
  MESSAGES_MODE_SCOPE interactive_{MESSAGES_INTERACTIVE};
  platform::HEADLESS_UI& ui = platform::headless_ui();

  // Puts back the globals the tests change. The hooks matter most: they hold lambdas that refer to
  // local variables of the finished test, so a call to one in a later test would use dead memory.
  void TearDown() override {
    ui.reset();
    last_error_number = 0;
    dcode_table_hooks = {};
    rounded_ends_ok = false;
    selection_filter.restore_defaults();
    JobTest::TearDown();
  }
  // Round D codes of the sizes; a nonzero pad count marks the ones in used.
  void define(std::initializer_list<std::pair<int32_t, int32_t>> dcodes, std::initializer_list<int32_t> used = {}) {
    clear_database(true, false);
    // D10 is looked up straight after the clear and removed, so the table ends up with exactly the
    // D codes given.
    remove_aperture(aperture_by_dcode(10));
    for (const auto& [d, size] : dcodes) set_dcode_shape(d, APERTURE_SHAPE(SHAPE_ROUND, size));
    // No pad is added to the database. The table rules under test go by the counts in the aperture
    // record, so one nonzero count is enough to make a D code used.
    for (int32_t d : used) aperture_by_dcode(d)->pad_count = 1;
    // The rows are rebuilt last, from the finished table, and start out unselected.
    list.reset_content();
    list.fill_all();
  }
  std::vector<int32_t> defined() const {
    std::vector<int32_t> out;
    DCODE_ITER it;
    while (it.next()) out.push_back(it.record->dcode);
    return out;
  }
  // An empty string stands for no box, because back() on an empty vector is undefined.
  std::string last_box() const { return ui.boxes().empty() ? std::string() : ui.boxes().back().text; }

  MEMORY_LIST list;
};
}  // namespace

TEST_F(DcodeTableTest, ListTextParsesRangesAllAndRefusesBadEnds) {
  define({{10, 100}, {11, 100}, {15, 100}, {16, 100}, {17, 100}, {200, 100}});
  struct CASE {
    const char* text;
    bool ok;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    int error;
  };
  // Defined are 10, 11, 15, 16, 17 and 200. "a" and the empty text both give the runs of those
  // codes. Ranges typed as numbers are not matched against the table: 12 and 4-9 are accepted
  // though none of them is defined. Spaces and empty items between commas are skipped. An end out
  // of range sets error 18, while the reversed 17-15 is refused without an error number.
  const CASE cases[] = {
      {"1-3", false, {}, 18},
      {"17-15", false, {}, 0},
      {"a", true, {{10, 11}, {15, 17}, {200, 200}}, 0},
      {"", true, {{10, 11}, {15, 17}, {200, 200}}, 0},
      {"15-17, 200", true, {{15, 17}, {200, 200}}, 0},
      {" 12 ,, 4-9 ", true, {{12, 12}, {4, 9}}, 0},
      {"9999-10000", false, {}, 18},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case, or the 18 of the first one would still stand when the second expects
    // 0.
    last_error_number = 0;
    DCODES_LIST parsed;
    EXPECT_EQ(parsed.parse(c.text), c.ok);
    EXPECT_EQ(last_error_number, c.error);
    if (!c.ok) continue;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const DC_RANGE& r : parsed.ranges) ranges.emplace_back(r.first, r.last);
    EXPECT_EQ(ranges, c.ranges);
  }
  ui.reset();
  DCODES_LIST all(0);
  EXPECT_EQ(all.text(), "All");
  // All counts the six defined D codes, not the whole range of possible numbers.
  EXPECT_EQ(all.count(), 6);
  DCODES_LIST some;
  ASSERT_TRUE(some.parse("15-17, 200"));
  EXPECT_EQ(some.text(), "15-17, 200");
  EXPECT_TRUE(some.contains(16));
  EXPECT_FALSE(some.contains(18));
  // Neighbouring numbers fold into ranges: 4, 5, 6 become 4-6, the lone 9 stays single, and 11, 12
  // become 11-12.
  EXPECT_EQ(DCODES_LIST::from_set({4, 5, 6, 9, 11, 12}).text(), "4-6, 9, 11-12");
}

TEST_F(DcodeTableTest, RowTextsOfEveryShapeType) {
  clear_database(true, false);
  struct CASE {
    APERTURE_SHAPE shape;
    uint32_t pads, traces, arcs;
    const char* grid[DC_GRID_COLUMNS];
    uint32_t background;
    const char* list_start;
  };
  APERTURE_SHAPE blanked = shape(SHAPE_SQUARE, 25000);
  blanked.toggle_blank();
  // Sizes print divided by 1,000,000, so 25000 reads 0.025. The last three cells are traces and
  // arcs together, arcs alone, then pads: 3 pads, 2 traces and 1 arc give 3, 1, 3. A star and the
  // other background mark a used D code; an unused one has empty count cells rather than zeros,
  // while a used one shows its zeros in the grid. A blanked shape hides its sizes.
  const CASE cases[] = {
      {shape(SHAPE_ROUND, 25000), 3, 2, 1, {"*D20", "C", "0.025", "0", "3", "1", "3"}, DC_GRID_USED_RGB, "*D20\tC\t"},
      {shape(SHAPE_RECT, 50000, 20000),
       0,
       0,
       0,
       {"D20", "R", "0.05", "0.02", "", "", ""},
       DC_GRID_UNUSED_RGB,
       " D20\tR\t"},
      {shape(SHAPE_TARGET, 40000, 2), 0, 0, 0, {"D20", "T", "0.04", "2", "", "", ""}, DC_GRID_UNUSED_RGB, " D20\tT"},
      {shape(SHAPE_CROSS, 40000, 12), 0, 0, 0, {"D20", "Y", "0.04", "D12", "", "", ""}, DC_GRID_UNUSED_RGB, " D20\tY"},
      {shape(SHAPE_POLYGON, 7, 1), 0, 0, 0, {"D20", "F", "7", "POEX", "", "", ""}, DC_GRID_UNUSED_RGB, " D20\tF"},
      {shape(SHAPE_POLYGON, 7, 5), 0, 0, 0, {"D20", "F", "7", "Auto", "", "", ""}, DC_GRID_UNUSED_RGB, " D20\tF"},
      {blanked, 0, 4, 0, {"*D20", "B", "", "", "4", "0", "0"}, DC_GRID_USED_RGB, "*D20\tB\t      \t       \t4\t\t"},
      {APERTURE_SHAPE(), 0, 0, 0, {"D20", "?", "", "", "", "", ""}, DC_GRID_UNUSED_RGB, " D20\t?\t"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(1, c.shape.letter()));
    APERTURE a;
    a.dcode = 20;
    a.shape = c.shape;
    a.pad_count = c.pads;
    a.trace_count = c.traces;
    a.arc_count = c.arcs;
    const DC_GRID_ROW row = dc_grid_row(a);
    for (int column = 0; column < DC_GRID_COLUMNS; ++column) EXPECT_EQ(row.cells[column], c.grid[column]) << column;
    EXPECT_EQ(row.background, c.background);
    const std::string text = dc_list_row_text(a);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind(c.list_start, 0), 0u) << text;
    // Seven cells need six tabs, and empty cells must keep theirs or the columns would shift.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 6);
  }
  APERTURE used;
  used.dcode = 21;
  used.shape = shape(SHAPE_ROUND, 25000);
  used.trace_count = 2;
  used.arc_count = 1;
  // Five pads differ from 2 + 1 = 3 traces and arcs, so swapped columns would show in the text.
  // The arcs appear in brackets here.
  used.pad_count = 5;
  const std::string text = dc_list_row_text(used);
  EXPECT_EQ(text.substr(text.size() - 8), "\t3\t(1)\t5");
}

TEST_F(DcodeTableTest, GridComparisonPerColumn) {
  struct CASE {
    const char *a, *b;
    int column, expected;
  };
  // Column 0 compares the numbers without the star, so D9 comes before D10 although plain text
  // order would reverse them. Column 2 is numeric as well: 9.5 before 10. In column 3 a cell with
  // a letter, such as D12 or T3, comes before a bare number whatever its value, and numbers
  // compare by value among themselves. An empty cell sorts before one with text, even before 0,
  // and two empty cells are equal.
  const CASE cases[] = {
      {"D9", "*D10", 0, -1}, {"*D10", "D9", 0, 1}, {"D10", "*D10", 0, 0}, {"", "D4", 0, -1},  {"", "", 3, 0},
      {"C", "R", 1, -1},     {"9.5", "10", 2, -1}, {"D12", "20", 3, -1},  {"20", "T3", 3, 1}, {"T3", "T4", 3, -1},
      {"2.5", "10", 3, -1},  {"12", "9", 4, 1},    {"", "0", 6, -1},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(compare_dcode_cells(c.a, c.b, c.column), c.expected) << c.a << " " << c.b << " " << c.column;
}

TEST_F(DcodeTableTest, GridWidthsReadSevenNumbersAndWriteTheSameOrder) {
  // The vector runs opposite to the text: the first number written becomes the last element.
  EXPECT_EQ(parse_grid_widths("1, 2, 3, 4, 5, 6, 7"), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
  // An eighth number is dropped, not refused.
  EXPECT_EQ(parse_grid_widths("1,2,3,4,5,6,7,8").size(), 7u);
  // Too few numbers, a word among them or a width of 40000 rejects the whole text, and the empty
  // vector tells the caller so.
  for (const char* bad : {"", "1, 2, 3", "1, 2, x, 4, 5, 6, 7", "1, 2, 3, 4, 5, 6, 40000"})
    EXPECT_TRUE(parse_grid_widths(bad).empty()) << bad;
  const std::vector<int> widths{60, 40, 80, 80, 70, 50, 60};
  // The writer reverses the order too, so widths survive a round trip. Changing the order on one
  // side alone breaks this.
  EXPECT_EQ(parse_grid_widths(grid_widths_text(widths)), widths);
}

TEST_F(DcodeTableTest, InsertProposesTheNeighbourThenTheLowestFree) {
  define({{10, 100}});
  // Nothing below D10 is proposed, so the answer here lies above it.
  EXPECT_EQ(insert_proposal(10), 11);
  ASSERT_TRUE(insert_dcode(list, 11));
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{11}));
  // With 10 and 11 both taken, the proposal moves on to 12.
  EXPECT_EQ(insert_proposal(10), 12);
  define({{20, 100}, {22, 100}});
  // D21 is free as well, but the code just below is preferred.
  EXPECT_EQ(insert_proposal(20), 19);
  EXPECT_EQ(insert_proposal(22), 21);
  // The inserted code need not be a proposed one. Its row goes to its sorted place, here in front
  // of 20.
  ASSERT_TRUE(insert_dcode(list, 15));
  EXPECT_EQ(defined(), (std::vector<int32_t>{15, 20, 22}));
  EXPECT_EQ(list.rows.front().dcode, 15);
}

TEST_F(DcodeTableTest, DeleteRefusesAnyUsedAndCountsRemovals) {
  define({{10, 100}, {11, 110}, {12, 120}, {13, 130}}, {12});
  // D11 is unused and D12 is used. One used D code refuses the whole deletion, so D11 must survive
  // as well.
  list.select({11, 12});
  EXPECT_FALSE(delete_selected(list));
  EXPECT_EQ(last_box(), "D12 is being used. Can't delete!");
  EXPECT_EQ(defined(), (std::vector<int32_t>{10, 11, 12, 13}));

  undo_history.index = 3;  // any recorded history goes with removed apertures
  list.select({10, 11, 13});
  EXPECT_TRUE(delete_selected(list));
  EXPECT_EQ(status_line_text, "3 D Codes deleted");
  EXPECT_EQ(defined(), (std::vector<int32_t>{12}));
  EXPECT_EQ(undo_history.index, -1);
  // The rows are brought in line with the table, which leaves only D12.
  EXPECT_EQ(list.rows.size(), 1u);

  // Both are used, so the command removes nothing, yet the undo history is emptied all the same.
  define({{10, 100}, {11, 110}}, {10, 11});
  undo_history.index = 2;
  run_dcode_table_command(list, ID_DCT_DELETE_UNUSED);
  EXPECT_EQ(defined(), (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(undo_history.index, -1);
  ui.reset();
}

TEST_F(DcodeTableTest, SelectByRuleAndBySize) {
  define({{10, 300}, {11, 100}, {12, 200}, {13, 200}, {14, 500}}, {11, 14});
  // D13 now shares its size with D12 but not its shape, which separates the rule by shape from the
  // steps by size.
  aperture_by_dcode(13)->shape = shape(SHAPE_SQUARE, 200);
  list.select({10, 12});
  select_by_rule(list, ID_DCT_INVERT_SELECTION);
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{11, 13, 14}));
  // Inverting leaves the caret on D10, even though that row is no longer selected.
  EXPECT_EQ(list.dcode_at(list.caret_row()), 10);
  select_by_rule(list, ID_DCT_SELECT_USED);
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{11, 14}));
  // Works from the selection left by the step before, D11 and D14. Both are round, so every round
  // D code joins and the square D13 stays out.
  select_by_rule(list, ID_DCT_SELECT_SAME_SHAPE);
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{10, 11, 12, 14}));

  // Sizes ascending: 11 (100), 12 (200), 13 (200), 10 (300), 14 (500).
  struct CASE {
    int32_t caret;
    int mode;
    int32_t expected;  // 0: the selection stays
  };
  // Mode 0 goes to the smallest and 3 to the largest; 1 and 2 step one place down or up in the
  // sorted order. Equal sizes are ordered by D code, so from 12 a step up reaches 13 at the same
  // size, and the next one reaches 10. Stepping down from 11 or up from 14 finds nothing and keeps
  // the selection.
  const CASE cases[] = {{12, 0, 11}, {12, 3, 14}, {12, 1, 11}, {12, 2, 13}, {13, 2, 10},
                        {11, 1, 0},  {14, 2, 0},  {10, 1, 13}, {10, 2, 14}};
  for (const CASE& c : cases) {
    // Packs both values into one number: 123 in a failure message is D12 with mode 3.
    SCOPED_TRACE(c.caret * 10 + c.mode);
    list.select({c.caret});
    select_by_size(list, c.mode);
    EXPECT_EQ(list.selected(), (std::vector<int32_t>{c.expected ? c.expected : c.caret}));
  }
}

TEST_F(DcodeTableTest, NextUnusedWrapsOnceAndBeepsOnItsOwnRow) {
  define({{10, 100}, {11, 100}, {12, 100}, {13, 100}}, {10, 12, 13});
  // The search starts below the caret: 13 is used, then it wraps to 10, also used, and stops at
  // 11.
  list.select({12});
  select_next_unused(list);
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{11}));
  EXPECT_TRUE(ui.beeps().empty());
  // D11 is the only unused code, so the search comes back to its own row, which counts as finding
  // nothing new.
  select_next_unused(list);
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{11}));
  EXPECT_EQ(ui.beeps().size(), 1u);
  // A trace count alone makes D11 used, and now no unused D code is left.
  aperture_by_dcode(11)->trace_count = 1;
  list.select({10, 13});
  select_next_unused(list);
  // A failed search must leave a multiple selection whole, not reduce it to the caret row.
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{10, 13}));
  EXPECT_EQ(ui.beeps().size(), 2u);
}

TEST_F(DcodeTableTest, BlankTogglesAndShapeChoiceUnblanks) {
  define({{10, 100}, {11, 200}, {12, 300}});
  aperture_by_dcode(12)->shape = shape(SHAPE_SQUARE, 300);
  list.select({11, 12});
  // The key is translated and the command run directly, so no table window is needed.
  run_dcode_table_command(list, dcode_table_key_command('B', false));
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_BLANKED);
  EXPECT_EQ(aperture_by_dcode(12)->shape.type, SHAPE_BLANKED);
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_ROUND);
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{11, 12}));
  // Square on a blanked square unblanks it; the blanked round becomes a square.
  run_dcode_table_command(list, dcode_table_key_command('S', false));
  EXPECT_EQ(aperture_by_dcode(12)->shape.type, SHAPE_SQUARE);
  // Blanking keeps the sizes, so the unblanked square has its 300 back.
  EXPECT_EQ(aperture_by_dcode(12)->shape.first_size, 300);
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_SQUARE);
  // D alone makes the selection diamonds; one row goes through the dimension dialog.
  int dialogs = 0;
  // Stands in for the dimension dialog and is installed only now, as the shape change on two rows
  // above did not need it. Returning true confirms the edit.
  dcode_table_hooks.edit_shape_dimensions = [&](APERTURE_SHAPE& s, bool show_message, bool single) {
    ++dialogs;
    EXPECT_FALSE(show_message);
    EXPECT_TRUE(single);
    s.first_size = 444;
    return true;
  };
  list.select({10});
  // A small letter maps like the capital one.
  run_dcode_table_command(list, dcode_table_key_command('d', false));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_DIAMOND);
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 444);
  // Returning false cancels, and the chosen shape must then not reach the table: D10 stays a
  // diamond.
  dcode_table_hooks.edit_shape_dimensions = [&](APERTURE_SHAPE&, bool, bool) { return false; };
  run_dcode_table_command(list, dcode_table_key_command('O', false));
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_DIAMOND);
}

// The main window's shape popup acts on the filter's current D code, not on table rows.
TEST_F(DcodeTableTest, CurrentDcodeShapeBlankTypeAndDimensions) {
  define({{10, 100}, {11, 200}});
  selection_filter.set_dcode(11);
  EXPECT_EQ(current_dcode_shape_type(), SHAPE_ROUND);
  // Blanking goes through without the dimension dialog; no hook is set yet at this point.
  ASSERT_TRUE(choose_current_dcode_shape(SHAPE_BLANKED));
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_BLANKED);
  EXPECT_EQ(aperture_by_dcode(10)->shape.type, SHAPE_ROUND);

  int dialogs = 0;
  // The hook reads this by reference, so changing it later turns the same dialog from cancelled to
  // confirmed.
  bool confirm = false;
  dcode_table_hooks.edit_shape_dimensions = [&](APERTURE_SHAPE& s, bool show_message, bool single) {
    ++dialogs;
    EXPECT_TRUE(show_message && single);
    s.first_size = 555;
    return confirm;
  };
  // A cancelled dialog leaves the blanked round as it was; a confirmed one unblanks it as a square.
  EXPECT_FALSE(choose_current_dcode_shape(SHAPE_SQUARE));
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_BLANKED);
  confirm = true;
  ASSERT_TRUE(choose_current_dcode_shape(SHAPE_SQUARE));
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_SQUARE);
  EXPECT_EQ(aperture_by_dcode(11)->shape.first_size, 555);
  EXPECT_EQ(current_dcode_shape_type(), SHAPE_SQUARE);
  ASSERT_TRUE(edit_current_dcode_dimensions());
  EXPECT_EQ(aperture_by_dcode(11)->shape.type, SHAPE_SQUARE);
  // One cancelled choice, one confirmed choice and one plain edit of the dimensions. Each opened
  // the dialog once.
  EXPECT_EQ(dialogs, 3);

  // A current D code without a record gets an undefined one to edit.
  selection_filter.set_dcode(20);
  // Asking for the type works without a record and reports an undefined shape. The record appears
  // by the time a shape has been chosen.
  EXPECT_EQ(current_dcode_shape_type(), SHAPE_UNDEFINED);
  ASSERT_TRUE(choose_current_dcode_shape(SHAPE_ROUND));
  ASSERT_NE(aperture_by_dcode(20), nullptr);
  EXPECT_EQ(aperture_by_dcode(20)->shape.type, SHAPE_ROUND);
  // The hook from above is still installed and confirms, hence its 555.
  EXPECT_EQ(aperture_by_dcode(20)->shape.first_size, 555);
}

// A shape edited to an NC tool (the tool picked as the tool setup does) and back, from the table
// with one row or two and from the main window's popup: the tool lists only ever hold shapes stored
// in the table, and the table's NC-tool D codes follow their tool's size while they are tools.
TEST_F(DcodeTableTest, ShapesEditedToAnNcToolAndBackLeaveOnlyStoredShapesInTheToolLists) {
  // Follows the chain of each of the 255 tools and looks up the aperture that owns each shape. A
  // temporary shape used during editing has no owner; left in a chain, it would be a dangling
  // pointer once it is gone.
  const auto lists_hold_only_stored_shapes = [] {
    for (int tool = 1; tool <= 255; ++tool)
      for (APERTURE_SHAPE* s = tool_aperture_lists[tool]; s; s = s->tool_next)
        if (!aperture_of_shape(s)) return false;
    return true;
  };
  struct CASE {
    const char* name;
    std::vector<int32_t> rows;  // empty: the main window's popup on the current D code D11
  };
  const CASE cases[] = {{"one row", {10}}, {"two rows", {10, 11}}, {"current D code", {}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    define({{10, 100}, {11, 200}});
    dcode_table_hooks.edit_shape_dimensions = [](APERTURE_SHAPE& s, bool, bool) {
      // Only an NC tool shape gets tool 3. The later change to round passes through the same hook
      // and is just confirmed.
      if (s.type == SHAPE_NC_TOOL) apply_tool_choice(s, 3);
      return true;
    };
    // The assertion inside returns from this lambda only, not from the test.
    const auto choose = [&](uint8_t type) {
      if (c.rows.empty()) {
        selection_filter.set_dcode(11);
        ASSERT_TRUE(choose_current_dcode_shape(type));
        return;
      }
      // select() takes a braced list, which cannot be built from a vector at run time, so one and
      // two rows are written out separately.
      if (c.rows.size() == 1) list.select({c.rows[0]});
      else list.select({c.rows[0], c.rows[1]});
      choose_shape(list, type);
    };
    const std::vector<int32_t> edited = c.rows.empty() ? std::vector<int32_t>{11} : c.rows;

    choose(SHAPE_NC_TOOL);
    EXPECT_TRUE(lists_hold_only_stored_shapes());
    for (int32_t d : edited) {
      const APERTURE_SHAPE& shape = aperture_by_dcode(d)->shape;
      ASSERT_EQ(shape.type, SHAPE_NC_TOOL) << d;
      EXPECT_EQ(shape.tool_number(), 3) << d;
    }
    // The new size has to arrive in each edited shape through the tool's list, which proves that
    // the stored shapes are linked and not merely marked as tools.
    ASSERT_TRUE(nc_tool_table.set_size(3, 7000));
    for (int32_t d : edited) EXPECT_EQ(aperture_by_dcode(d)->shape.first_size, 7000) << d;

    choose(SHAPE_ROUND);
    EXPECT_TRUE(lists_hold_only_stored_shapes());
    for (int32_t d : edited) EXPECT_EQ(aperture_by_dcode(d)->shape.type, SHAPE_ROUND) << d;
    // Turning round must also unlink the shapes, or a later change of tool 3 would still resize
    // them.
    EXPECT_EQ(tool_aperture_lists[3], nullptr);
  }
}

TEST_F(DcodeTableTest, DimensionsNeedOneTypeAndMenuRulesFollowTheSelection) {
  define({{10, 100}, {11, 200}, {12, 300}});
  aperture_by_dcode(12)->shape = shape(SHAPE_SQUARE, 300);
  // A round and a square together, so the command is refused with a message before the dialog
  // opens.
  list.select({11, 12});
  int dialogs = 0;
  // Counts and confirms in one expression, as the incremented value is above zero.
  dcode_table_hooks.edit_shape_dimensions = [&](APERTURE_SHAPE&, bool, bool) { return ++dialogs > 0; };
  run_dcode_table_command(list, ID_DCT_DIMENSIONS);
  EXPECT_EQ(last_box(), "All picked D Codes must be of same type");
  EXPECT_EQ(dialogs, 0);

  DCODE_MENU_STATE state = dcode_menu_state(list);
  EXPECT_TRUE(state.rows_selected && state.round_enabled);
  EXPECT_FALSE(state.custom_enabled);
  // A mixed selection has no shared type, yet rounding stays enabled for it.
  EXPECT_EQ(state.shared_type, SHAPE_NO_TYPE);
  list.select({10, 11});
  EXPECT_EQ(dcode_menu_state(list).shared_type, SHAPE_ROUND);
  // A single custom shape reverses the rules: the custom items come on and rounding goes off.
  set_dcode_shape(11, custom_of({circle(1000)}));
  list.select({11});
  state = dcode_menu_state(list);
  EXPECT_TRUE(state.custom_enabled && state.custom_single_enabled);
  EXPECT_FALSE(state.round_enabled);
  // Only the rows are cleared; the caret still holds a number, so the menu rules must cope with a
  // caret that has no row.
  list.rows.clear();
  state = dcode_menu_state(list);
  EXPECT_FALSE(state.rows_selected || state.round_enabled || state.custom_enabled);

  // The two commands swap roles with the unit: in mils the first is the coarser step, 1 against
  // 0.1, but in millimetres it is the finer one, 0.01 against 0.1.
  EXPECT_EQ(round_item_text(ID_DCT_ROUND_MIL, false), "Round to closest mil");
  EXPECT_EQ(round_item_text(ID_DCT_ROUND_MIL, true), "Round to closest 0.01 mm");
  EXPECT_EQ(round_item_text(ID_DCT_ROUND_TENTH, false), "Round to closest 0.1 mil");
  EXPECT_EQ(round_item_text(ID_DCT_ROUND_TENTH, true), "Round to closest 0.1 mm");
  ui.reset();
}

TEST_F(DcodeTableTest, KeysMapToTheTableCommands) {
  struct CASE {
    int key;
    bool ctrl;
    int command;
  };
  const CASE cases[] = {
      {DCT_KEY_SPACE, false, DCT_SHAPE_POPUP},
      {DCT_KEY_INSERT, false, ID_DCT_INSERT},
      {DCT_KEY_DELETE, false, ID_DCT_DELETE},
      {DCT_KEY_F2, false, ID_DCT_DIMENSIONS},
      {'A', true, ID_DCT_SELECT_ALL},
      {'A', false, 0},
      {'D', true, ID_DCT_DELETE_UNUSED},
      {'D', false, 32960},
      {'I', true, ID_DCT_INVERT_SELECTION},
      {'I', false, 0},
      {'C', true, 32953},
      {'U', false, 32966},
      {'F', false, 32968},
      {'Y', false, 32965},
      {'X', false, 32957},
      {'Q', false, 32961},
      {'B', true, ID_DCT_SHAPE_BLANK},
      {'Z', false, 0},
      {'7', false, 0},
  };
  for (const CASE& c : cases) EXPECT_EQ(dcode_table_key_command(c.key, c.ctrl), c.command) << c.key << c.ctrl;

  // Without an open table no key is taken; with one, commands are posted and Space opens the popup.
  struct WINDOW : DCODE_TABLE_WINDOW {
    void post_command(int id) override { posted.push_back(id); }
    // The unequal steps keep the two kinds of call apart: a total of 1 can only be a single call
    // with dimensions.
    void show_shape_popup(bool with_dimensions) override { popups += with_dimensions ? 1 : 100; }
    DC_LIST_BASE& list() override { return *rows; }
    std::vector<int> posted;
    int popups = 0;
    // Stays null, so list() must not be called during this test.
    DC_LIST_BASE* rows = nullptr;
  } window;
  EXPECT_FALSE(dcode_table_key('S', false));
  open_dcode_table = &window;
  EXPECT_TRUE(dcode_table_key('S', false));
  EXPECT_TRUE(dcode_table_key(DCT_KEY_SPACE, false));
  // The table is open, but A without Ctrl has no command, so the key is left for others.
  EXPECT_FALSE(dcode_table_key('A', false));
  // The window is a local variable, so the global pointer has to be cleared before it goes out of
  // scope.
  open_dcode_table = nullptr;
  // Only S was posted. Space went to the popup and must not be posted as a command too.
  EXPECT_EQ(window.posted, (std::vector<int>{32954}));
  EXPECT_EQ(window.popups, 1);
}

TEST_F(DcodeTableTest, RefreshKeepsSelectionAndMovesTheCaretBelowARemovedDcode) {
  define({{10, 100}, {11, 100}, {12, 100}, {13, 100}});
  list.select({12, 10, 13});
  list.caret = list.row_of_dcode(12);
  // The table changes behind the list, whose rows stay old until refresh() runs.
  remove_aperture(aperture_by_dcode(12));
  set_dcode_shape(30, APERTURE_SHAPE(SHAPE_ROUND, 50));
  list.refresh(true);
  EXPECT_EQ(list.rows.size(), 4u);
  // The selection is kept by D code, not by row number: D13 moves from row 3 to row 2 and stays
  // selected.
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{10, 13}));
  // The caret's own D12 is gone, so it goes to the next lower code, not to D13, which took over
  // its row.
  EXPECT_EQ(list.dcode_at(list.caret_row()), 11);
  // With nothing selected the caret row becomes the only selection.
  for (auto& r : list.rows) r.selected = false;
  list.caret = list.row_of_dcode(30);
  list.refresh(true);
  EXPECT_EQ(list.selected(), (std::vector<int32_t>{30}));
  // The mark sits in the aperture records, which outlive the list's rows, so a refresh has to
  // leave none set.
  DCODE_ITER it;
  while (it.next()) EXPECT_EQ(it.record->flags & APF_RESELECT, 0u);
}
