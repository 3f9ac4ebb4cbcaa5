#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_cancel.h"
#include "platform/headless/headless_progress_dialog.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/progress_dialog.h"

namespace {

using LOG = std::vector<std::string>;
const LOG& shown() { return platform::headless_progress_dialog().log(); }

}  // namespace

TEST(ProgressDialog, CancelThrowsFromTheNextProgressCallAndTakesEverythingDown) {
  bool cancelled = false;
  try {
    PROGRESS_DIALOG_SCOPE scope("Export", true);
    EXPECT_EQ(progress_dialog, &scope);
    EXPECT_EQ(current_progress_reporter, &scope);
    EXPECT_EQ(busy_state.level, 3);
    progress_label_printf("Layer %d: ", 1);
    progress_note("120");
    progress_dialog_cancel();  // the button's handler only marks the cancel
    EXPECT_EQ(progress_dialog, &scope);
    progress_note("240");
    ADD_FAILURE() << "the progress call after Cancel must throw";
  } catch (const USER_CANCEL_EXCEPTION&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(shown(), (LOG{"open Export", "text Working...", "text Layer 1: ...", "text Layer 1: 120...",
                          "text Aborting...", "close"}));
  EXPECT_EQ(progress_dialog, nullptr);
  EXPECT_EQ(current_progress_reporter, nullptr);
  EXPECT_EQ(busy_state.nesting, 0u);
  EXPECT_FALSE(escape_pressed()) << "the cancel is consumed by the call that threw";
}

TEST(ProgressDialog, WithoutCancelTheStatusLineAndWaitCursorShowAndAreCleared) {
  {
    PROGRESS_DIALOG_SCOPE scope(nullptr, false);
    EXPECT_EQ(busy_state.level, 2);
    EXPECT_EQ(status_line_text, "Working...");
    show_progress("%d elements", 7);
    EXPECT_EQ(status_line_text, "7 elements...");
    EXPECT_EQ(platform::headless_progress_dialog().wait_cursor_depth(), 1);
  }
  EXPECT_EQ(status_line_text, "");
  EXPECT_EQ(shown(), (LOG{"wait on", "wait off"}));
}

TEST(ProgressDialog, ScopesInsideAnOpenDialogReportToItAndLeaveItOpen) {
  {
    PROGRESS_DIALOG_SCOPE outer("Convert", true);
    {
      PROGRESS_DIALOG_SCOPE inner("Inner", true);
      EXPECT_EQ(progress_dialog, &outer);
      progress_note("step");
    }
    { PROGRESS_DIALOG_SCOPE quiet("", false); }
    EXPECT_EQ(progress_dialog, &outer);
    progress_note("last");
  }
  EXPECT_EQ(shown(), (LOG{"open Convert", "text Working...", "text Working...", "text step...", "wait on", "wait off",
                          "text last...", "close"}));
}

TEST(ProgressDialog, ACancelPendingAtTheFirstTextClosesTheNewDialog) {
  platform::headless_cancel().queue_key(platform::KEY_ESCAPE);
  EXPECT_THROW(PROGRESS_DIALOG_SCOPE("Export", true), USER_CANCEL_EXCEPTION);
  EXPECT_EQ(shown(), (LOG{"open Export", "close"}));
  EXPECT_EQ(progress_dialog, nullptr);
  EXPECT_EQ(busy_state.nesting, 0u);
}

TEST(PumpMessages, IdleProcessingRunsUntilDoneBeforeAndAfter) {
  static std::vector<int> counts;
  counts.clear();
  hooks::on_idle = [](int count) {
    counts.push_back(count);
    return count < 2;
  };
  EXPECT_TRUE(pump_messages(false));
  EXPECT_TRUE(counts.empty());
  EXPECT_TRUE(pump_messages(true));
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST(EditVisit, VisitorsGoToTheirTypeSlotsAndAStoppedVisitAborts) {
  static const hooks::EDIT_VISITOR* seen = nullptr;
  static uint8_t answer = 1;
  hooks::run_on_all_layers_with_predicate = [](uint8_t, const hooks::EDIT_VISITOR table[5], hooks::BUCKET_PREDICATE,
                                               int) -> uint8_t {
    seen = table;
    EXPECT_EQ(table[0](), 3) << "pads";
    EXPECT_EQ(table[1](), 1) << "traces";
    EXPECT_EQ(table[2](), 2) << "arcs";
    EXPECT_EQ(table[3], nullptr);
    EXPECT_EQ(table[4], nullptr);
    return answer;
  };
  const auto trace = [] { return 1; };
  const auto arc = [] { return 2; };
  const auto pad = [] { return 3; };
  answer = 7;
  EXPECT_EQ(edit_visit_or_abort(0, trace, pad, arc, nullptr, 0), 7);
  EXPECT_NE(seen, nullptr);
  answer = 0;
  try {
    edit_visit_or_abort(0, trace, pad, arc, nullptr, 0);
    ADD_FAILURE() << "a stopped visit must abort";
  } catch (const OPERATION_ABORT& abort) {
    EXPECT_EQ(abort.code, -1);
  }
}
