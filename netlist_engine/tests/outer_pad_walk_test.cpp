/*
 * Checks how holes are matched with the pads that cover them on an outer side, and which features
 * a walk then reports. A test adds pads to a job, calls start() to build the run state from it,
 * and then runs the search or the walk. Results show up as covering pads or recorded actions, and
 * also as WALK_MARK_FLAG in the net words of the job's own records. The last test compares the
 * tree search with a plain scan on random pads.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/element_db.h"
#include "netlist_engine/outer_pad_walk.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_run_test.h"

namespace {

// The net number sits above six low bits: net 5 is stored as 320, and shifting right by 6 gives 5
// back.
int32_t word(int32_t number) { return number * 64; }
constexpr uint32_t NPTH_DCODE = 20;
constexpr uint32_t ROUND_50 = 21;
constexpr uint32_t ROUND_80 = 22;
constexpr uint32_t ROUND_20 = 23;
constexpr uint32_t HOLE_40 = 24;
constexpr uint32_t HOLE_30 = 25;

// Writes into run.dcodes, which start_test_run creates, so it must come after that call.
void put_dcode(uint32_t index, int32_t kind, uint8_t shape, int32_t size) {
  KRX_DCODE_DATA data;
  data.index = static_cast<int32_t>(index);
  data.number = 100 + index;
  data.kind = kind;
  data.shape = shape;
  data.size_x = data.size_y = size;
  run.dcodes->put(data, false);
}

// A two-layer board: top CPU 1, bottom CPL 2, drill layer 3, and the sized D codes of these tests.
class OuterPadWalk : public NetlistRunTest {
 protected:
  TEST_JOB job;
  TLK_PARAM_BLOCK block{0, 0, 500, 1};

  OuterPadWalk() { set_board_layers(job); }
  static void set_board_layers(TEST_JOB& board) {
    board.set_layer(1, LT_CPU, 1);
    board.set_layer(2, LT_CPL, 2);
    board.set_layer(3, LT_DRI, 0);
  }
  void start() { start(job); }
  void start(TEST_JOB& board) {
    start_test_run(board, block);
    put_dcode(NPTH_DCODE, DCODE_NON_PLATED, SHAPE_NC_TOOL, 30);
    put_dcode(ROUND_50, DCODE_APERTURE, SHAPE_CIRCLE, 50);
    put_dcode(ROUND_80, DCODE_APERTURE, SHAPE_CIRCLE, 80);
    put_dcode(ROUND_20, DCODE_APERTURE, SHAPE_CIRCLE, 20);
    put_dcode(HOLE_40, DCODE_PLATED, SHAPE_NC_TOOL, 40);
    put_dcode(HOLE_30, DCODE_PLATED, SHAPE_NC_TOOL, 30);
  }
  // Collects the top side's pads afresh on each call. The local bucket is there to give drill_pad
  // the hole's aperture. The net is compared for holes with copper, while a non-plated hole
  // accepts a pad of another net.
  COVERING_PAD top_cover(PAD_REC& hole, uint32_t hole_dcode) {
    OUTER_SIDE side = outer_side_pads(run.stack.outer_layer(true));
    EL_BUCKET bucket(EL_PAD, hole_dcode);
    const bool copper = !run.dcode_table().is_hole_without_copper(hole_dcode);
    return covering_pad(side, drill_pad(run.dcode_table(), bucket, hole), hole.net >> 6, copper);
  }
};

TEST_F(OuterPadWalk, CoveringPadCentresAreComparedAfterConversion) {
  // Positions are divided by 100 and rounded, halves to even, before they are compared, which puts
  // the hole at 10. A pad at 1050 gives 10.5 and so 10, which covers; 1051 gives 11 and 949 gives
  // 9, which do not.
  const struct {
    int32_t pad_x;
    bool covers;
  } cases[] = {{1000, true}, {1049, true}, {1050, true}, {1051, false}, {951, true}, {949, false}};
  for (const auto& c : cases) {
    TEST_JOB board;
    set_board_layers(board);
    PAD_REC& hole = board.add_pad(3, HOLE_40, 1000, 1000, word(5));
    PAD_REC& top = board.add_pad(1, ROUND_80, c.pad_x, 1000, word(5));
    start(board);
    const COVERING_PAD cover = top_cover(hole, HOLE_40);
    EXPECT_EQ(cover.record == &top, c.covers) << c.pad_x;
    EXPECT_EQ((top.net & WALK_MARK_FLAG) != 0, c.covers) << c.pad_x;
    // The run state was set up from this board's arrays, which are gone after this round, so it is
    // reset first.
    reset_run_state();
  }
}

TEST_F(OuterPadWalk, TheLargestPadOfTheHolesNetCoversIt) {
  PAD_REC& plated = job.add_pad(3, HOLE_30, 100, 100, word(5));
  PAD_REC& unplated = job.add_pad(3, NPTH_DCODE, 900, 100, NO_NET);
  PAD_REC& small = job.add_pad(1, ROUND_50, 100, 100, word(5));
  // Smaller than the hole of 30, so it can't cover it, yet it is marked as taken like the others.
  PAD_REC& inside = job.add_pad(1, ROUND_20, 100, 100, word(5));
  PAD_REC& large = job.add_pad(1, ROUND_80, 100, 100, word(5));
  PAD_REC& other_net = job.add_pad(1, ROUND_80, 100, 100, word(6));
  PAD_REC& at_unplated = job.add_pad(1, ROUND_50, 900, 100, word(6));
  start();
  EXPECT_EQ(top_cover(plated, HOLE_30).record, &large);
  for (const PAD_REC* taken : {&small, &inside, &large}) EXPECT_TRUE(taken->net & WALK_MARK_FLAG);
  EXPECT_FALSE(other_net.net & WALK_MARK_FLAG);  // another net does not cover a plated hole
  EXPECT_EQ(top_cover(unplated, NPTH_DCODE).record, &at_unplated);
}

TEST_F(OuterPadWalk, CoincidentHolesAreTakenOnceByTheLargest) {
  PAD_REC& small = job.add_pad(3, HOLE_30, 100, 100, NO_NET);
  PAD_REC& large = job.add_pad(3, HOLE_40, 100, 100, NO_NET);
  // Equal holes at one place: the earlier record stays and the later one is marked. add_pad
  // appends to the bucket, so the order of the calls decides.
  PAD_REC& first_twin = job.add_pad(3, HOLE_40, 500, 500, NO_NET);
  PAD_REC& second_twin = job.add_pad(3, HOLE_40, 500, 500, NO_NET);
  // Shares its x with the twins and its y with the first pair, so a match in one axis must not
  // count.
  PAD_REC& alone = job.add_pad(3, HOLE_30, 500, 100, NO_NET);
  start();
  mark_coincident_holes();
  EXPECT_TRUE(small.net & WALK_MARK_FLAG);
  EXPECT_FALSE(large.net & WALK_MARK_FLAG);
  EXPECT_FALSE(first_twin.net & WALK_MARK_FLAG);
  EXPECT_TRUE(second_twin.net & WALK_MARK_FLAG);
  EXPECT_FALSE(alone.net & WALK_MARK_FLAG);
}

// What the walk meets, as a count action sees it.
struct RECORDED_WALK : OUTER_PAD_ACTIONS {
  std::vector<std::tuple<PAD_REC*, PAD_REC*, PAD_REC*>> holes;
  std::vector<PAD_REC*> pads, paste;
  void hole(EL_BUCKET&, PAD_REC& flash, const COVERING_PAD& top, const COVERING_PAD& bottom) override {
    holes.emplace_back(&flash, top.record, bottom.record);
  }
  void outer_pad(bool, EL_BUCKET&, PAD_REC& flash) override { pads.push_back(&flash); }
  void paste_flash(bool, const BOARD_NODE*, EL_BUCKET&, PAD_REC& flash) override { paste.push_back(&flash); }
};

TEST_F(OuterPadWalk, EachFeatureIsMetOnce) {
  job.set_layer(4, LT_SPU, 0);
  PAD_REC& hole = job.add_pad(3, HOLE_30, 100, 100, word(5));
  PAD_REC& hidden = job.add_pad(3, HOLE_30, 100, 100, word(5));  // coincident, equal: skipped
  PAD_REC& top = job.add_pad(1, ROUND_50, 100, 100, word(5));
  PAD_REC& bottom = job.add_pad(2, ROUND_50, 100, 100, word(5));
  PAD_REC& test_point = job.add_pad(1, ROUND_50, 700, 700, word(7));
  PAD_REC& paste = job.add_pad(4, ROUND_50, 700, 700, NO_NET);
  start();
  RECORDED_WALK walk;
  // The top and bottom pads are reported with the hole and so are missing from the pads, while the
  // test point has no hole. The paste flash lies on the test point and is still reported.
  outer_pad_walk(WALK_COUNT, walk);
  ASSERT_EQ(walk.holes.size(), 1u);
  EXPECT_EQ(walk.holes[0], std::make_tuple(&hole, &top, &bottom));
  EXPECT_TRUE(hidden.net & WALK_MARK_FLAG);
  EXPECT_EQ(walk.pads, std::vector<PAD_REC*>{&test_point});
  EXPECT_EQ(walk.paste, std::vector<PAD_REC*>{&paste});
  EXPECT_EQ(run.progress_position, 0);  // counting moves no bar

  // The writers step after the holes, the top pads, the bottom pads and the paste layers.
  RECORDED_WALK written;
  outer_pad_walk(WALK_WRITE, written);
  EXPECT_EQ(run.progress_position, 4);
}

// The covering-pad scan over every flash of the side, as first written: the oracle of the tree.
COVERING_PAD literal_covering_pad(OUTER_SIDE& side, const SIMPLE_PAD& hole, int32_t hole_net, bool check_net) {
  SIMPLE_PAD* best = nullptr;
  for (SIMPLE_PAD& pad : side.pads) {
    if (convert_coordinate(pad.x) != convert_coordinate(hole.x) ||
        convert_coordinate(pad.y) != convert_coordinate(hole.y))
      continue;
    // A pad within the hole is marked whatever its net, and is passed over before the net check.
    if (pad_within(pad, hole)) {
      pad.record->net |= WALK_MARK_FLAG;
      continue;
    }
    if (check_net && (pad.record->net >> 6) != hole_net) continue;
    pad.record->net |= WALK_MARK_FLAG;
    // The best gives way when it lies within the new pad. If neither lies within the other the
    // earlier one stays, so the order of the pads matters and the tree search must give the same
    // choice.
    if (!best || pad_within(*best, pad)) best = &pad;
  }
  return best ? COVERING_PAD{best->bucket, best->record} : COVERING_PAD{};
}

TEST(CoveringPad, TreeSearchEqualsTheScanOnRandomCases) {
  std::mt19937 rng(31);
  BOARD_NODE node;
  int covered = 0;
  for (int round = 0; round < 1000; ++round) {
    std::uniform_int_distribution<int32_t> centre(-300000, 300000), near(-150, 150), count(0, 40), pick(0, 5);
    const int32_t hx = centre(rng), hy = centre(rng);
    const int32_t sizes[] = {20, 30, 40, 40, 60, 90};
    const int32_t classes[] = {PAD_ROUND, PAD_DRILL, PAD_RECTANGULAR, PAD_ROUND, PAD_RECTANGULAR, PAD_ROUND};
    OUTER_SIDE fast, literal;
    fast.node = literal.node = &node;
    const int n = count(rng);
    std::vector<PAD_REC> fast_records, literal_records;
    fast_records.reserve(n);  // the pads point into them
    literal_records.reserve(n);
    for (int i = 0; i < n; ++i) {
      SIMPLE_PAD pad;
      pad.pad_class = classes[pick(rng)];
      // An offset of up to 150 is one and a half converted units, so some pads share the hole's
      // converted position and others land next to it.
      pad.x = hx + near(rng);
      pad.y = hy + near(rng);
      pad.width = sizes[pick(rng)];
      pad.height = pick(rng) < 4 ? pad.width : sizes[pick(rng)];
      PAD_REC record;
      record.net = word(pick(rng) < 4 ? 5 : 6);
      pad.record = &fast_records.emplace_back(record);
      fast.pads.push_back(pad);
      // The marks are written into the records, so each search gets its own copy.
      pad.record = &literal_records.emplace_back(record);
      literal.pads.push_back(pad);
    }
    // Built once the list is complete, since push_back may move the pads.
    fast.tree = PAD_TREE(fast.pads);
    SIMPLE_PAD hole;
    hole.pad_class = PAD_DRILL;
    hole.x = hx, hole.y = hy;
    hole.width = hole.height = sizes[pick(rng)];
    const bool check_net = pick(rng) < 4;
    const COVERING_PAD got = covering_pad(fast, hole, 5, check_net);
    const COVERING_PAD want = literal_covering_pad(literal, hole, 5, check_net);
    // The two sets of records have different addresses, so positions in the list are compared,
    // with -1 for no cover.
    ASSERT_EQ(got ? got.record - fast_records.data() : -1, want ? want.record - literal_records.data() : -1) << round;
    for (int i = 0; i < n; ++i) ASSERT_EQ(fast_records[i].net, literal_records[i].net) << round << " pad " << i;
    covered += got ? 1 : 0;
  }
  EXPECT_GT(covered, 300);  // the cases reach both answers
}

}  // namespace
