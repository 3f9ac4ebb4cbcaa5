#include <gtest/gtest.h>

#include <new>

#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "version.h"

namespace {

std::string caught_text(void (*raise)()) {
  try {
    raise();
  } catch (const QTR_EXCEPTION& e) {
    return e.text;
  }
  ADD_FAILURE() << "nothing thrown";
  return {};
}

}  // namespace

TEST(Exceptions, ThrowErrorFormatsOnceAndNullFormatGivesEmptyText) {
  EXPECT_EQ(caught_text([] { throw_error("%d%% of %s", 50, "a%s%d.gbr"); }), "50% of a%s%d.gbr");
  EXPECT_EQ(caught_text([] { throw_error(nullptr); }), "");
}

TEST(Exceptions, SystemErrorTextWithAndWithoutFormat) {
  const std::string tail = std::string("Please report to Quenterra technical support:\n") + LUMORA_SUPPORT_ADDRESS;
  EXPECT_EQ(caught_text([] { throw_system_error(nullptr); }), "System error.\n" + tail);
  EXPECT_EQ(caught_text([] { throw_system_error("bad chain %d in %s", 7, "100%"); }),
            "System error.\nbad chain 7 in 100%\n" + tail);
}

TEST(Exceptions, BaseHandlerCatchesEveryMemberWithItsMessage) {
  struct CASE {
    void (*raise)();
    const char* message;
  };
  const CASE cases[] = {
      {[] { throw QTR_EXCEPTION("plain"); }, "plain"},
      {[] { throw USER_CANCEL_EXCEPTION(); }, "Aborted by user"},
      {[] { throw DEBUG_EXCEPTION(3, 4, "debug"); }, "debug"},
      {[] { throw_error("x=%d", 1); }, "x=1"},
  };
  for (const auto& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const QTR_EXC_BASE& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(Exceptions, ReportExceptionShowsNonEmptyTextOnly) {
  auto& ui = platform::headless_ui();
  last_error_number = 7;
  report_exception(QTR_EXCEPTION());
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_TRUE(ui.beeps().empty());
  EXPECT_EQ(last_error_number, 7) << "an empty text changes nothing";

  report_exception(QTR_EXCEPTION("Disk full"));
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Disk full");
  EXPECT_EQ(ui.boxes()[0].flags & platform::BOX_ICON_MASK, platform::BOX_ICON_STOP);
  EXPECT_EQ(ui.beeps().size(), 1u);
  EXPECT_EQ(last_error_number, -1);
}

TEST(Exceptions, NumberedConstructorShowsFirstAndCarriesNoText) {
  auto& ui = platform::headless_ui();
  try {
    throw QTR_EXCEPTION(25, "read", "x%d.gbr");
  } catch (const QTR_EXCEPTION& e) {
    EXPECT_TRUE(e.text.empty());
    report_exception(e);
  }
  ASSERT_EQ(ui.boxes().size(), 1u) << "shown once, by the constructor";
  EXPECT_EQ(ui.boxes()[0].text, "Error 25:\nCan't read file 'x%d.gbr'");
  EXPECT_EQ(last_error_number, 25);
}

TEST(Exceptions, AbortOperationUnwindsOnlyForNonzeroCodes) {
  EXPECT_EQ(abort_operation(0), 0);
  try {
    abort_operation(45);
    FAIL();
  } catch (const OPERATION_ABORT& a) {
    EXPECT_EQ(a.code, 45);
  }
}

TEST(Exceptions, ExceptionTextIsCutToTheBuffer) {
  struct LONG_ERROR : std::exception {
    const char* what() const noexcept override {
      static const std::string s(500, 'x');
      return s.c_str();
    }
  };
  std::string out;
  exception_text(out, LONG_ERROR());
  EXPECT_EQ(out.size(), 199u);
  exception_text(out, std::bad_alloc());
  EXPECT_FALSE(out.empty());
}
