// Units: conversions, the rounding correction, the registered settings and the units switch.

#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/tests/model_test_support.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"

using Units = JobTest;

TEST_F(Units, ValuesInDatabaseUnits) {
  EXPECT_EQ(unit_value_to_db({1.5, UNIT_MM}), 59055);
  EXPECT_EQ(unit_value_to_db({1.0, -1}), 0x7FFFFFFF);
  EXPECT_EQ(unit_value_to_db({1e300, UNIT_INCH}), 0x7FFFFFFF);
  EXPECT_EQ(UNIT_VALUE(-1.0, UNIT_INCH).to_database_units(), -1);
  EXPECT_STREQ(max_extent_text(), "1000.0 inches");
  EXPECT_EQ(unit_decimals(UNIT_MIL), 3);
  EXPECT_EQ(unit_decimals(UNIT_MM), 5);
}

TEST_F(Units, RoundingCorrectionSnapsToRoundTens) {
  struct CASE {
    double factor;
    int32_t in, out;
  };
  const CASE cases[] = {{2.54, 39371, 100002}, {1.0, 100009, 100010}, {1.0, -100009, -100010}, {1.0, 100001, 100000},
                        {2.54, 10000, 25400},  {1.0, 99, 99},         {1.0, 91, 91},           {1.0, 101, 100}};
  for (const CASE& c : cases) {
    conversion_factor = c.factor;
    int32_t v = c.in;
    scale_with_correction(v);
    EXPECT_EQ(v, c.out) << c.in;
  }
  conversion_factor = 1.0;
}

TEST_F(Units, ADisplayUnitOfTheSameSystemConvertsNothing) {
  add_pad(0, 1, 1, round_aperture(10, 10000), 1000000, 0);
  EXPECT_FALSE(set_units(UNIT_MIL, true));
  EXPECT_EQ(display_unit, UNIT_MIL);
  EXPECT_EQ(display_factor, 1000.0);
  EXPECT_TRUE(platform::headless_ui().boxes().empty());  // no question
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 10000);
}

TEST_F(Units, SwitchingSystemsRescalesTheJob) {
  int32_t corrected = 39371, rounded = 10001;
  lRECT frame{-10, 5, 20, 7};
  double feed = 60.0;
  register_length_setting(LENGTH_KIND::CORRECTED_INT, &corrected, true);
  register_length_setting(LENGTH_KIND::ROUNDED_INT, &rounded, false);
  register_length_setting(LENGTH_KIND::RECT, &frame, true);
  register_length_setting(LENGTH_KIND::FEED_DOUBLE, &feed, true);
  uint32_t ap = round_aperture(10, 10000);
  nc_tool_table.set({2, 40000, TOOL_PLATED});
  add_pad(0, 1, 1, ap, 1000000, -1);
  add_trace(0, 1, 1, ap, 0, 0, 0, 1);  // 2.54 units long: survives
  add_trace(1, 2, 1, ap, 0, 0, 0, 0);  // refused at once
  find_or_create_bucket({1, 2, 1}, EL_TRACE, ap);
  ASSERT_TRUE(add_trace_record(0, 0, 1, 0));
  insert_sr_stack.push({2, 1, 1000, 0, 0});
  add_pad(0, 3, 1, ap, 0, 0);
  insert_sr_stack.clear();

  EXPECT_TRUE(set_units(UNIT_MM, true));
  EXPECT_TRUE(job_metric);
  EXPECT_EQ(db_units_per(UNIT_MM), 100000.0);
  EXPECT_EQ(corrected, 100002);
  EXPECT_EQ(rounded, 25403);
  EXPECT_EQ(frame, (lRECT{-25, 13, 51, 18}));
  EXPECT_DOUBLE_EQ(feed, 60.0 * 0.4233333333333333);
  EXPECT_EQ(aperture_by_dcode(10)->shape.first_size, 25400);
  EXPECT_EQ(nc_tool_table.size[2], 101600u);
  EXPECT_EQ(nc_tool_table.changed, 0);
  std::string dump = dump_job();
  EXPECT_NE(dump.find("PAD D10 2540000 -3 "), std::string::npos) << dump;
  EXPECT_NE(dump.find("TRACE D10 0 0 0 3 "), std::string::npos);
  EXPECT_NE(dump.find("sr[2x1 2540,0 id=0] PAD D10 0 0"), std::string::npos);
  EXPECT_NE(dump.find("TRACE D10 0 0 3 0"), std::string::npos);
  EXPECT_EQ(apertures[ap].pad_count, 3u);
  EXPECT_EQ(conversion_factor, 1.0);

  // And back: rounding brings the coordinate home.
  EXPECT_TRUE(set_units(UNIT_INCH, false));
  EXPECT_NE(dump_job().find("PAD D10 1000000 -1 "), std::string::npos);
}

TEST_F(Units, DegenerateElementsAreRemovedAndUncounted) {
  uint32_t ap = round_aperture(10, 10000);
  set_unit_globals(UNIT_MM);
  display_unit = UNIT_MM;
  nc_tool_table.reset();
  add_trace(0, 1, 1, ap, 0, 0, 1, 0);  // 0.39 units in inch: collapses
  add_pad(0, 1, 1, ap, 5, 5);
  EXPECT_TRUE(set_units(UNIT_INCH, true));
  EXPECT_EQ(apertures[ap].trace_count, 0u);
  EXPECT_EQ(apertures[ap].pad_count, 1u);
  EXPECT_EQ(layer_counts[1].n[EL_TRACE], 0u);
}

TEST_F(Units, ExtentsTooLargeChangeNothing) {
  uint32_t ap = round_aperture(10, 10000);
  add_pad(0, 1, 1, ap, 393700788, 0);
  int32_t setting = 1000;
  register_length_setting(LENGTH_KIND::CORRECTED_INT, &setting, true);
  std::string before = dump_job();
  EXPECT_FALSE(set_units(UNIT_MM, false));
  EXPECT_EQ(last_error_number, 126);
  EXPECT_EQ(dump_job(), before);
  EXPECT_FALSE(job_metric);
  EXPECT_EQ(setting, 1000);
  last_error_number = 0;
  platform::headless_ui().reset();
}

TEST_F(Units, AnApertureThatCannotScaleStopsTheSwitchBeforeAnythingChanges) {
  round_aperture(10, 10000);
  set_dcode_shape(11, APERTURE_SHAPE(SHAPE_ROUND, 900000000));  // 2.286e9 in metric units
  add_pad(0, 1, 1, dcode_index(10), 1000, 0);
  nc_tool_table.set({2, 40000, TOOL_PLATED});
  std::string before = dump_job();
  EXPECT_FALSE(set_units(UNIT_MM, false));
  EXPECT_EQ(last_error_number, 126);
  EXPECT_EQ(dump_job(), before);
  EXPECT_EQ(nc_tool_table.size[2], 40000u);
  EXPECT_EQ(display_unit, UNIT_INCH);
  last_error_number = 0;
  platform::headless_ui().reset();
}

TEST_F(Units, NoToConvertingKeepsEverything) {
  add_pad(0, 1, 1, round_aperture(10, 10000), 1000, 0);
  platform::headless_ui().queue_answer(platform::BoxAnswer::no);
  EXPECT_FALSE(set_units(UNIT_CM, true));
  EXPECT_FALSE(job_metric);
  EXPECT_EQ(display_unit, UNIT_INCH);
  platform::headless_ui().reset();
}
