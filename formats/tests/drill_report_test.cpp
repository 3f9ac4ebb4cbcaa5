/*
 * Checks the drill report end to end: holes on several layers go into the global database, the
 * report is written under a fixed clock, and its bytes are compared with a golden file. The
 * shell's recorded requests show whether the report was opened. Layers, tools, report name and
 * hooks are global state, so the fixture clears what a test leaves behind.
 */
#include "formats/drill_report.h"

#include <gtest/gtest.h>

#include "formats/import_commands.h"
#include "formats/report_file.h"
#include "model/dcode_table.h"
#include "model/el_handle.h"
#include "model/layers.h"
#include "model/nc_tools.h"
#include "platform/headless/headless_ui.h"
#include "platform/shell.h"
#include "utility/clock.h"
#include "utility/numbered_messages.h"
#include "utility/testing/test_files.h"

namespace {

constexpr std::time_t REPORT_TIME = 1773500966;

class DrillReport : public ::testing::Test {
 protected:
  void TearDown() override {
    clear_database(true, false);
    set_report_name(nullptr);
    platform::headless_shell().reset();
    import_shell_hooks::reset_all();
  }

  // The tool number travels in the shape's second size. The bucket is selected before the pads are
  // added, since add_pad_record is given only a position.
  static void holes(int layer, int32_t dcode, int tool, int32_t size, int n, int32_t y) {
    APERTURE_SHAPE s(SHAPE_NC_TOOL, size);
    s.second_size = tool;
    set_dcode_shape(dcode, s);
    find_or_create_bucket({0, layer, 1}, EL_PAD, dcode_index(dcode));
    for (int i = 0; i < n; ++i) add_pad_record(i * 250000, y);
  }

  TEST_FOLDER folder;
};

// Two drill layers (one hidden), a copper layer that is no drill layer, and three tools.
TEST_F(DrillReport, GoldenReportOpenedAsText) {
  import_shell_hooks::job_file_name = [] { return std::string("/jobs/board.bin"); };
  layer_attrs[1].name = "top.gbr";
  layer_attrs[2].name = "plated.drl";
  layer_attrs[2].cfg.type = 2;  // DRI
  layer_attrs[3].name = "slots.drl";
  layer_attrs[3].cfg.type = 137;
  layer_attrs[4].name = "hidden.drl";
  layer_attrs[4].cfg.type = 2;
  // Tool 2 has two holes on layer 2 and four here, so counting this layer would give 6 instead of
  // 2.
  layer_attrs[4].cfg.state = 0;
  nc_tool_table.set({1, 20000, TOOL_PLATED});
  nc_tool_table.set({2, 35000, TOOL_NON_PLATED});
  nc_tool_table.set({3, 125000, TOOL_VIA});
  holes(1, 501, 1, 20000, 2, 0);
  holes(2, 501, 1, 20000, 3, 0);
  holes(2, 502, 2, 35000, 2, 500000);
  holes(3, 503, 3, 125000, 1, 0);
  holes(4, 502, 2, 35000, 4, 0);

  const std::string path = folder / "drill report.txt";
  set_report_name(path.c_str());
  FIXED_CLOCK_SCOPE clock(REPORT_TIME);
  ASSERT_TRUE(write_drill_report());
  std::string golden = read_test_file(std::string(FORMATS_TEST_DATA) + "/report/drill_report.txt");
  // The 6 is the length of "@WHEN@"; without that mark, replace would throw on npos.
  golden.replace(golden.find("@WHEN@"), 6, ctime_text(REPORT_TIME));
  EXPECT_EQ(read_test_file(path), golden);
  ASSERT_EQ(platform::headless_shell().requests().size(), 1u);
  EXPECT_EQ(platform::headless_shell().requests()[0].path, path);
}

TEST_F(DrillReport, NoReportWithoutAName) {
  EXPECT_FALSE(write_drill_report());
  EXPECT_EQ(last_error_number, 133);
  EXPECT_TRUE(platform::headless_shell().requests().empty());
}

}  // namespace
