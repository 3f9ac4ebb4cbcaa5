// Optimize on small layers: elements sink past levels they do not meet, clear elements that scratch
// nothing go, layers with unselected elements stay, and a cancel keeps every element.

#include "edit/optimize.h"

#include "edit/layer_panel_logic.h"
#include "edit/layer_polarity.h"
#include "edit/tests/edit_test_support.h"
#include "model/commit.h"
#include "utility/messages.h"

namespace {

uint32_t d10() { return round_aperture(10, 100); }

// One step in the undo history, made before the command.
void record_an_undo_step() {
  add_pad(0, 9, 1, d10(), 0, 0);
  UNDO_GROUP_SCOPE group;
  undo_record_bucket(element_dbs[0].layers[9].first->first, 0);
}

}  // namespace

using Optimize = EditTest;

TEST_F(Optimize, SinksPastLevelsItDoesNotMeetAndDropsClearThatScratchesNothing) {
  add_pad(1, 1, 1, d10(), 0, 0);        // dark
  add_pad(1, 1, 2, d10(), 50, 0);       // clear over the first pad: stays
  add_pad(1, 1, 3, d10(), 5000, 0);     // dark, meets nothing clear: sinks to level 1
  add_pad(1, 1, 4, d10(), 9000, 9000);  // clear over nothing: deleted
  add_pad(1, 1, 5, d10(), 40, 0);       // dark over the clear pad: stays above it
  ASSERT_EQ(count_polarity_switches(1), 4);
  record_an_undo_step();
  ASSERT_TRUE(undo_available());
  EXPECT_EQ(optimize_selection_command(), 2);
  EXPECT_EQ(status_line_text, "2 polarity switch(es) eliminated");
  EXPECT_EQ(ordinals(1, 1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(records_of(1, EL_PAD, d10()), 4);
  EXPECT_FALSE(undo_available());
  EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0);
}

// Round pads on a diagonal: their boxes overlap, their outlines do not, so the boxes alone must not
// decide.
TEST_F(Optimize, BoxesThatMeetWithoutTheOutlinesMeetingDoNotHoldAnElement) {
  add_pad(1, 1, 1, d10(), 0, 0);      // dark
  add_pad(1, 1, 2, d10(), 80, 80);    // clear: its box meets the dark one's, its disc does not
  add_pad(1, 1, 3, d10(), 160, 160);  // dark: the same with the clear pad, so it sinks
  EXPECT_EQ(optimize_selection_command(), 2);
  EXPECT_EQ(ordinals(1, 1), (std::vector<int32_t>{1}));
  EXPECT_EQ(records_of(1, EL_PAD, d10()), 2);
}

TEST_F(Optimize, AlreadyAtOptimumKeepsTheHistoryAndPartlySelectedLayersStay) {
  add_pad(1, 1, 1, d10(), 0, 0);
  add_pad(1, 1, 2, d10(), 9000, 0);
  add_pad(0, 1, 3, d10(), 20000, 0);  // unselected: the selected levels cannot be renumbered
  record_an_undo_step();
  const std::string before = dump_job();
  EXPECT_EQ(optimize_selection_command(), 0);
  EXPECT_EQ(status_line_text, "Already at optimum");
  EXPECT_TRUE(undo_available());
  EXPECT_EQ(dump_job(), before);
}

TEST_F(Optimize, EscapeAtEachPollKeepsEveryElement) {
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(testing::Message() << "Escape at poll " << k);
    for (int level = 1; level <= 5; ++level) add_pad(1, 1, level, round_aperture(10 + level, 100), level * 3000, 0);
    ESCAPE_AT_POLL port(k);
    platform::CANCEL_PORT* saved = platform::set_cancel_port(&port);
    const int result = optimize_selection_command();
    platform::set_cancel_port(saved);
    if (port.polls() >= k) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(status_line_text, "Aborted");
    }
    int pads = 0;
    for (int level = 1; level <= 5; ++level) pads += records_of(1, EL_PAD, round_aperture(10 + level, 100));
    // Clear pads over nothing may have been deleted by a finished second pass; dark ones all stay.
    EXPECT_GE(pads, 3);
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0) << "staging is empty";
    EXPECT_EQ(engine_state.cursor_bucket, nullptr);
    clear_database(true, false);
  }
}

// The layer list's Optimize and Edit's Optimize Selection over the same layer do the same: the row
// takes the whole layer whatever the filter lets pass, from a job with other elements selected.
TEST_F(Optimize, TheLayerRowDoesWhatOptimizeSelectionDoesOnTheWholeLayer) {
  const uint32_t d11 = round_aperture(11, 100);
  const auto build = [&] {
    clear_database(true, false);
    add_pad(0, 1, 1, d10(), 0, 0);
    add_pad(0, 1, 2, d11, 50, 0);
    add_pad(0, 1, 3, d10(), 5000, 0);
    add_pad(0, 1, 4, d11, 9000, 9000);
    add_pad(0, 1, 5, d10(), 40, 0);
    add_pad(0, 1, 5, d10(), 40, 0);  // the same pad twice
    add_pad(1, 2, 1, d11, 0, 0);     // a selection on another layer
    selection_filter.set_dcode(0);
    selection_filter.set_dcode(10);
  };
  install_selection_filter();
  const struct {
    const char* filter;
    bool dcode_only;
  } cases[] = {{"no filter", false}, {"only D10 passes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    selection_filter.set_all_dcodes(!c.dcode_only);
    build();
    select_layer_kind(1, SELECT_KIND_ALL);
    const int by_selection = optimize_selection_command();
    select_all_elements(false);
    const std::string expected = dump_job();
    const std::string status = status_line_text;

    build();
    EXPECT_EQ(optimize_layer_command(1), by_selection);
    EXPECT_EQ(status_line_text, status);
    EXPECT_EQ(dump_job(), expected);
    EXPECT_GT(by_selection, 0);
  }
  selection_filter.restore_defaults();
}
