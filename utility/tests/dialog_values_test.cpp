#include <gtest/gtest.h>

#include <string>

#include "utility/dialog_values.h"
#include "utility/text_units.h"

TEST(DialogValues, RangeLimitsAreInclusive) {
  struct ROW {
    int64_t value;
    bool coordinate, length, dimension, dcode;
  };
  const ROW rows[] = {
      {-1000000001, false, false, false, false},
      {-1000000000, true, false, false, false},
      {-1, true, false, false, false},
      {0, true, false, true, false},
      {1, true, true, true, false},
      {3, true, true, true, false},
      {4, true, true, true, true},
      {9999, true, true, true, true},
      {10000, true, true, true, false},
      {1000000000, true, true, true, false},
      {1000000001, false, false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(is_valid_coordinate(r.value), r.coordinate);
    EXPECT_EQ(is_valid_length(r.value), r.length);
    EXPECT_EQ(is_valid_dimension(r.value), r.dimension);
    EXPECT_EQ(is_valid_dcode(r.value), r.dcode);
  }
}

TEST(DialogValues, MessagesNameTheLimitsInTheDisplayUnitAndRepeatTheValue) {
  struct ROW {
    double factor;  // database units per display unit
    void (*builder)(std::string&);
    double typed;
    const char* expect;
  };
  const ROW rows[] = {
      {1000000, coordinate_range_message, 1500,
       "1500 is not a valid coordinate.\nEnter a value between -1000 and 1000"},
      {100000, coordinate_range_message, -12345.5,
       "-12345.5 is not a valid coordinate.\nEnter a value between -10000 and 10000"},
      {1000000, length_range_message, 0,
       "0 is not a valid length.\nEnter a value larger than 0 and smaller or equal to 1000"},
      {1000, dimension_message, -2, "-2 is not a valid dimension.\nEnter a value between 0 and 1e+06"},
      {1000000, dcode_range_message, 10000, "10000 is not a valid D Code\nEnter a value between 4 and 9999"},
  };
  for (const auto& r : rows) {
    display_factor = r.factor;
    std::string format;
    r.builder(format);
    EXPECT_EQ(value_error_text(r.typed, format.c_str(), nullptr), r.expect);
  }
  display_factor = 1000000.0;
}

TEST(DialogValues, ValueErrorWithoutFormatAndWithHint) {
  EXPECT_EQ(value_error_text(2.5, nullptr, nullptr), "2.5 is not a valid value");
  EXPECT_EQ(value_error_text(0.1234567891234, nullptr, "between 1 and 2"),
            "0.1234567891 is not a valid value.\nEnter a value between 1 and 2");
}

TEST(DialogValues, TypedLengthsInTheDisplayUnitRefuseTrailingGarbage) {
  struct ROW {
    const char* text;
    bool ok;
    int64_t value;
  };
  const ROW rows[] = {
      {"1,5", true, 1500000},   {" .25 ", true, 250000}, {"-1500", true, -1500000000},
      {"10 mm ", true, 393701}, {"10x", false, 0},       {"", false, 0},
      {"mm", false, 0},
  };
  for (const auto& r : rows) {
    int64_t v = -7;
    EXPECT_EQ(typed_length(r.text, v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(v, r.value) << r.text;
    }
  }
}

TEST(DialogValues, LayerEntries) {
  struct ROW {
    const char* text;
    int layer;  // 0: refused
    const char* error;
  };
  const ROW rows[] = {
      {"12", 12, nullptr},
      {" 1 2 ", 12, nullptr},
      {"255", 255, nullptr},
      {"+7", 7, nullptr},
      {"", 0, "You need to type a layer number"},
      {"top", 0, "You need to type a layer number"},
      {"3,4", 0, ": You can pick one layer only. Enter a layer number"},
      {"12abc", 0, ": You can pick one layer only. Enter a layer number"},
      {"256", 0, " is not a valid layer number"},
      {"0", 0, " is not a valid layer number"},
      {"-3", 0, " is not a valid layer number"},
      {"99999999999999999999", 0, " is not a valid layer number"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    int layer = 0;
    const char* error = layer_entry_error(r.text, layer);
    if (r.error) {
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, r.error);
    } else {
      EXPECT_EQ(error, nullptr);
      EXPECT_EQ(layer, r.layer);
    }
  }
}
