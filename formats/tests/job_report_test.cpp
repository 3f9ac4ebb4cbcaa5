/*
 * Checks the text report of a job: its bytes against a stored golden file, its order of D codes by
 * size, its error numbers, and the menu commands and dialog field that choose its name. The report
 * name, D codes, layers, tool table, import hooks and headless dialogs are global state, which the
 * fixture fills for a test and resets afterwards. A test that reads a report sets or chooses the
 * name first, then generates, then compares the file and the returned message.
 */
#include "formats/job_report.h"

#include <gtest/gtest.h>

#include "formats/import_commands.h"
#include "formats/report_file.h"
#include "model/custom_apertures.h"
#include "model/el_handle.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "model/units.h"
#include "platform/dialog_port.h"
#include "platform/headless/headless_ui.h"
#include "platform/shell.h"
#include "utility/clock.h"
#include "utility/numbered_messages.h"
#include "utility/testing/comma_locale.h"
#include "utility/testing/test_files.h"

namespace {

// Sat Mar 14 2026 15:09:26 local time does not matter: the header is checked as ctime prints it.
constexpr std::time_t REPORT_TIME = 1773500966;

class JobReport : public ::testing::Test {
 protected:
  // Everything reset here outlives the fixture object, so a name, queued answer or hook left
  // behind would leak into the next test.
  void TearDown() override {
    clear_database(true, false);
    set_report_name(nullptr);
    platform::headless_dialogs().reset();
    platform::headless_shell().reset();
    import_shell_hooks::reset_all();
  }

  // Buckets take the aperture's table index, not its D code, so the shape is stored first and the
  // index looked up afterwards.
  static uint32_t aperture(int32_t dcode, const APERTURE_SHAPE& shape) {
    set_dcode_shape(dcode, shape);
    return dcode_index(dcode);
  }
  static APERTURE_SHAPE sized(uint8_t type, int32_t first, int32_t second = 0) {
    APERTURE_SHAPE s(type, first);
    s.second_size = second;
    return s;
  }
  // The bucket call comes first because add_pad_record is given no layer or aperture. Pads step by
  // 100000 in X at Y 0: n = 2 from x0 = 0 gives X 0 and 100000.
  static void pads(int layer, uint32_t ap, int n, int32_t x0) {
    find_or_create_bucket({0, layer, 1}, EL_PAD, ap);
    for (int i = 0; i < n; ++i) add_pad_record(x0 + i * 100000, 0);
  }

  // Layers with traces, arcs and pads; D codes of every kind the tables treat apart; two tools.
  static void make_job() {
    import_shell_hooks::job_file_name = [] { return std::string("/jobs/board.bin"); };
    layer_attrs[1].name = "top.gbr";
    layer_attrs[2].name = "drill.drl";
    layer_attrs[2].cfg.type = 2;
    const uint32_t d10 = aperture(10, sized(SHAPE_ROUND, 10000));
    const uint32_t d11 = aperture(11, sized(SHAPE_SQUARE, 50000));
    THERMAL_PARAMS p;
    p.outer = 60000, p.inner = 40000, p.cut_width = 8000, p.cut_count = 4, p.angle = 45;
    APERTURE_SHAPE thermal;
    // A failed ASSERT returns from make_job only; the calling test carries on with a half-built
    // job.
    ASSERT_TRUE(set_thermal_aperture(p, thermal));
    const uint32_t d12 = aperture(12, thermal);
    APERTURE_SHAPE rounded = sized(SHAPE_ROUNDED_RECT, 60000, 30000);
    rounded.first_word = 5000;
    const uint32_t d13 = aperture(13, rounded);
    APERTURE_SHAPE custom;
    make_placeholder_custom(custom, "PADSTACK", 50000);
    const uint32_t d14 = aperture(14, custom);
    const uint32_t d15 = aperture(15, APERTURE_SHAPE());           // undefined
    const uint32_t d16 = aperture(16, sized(SHAPE_ROUND, 50000));  // as large as D11
    nc_tool_table.set({1, 20000, TOOL_PLATED});
    nc_tool_table.set({2, 35000, TOOL_NON_PLATED});
    // The second size holds the tool number and the first repeats that tool's size in
    // nc_tool_table: D501 is tool 1 with 20000.
    const uint32_t t1 = aperture(501, sized(SHAPE_NC_TOOL, 20000, 1));
    const uint32_t t2 = aperture(502, sized(SHAPE_NC_TOOL, 35000, 2));
    find_or_create_bucket({0, 1, 1}, EL_TRACE, d10);
    add_trace_record(0, 0, 1000000, 0);
    add_trace_record(1000000, 0, 1000000, 500000);
    ARC_WORDS arc{};
    // A half circle: start and end lie 200000 apart, each one radius of 100000 from the centre.
    arc.x1 = 0, arc.y1 = 0, arc.x2 = 200000, arc.y2 = 0, arc.cx = 100000, arc.cy = 0, arc.radius = 100000;
    find_or_create_bucket({0, 1, 1}, EL_ARC, d10);
    add_arc_record(arc);
    pads(1, d11, 2, 0);
    pads(1, d12, 1, 500000);
    pads(1, d13, 1, 600000);
    pads(1, d14, 1, 700000);
    pads(1, d15, 1, 800000);
    // D16 goes in before D11 here although both measure 50000, and D11 also has pads on layer 1,
    // so the job holds both a size tie and a D code used on two layers.
    pads(3, d16, 1, 0);
    pads(3, d11, 1, 0);
    pads(2, t1, 3, 0);
    pads(2, t2, 2, 0);
  }

  TEST_FOLDER folder;
};

TEST(ReportFormatText, WordsOfTheThreeFlagBits) {
  EXPECT_EQ(format_record_text({CF_LEADING_ZEROS_OMITTED | CF_ABSOLUTE, 2, 4}),
            "2.4, Leading zeros suppressed, Absolute, English");
  // With only the metric bit set, the two clear bits give the opposite words: trailing zeros and
  // incremental.
  EXPECT_EQ(format_record_text({CF_METRIC, 3, 3}), "3.3, Trailing zeros suppressed, Incremental, Metric");
}

TEST_F(JobReport, GoldenReport) {
  make_job();
  const std::string path = folder / "job report.txt";
  set_report_name(path.c_str());
  // The clock must be fixed before the report is generated, since its header carries the time.
  FIXED_CLOCK_SCOPE clock(REPORT_TIME);
  const std::string message = generate_report();
  EXPECT_EQ(message, "Unmapped D Codes found. Report added to \"" + path + "\"");
  std::string golden = read_test_file(std::string(FORMATS_TEST_DATA) + "/report/job_report.txt");
  // The golden file holds a six-character placeholder for the time. If it were missing, find would
  // return npos and replace would throw.
  golden.replace(golden.find("@WHEN@"), 6, ctime_text(REPORT_TIME));
  EXPECT_EQ(read_test_file(path), golden);
}

TEST_F(JobReport, EmptyJobAndTheSizeOrder) {
  const std::string path = folder / "empty.txt";
  set_report_name(path.c_str());
  EXPECT_EQ(generate_report(), "Done. Report added to \"" + path + "\"");
  const std::string text = read_test_file(path);
  EXPECT_NE(text.find("No data\r\n" + std::string(65, '-') + "\r\n"), std::string::npos) << text;

  // Equal sizes in D-code order; the mask selects by flag.
  aperture(30, sized(SHAPE_ROUND, 50000));
  aperture(20, sized(SHAPE_SQUARE, 50000));
  // D25 sorts last because its larger side, 60000, counts; by its first size of 10000 it would
  // come before D20 and D30.
  aperture(25, sized(SHAPE_RECT, 10000, 60000));
  aperture(40, sized(SHAPE_ROUND, 1000));
  std::vector<int32_t> order;
  for (const APERTURE* a : dcodes_by_size(0)) order.push_back(a->dcode);
  EXPECT_EQ(order, (std::vector<int32_t>{40, 10, 20, 30, 25})) << "D10 is a new job's aperture";
  // A mask of 0 let all five apertures through; none of them carries this flag, so the list is
  // empty.
  EXPECT_TRUE(dcodes_by_size(APF_WRITING).empty());
}

TEST_F(JobReport, ErrorsWithoutAUsableName) {
  // No name is set yet, which gives a different error number from a name whose folder does not
  // exist. Both return an empty message.
  EXPECT_EQ(generate_report(), "");
  EXPECT_EQ(last_error_number, 133);
  set_report_name("/nonexistent-folder/r.txt");
  EXPECT_EQ(generate_report(), "");
  EXPECT_EQ(last_error_number, 130);
}

TEST_F(JobReport, MenuCommandsGoThroughTheFileDialogAndTheShell) {
  const std::string path = folder / "chosen.rep";
  // The headless dialog answers from this queue, so the choice has to be queued before the command
  // runs.
  platform::headless_dialogs().queue_files({path});
  report_generate_command();
  EXPECT_EQ(preset_report_name(), path);
  EXPECT_NE(read_test_file(path).find("   ---- Lumora Dudove Report ----   "), std::string::npos);
  const auto& asked = platform::headless_dialogs().file_requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Report File");
  EXPECT_EQ(asked[0].filter, "Report Files (*.txt;*.rep)|*.txt;*.rep|All Files (*.*)|*.*||");

  // View starts at the last report and opens the choice as a text file; Cancel opens nothing.
  platform::headless_dialogs().queue_files({path});
  report_view_command();
  EXPECT_EQ(platform::headless_dialogs().file_requests().back().start, path);
  ASSERT_EQ(platform::headless_shell().requests().size(), 1u);
  EXPECT_EQ(platform::headless_shell().requests()[0].path, path);
  // The queued choice was used up by the first view, so this dialog counts as cancelled and the
  // shell's request count stays at 1.
  report_view_command();
  EXPECT_EQ(platform::headless_shell().requests().size(), 1u);
}

TEST_F(JobReport, NameExchangeWithADialogField) {
  struct FIELD : REPORT_NAME_CONTROL {
    std::string value;
    std::string text() const override { return value; }
    void set_text(const std::string& t) override { value = t; }
  } field;
  set_report_name("a.txt");
  report_name_exchange(false, &field);
  EXPECT_EQ(field.value, "a.txt");
  field.value = "b.txt";
  // The null control makes the exchange fall back on the field remembered from the earlier call,
  // so its edited text becomes the report name.
  report_name_exchange(true, nullptr);
  EXPECT_EQ(preset_report_name(), "b.txt");
  platform::headless_dialogs().queue_files({"/r/c.txt"});
  browse_report_name(nullptr);
  EXPECT_EQ(platform::headless_dialogs().file_requests().back().start, "b.txt");
  EXPECT_EQ(field.value, "/r/c.txt");
  EXPECT_EQ(preset_report_name(), "/r/c.txt");
  // The remembered control points at a local variable, so it must be dropped before the field goes
  // out of scope.
  forget_report_name_control(&field);
}

TEST_F(JobReport, SameBytesUnderACommaLocale) {
  make_job();
  // One fixed clock covers both reports; otherwise their header times could differ and hide what
  // the locale does.
  FIXED_CLOCK_SCOPE clock(REPORT_TIME);
  const std::string c_path = folder / "c.txt";
  set_report_name(c_path.c_str());
  generate_report();
  const std::string comma_path = folder / "comma.txt";
  {
    // The comma locale lasts only for this block, so the final comparison runs after it has ended.
    // The skip leaves the whole test, not just the block.
    COMMA_LOCALE_SCOPE comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be installed or built here";
    set_report_name(comma_path.c_str());
    generate_report();
  }
  EXPECT_EQ(read_test_file(comma_path), read_test_file(c_path));
}

}  // namespace
