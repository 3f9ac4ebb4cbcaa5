#include <gtest/gtest.h>

#include "platform/headless/headless_ui.h"
#include "platform/string_resources.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/progress.h"

using platform::BoxAnswer;

namespace {
platform::HEADLESS_UI& ui() { return platform::headless_ui(); }
}  // namespace

TEST(Messages, ErrorTextInBatchGoesToStatusLineSilently) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  show_error_text("Disk full");
  EXPECT_TRUE(ui().boxes().empty());
  EXPECT_TRUE(ui().beeps().empty());
  EXPECT_EQ(status_line_text, "Disk full");
  EXPECT_EQ(last_error_number, -1);
}

TEST(Messages, NullErrorFormatDoesNothing) {
  last_error_number = 5;
  show_error(nullptr);
  EXPECT_TRUE(ui().beeps().empty());
  EXPECT_EQ(last_error_number, 5);
}

TEST(Messages, BoxClearsProgressTextButInfoReplacesItSilently) {
  show_progress("Reading %s", "a.gbr");
  EXPECT_EQ(status_line_text, "Reading a.gbr...");
  EXPECT_TRUE(progress_text_shown);
  show_message("Loaded %d layers", 3);
  EXPECT_EQ(status_line_text, "") << "the progress text is cleared before the box";
  EXPECT_FALSE(progress_text_shown);
  ASSERT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(ui().boxes()[0].text, "Loaded 3 layers");
  EXPECT_EQ(ui().boxes()[0].flags & platform::BOX_ICON_MASK, platform::BOX_ICON_INFORMATION);

  show_working();
  EXPECT_EQ(status_line_text, "Working...");
  show_info("%d elements", 12);
  EXPECT_EQ(status_line_text, "12 elements");
  EXPECT_FALSE(progress_text_shown);
  EXPECT_EQ(ui().boxes().size(), 1u);
}

TEST(Messages, StatusTextStoresOneLineAndSkipsRedundantClears) {
  set_status_text("two\r\nwords");
  EXPECT_EQ(status_line_text, "two words");
  EXPECT_EQ(ui().pane(1), "two words");
  const int updates = ui().pane_updates(1);
  set_status_text(nullptr);
  EXPECT_EQ(ui().pane_updates(1), updates + 1);
  set_status_text(nullptr);
  set_status_text("");
  EXPECT_EQ(ui().pane_updates(1), updates + 1) << "clearing an empty line does not refresh the frame";

  ui().set_has_status_bar(false);
  set_status_text("kept");
  EXPECT_EQ(status_line_text, "kept") << "stored even before the frame has a status bar";
  ui().set_has_status_bar(true);
}

TEST(Messages, QuestionsByMode) {
  {
    MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
    EXPECT_EQ(ask_yes_no("Overwrite?", false, false), 0);
    EXPECT_EQ(status_line_text, "Overwrite?");
    EXPECT_EQ(ask_yes_no("Overwrite?", true, true), 1);
    EXPECT_TRUE(ask_sure("Delete %d layers", 2));
    EXPECT_TRUE(ui().boxes().empty());
  }
  ui().queue_answer(BoxAnswer::cancel);
  EXPECT_EQ(ask_yes_no("Save?", false, true), -1);
  ASSERT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(ui().boxes()[0].flags & platform::BOX_BUTTONS_MASK, platform::BOX_YES_NO_CANCEL);
  EXPECT_EQ(ui().boxes()[0].flags & platform::BOX_DEFAULT_MASK, platform::BOX_DEFAULT_SECOND);
  EXPECT_EQ(ui().boxes()[0].flags & platform::BOX_ICON_MASK, platform::BOX_ICON_QUESTION);

  struct ROW {
    bool (*ask)(const char*, ...);
    const char* text;
  };
  const ROW rows[] = {{ask_ignore, "Bad 5%.\nIgnore?"},
                      {ask_continue, "Bad 5%.\nContinue?"},
                      {ask_sure, "Bad 5%.\nAre you sure?"},
                      {ask_question, "Bad 5%?"}};
  for (const auto& r : rows) {
    ui().reset();
    ui().queue_answer(BoxAnswer::no);
    EXPECT_FALSE(r.ask("Bad %d%%", 5));
    ASSERT_EQ(ui().boxes().size(), 1u);
    EXPECT_EQ(ui().boxes()[0].text, r.text);
  }
}

TEST(Messages, BeepsOnlyInInteractiveModes) {
  beep_warning();
  show_error_text("x");
  {
    MESSAGES_MODE_SCOPE bg(MESSAGES_BACKGROUND);
    beep_warning();
  }
  ASSERT_EQ(ui().beeps().size(), 2u);
  EXPECT_EQ(ui().beeps()[0], platform::BEEP_EXCLAMATION);
  EXPECT_EQ(ui().beeps()[1], platform::BEEP_STOP);
}

TEST(Messages, MessageBoxFShowsInEveryMode) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BACKGROUND);
  message_box_f("Job Info", "%d layers", 4);
  ASSERT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(ui().boxes()[0].caption, "Job Info");
  EXPECT_EQ(ui().boxes()[0].flags, platform::BOX_OK);
}

TEST(Messages, ProgressGoesToReporterOrFallsBackToStatusLine) {
  static std::vector<std::string> seen;
  seen.clear();
  {
    PROGRESS_REPORTER quiet;  // no-op callback counts as absent
    show_progress("Layer %d", 2);
    EXPECT_EQ(status_line_text, "Layer 2...");
  }
  {
    PROGRESS_REPORTER r([](const char* t) { seen.emplace_back(t); });
    r.label = "Merging: ";
    show_progress("Layer %d", 3);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "Merging: Layer 3");

  show_aborted_if_working();
  EXPECT_EQ(status_line_text, "Aborted") << "a progress text was up";
  show_aborted_if_working();
  show_progress(nullptr);
  EXPECT_EQ(status_line_text, "Aborted") << "nothing was working any more";
}

TEST(Messages, StatusPanePromptFromStringResource) {
  platform::add_string_resource(32801, "Set the zoom level\nZoom Level (Ctrl+Shift+Z)");
  show_status_resource(32801);
  EXPECT_EQ(ui().pane(0), "Set the zoom level");
  show_status_resource(0);
  EXPECT_EQ(ui().pane(0), "");
  show_status_resource(4);
  EXPECT_EQ(ui().pane(0), "");
}

TEST(Messages, BeginOperationStateResetsTheOperationsCounters) {
  static int resets, flags, ranges;
  resets = flags = ranges = 0;
  hooks::reset_edit_counters = [] { ++resets; };
  hooks::clear_all_aperture_flags = [] { ++flags; };
  hooks::set_shown_layer_range = [] { ++ranges; };
  last_error_number = 12;
  begin_operation_state();
  EXPECT_EQ(last_error_number, 0);
  EXPECT_EQ(status_line_text, "Working...");
  EXPECT_EQ(resets + flags + ranges, 3);
}

TEST(Messages, ModeHelpTexts) {
  EXPECT_STREQ(messages_mode_help_text(-1), "No user interaction, as invisible as possible");
  EXPECT_STREQ(messages_mode_help_text(0), "Minimal user interaction required");
  EXPECT_STREQ(messages_mode_help_text(1), "Default mode, user interaction");
  EXPECT_STREQ(messages_mode_help_text(2), "Extra details");
}
