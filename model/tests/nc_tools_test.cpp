// The NC tool table, tool descriptors and the NC-tool apertures kept in step with it.

#include "model/nc_tools.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"

using NcTools = JobTest;

// The reset takes the default tool size from the unit globals: 40000 in inch, 120000 in mm. Entry
// 0 has size 0, and set refuses tool 0.
TEST_F(NcTools, ResetFollowsTheUnitSystem) {
  EXPECT_EQ(nc_tool_table.size[1], 40000u);
  EXPECT_STREQ(nc_tool_table.type_name(1), "?");
  set_unit_globals(UNIT_MM);
  nc_tool_table.reset();
  EXPECT_EQ(nc_tool_table.size[255], 120000u);
  EXPECT_EQ(nc_tool_table.size[0], 0u);
}

TEST_F(NcTools, SettingATypeKeepsOrPromotesIt) {
  struct CASE {
    uint8_t before;
    uint32_t code;
    uint8_t after;
  };
  // Conditional type codes are resolved inside set: plated-if-undefined changes an undefined tool
  // but not a via tool, and keep leaves the type alone. The size is stored in each of these cases.
  const CASE cases[] = {{TOOL_UNDEFINED, TOOL_PLATED_IF_UNDEFINED, TOOL_PLATED},
                        {TOOL_VIA, TOOL_PLATED_IF_UNDEFINED, TOOL_VIA},
                        {TOOL_VIA, TOOL_KEEP_TYPE, TOOL_VIA},
                        {TOOL_VIA, TOOL_NON_PLATED, TOOL_NON_PLATED}};
  for (const CASE& c : cases) {
    nc_tool_table.type[3] = c.before;
    EXPECT_TRUE(nc_tool_table.set({3, 50000, c.code}));
    EXPECT_EQ(nc_tool_table.type[3], c.after);
    EXPECT_EQ(nc_tool_table.size[3], 50000u);
  }
  EXPECT_FALSE(nc_tool_table.set({0, 50000, TOOL_PLATED}));
  EXPECT_FALSE(nc_tool_table.set({3, 1000000001, TOOL_PLATED}));
  EXPECT_EQ(tool_type_from_name("Unplated"), TOOL_NON_PLATED);
  EXPECT_EQ(tool_type_from_name("non_PLATED"), TOOL_NON_PLATED);
  EXPECT_EQ(tool_type_from_name("drill"), TOOL_UNDEFINED);
}

TEST_F(NcTools, SizeChangesReachEveryApertureOfTheTool) {
  for (int32_t d : {20, 21}) {
    APERTURE_SHAPE s(SHAPE_NC_TOOL, 30000);
    // For an NC-tool shape the second size holds the tool number, which is how a change to tool 4
    // reaches both D20 and D21.
    s.second_size = 4;
    set_dcode_shape(d, s);
  }
  EXPECT_TRUE(nc_tool_table.set_size(4, 35000));
  EXPECT_EQ(aperture_by_dcode(20)->shape.first_size, 35000);
  EXPECT_EQ(aperture_by_dcode(21)->shape.first_size, 35000);
  EXPECT_EQ(nc_tool_table.changed, 0);  // no routing path uses tool 4
  // A size change raises the changed flag only when a path uses the tool. The path is counted by
  // hand here and taken back afterwards, because path_counts is a global.
  path_counts[4] = 1;
  nc_tool_table.set_size(4, 36000);
  EXPECT_EQ(nc_tool_table.changed, 1);
  path_counts[4] = 0;
  // Usage: the apertures of the tool count their flashes.
  aperture_by_dcode(21)->pad_count = 3;
  EXPECT_EQ(tool_usage_count(4), 3u);
  EXPECT_FALSE(nc_tool_table.is_free(4));
  aperture_by_dcode(21)->pad_count = 0;
}

TEST_F(NcTools, DescriptorsMatchWithinATenthOfAPercent) {
  // The limit for 40000 is 40: 40040 still matches, 40050 does not. In the lines below, tool
  // number 0, an undefined type and size -1 match whatever stands on the other side.
  EXPECT_TRUE((NC_TOOL{1, 40000, TOOL_PLATED}).matches({1, 40040, TOOL_PLATED}));
  EXPECT_FALSE((NC_TOOL{1, 40000, TOOL_PLATED}).matches({1, 40050, TOOL_PLATED}));
  EXPECT_TRUE((NC_TOOL{1, 40000, TOOL_UNDEFINED}).matches({0, 40000, TOOL_VIA}));
  EXPECT_FALSE((NC_TOOL{1, 40000, TOOL_PLATED}).matches({2, 40000, TOOL_PLATED}));
  EXPECT_TRUE((NC_TOOL{1, -1, TOOL_PLATED}).matches({1, 99, TOOL_PLATED}));
  nc_tool_table.set({5, 40000, TOOL_PLATED});
  EXPECT_TRUE(nc_tool_table.matches({5, 40030, TOOL_UNDEFINED}));
  EXPECT_FALSE(nc_tool_table.matches({5, 40000, TOOL_VIA}));
}

TEST_F(NcTools, SearchesForAToolOfASize) {
  // Tool 1 has the default size but no type: a defined tool of that size wins.
  nc_tool_table.set({7, 40000, TOOL_PLATED});
  EXPECT_EQ(nc_tool_table.find_or_free_tool(40000), 7);
  // No tool has this size, so the search falls back to the first free tool, number 1.
  EXPECT_EQ(nc_tool_table.find_or_free_tool(12345), 1);
  // A rout tool of the default rout size is made from the first unused tool.
  int t = nc_tool_table.tool_for_size(0, false);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(nc_tool_table.size[1], 93750u);
  EXPECT_EQ(nc_tool_table.type[1], TOOL_ROUT);
  // Size 0 above stood for the default rout size, 93750. Asking for that size by number finds tool
  // 1 again instead of using up another tool.
  EXPECT_EQ(nc_tool_table.tool_for_size(93750, false), 1);
  NC_TOOL out;
  NC_TOOL::for_rout(out, 7, 20000, false);
  EXPECT_NE(out.tool, 7);  // tool 7 is defined with another size
  EXPECT_EQ(nc_tool_table.size[out.tool], 20000u);
  EXPECT_FALSE(check_tool_number(256));
  last_error_number = 0;
  platform::headless_ui().reset();
}
