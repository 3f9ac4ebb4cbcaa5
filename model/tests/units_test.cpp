// Units: conversions, the rounding correction, the registered settings and the units switch.

#include "model/job_file.h"
#include "model/nc_tools.h"
#include "model/routing_path.h"
#include "model/stroke_text.h"
#include "model/tests/model_test_support.h"
#include "model/text_block.h"
#include "platform/headless/headless_ui.h"
#include "utility/numbered_messages.h"

using Units = JobTest;

namespace {

// A value of the test registered with the switch for the scope's life.
struct REGISTERED_LENGTH {
  REGISTERED_LENGTH(LENGTH_KIND kind, void* value, bool with_data) : value(value) {
    register_length_setting(kind, value, with_data);
  }
  ~REGISTERED_LENGTH() { unregister_length_setting(value); }
  REGISTERED_LENGTH(const REGISTERED_LENGTH&) = delete;
  REGISTERED_LENGTH& operator=(const REGISTERED_LENGTH&) = delete;
  void* value;
};

}  // namespace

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
  const REGISTERED_LENGTH r1(LENGTH_KIND::CORRECTED_INT, &corrected, true);
  const REGISTERED_LENGTH r2(LENGTH_KIND::ROUNDED_INT, &rounded, false);
  const REGISTERED_LENGTH r3(LENGTH_KIND::RECT, &frame, true);
  const REGISTERED_LENGTH r4(LENGTH_KIND::FEED_DOUBLE, &feed, true);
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
  TEXT_BLOCK* text = make_text_group(target_sublayer(0, 1, 1), ap);
  text->spec.width = 50000;
  text->spec.height = 100000;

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
  // A text's character width scales with its height: stroked again, it keeps its shape.
  EXPECT_EQ(text->spec.width, 127000u);
  EXPECT_EQ(text->spec.height, 254000);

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
  const REGISTERED_LENGTH registered(LENGTH_KIND::CORRECTED_INT, &setting, true);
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

// Inch to mm to cm and back to inch, with conversion: the job frame, grid step, marked position, view
// record, carried distance and every length of the settings block are converted on the way (the frame
// of (2, 1)-(3, 3) inches reads 50.8, 25.4, 76.2, 76.2 mm) and come back within one database unit.
TEST_F(Units, EveryConvertedLengthComesBackAfterARoundTrip) {
  job_display.frame = {2000000, 1000000, 3000000, 3000000};
  job_display.grid_step = {1000, 2500};
  job_display.marked_position = {123457, -98765};
  job_display.view = {-70001, 333333, 2.0, 5, -7};
  job_carried_words[0] = 12345;
  settings_block.word(SB_AUTO_SNAP) = 3001;
  settings_block.word(548) = 1234;  // Chords To Arcs tolerance
  settings_block.word(SB_FRAME_MARGIN) = -25001;
  const JOB_DISPLAY_STATE display = job_display;
  const SETTINGS_BLOCK block = settings_block;

  ASSERT_FALSE(set_units(UNIT_MM, false)) << "an empty job";
  ASSERT_TRUE(job_metric);
  EXPECT_EQ(job_display.frame, (lRECT{5080000, 2540000, 7620000, 7620000}));
  EXPECT_EQ(job_display.grid_step, (lPOINT{2540, 6350}));
  EXPECT_EQ(settings_block.word(548), 3134);
  EXPECT_EQ(settings_block.word(SB_TEXT_HEIGHT), 635000);
  ASSERT_FALSE(set_units(UNIT_CM, false));
  EXPECT_EQ(job_display.frame, (lRECT{5080000, 2540000, 7620000, 7620000})) << "the same system: nothing converts";
  ASSERT_FALSE(set_units(UNIT_INCH, false));
  ASSERT_FALSE(job_metric);

  const auto near = [](int64_t a, int64_t b) { return a - b >= -1 && a - b <= 1; };
  struct CASE {
    const char* what;
    int64_t before, after;
  };
  std::vector<CASE> cases = {
      {"frame x1", display.frame.xmin, job_display.frame.xmin},
      {"frame y1", display.frame.ymin, job_display.frame.ymin},
      {"frame x2", display.frame.xmax, job_display.frame.xmax},
      {"frame y2", display.frame.ymax, job_display.frame.ymax},
      {"grid x", display.grid_step.x, job_display.grid_step.x},
      {"grid y", display.grid_step.y, job_display.grid_step.y},
      {"marked x", display.marked_position.x, job_display.marked_position.x},
      {"marked y", display.marked_position.y, job_display.marked_position.y},
      {"view centre x", display.view.centre_x, job_display.view.centre_x},
      {"view centre y", display.view.centre_y, job_display.view.centre_y},
      {"view crosshair x", display.view.crosshair_x, job_display.view.crosshair_x},
      {"view crosshair y", display.view.crosshair_y, job_display.view.crosshair_y},
      {"carried distance", 12345, job_carried_words[0]},
  };
  for (int i = 0; i < settings_length_member_count; ++i) {
    const SETTINGS_LENGTH_MEMBER& m = settings_length_members[i];
    const int words = m.kind == LENGTH_KIND::RECT ? 4 : m.kind == LENGTH_KIND::POINT ? 2 : 1;
    if (m.kind == LENGTH_KIND::SCALED_DOUBLE) {
      EXPECT_NEAR(settings_block.real(m.offset), block.real(m.offset), 1e-9) << m.offset;
      continue;
    }
    for (int w = 0; w < words; ++w) {
      const auto offset = static_cast<uint16_t>(m.offset + 4 * w);
      cases.push_back({"settings block", block.word(offset), settings_block.word(offset)});
    }
  }
  for (const CASE& c : cases) EXPECT_TRUE(near(c.before, c.after)) << c.what << ": " << c.before << " " << c.after;
  EXPECT_EQ(job_display.view.zoom, 2.0);
}

// A switch to millimetres and back gives the job back: a polygon keeps its near-collinear vertices
// (0.35 units off the line through their neighbours, which simplifying took out), the sizes of
// apertures and tools come home, and so does a free tool's default size.
TEST_F(Units, ASwitchAndBackGivesTheJobBack) {
  const uint32_t ap = round_aperture(10, 196850);
  set_dcode_shape(11, shape(SHAPE_RECT, 122110, 64961));
  nc_tool_table.set({1, 31496, TOOL_PLATED});
  add_pad(0, 1, 1, ap, 0, 0);
  find_or_create_bucket({0, 2, 1}, EL_POLYGON, NO_APERTURE);
  lPOLYGROUP* group = make_polygroup(
      make_poly({{0, 0}, {700000, 0}, {2000000, 1}, {2000000, 1000000}, {1300000, 1000000}, {0, 999999}}));
  add_polygon_record(group);
  const std::string before = dump_job();
  ASSERT_TRUE(set_units(UNIT_MM, false));
  ASSERT_TRUE(set_units(UNIT_INCH, false));
  EXPECT_EQ(dump_job(), before);
}

// Sizes read from a metric file into an inch job come, through the switch, to what reading the file
// into a metric job gives: 5 mm (196850 inch units) is 500000, not 499999, and 1.65 mm 165000.
// The inch job's own sizes convert to the nearest unit; a free tool takes the metric default size.
TEST_F(Units, SwitchedSizesAreThoseReadFromTheFile) {
  const struct {
    int32_t inch, metric;
  } sizes[] = {{196850, 500000}, {64961, 165000}, {12795, 32500}, {122110, 310160},
               {10000, 25400},   {10001, 25403},  {350, 889},     {31496, 80000}};
  int32_t dcode = 10;
  for (const auto& s : sizes) set_dcode_shape(dcode++, shape(SHAPE_ROUND, s.inch));
  nc_tool_table.set({1, 31496, TOOL_PLATED});
  add_pad(0, 1, 1, dcode_index(10), 0, 0);
  ASSERT_TRUE(set_units(UNIT_MM, false));
  dcode = 10;
  for (const auto& s : sizes) EXPECT_EQ(aperture_by_dcode(dcode++)->shape.first_size, s.metric) << s.inch;
  EXPECT_EQ(nc_tool_table.size[1], 80000u);
  EXPECT_EQ(nc_tool_table.size[2], static_cast<uint32_t>(default_tool_size()));
  EXPECT_EQ(default_tool_size(), 120000);
  ASSERT_TRUE(set_units(UNIT_INCH, false));
  dcode = 10;
  for (const auto& s : sizes) EXPECT_EQ(aperture_by_dcode(dcode++)->shape.first_size, s.inch) << s.metric;
  EXPECT_EQ(nc_tool_table.size[2], 40000u);
}
