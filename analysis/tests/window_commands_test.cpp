/*
 * Sends command lines over a QUOTE_DATA link with send_command and checks the answered status
 * against what changed: the calls a headless host recorded, the link's fields, the pick mode, the
 * selection filter or the cursor. Status 0 goes with a line that was carried out and 5 with a
 * refused one, which should leave earlier state alone. Much of that state is global, so the
 * fixture resets it around each test.
 */
#include "analysis/window_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/automation.h"
#include "analysis/automation_host.h"
#include "analysis/tests/command_answer.h"
#include "model/aperture_shapes.h"
#include "model/dcode_table.h"
#include "model/element_db.h"
#include "model/selection_filter.h"
#include "platform/headless/headless_ui.h"
#include "view/pick_modes.h"
#include "view/transform.h"

namespace {

class WindowCommands : public ::testing::Test {
 protected:
  void TearDown() override {
    reset_headless_automation_host();
    reset_window_commands();
    reset_pick_modes();
    reset_view_transform();
    selection_filter.restore_defaults();
    platform::headless_ui().reset();
  }
  // Google Test builds a new fixture for each test, so this initialiser hands over a freshly reset
  // host before link is constructed.
  HEADLESS_AUTOMATION_HOST& host = reset_headless_automation_host();
  QUOTE_DATA link;
};

// Each window command and what the windows are asked; refused lines ask nothing.
TEST_F(WindowCommands, WindowCommandsReachTheHostOrAskNothing) {
  struct CASE {
    const char* line;
    int32_t status;
    std::vector<std::string> calls;
  };
  // Command names match in either case, as maximizekestabid shows, but the argument off is refused
  // where Off is accepted. The title loses its outer blanks and keeps its inner comma.
  const std::vector<CASE> cases = {
      {"MinimizeKestabid", 0, {"dialog minimize"}},
      {"maximizekestabid", 0, {"dialog maximize"}},
      {"RestoreKestabid", 0, {"dialog restore"}},
      {"TileKestabid, 600", 0, {"dialog at 0, 0, 600, 900", "main window at 600, 0, 1400, 900"}},
      // The main window keeps five inches (480 pixels at 96 per inch) of the 1400 wide work area.
      {"TileKestabid, 920", 0, {"dialog at 0, 0, 920, 900", "main window at 920, 0, 1400, 900"}},
      {"TileKestabid, 921", 5, {}},
      {"TileKestabid, 20000", 5, {}},
      {"TileKestabid, 20001", 5, {}},
      {"TileKestabid", 5, {}},
      {"MinimizeQB, On", 0, {"main window compact"}},
      {"MinimizeQB, Off", 0, {"main window placement restored"}},
      {"MinimizeQB, off", 5, {}},
      {"ShowLUQBScreen, True", 0, {"main window show normal, to front"}},
      {"ShowLUQBScreen, False", 0, {"main window minimize"}},
      {"SetWindowTitle,   Quote 12, rev B  ", 0, {"dialog caption Quote 12, rev B"}},
      {"SetWindowTitle,  ", 5, {}},
  };
  for (const auto& c : cases) {
    // The host appends to calls, so without this a row would also see the calls of the rows before
    // it.
    host.calls.clear();
    EXPECT_EQ(send_command(link, c.line).status, c.status) << c.line;
    EXPECT_EQ(host.calls, c.calls) << c.line;
  }
}

TEST_F(WindowCommands, LimitsAndActiveLayer) {
  EXPECT_EQ(send_command(link, "StopAfterXErrors, 2147483647, Yes").status, 0);
  EXPECT_EQ(link.error_limit, 2147483647u);
  EXPECT_EQ(link.continue_at_limit, 1);
  // 2147483647 is the largest signed 32-bit value, and one more is refused. Comparing with it
  // after each line shows that none of them overwrote the limit.
  for (const char* bad : {"StopAfterXErrors, 0, No", "StopAfterXErrors, -1, No", "StopAfterXErrors, 3",
                          "StopAfterXErrors, 2147483648, False", "StopAfterXErrors, 99999999999, No"}) {
    EXPECT_EQ(send_command(link, bad).status, 5) << bad;
    EXPECT_EQ(link.error_limit, 2147483647u) << bad;
  }
  EXPECT_EQ(send_command(link, "SetActiveLayer, 7").status, 0);
  EXPECT_EQ(selection_filter.layer, 7);
  for (const char* bad : {"SetActiveLayer, 0", "SetActiveLayer, 256", "SetActiveLayer"})
    EXPECT_EQ(send_command(link, bad).status, 5) << bad;
  EXPECT_EQ(selection_filter.layer, 7);
  EXPECT_EQ(send_command(link, "DFMCancel").status, -1);
}

TEST_F(WindowCommands, StatusWindowCollectsTextsUntilClosed) {
  // Each text gets three dots and a line break joins them; the comma in the second belongs to the
  // text.
  send_command(link, "DisplayStatusMessage, True, One");
  send_command(link, "DisplayStatusMessage, True, Two, and more");
  EXPECT_TRUE(host.status_open);
  EXPECT_EQ(host.status_text, "One...\r\nTwo, and more...");
  // The user closed the window: the next text starts a new one.
  host.close_status_window();
  send_command(link, "DisplayStatusMessage, True, Three");
  EXPECT_EQ(host.status_text, "Three...");
  // True without a text closes the window; False, below, writes to the status pane and opens none.
  send_command(link, "DisplayStatusMessage, True");
  EXPECT_FALSE(host.status_open);
  send_command(link, "DisplayStatusMessage, False, In the status line");
  EXPECT_EQ(platform::headless_ui().pane(1), "In the status line");
  EXPECT_FALSE(host.status_open);
}

TEST_F(WindowCommands, LogWindowCopiesCommandLinesWhileBitEightIsOn) {
  ASSERT_EQ(send_command(link, "Debug, 8, " + ::testing::TempDir() + "window_commands_debug.txt").status, 0);
  EXPECT_TRUE(host.log_open);
  send_command(link, "NewQuote, 1");
  send_command(link, "Debug, 0");
  send_command(link, "NewQuote, 2");
  EXPECT_FALSE(host.log_open);
  // The line that switches the bit on is absent and the one that switches it off is present, so a
  // line is copied according to the flags as they stood before it ran.
  EXPECT_EQ(host.log_lines, (std::vector<std::string>{"NewQuote, 1", "Debug, 0"}));
  EXPECT_EQ(DFM_debug_flags, 0u);
  // The link's end closes a window still open.
  {
    QUOTE_DATA* saved = quote;
    quote = nullptr;
    {
      QUOTE_DATA second;
      send_command(second, "Debug, 8");
      EXPECT_TRUE(host.log_open);
      // Set directly rather than by a Debug command, so the closing expected below is left to the
      // destructor of second.
      DFM_debug_flags = 0;
    }
    EXPECT_FALSE(host.log_open);
    quote = saved;
  }
}

// The cursor-report mode is shared with the design-check review: clicks go to whoever entered it.
TEST_F(WindowCommands, ClickReportingOwnsOnlyTheModeItEntered) {
  set_pick_mode(CURSOR_REPORT_PICK, 0);  // the review entered it
  EXPECT_EQ(send_command(link, "ReportCursorPositionOnClick, True").status, 0);
  EXPECT_FALSE(link_reports_clicks());
  EXPECT_FALSE(report_view_click({1000, 2000}));
  EXPECT_EQ(send_command(link, "ReportCursorPositionOnClick, False").status, 0);
  EXPECT_EQ(pick_mode.id, CURSOR_REPORT_PICK);  // still the review's
  // A second call with the active mode switches it off, so a repeated True command must not simply
  // make this call again; the repeat further down checks that.
  set_pick_mode(CURSOR_REPORT_PICK, 0);         // the review leaves it
  ASSERT_EQ(pick_mode.id, 0u);

  EXPECT_EQ(send_command(link, "ReportCursorPositionOnClick, True").status, 0);
  EXPECT_TRUE(link_reports_clicks());
  EXPECT_TRUE(report_view_click({1500, -2500}));
  // Coordinates count millionths of the display unit here: 1500 / 1000000 = 0.0015.
  EXPECT_EQ(link.cursor_text, "0.0015, -0.0025");
  EXPECT_EQ(send_command(link, "ReportCursorPositionOnClick, True").status, 0);
  EXPECT_TRUE(link_reports_clicks());
  EXPECT_EQ(send_command(link, "ReportCursorPositionOnClick, False").status, 0);
  EXPECT_EQ(pick_mode.id, 0u);
  EXPECT_FALSE(report_view_click({0, 0}));
}

TEST_F(WindowCommands, CursorMovesAndReadsInTheDisplayUnit) {
  EXPECT_EQ(send_command(link, "MoveCursor, True, 0.25, -0.5").status, 0);
  // False moves relative to the last position: 0.25 + 0.25 = 0.5 and -0.5 + 0.5 = 0.
  EXPECT_EQ(send_command(link, "MoveCursor, False, 0.25, 0.5").status, 0);
  const COMMAND_ANSWER at = send_command(link, "GetCursorPosition");
  EXPECT_EQ(at.text, "0.5, 0\n");
  const COMMAND_ANSWER screen = send_command(link, "GetScreen");
  // Only the first line is compared; without a line break, npos + 1 wraps to 0 and the empty
  // string fails the check.
  EXPECT_EQ(screen.text.substr(0, screen.text.find('\n') + 1), "0.5, 0\n");
  for (const char* bad : {"MoveCursor, True, 0.25", "MoveCursor, Maybe, 1, 1", "MoveCursor, False, 2000, 0",
                          "GetCursorPosition, 256", "ZoomIn, Hx"})
    EXPECT_EQ(send_command(link, bad).status, 5) << bad;
  EXPECT_EQ(send_command(link, "GetCursorPosition").text, "0.5, 0\n");
}

// With a layer the cursor snaps to the element a click there would pick; the filter comes back.
TEST_F(WindowCommands, CursorPositionOnALayerPicksLikeAClick) {
  set_dcode_shape(10, APERTURE_SHAPE(SHAPE_ROUND, 1000));
  find_or_create_bucket({0, 3, 1}, EL_PAD, dcode_index(10));
  add_pad_record(300000, -100000);
  // Layer 5 differs from both layers queried below, so a filter left on 3 or 4 would show in the
  // last checks.
  selection_filter.set_layer(5, false);
  EXPECT_EQ(send_command(link, "GetCursorPosition, 4").text, "0, 0\n");
  EXPECT_EQ(send_command(link, "GetCursorPosition, 3, Any").text, "0.3, -0.1\n");
  EXPECT_EQ(link.current_layer, 3);
  EXPECT_EQ(link.pick_kind_text, "Any");
  EXPECT_EQ(selection_filter.layer, 5);
  EXPECT_EQ(selection_filter.all_layers, 0);
  // TearDown does not make this call, so the pad is removed here before another test runs.
  clear_database(true, false);
}

}  // namespace
