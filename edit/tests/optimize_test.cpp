// Optimize on small layers: elements sink past levels they do not meet, clear elements that scratch
// nothing go, layers with unselected elements stay, and a cancel keeps every element.

#include "edit/optimize.h"

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "edit/layer_panel_logic.h"
#include "edit/layer_polarity.h"
#include "edit/tests/edit_test_support.h"
#include "geometry/intersection_tests.h"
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

// Each dark level one long trace through (c, c) (the traces fan over a quarter turn), each clear level
// one pad in that trace's box but on no trace: every pad lies in the boxes of about half the traces.
void add_diagonal_fan(int levels) {
  const uint32_t thin = round_aperture(10, 500), round = round_aperture(11, 2000);
  constexpr double c = 5000000, reach = 4500000;
  for (int k = 0; k < levels; ++k) {
    const double angle = (k + 0.5) / levels * std::numbers::pi / 2;
    const auto dx = static_cast<int32_t>(std::lround(reach * std::cos(angle)));
    const auto dy = static_cast<int32_t>(std::lround(reach * std::sin(angle)));
    const auto m = static_cast<int32_t>(c);
    add_trace(1, 1, 2 * k + 1, thin, m - dx, m - dy, m + dx, m + dy);
    add_pad(1, 1, 2 * k + 2, round, m + dx / 2, m - dy / 2);
  }
}

// Every level of the layer with its records: "ordinal: T x1,y1,x2,y2 P x,y ..." one line each.
std::string layer_contents(int layer) {
  std::string out;
  for (SUBLAYER* s = element_dbs[1].layers[layer].first; s; s = s->next) {
    out += std::to_string(s->ordinal) + ":";
    for (EL_BUCKET* b = s->first; b; b = b->next)
      for (EL_REC* r = b->first; r; r = r->next) {
        if (b->type == EL_PAD) {
          const auto* p = static_cast<PAD_REC*>(r);
          out += " P" + std::to_string(b->aperture) + " " + std::to_string(p->x) + "," + std::to_string(p->y);
        } else if (b->type == EL_TRACE) {
          const auto* t = static_cast<TRACE_REC*>(r);
          out += " T" + std::to_string(b->aperture) + " " + std::to_string(t->x1) + "," + std::to_string(t->y1) + "," +
                 std::to_string(t->x2) + "," + std::to_string(t->y2);
        }
      }
    out += "\n";
  }
  return out;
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

// A pad is tested only against the traces that come near it, not against every trace whose box holds
// it, and each element goes straight to its level: the pair tests grow with the layer, not its square.
TEST_F(Optimize, LongDiagonalsWithClearPadsInTheirBoxesTestOnlyOutlinesNearEachOther) {
  constexpr int levels = 300;
  add_diagonal_fan(levels);
  const uint64_t before = relation_tests();
  // Every trace sinks to level 1; no pad meets a trace, so every clear pad goes.
  EXPECT_EQ(optimize_selection_command(), 2 * levels - 1);
  EXPECT_EQ(ordinals(1, 1), (std::vector<int32_t>{1}));
  EXPECT_EQ(records_of(1, EL_TRACE, dcode_index(10)), levels);
  EXPECT_EQ(records_of(1, EL_PAD, dcode_index(11)), 0);
  EXPECT_LE(relation_tests() - before, uint64_t{4} * levels);
}

// The index that finds the outlines near each other does work that grows with the layer, not with
// the length of the traces times their number: twice the fan costs little more than twice the work.
TEST_F(Optimize, TheIndexWorkOnTheDiagonalFanGrowsAboutAsItsSize) {
  uint64_t steps[2] = {};
  for (const int levels : {400, 800}) {
    clear_database(true, false);
    add_diagonal_fan(levels);
    const uint64_t before = optimize_index_steps();
    EXPECT_EQ(optimize_selection_command(), 2 * levels - 1);
    steps[levels == 400 ? 0 : 1] = optimize_index_steps() - before;
  }
  EXPECT_LT(steps[1], steps[0] * 5 / 2) << steps[0] << " then " << steps[1];
}

// Round pads and traces of both polarities piled on a small field, so that outlines cross, touch,
// hold one another and lie in one another's boxes: every element ends on the same level as before.
TEST_F(Optimize, AMixedPileEndsOnTheLevelsItAlwaysHad) {
  std::mt19937 rng(7);
  const auto at = [&](uint32_t range) { return static_cast<int32_t>(rng() % range); };
  const uint32_t sizes[] = {round_aperture(10, 300), round_aperture(11, 1200), round_aperture(12, 4000)};
  for (int level = 1; level <= 40; ++level)
    for (int k = 0, n = 1 + at(3); k < n; ++k) {
      const uint32_t aperture = sizes[at(3)];
      const int32_t x = at(20000), y = at(20000);
      if (at(2) == 0) add_pad(1, 1, level, aperture, x, y);
      else add_trace(1, 1, level, aperture, x, y, x + at(16000) - 8000, y + at(16000) - 8000);
    }
  optimize_selection_command();
  EXPECT_EQ(layer_contents(1),
            "1: P1 13099,13356 P1 15642,19410 P1 18861,17225 P1 17605,13176 P2 14033,13949 P2 18151,4977 P2 "
            "14440,14714 P2 14451,2940 T0 4146,3378,5173,5993 T0 9708,14368,9638,9495 P0 19647,4647 T1 "
            "5999,4699,4787,4939 T1 5721,15286,9008,18633\n"
            "2: T2 18781,13041,20615,17311 T2 7342,18409,8625,18316 P1 9377,13096 P1 6436,16613 P1 16285,15916 P2 "
            "16719,6420 P2 9930,16666 T1 10419,13569,6572,15967\n"
            "3: P0 2343,17239 P0 10000,16065 T1 6662,19224,923,17709 T1 13821,4177,8511,6704 T1 7095,19456,666,20004 "
            "T2 15515,17426,7531,20590 T2 10371,8192,7258,327 P1 12098,6220 P1 18527,9714 P1 10819,18637 P1 3462,5397 "
            "P2 4122,14554 P2 2274,4639 P2 1979,6282 T0 784,3199,-6811,2244 T0 11211,14511,11325,16060\n"
            "4: P0 10410,19966 P0 12718,5212 P1 10151,18764 T0 16549,16758,18030,10852 T0 7800,4483,13730,12148 T0 "
            "5697,1611,4071,-1969 T1 5637,19911,6986,25100 P2 8492,14537 P2 186,8553 T2 3772,8920,-2381,10639 T2 "
            "16996,3092,11585,637\n"
            "5: T0 14005,2148,17374,-144 T1 677,12232,-2415,14545 T1 5499,9873,9609,2479 T1 12988,6710,8901,27 P2 "
            "10589,13808 P2 5999,7734 P2 18867,566 P1 4174,8836 P0 15044,3673\n"
            "6: P0 11617,3551 T1 13236,7851,7852,5117 P2 6178,3788 T0 10293,34,4736,-1391 P1 12539,4188\n"
            "7: P2 11462,5908 P2 3431,1038 T2 12539,7771,10281,3115\n");
}
