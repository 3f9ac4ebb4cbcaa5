// Copy, move, replicate, transfer and stretch on small jobs: where the elements go, what the status
// line says, and that refused arguments and out-of-range results change nothing.

#include "edit/copy_move.h"
#include "edit/tests/edit_test_support.h"
#include "utility/messages.h"

namespace {

uint32_t d10() { return round_aperture(10, 100); }

}  // namespace

using CopyMove = EditTest;

TEST_F(CopyMove, TransferAndReplicateGoToConsecutiveTargetLayers) {
  struct CASE {
    int mode;
    int first_target;
    std::vector<int> sources_after, targets;
    const char* status;
  };
  const CASE cases[] = {
      {COPY_MODE_TRANSFER, 10, {}, {10, 11}, "2 elements transferred"},
      {COPY_MODE_REPLICATE, 10, {3, 5}, {10, 11}, "2 elements replicated"},
      // The layer the elements are on is passed over and the target does not advance.
      {COPY_MODE_TRANSFER, 3, {3}, {3}, "One element transferred"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.status);
    add_pad(1, 3, 1, d10(), 0, 0);
    add_pad(1, 5, 1, d10(), 0, 0);
    EXPECT_EQ(copy_selection(c.mode, c.first_target), c.mode == COPY_MODE_TRANSFER && c.first_target == 3 ? 1 : 2);
    EXPECT_EQ(status_line_text, c.status);
    for (int layer : c.sources_after) EXPECT_TRUE(element_dbs[1].layers[layer].has_sublayers()) << layer;
    for (int layer : c.targets) {
      EXPECT_TRUE(element_dbs[0].layers[layer].has_sublayers() || element_dbs[1].layers[layer].has_sublayers())
          << layer;
    }
    if (c.mode == COPY_MODE_TRANSFER) {
      EXPECT_FALSE(element_dbs[1].layers[5].has_sublayers());
    }
    if (c.mode == COPY_MODE_TRANSFER && c.first_target == 10) {
      EXPECT_TRUE(element_dbs[1].layers[10].has_sublayers()) << "transferred elements stay selected";
      EXPECT_FALSE(element_dbs[1].layers[3].has_sublayers());
    }
    EXPECT_EQ(element_dbs[2].highest + element_dbs[3].highest, 0);
    undo_clear();
    clear_database(true, false);
  }
}

TEST_F(CopyMove, RefusedArgumentsAndOutOfRangeResultsChangeNothing) {
  struct CASE {
    int mode, layer;
    lPOINT delta;
    const char* status;
  };
  const CASE cases[] = {
      {COPY_MODE_TRANSFER, 256, {}, "Error 98: Invalid layer number: 256"},
      {COPY_MODE_TRANSFER, 255, {}, "Error 98: Invalid layer number: 256"},
      {COPY_MODE_REPLICATE, 0, {}, "Error 98: Invalid layer number: 0"},
      {COPY_MODE_MOVE, 0, {COORD_LIMIT, 0}, "Error 60: Coordinate exceeds largest allowed value (1000000000)"},
      {COPY_MODE_COPY, 0, {0, -COORD_LIMIT}, "Error 60: Coordinate exceeds largest allowed value (1000000000)"},
  };
  add_pad(1, 3, 1, d10(), 10, -10);
  add_pad(1, 5, 1, d10(), 0, 0);
  const std::string before = dump_job();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.status);
    move_delta = c.delta;
    EXPECT_EQ(copy_selection(c.mode, c.layer), -1);
    EXPECT_EQ(status_line_text, c.status);
    EXPECT_EQ(dump_job(), before);
    EXPECT_FALSE(undo_available());
  }
  move_delta = {};
}

TEST_F(CopyMove, StretchMovesWhatTheWindowHoldsAndOneEndOfATraceThatCrossesIt) {
  const uint32_t ap = d10();
  add_pad(1, 1, 1, ap, 10, 10);
  add_pad(1, 1, 1, ap, 500, 500);
  add_trace(1, 1, 1, ap, 0, 0, 500, 0);
  move_delta = {5, 7};
  EXPECT_TRUE(stretch_in_window({-100, -100, 100, 100}));
  move_delta = {};
  const std::string listing = dump_job();
  EXPECT_NE(listing.find("PAD D10 15 17"), std::string::npos) << listing;
  EXPECT_NE(listing.find("PAD D10 500 500"), std::string::npos);
  EXPECT_NE(listing.find("TRACE D10 5 7 500 0"), std::string::npos) << "only the end in the window moves";
  EXPECT_EQ(status_line_text, "2 elements moved");
}

TEST_F(CopyMove, AlignmentPointsOfTheModes) {
  const lRECT box{-3, 10, 8, 21};
  const lPOINT expected[] = {{0, 21}, {0, 15}, {0, 10}, {-3, 0}, {2, 0}, {8, 0}};
  for (int8_t mode = 0; mode <= 5; ++mode) {
    alignment_mode = mode;
    EXPECT_EQ(alignment_point(box), expected[mode]) << int(mode);
  }
  alignment_mode = 0;
}
