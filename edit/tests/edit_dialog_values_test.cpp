// The checks behind the editing dialogs and the command line: what each accepts, and the text it
// refuses with, leaving the output untouched.

#include <functional>

#include "edit/edit_dialog_values.h"
#include "edit/tests/edit_test_support.h"
#include "model/units.h"

namespace {

using EditDialogValuesTest = EditTest;

}  // namespace

// The three apertures are what "al" and "All" resolve to: the lowest and highest defined codes, 10
// and 12. A typed range need not name defined codes, since 200-250 and 210 are accepted while only
// D10 to D12 exist.
TEST_F(EditDialogValuesTest, DcodeRangeTextsAndTheirRefusal) {
  round_aperture(10, 1000);
  round_aperture(11, 2000);
  round_aperture(12, 3000);
  struct CASE {
    const char* text;
    bool ok;
    int32_t first, last;
  };
  // Each refused row has its own cause: the ends reversed, a first code of 3, a last code of
  // 10000, a letter, and no text at all.
  const CASE cases[] = {
      {"200-250", true, 200, 250}, {"210", true, 210, 210},  {"al", true, 10, 12},
      {"All", true, 10, 12},       {"250-200", false, 0, 0}, {"3-20", false, 0, 0},
      {"x", false, 0, 0},          {"", false, 0, 0},        {"10-10000", false, 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    // The range starts with known values, so a refusal can be shown to have left both ends alone.
    DC_RANGE range{200, 250};
    std::string message;
    EXPECT_EQ(check_dcode_range_text(c.text, range, message), c.ok);
    if (c.ok) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    } else {
      // The refused text is put in front as typed, so the empty row expects a message that begins
      // with the space before "is".
      EXPECT_EQ(message, std::string(c.text) + " is not a valid D Code range");
      EXPECT_EQ(range.first, 200) << "nothing stored";
      EXPECT_EQ(range.last, 250);
    }
  }
}

TEST_F(EditDialogValuesTest, NumbersAndLengthsRefusedWithTheirMessages) {
  using CHECK = std::function<bool(const std::string&, std::string&)>;
  // The lambdas give checks with double and int32_t outputs one signature, so a single table can
  // hold them all. The 7 is a marker that must survive a refusal.
  const CHECK factor = [](const std::string& t, std::string& m) {
    double v = 7;
    const bool ok = check_scale_factor_text(t, v, m);
    if (!ok) {
      EXPECT_EQ(v, 7) << "nothing stored";
    }
    return ok;
  };
  const CHECK count = [](const std::string& t, std::string& m) {
    int32_t v = 7;
    return check_repeat_count_text(t, v, m);
  };
  const CHECK coordinate = [](const std::string& t, std::string& m) {
    int32_t v = 7;
    return check_coordinate_text(t, v, m);
  };
  const CHECK length = [](const std::string& t, std::string& m) {
    int32_t v = 7;
    return check_chord_length_text(t, v, m);
  };
  const CHECK angle = [](const std::string& t, std::string& m) {
    double v = 7;
    return check_chord_angle_text(t, v, m);
  };
  struct CASE {
    const CHECK* check;
    const char* text;
    const char* message;  // null: accepted
  };
  // The message quotes the number that was read, not the text: "2x" is refused as 2 and "5q" as 5,
  // though 5 alone lies in range. 2147483648 is one above the int32_t maximum and must appear in
  // full, not wrapped round to a negative number. Upper limits are inclusive (angle 90 passes),
  // while 0 is refused for factors, lengths and angles.
  const CASE cases[] = {
      {&factor, "0.5", nullptr},
      {&factor, "1,25", nullptr},
      {&factor, "0", "0 is not a valid scale factor.\nEnter a value larger than 0"},
      {&factor, "-2", "-2 is not a valid scale factor.\nEnter a value larger than 0"},
      {&factor, "2x", "2 is not a valid scale factor.\nEnter a value larger than 0"},
      {&count, "1", nullptr},
      {&count, "2147483647", nullptr},
      {&count, "0", "0 is not a valid value.\nEnter a value between 1 and 2147483647"},
      {&count, "2147483648", "2147483648 is not a valid value.\nEnter a value between 1 and 2147483647"},
      {&count, "2.5", "2.5 is not a valid value.\nEnter a value between 1 and 2147483647"},
      {&coordinate, "-1000", nullptr},
      {&coordinate, "1000.001", "1000.001 is not a valid coordinate.\nEnter a value between -1000 and 1000"},
      {&coordinate, "5q", "5 is not a valid coordinate.\nEnter a value between -1000 and 1000"},
      {&length, "0.004", nullptr},
      {&length, "0", "0 is not a valid length.\nEnter a value larger than 0 and smaller or equal to 1000"},
      {&angle, "90", nullptr},
      {&angle, "0", "0 is not a valid chord angle value.\nEnter a value larger than 0 and smaller or equal to 90"},
      {&angle, "90.5",
       "90.5 is not a valid chord angle value.\nEnter a value larger than 0 and smaller or equal to 90"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    std::string message;
    // A null message doubles as the expected result, so a row cannot expect a refusal without
    // giving its text.
    EXPECT_EQ((*c.check)(c.text, message), c.message == nullptr);
    if (c.message) {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST_F(EditDialogValuesTest, LengthsAreReadInTheDisplayUnit) {
  set_unit_globals(UNIT_MIL);
  display_unit = UNIT_MIL;
  int32_t value = 0;
  std::string message;
  ASSERT_TRUE(check_coordinate_text("-2.5", value, message));
  // In mils one unit typed is 1000 stored, so -2.5 becomes -2500.
  EXPECT_EQ(value, -2500);
  // The limits are converted to the display unit too: 1e+06 mil is 1,000,000,000 stored units,
  // which still fits an int32_t.
  EXPECT_FALSE(check_coordinate_text("1000001", value, message));
  EXPECT_EQ(message, "1000001 is not a valid coordinate.\nEnter a value between -1e+06 and 1e+06");
}
