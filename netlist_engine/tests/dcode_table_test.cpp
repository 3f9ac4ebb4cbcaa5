/*
 * Checks the D-code table: what put accepts or refuses, how an entry's box and sizes are derived
 * from the data handed in, and what the lookups answer for the different kinds and shapes. The
 * table tests fill a table through put and read it back by index. A refusal shows up twice, as a
 * NET_EXCEPTION and as a message box recorded by the headless UI, whose list of boxes is shared
 * state that has to be reset between cases. The last test covers the rounding of coordinates to
 * hundredths and needs no table.
 */
#include <gtest/gtest.h>

#include "geometry/polygon_group.h"
#include "netlist_engine/dcode_table.h"
#include "netlist_engine/run_state.h"
#include "netlist_engine/tests/netlist_fixture.h"
#include "netlist_engine/tests/netlist_run_test.h"
#include "platform/headless/headless_ui.h"

using DcodeTableTest = NetlistRunTest;

// Indexes run from 0 to 9999 and kinds from 0 to 6; the cases sit on both index edges and one step
// outside each range.
TEST_F(DcodeTableTest, IndexAndKindOutOfRangeAreRefusedWithTheirMessages) {
  struct CASE {
    int32_t index, kind;
    const char* message;  // null: accepted
  } cases[] = {{0, 4, nullptr},
               {9999, 6, nullptr},
               {10000, 4, "Internal error: D-code index."},
               {-1, 4, "Internal error: D-code index."},
               {5, 7, "Internal error: D-code use."},
               {5, -1, "Internal error: D-code use."}};
  for (const CASE& c : cases) {
    // Boxes pile up in the shared headless UI, so the count of one asserted below holds only if
    // earlier cases are cleared first.
    platform::headless_ui().reset();
    TLK_DCODE_TABLE table;
    KRX_DCODE_DATA data;
    data.index = c.index;
    data.kind = c.kind;
    // An outline handed over is freed even when the D code is refused (ASan sees a leak otherwise).
    data.outline = new lPOLYGROUP(lPOLY(lRECT{-5, -5, 5, 5}));
    if (!c.message) {
      EXPECT_NO_THROW(table.put(data, false)) << c.index;
      EXPECT_EQ(table.kind(c.index), c.kind);
      continue;
    }
    try {
      table.put(data, false);
      ADD_FAILURE() << "accepted index " << c.index << " kind " << c.kind;
    } catch (const NET_EXCEPTION& e) {
      EXPECT_EQ(e.code, TLK_BAD_ARGUMENT);
    }
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].caption, FATAL_ERROR_CAPTION);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, c.message);
  }
  platform::headless_ui().reset();
}

// Reading is more lenient than put: 10000 and -1, which put refuses, answer like the unfilled
// entries 0 and 9999, so a walk needs no range check of its own.
TEST_F(DcodeTableTest, EntriesNotGivenAreSkippedByEveryWalk) {
  TLK_DCODE_TABLE table;
  for (int64_t index : {int64_t{0}, int64_t{9999}, int64_t{10000}, int64_t{-1}}) {
    EXPECT_TRUE(table.at(index).never_given());
    EXPECT_EQ(table.kind(index), DCODE_NO_SHAPE);
    EXPECT_EQ(table.at(index).shape, SHAPE_UNKNOWN);
    EXPECT_FALSE(table.is_copper_bearing(index));
  }
}

TEST_F(DcodeTableTest, BoxesComeFromTheOutlineOrTheSizes) {
  TLK_DCODE_TABLE table;
  KRX_DCODE_DATA with_outline;
  with_outline.index = 1;
  with_outline.kind = DCODE_APERTURE;
  with_outline.outline = new lPOLYGROUP(lPOLY(lRECT{-10, -4, 30, 6}));
  table.put(with_outline, false);
  EXPECT_EQ(table.at(1).box.xmin, -10);
  EXPECT_EQ(table.at(1).box.ymax, 6);

  KRX_DCODE_DATA no_outline;
  no_outline.index = 2;
  no_outline.kind = DCODE_APERTURE;
  table.put(no_outline, false);
  // With no outline given and no sizes set there is nothing to measure, and the box stays
  // unordered.
  EXPECT_FALSE(table.at(2).box.is_ordered());

  // Export runs reduce each size by twice a non-zero offset and take the box from the sizes.
  KRX_DCODE_DATA offset;
  offset.index = 3;
  offset.kind = DCODE_APERTURE;
  offset.size_x = 40;
  offset.size_y = 21;
  offset.offset_x = 5;
  offset.outline = new lPOLYGROUP(lPOLY(lRECT{-1, -1, 1, 1}));
  table.put(offset, true);
  // 40 less 2 x 5 gives 30, while y has no offset set and stays 21. The box then reaches half of
  // each size: 15 in x, and 21 / 2 cut to 10 in y. The outline handed in would have given 1, and
  // the entry does not keep it.
  EXPECT_EQ(table.at(3).size_x, 30);
  EXPECT_EQ(table.at(3).size_y, 21);
  EXPECT_EQ(table.at(3).box.xmax, 15);
  EXPECT_EQ(table.at(3).box.ymin, -10);
  EXPECT_EQ(table.at(3).outline, nullptr);
}

// For an obround the short side is taken off the long one. If what remains times the short side is
// below pi times the short side squared, the pad is called a circle of the short side: 80 x 20
// leaves 60 x 20 = 1200 against about 1257. 100 x 20 leaves 1600 and stays R, unless the export
// word asks for the full length.
TEST_F(DcodeTableTest, PadLettersOfTheNetlistFormats) {
  struct CASE {
    uint8_t shape;
    int32_t sx, sy;
    uint16_t export_word;
    PAD_LETTER expected;
  } cases[] = {
      {SHAPE_CIRCLE, 50, 50, 0, {'C', 50, 50}},
      {SHAPE_NC_TOOL, 30, 30, 0, {'C', 30, 30}},
      {SHAPE_SQUARE, 40, 40, 0, {'S', 40, 40}},
      {2, 40, 20, 0, {'R', 40, 20}},
      {SHAPE_OBROUND, 60, 60, 0, {'C', 60, 60}},
      {SHAPE_OBROUND, 80, 20, 0, {'C', 20, 20}},    // 60 x 20 below pi x 400
      {SHAPE_OBROUND, 100, 20, 0, {'R', 80, 20}},   // 80 x 20 not below
      {SHAPE_OBROUND, 20, 200, 0, {'R', 20, 180}},  // sizes stay on their axes
      {SHAPE_OBROUND, 100, 20, TLK_EXP_OBROUND_OUTSIDE, {'R', 100, 20}},
  };
  TLK_DCODE_TABLE table;
  for (const CASE& c : cases) {
    KRX_DCODE_DATA d;
    // The same index is filled again for each case, so put has to replace the earlier entry.
    d.index = 7;
    d.kind = DCODE_APERTURE;
    d.shape = c.shape;
    d.size_x = c.sx;
    d.size_y = c.sy;
    table.put(d, false);
    EXPECT_EQ(table.pad_letter(7, c.export_word), c.expected) << int(c.shape) << " " << c.sx << "x" << c.sy;
  }
}

TEST_F(DcodeTableTest, KindQueriesAndPlaneNetPadTest) {
  TLK_DCODE_TABLE table;
  for (int32_t kind = 0; kind <= 6; ++kind) {
    KRX_DCODE_DATA d;
    // Index and kind are the same number here, so the queries below can be asked by kind.
    d.index = kind;
    d.kind = kind;
    d.shape = kind == 0 ? SHAPE_CIRCLE : SHAPE_SQUARE;
    d.probe_x = kind == 1 ? 0 : 1;
    d.probe_y = 1;
    table.put(d, false);
  }
  const bool copper[] = {true, false, false, true, true, false, false};
  const bool drill[] = {true, true, true, true, false, false, false};
  for (int kind = 0; kind <= 6; ++kind) {
    EXPECT_EQ(table.is_copper_bearing(kind), copper[kind]) << kind;
    EXPECT_EQ(table.is_drill_tool(kind), drill[kind]) << kind;
    // A hole without copper is a drill tool that bears no copper, which leaves kinds 1 and 2.
    EXPECT_EQ(table.is_hole_without_copper(kind), kind == 1 || kind == 2) << kind;
  }
  EXPECT_TRUE(table.plane_net_pad_excluded(0));
  EXPECT_FALSE(table.plane_net_pad_excluded(1));  // probe x 0
  EXPECT_FALSE(table.plane_net_pad_excluded(10000));
}

TEST(CoordinateConverter, HundredthsRoundHalfToEven) {
  // Ties go to the even neighbour, so 150 and 250 both give 2. The largest int32 must come through
  // without overflowing, which adding 50 before dividing in 32 bits would cause.
  const int32_t cases[][2] = {{0, 0},   {149, 1},   {150, 2},   {250, 2},
                              {251, 3}, {-150, -2}, {-250, -2}, {2147483647, 21474836}};
  for (const auto& c : cases) EXPECT_EQ(convert_coordinate(c[0]), c[1]) << c[0];
}
