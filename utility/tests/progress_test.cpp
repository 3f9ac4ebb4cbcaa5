#include <gtest/gtest.h>

#include "platform/headless/headless_cancel.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/progress.h"

namespace {
std::vector<std::string> seen;
void record(const char* t) { seen.emplace_back(t); }
}  // namespace

TEST(Progress, ComposeWithLabelAndSuffix) {
  PROGRESS_REPORTER r(record);
  std::string out;
  struct ROW {
    const char* label;
    const char* sub;
    const char* suffix;
    const char* expect;
  };
  const ROW rows[] = {
      {"Layer 3: ", "120", "", "Layer 3: 120"},
      {"Merging", "120", "", "Merging (120)"},
      {"Merging", nullptr, " scratch polygons", "Merging scratch polygons"},
      {"", "120", "/4 by 0.1", "120/4 by 0.1"},
      {"", nullptr, "", ""},
  };
  for (const auto& row : rows) {
    r.label = row.label;
    r.suffix = row.suffix;
    r.compose(out, row.sub);
    EXPECT_EQ(out, row.expect);
  }
}

TEST(Progress, ReportersNestAndNotesNeedALiveCallback) {
  seen.clear();
  EXPECT_FALSE(progress_note("x"));
  EXPECT_FALSE(progress_printf("x"));
  PROGRESS_REPORTER outer(record);
  {
    PROGRESS_REPORTER inner;
    EXPECT_EQ(current_progress_reporter, &inner);
    EXPECT_EQ(inner.previous, &outer);
    EXPECT_FALSE(progress_note("x")) << "the no-op callback counts as absent";
    EXPECT_TRUE(progress_printf("raw %d", 1));
  }
  EXPECT_EQ(current_progress_reporter, &outer);
  std::string old;
  progress_push_label(old, "Layer 4: ");
  progress_push_label_count(old, "Layer 4: ", 17);
  progress_restore_label("");
  EXPECT_TRUE(outer.label.empty());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Layer 4: 17");
}

TEST(Progress, ThrottledNotesAreDroppedWithinTheInterval) {
  seen.clear();
  PROGRESS_REPORTER r(record);
  EXPECT_EQ(progress_update_interval, 2000);
  progress_update_clock -= 5000;  // as if the interval had long passed
  progress_count_throttled(1);
  progress_count_throttled(2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "1");
}

TEST(Progress, DurationTexts) {
  struct ROW {
    int ms;
    const char* text;
    const char* suffix;
  };
  const ROW rows[] = {
      {0, "under 1 sec", ""},
      {499, "under 1 sec", ""},
      {500, "1sec", " (1sec)"},
      {1499, "2sec", " (2sec)"},
      {2499, "2sec", " (2sec)"},
      {60000, "1min", " (1min)"},
      {61000, "1min 1sec", " (1min 1sec)"},
      {3600000, "1hr", " (1hr)"},
      {3660000, "1hr 1min", " (1hr 1min)"},
      {7200000, "2hrs", " (2hrs)"},
  };
  for (const auto& r : rows) {
    std::string d, s;
    duration_text(d, r.ms);
    elapsed_time_suffix(s, r.ms);
    EXPECT_EQ(d, r.text) << r.ms;
    EXPECT_EQ(s, r.suffix) << r.ms;
  }
}

TEST(Progress, EscapeBehindAnotherKeyCancelsAtTheNextPoll) {
  auto& keys = platform::headless_cancel();
  PROGRESS_REPORTER r(progress_to_status_line);
  int polls = 0;
  try {
    for (;; ++polls) {
      if (polls == 10) {
        keys.queue_key('A');
        keys.queue_key(platform::KEY_ESCAPE);
      }
      check_user_cancel();
    }
  } catch (const USER_CANCEL_EXCEPTION&) {}
  EXPECT_EQ(polls, 10);
  EXPECT_TRUE(keys.is_clean());

  keys.queue_key('B');
  EXPECT_FALSE(user_abort_pending());
  EXPECT_FALSE(AbortIfCancelled());
  keys.queue_key(platform::KEY_ESCAPE);
  try {
    AbortIfCancelled();
    ADD_FAILURE() << "a pending Escape unwinds to the recovery point";
  } catch (const OPERATION_ABORT& a) {
    EXPECT_EQ(a.code, -1);
  }
  show_working();
  keys.queue_key(platform::KEY_CTRL_BREAK);
  EXPECT_TRUE(user_abort_pending());
  EXPECT_EQ(status_line_text, "Aborted");
}
