#include <gtest/gtest.h>

#include "platform/headless/headless_ui.h"
#include "utility/hooks.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"

using platform::BoxAnswer;

namespace {
platform::HEADLESS_UI& ui() { return platform::headless_ui(); }
}  // namespace

TEST(NumberedMessages, TablesHaveTheirSizesAndEmptyEntries) {
  for (int n : {0, 13, 44, 153}) EXPECT_STREQ(error_texts[n], "") << "error " << n;
  for (int n : {0, 13, 45}) EXPECT_STREQ(warning_texts[n], "") << "warning " << n;
  EXPECT_STREQ(error_texts[1], "Invalid G code:\n%.40s");
  EXPECT_STREQ(error_texts[196],
               "Hole coordinates found inside program header:\n%s\nProgram header (M48) must end with \"%%\"");
  EXPECT_STREQ(warning_texts[71], "Unknown parameter(s) in Excellon tool command.\n\nLine %d: %.40s\nIgnore?");
  EXPECT_EQ(format_message_text(true, 63, 10, 20, 7), "No free D Code in the range D10-D20 for D7");
}

TEST(NumberedMessages, LastErrorNumberRules) {
  show_error_number(0);
  EXPECT_EQ(last_error_number, 0);
  EXPECT_TRUE(ui().boxes().empty()) << "number 0 shows nothing";

  show_error_number(18, 3);
  show_error_number(9);
  EXPECT_EQ(last_error_number, 9) << "a box always becomes the last error";
  ASSERT_EQ(ui().boxes().size(), 2u);
  EXPECT_EQ(ui().boxes()[0].text, "Error 18:\nInvalid D Code number: 3");

  show_error_number_status(25, "write", "a.gbr");
  EXPECT_EQ(last_error_number, 9) << "a status-line error keeps an earlier positive number";
  EXPECT_EQ(status_line_text, "Error 25: Can't write file 'a.gbr'");
  EXPECT_EQ(ui().boxes().size(), 2u);

  show_error("by text");
  EXPECT_EQ(last_error_number, -1);
  show_error_number_status(32);
  EXPECT_EQ(last_error_number, 32) << "after a text error a status-line number is recorded";

  {
    MESSAGE_SCOPE scope;
    EXPECT_EQ(last_error_number, 0) << "an outer scope clears it";
  }
}

TEST(NumberedMessages, ErrorFlushesEditCountsFirst) {
  static int flushes;
  flushes = 0;
  hooks::flush_edit_counts = [] { ++flushes; };
  show_error_number(0);
  EXPECT_EQ(flushes, 0);
  file_find_error("x");
  EXPECT_EQ(flushes, 1);
}

TEST(NumberedMessages, ErrorQuestionAskedOncePerScopeAndInnerScopeInert) {
  MESSAGE_SCOPE outer;
  ui().queue_answer(BoxAnswer::yes);
  EXPECT_TRUE(confirm_error_number("More?", 33, "f.drl"));
  ASSERT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(ui().boxes()[0].text, "---WARNING---\nSyntax error in file 'f.drl'\nMore?") << "ends in a question already";
  EXPECT_EQ(ui().boxes()[0].flags & platform::BOX_DEFAULT_MASK, 0u) << "default Yes";
  EXPECT_EQ(last_message_code, 33);

  last_message_code = 0;
  {
    MESSAGE_SCOPE inner;
    EXPECT_EQ(last_message_code, 0);
    EXPECT_TRUE(confirm_error_number(nullptr, 33, "g.drl")) << "remembered in the outer scope";
  }
  EXPECT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(last_message_code, 0) << "a repeated question changes nothing";
  EXPECT_EQ(active_message_scope, &outer) << "the inner scope did not end the outer one";
  EXPECT_TRUE(outer.errors_asked.test(33));

  ui().queue_answer(BoxAnswer::no);
  EXPECT_FALSE(confirm_error_number(nullptr, 16, "G03X1"));
  EXPECT_EQ(status_line_text, "Error 16: Bad arc: G03X1");
  EXPECT_EQ(last_error_number, 16);
}

// The modes that ask nothing answer "go on", as Yes would: the operation reads on, so the last error
// number stays as it was; the error is told with its place and counted for the operation's result.
TEST(NumberedMessages, ErrorQuestionInBatchGoesOnTellingAndCountingTheError) {
  for (int8_t mode : {MESSAGES_BATCH, MESSAGES_BACKGROUND}) {
    MESSAGES_MODE_SCOPE m(mode);
    MESSAGE_SCOPE scope;
    EXPECT_EQ(errors_passed_over, 0) << "a new scope starts counting afresh";
    data_position.path = "f.drl";
    data_position.line = 7;
    EXPECT_TRUE(confirm_error_number("Block will be ignored", 33, "f.drl"));
    data_position = DATA_POSITION();
    EXPECT_TRUE(ui().boxes().empty());
    EXPECT_EQ(status_line_text, "Error 33: Syntax error in file 'f.drl' Block will be ignored File 'f.drl', line 7");
    EXPECT_EQ(last_error_number, 0) << "the rest of the file is read and kept";
    EXPECT_EQ(recorded_error(), nullptr);
    EXPECT_EQ(last_message_code, 33);
    EXPECT_EQ(errors_passed_over, 1);
  }
  status_line_text.clear();
}

// Warning modes 0 to 3 in each messages mode: the answer without a box, and the box's form.
TEST(NumberedMessages, WarningAnswerTable) {
  struct ROW {
    int mode;
    bool batch_answer;
    unsigned buttons;
    unsigned default_button;
  };
  const ROW rows[] = {
      {WARN_INFO, true, platform::BOX_OK, 0},
      {WARN_YES_NO, true, platform::BOX_YES_NO, 0},
      {WARN_DEFAULT_NO, false, platform::BOX_YES_NO, platform::BOX_DEFAULT_SECOND},
      {WARN_ASK_ALWAYS, true, platform::BOX_YES_NO, 0},
  };
  for (const auto& r : rows) {
    for (int8_t mode : {MESSAGES_BACKGROUND, MESSAGES_BATCH}) {
      MESSAGES_MODE_SCOPE m(mode);
      ui().reset();
      EXPECT_EQ(warning_number(10, r.mode), r.batch_answer) << "mode " << r.mode;
      EXPECT_TRUE(ui().boxes().empty());
      EXPECT_EQ(status_line_text, "WARNING: Step-and-repeat displacement is 0");
    }
    for (int8_t mode : {MESSAGES_INTERACTIVE, MESSAGES_DETAILED}) {
      MESSAGES_MODE_SCOPE m(mode);
      ui().reset();
      const bool answer = warning_number(10, r.mode);
      ASSERT_EQ(ui().boxes().size(), 1u);
      const auto& box = ui().boxes()[0];
      EXPECT_EQ(box.flags & platform::BOX_BUTTONS_MASK, r.buttons) << "mode " << r.mode;
      EXPECT_EQ(box.flags & platform::BOX_DEFAULT_MASK, r.default_button) << "mode " << r.mode;
      EXPECT_EQ(box.flags & platform::BOX_ICON_MASK, platform::BOX_ICON_EXCLAMATION);
      EXPECT_EQ(answer, r.batch_answer) << "the default button answers as the batch mode does";
      EXPECT_EQ(box.text, r.mode == WARN_INFO ? "---WARNING---\nStep-and-repeat displacement is 0."
                                              : "---WARNING---\nStep-and-repeat displacement is 0.\nContinue?");
    }
  }
  EXPECT_EQ(last_message_code, 10010);
}

TEST(NumberedMessages, WarningMemoryInAScope) {
  // Outside a scope every call asks.
  ui().queue_answer(BoxAnswer::no);
  ui().queue_answer(BoxAnswer::yes);
  EXPECT_FALSE(warning_number(16, WARN_YES_NO, 3));
  EXPECT_TRUE(warning_number(16, WARN_YES_NO, 3));
  EXPECT_EQ(ui().boxes().size(), 2u);

  MESSAGE_SCOPE scope;
  ui().reset();
  ui().queue_answer(BoxAnswer::no);
  EXPECT_FALSE(warning_number(16, WARN_YES_NO, 3));
  EXPECT_FALSE(warning_number(16, WARN_YES_NO, 4)) << "a refusal is repeated silently";
  EXPECT_FALSE(warning_number(16, WARN_DEFAULT_NO, 5));
  EXPECT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(last_message_code, 10016);

  ui().queue_answer(BoxAnswer::yes);
  ui().queue_answer(BoxAnswer::no);
  EXPECT_TRUE(warning_number(17, WARN_ASK_ALWAYS, 1));
  EXPECT_FALSE(warning_number(17, WARN_ASK_ALWAYS, 1)) << "mode 3 is asked every time";
  EXPECT_EQ(ui().boxes().size(), 3u);
}

TEST(NumberedMessages, QuestionMarkEndingGetsNoContinue) {
  EXPECT_TRUE(warning_number(6, WARN_YES_NO, "f.x"));
  ASSERT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(ui().boxes()[0].text, "---WARNING---\nCannot import file 'f.x':\nUnknown file type.\nIgnore?");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
  EXPECT_TRUE(confirm_warning(WARN_YES_NO, false, "100%s done?"));  // format_it false: taken literally
#pragma GCC diagnostic pop
  EXPECT_EQ(ui().boxes()[1].text, "---WARNING---\n100%s done?") << "taken literally";
}

TEST(NumberedMessages, PercentInArgumentsIsNotFormattedAgain) {
  show_error_number(58, "50%d%s.gbr");
  ASSERT_EQ(ui().boxes().size(), 1u);
  EXPECT_EQ(ui().boxes()[0].text, "Error 58:\nBad file name: '50%d%s.gbr'");
  EXPECT_TRUE(confirm_warning(WARN_INFO, true, "%s", "a%n"));
  EXPECT_EQ(ui().boxes()[1].text, "---WARNING---\na%n.");
  EXPECT_EQ(format_message_text(true, 196, ""),
            "Hole coordinates found inside program header:\n\nProgram header (M48) must end with \"%\"")
      << "%% prints one percent sign";
}

// The error that stops an operation (a question answered No) is kept with its place; it is forgotten
// when last_error_number moves on, and a new scope starts with nothing.
TEST(NumberedMessages, TheStoppingErrorIsRecordedWithItsPlace) {
  {
    MESSAGES_MODE_SCOPE m(MESSAGES_INTERACTIVE);
    MESSAGE_SCOPE scope;
    ui().queue_answer(BoxAnswer::no);
    data_position.path = "board.gbr";
    data_position.line = 12;
    confirm_error_number(nullptr, 45, "Q5?*");
    data_position = DATA_POSITION();
    ASSERT_NE(recorded_error(), nullptr);
    EXPECT_EQ(recorded_error()->number, 45);
    ASSERT_TRUE(show_recorded_error());
    EXPECT_EQ(status_line_text, "Error 45: Syntax error: Q5?* File 'board.gbr', line 12");
    show_error_number_status(5);  // a later error in the status line leaves the first in place
    EXPECT_EQ(recorded_error()->number, 45);
    ui().reset();
  }
  last_error_number = 0;
  EXPECT_EQ(recorded_error(), nullptr) << "cleared by the operation: nothing to show";
  last_error_number = -1;
  EXPECT_FALSE(show_recorded_error()) << "a cancel records nothing";
  last_error_number = 0;
  data_position.path = "out.gbr";
  show_error_number(50, 11);
  EXPECT_EQ(recorded_error()->where, "File 'out.gbr'") << "a file being written has no line";
  data_position = DATA_POSITION();
  last_error_number = 0;
  status_line_text.clear();
  ui().reset();
}
