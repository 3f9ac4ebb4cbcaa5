// Routing > Set Lead-In at the crosshair: the closed path nearest the click enters its outline at
// the point of it nearest the click, as one undo step that gives the job's bytes back; open paths,
// misses, block copies and a click at the entry already set change nothing.

#include "edit/path_lead_in.h"

#include <gtest/gtest.h>

#include <string>

#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "model/element_db.h"
#include "model/nc_tools.h"
#include "model/poly_ops.h"
#include "model/routing_path.h"
#include "model/step_repeat.h"
#include "utility/numbered_messages.h"

namespace {

constexpr uint32_t TOOL = 3;

lPOINT crosshair;
lPOINT went_to{-1, -1};

class PathLeadIn : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    nc_tool_table.set(NC_TOOL{TOOL, 2000, TOOL_ROUT});
    model_hooks::cursor_position = [] { return crosshair; };
    model_hooks::go_to_point = [](const lPOINT& p) { went_to = p; };
    last_error_number = 0;
  }
  void TearDown() override {
    nc_tool_table = NC_TOOL_TABLE();
    went_to = {-1, -1};
    last_error_number = 0;
    EditTest::TearDown();
  }

  static pkPOLY_D* add_path(int database, std::vector<lPOINT> points, bool open) {
    auto* path = new pkPOLY_D(make_poly(points, open), TOOL);
    find_or_create_bucket({database, 1, 1}, EL_PATH, TOOL);
    add_path_record(path);
    update_highest_layers(0x3);
    return path;
  }
  // Two closed squares and an open line in one bucket; the first square added ends up last in it,
  // so that undo must put it back behind the others.
  void add_board() {
    add_path(0, {{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}, false);
    add_path(0, {{300000, 0}, {400000, 0}, {400000, 100000}, {300000, 100000}}, false);
    add_path(0, {{0, 500000}, {400000, 500000}}, true);
  }
  // The stored path whose centre line starts at the point.
  static const pkPOLY_D* path_starting_at(int database, const lPOINT& start) {
    const SUBLAYER* level = element_dbs[database].layers[1].first;
    for (EL_BUCKET* b = level ? level->first : nullptr; b; b = b->next)
      for (EL_REC* r = b->type == EL_PATH ? b->first : nullptr; r; r = r->next) {
        const auto* p = static_cast<const pkPOLY_D*>(r);
        if (p->line->points[0] == start.x && p->line->points[1] == start.y) return p;
      }
    return nullptr;
  }
  TEST_FOLDER folder;
};

}  // namespace

// The entry moves onto the outline under the click (to the corner when the click is within the snap
// distance of it), the lead stays straight, the crosshair goes to the entry, and one undo step gives
// the job file back byte for byte.
TEST_F(PathLeadIn, ClosedPathEntersWhereClickedAndOneUndoGivesTheJobBack) {
  struct CASE {
    const char* what;
    lPOINT click;
    lPOINT entry;
  } cases[] = {
      {"beside the right edge", {100400, 40000}, {100000, 40000}},
      {"inside, near the bottom edge", {70000, 900}, {70000, 0}},
      {"near the top right corner", {99000, 100500}, {100000, 100000}},
      {"on the other square's left edge", {300000, 25000}, {300000, 25000}},
  };
  add_board();
  const std::string before = job_file_bytes(folder);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    crosshair = c.click;
    ASSERT_TRUE(set_lead_in_at_crosshair()) << status_line_text;
    EXPECT_EQ(status_line_text, "One path changed");
    EXPECT_EQ(went_to, c.entry);
    const pkPOLY_D* path = path_starting_at(0, c.click.x < 200000 ? lPOINT{0, 0} : lPOINT{300000, 0});
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->entry, c.entry);
    EXPECT_EQ(path->lead.kind, LEAD_STRAIGHT);
    EXPECT_EQ(path_cut_start(*path), c.entry) << "the plain lead enters right at the entry";
    EXPECT_EQ(layer_counts[1].n[EL_PATH], 3u);
    ASSERT_TRUE(undo_available());
    undo_last();
    EXPECT_FALSE(undo_available()) << "one step";
    EXPECT_TRUE(job_file_bytes(folder) == before);
  }
}

TEST_F(PathLeadIn, SelectedPathStaysSelected) {
  add_path(1, {{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}, false);
  crosshair = {50000, 100000};
  ASSERT_TRUE(set_lead_in_at_crosshair());
  const pkPOLY_D* path = path_starting_at(1, {0, 0});
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->entry, (lPOINT{50000, 100000}));
  EXPECT_EQ(path_starting_at(0, {0, 0}), nullptr);
}

// Every refusal leaves the job and the undo history as they were and says why.
TEST_F(PathLeadIn, RefusalsChangeNothing) {
  struct CASE {
    const char* what;
    void (*arrange)();
    lPOINT click;
    int error;
    const char* status;
  } cases[] = {
      {"an open path", [] {}, {200000, 500100}, 96, nullptr},
      {"a job without paths", [] { clear_database(true, false); }, {0, 0}, 31, nullptr},
      {"the entry already there", [] {}, {-300, 0}, 0, "No paths changed"},
      {"a path of a step-and-repeat block",
       [] {
         clear_database(true, false);
         SR_BLOCK* block = new_sr_bucket(target_sublayer(0, 1, 1), SR_PARAMS{2, 1, 200000, 0, next_sr_block_id()});
         EL_BUCKET* paths = push_new_bucket(block, EL_PATH, TOOL);
         auto* path = new pkPOLY_D(make_poly({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}), TOOL);
         paths->first = path;
         ++path_counts[TOOL];
         update_highest_layers(0x3);
       },
       {250000, 50000},
       0,
       "Step-and-repeat blocks cannot be handled by this operation"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    clear_database(true, false);
    add_board();
    c.arrange();
    const std::string before = job_file_bytes(folder);
    last_error_number = 0;
    status_line_text.clear();
    crosshair = c.click;
    EXPECT_FALSE(set_lead_in_at_crosshair());
    EXPECT_EQ(last_error_number, c.error) << status_line_text;
    if (c.status) {
      EXPECT_NE(status_line_text.find(c.status), std::string::npos) << status_line_text;
    }
    EXPECT_FALSE(undo_available());
    EXPECT_TRUE(job_file_bytes(folder) == before);
  }
}

// The mode picks paths whatever element type the selection filter picks, and only paths: a pad
// nearer the click than any path is passed over.
TEST_F(PathLeadIn, PicksPathsWhateverTheFilterPicks) {
  add_board();
  add_pad(0, 1, 1, round_aperture(10, 1000), 150000, 50000);
  selection_filter.set_element_type_id(1, false);  // pads
  const uint8_t pads_row = selection_filter.type_row;
  ASSERT_NE(pads_row, 0);
  crosshair = {150000, 50000};
  ASSERT_TRUE(set_lead_in_at_crosshair()) << status_line_text;
  EXPECT_EQ(path_starting_at(0, {0, 0})->entry, (lPOINT{100000, 50000}));
  EXPECT_EQ(selection_filter.type_row, pads_row) << "the filter is left as it was";
}
