/*
 * Checks how job coordinates become the number words of Gerber and NC output. A coordinate has the
 * origin subtracted, is scaled and rounded to whole counts, and is then written according to the
 * zero suppression mode. Setting a number format also installs a global point transform, so the
 * tests hold an XFORM_SCOPE while one is in use. The unit system, the step displacement and the
 * last error number are global too, and the tests that change them depend on their order of calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "formats/output_format.h"
#include "geometry/transform.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/numbered_messages.h"
#include "utility/text_units.h"

namespace {

// The job's unit system for one test.
struct JOB_UNITS {
  // Must be constructed before the format is set, because the scale is worked out from job_metric
  // at that moment.
  explicit JOB_UNITS(bool metric) { job_metric = metric; }
  // Goes back to inches, which the other tests here count on, and not to the value found before.
  ~JOB_UNITS() { job_metric = false; }
};

// Sets a record up without leaving its point transform installed.
OUTPUT_FORMAT make_format(uint8_t flags, uint8_t integer_digits, uint8_t decimal_digits, uint8_t nc_options = 0,
                          OUTPUT_POINT origin = {}) {
  // Declared before the format is set, so that its destructor takes the transform away on return.
  // The record keeps its digits and scale, which is enough for format_value and format_coordinate.
  XFORM_SCOPE scope;
  OUTPUT_FORMAT f;
  // Comes before the number format, since the transform installed there depends on the origin.
  f.origin = origin;
  const NUMBER_FORMAT n{flags, integer_digits, decimal_digits};
  // Zero options select the plain setter, so this helper cannot build an NC format without any
  // option.
  if (nc_options) f.set_nc_number_format(nc_options, n);
  else f.set_number_format(n);
  return f;
}

// Unlike make_format, this leaves the transform installed, so the caller must hold an XFORM_SCOPE.
OUTPUT_FORMAT installed_format(uint8_t flags, uint8_t integer_digits, uint8_t decimal_digits, uint8_t nc_options = 0) {
  OUTPUT_FORMAT f;
  const NUMBER_FORMAT n{flags, integer_digits, decimal_digits};
  if (nc_options) f.set_nc_number_format(nc_options, n);
  else f.set_number_format(n);
  return f;
}

// What a reader makes of the digits of a value in each mode: an independent decoder.
double read_back(const OUTPUT_FORMAT& f, std::string digits) {
  // Rounding removes the binary error of the product, so "1.5" with a divisor of 1000 gives
  // exactly 1500.
  if (f.mode == OUTPUT_MODE_DECIMAL) return std::nearbyint(std::strtod(digits.c_str(), nullptr) * f.divisor);
  // The sign is taken off first, as it must not count as a digit when the text is padded.
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  // Puts the dropped zeros back on the right: in a 2.4 format "012" becomes "012000", which is
  // 12000. The other modes keep their last digits and need no padding.
  if (f.mode == OUTPUT_MODE_TRAILING) digits.resize(static_cast<size_t>(f.total_digits), '0');
  const double v = std::strtod(digits.c_str(), nullptr);
  return negative ? -v : v;
}

// Both constants name the zeros that are left out, not the ones that are kept.
constexpr uint8_t LEADING = OUTPUT_LEADING_ZEROS;
constexpr uint8_t TRAILING = 0;

}  // namespace

TEST(OutputFormat, ValueTextsByZeroSuppression) {
  struct CASE {
    uint8_t flags, integer_digits, decimal_digits, nc_options;
    // Already in output counts, so no scaling takes part. With trailing zeros suppressed in 2.4,
    // 12000 is padded to 012000 and cut to 012, while zero keeps one digit. With a decimal point
    // at least one decimal stays, and -123456789 may have five integer digits, as that mode is not
    // held to the digit count.
    int64_t counts;
    const char* text;
  };
  const CASE cases[] = {
      {LEADING, 2, 5, 0, 0, "X0"},
      {LEADING, 2, 5, 0, -1250, "X-1250"},
      {LEADING, 2, 4, 0, 123456, "X123456"},
      {LEADING, 2, 4, 0, -123456, "X-123456"},
      {TRAILING, 2, 4, 0, 12000, "X012"},
      {TRAILING, 2, 4, 0, 0, "X0"},
      {TRAILING, 2, 4, 0, 5, "X000005"},
      {TRAILING, 2, 2, 0, -50, "X-005"},
      {TRAILING, 3, 2, 0, 1230, "X0123"},
      {TRAILING, 2, 4, 0, -123456, "X-123456"},
      {TRAILING, 2, 4, NC_ALL_DIGITS, 1250, "X001250"},
      {TRAILING, 2, 4, NC_ALL_DIGITS, -1250, "X-001250"},
      {LEADING, 2, 4, NC_ALL_DIGITS, 0, "X000000"},
      {TRAILING, 3, 3, NC_DECIMAL_POINT, 1500, "X1.5"},
      {TRAILING, 3, 3, NC_DECIMAL_POINT, 2000, "X2.0"},
      {TRAILING, 3, 3, NC_DECIMAL_POINT, -1500, "X-1.5"},
      {TRAILING, 3, 3, NC_DECIMAL_POINT, 0, "X0.0"},
      {TRAILING, 3, 3, NC_DECIMAL_POINT, 1, "X0.001"},
      {TRAILING, 2, 4, NC_DECIMAL_POINT, -123456789, "X-12345.6789"},
  };
  for (const auto& c : cases) {
    const OUTPUT_FORMAT f = make_format(c.flags, c.integer_digits, c.decimal_digits, c.nc_options);
    EXPECT_EQ(f.format_value('X', c.counts), c.text) << c.counts << " in " << f.description();
  }
}

TEST(OutputFormat, DigitsReadBackAsTheValue) {
  const OUTPUT_FORMAT formats[] = {
      make_format(LEADING, 2, 4),  make_format(TRAILING, 2, 4), make_format(TRAILING, 3, 3, NC_ALL_DIGITS),
      make_format(TRAILING, 3, 3), make_format(LEADING, 3, 5),  make_format(TRAILING, 2, 4, NC_DECIMAL_POINT),
  };
  for (const auto& f : formats) {
    // The largest value that fits, 999999 for a 2.4 format.
    const int64_t largest = static_cast<int64_t>(std::pow(10.0, f.total_digits)) - 1;
    // The step grows with the range, so each format is tried with about twenty thousand values:
    // for 999999 it is 100 + 1 = 101.
    for (int64_t v = -largest; v <= largest; v += largest / 9973 + 1) {
      const std::string text = f.format_value('Y', v);
      ASSERT_EQ(text[0], 'Y');
      // An ASSERT, so that a broken format stops at its first wrong value and does not report
      // thousands.
      ASSERT_EQ(read_back(f, text.substr(1)), static_cast<double>(v)) << text << " in " << f.description();
    }
    // The stepping above can miss the upper end and zero, so they are tried by name, along with
    // tens, whose final zero is the one suppression may drop.
    for (const int64_t v : {largest, -largest, int64_t{0}, int64_t{10}, int64_t{-10}})
      EXPECT_EQ(read_back(f, f.format_value('Y', v).substr(1)), static_cast<double>(v)) << v;
  }
}

// Digits the format cannot hold are refused by number, as a point the transform cannot hold is: the
// value on its axis in the display unit (the job coordinate when absolute, else the step) and the
// format.
TEST(OutputFormat, TooManyDigitsIsRefusedByNumberWithTheValueAndTheFormat) {
  const char* const advice =
      "\nPlease change the export format by lowering the number of digits to the right of the decimal";
  // The message turns counts back into a position. In 2.5, 100000000 counts are 1000 inches, and
  // the absolute format adds its origin of 2 inches in X or 3 in Y, giving 1002.0 and 1003.0. The
  // incremental format reports the bare step, 100.0, although it has the same origin.
  struct CASE {
    OUTPUT_FORMAT format;
    char letter;
    int64_t counts;
    const char* text;
  } cases[] = {
      {make_format(LEADING | OUTPUT_ABSOLUTE, 2, 4), 'X', 1234567,
       "Coordinates at X=123.4567 inch cannot be exported with current format settings:\n2.4, Leading zeros "
       "suppressed, Absolute, English"},
      {make_format(LEADING | OUTPUT_ABSOLUTE, 2, 4), 'Y', -1000000,
       "Coordinates at Y=-100.0 inch cannot be exported with current format settings:\n2.4, Leading zeros "
       "suppressed, Absolute, English"},
      {make_format(LEADING | OUTPUT_ABSOLUTE, 2, 5, 0, {2000000, 3000000}), 'X', 100000000,
       "Coordinates at X=1002.0 inch cannot be exported with current format settings:\n2.5, Leading zeros "
       "suppressed, Absolute, English"},
      {make_format(LEADING | OUTPUT_ABSOLUTE, 2, 5, 0, {2000000, 3000000}), 'Y', 100000000,
       "Coordinates at Y=1003.0 inch cannot be exported with current format settings:\n2.5, Leading zeros "
       "suppressed, Absolute, English"},
      {make_format(TRAILING, 2, 4, 0, {2000000, 3000000}), 'X', 1000000,
       "Coordinates at X=100.0 inch cannot be exported with current format settings:\n2.4, Trailing zeros "
       "suppressed, Incremental, English"},
      {make_format(TRAILING | OUTPUT_ABSOLUTE, 2, 4, NC_ALL_DIGITS), 'X', -1000000,
       "Coordinates at X=-100.0 inch cannot be exported with current format settings:\n2.4, Trailing zeros "
       "suppressed, Absolute, English"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case, so that the box and the error number checked below can only come from
    // this call.
    platform::headless_ui().reset();
    last_error_number = 0;
    try {
      c.format.format_value(c.letter, c.counts);
      ADD_FAILURE() << "the digits do not fit";
    } catch (const QTR_EXCEPTION& e) {
      EXPECT_TRUE(e.text.empty()) << "shown once, where it was found";
    }
    EXPECT_EQ(last_error_number, 195);
    // Guards the index on the next line and proves that the refusal shows exactly one box.
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text, std::string("Error 195:\n") + c.text + advice);
  }
  const OUTPUT_FORMAT f = make_format(LEADING | OUTPUT_ABSOLUTE, 2, 4);
  EXPECT_EQ(f.format_value('X', -999999), "X-999999") << "the sign is no digit";
  // INT64_MIN has no positive counterpart in 64 bits, so its digits cannot be had by plain
  // negation. It still has to be refused like other values that are too long.
  EXPECT_THROW(f.format_value('X', INT64_MIN), QTR_EXCEPTION);
  // Clears away what the refusal above left behind, so later tests start without an error.
  platform::headless_ui().reset();
  last_error_number = 0;
}

TEST(OutputFormat, ScaleFollowsUnitsAndDecimals) {
  struct CASE {
    bool job_metric;
    uint8_t flags, integer_digits, decimal_digits;
    int32_t value;  // database units
    const char* text;
    // The scale works out as this factor * 10^decimals / 1,000,000. For an inch job written in 3.3
    // metric it is 25.4 * 1000 / 1000000 = 0.0254, so 1000000 units give 25400 counts. A metric
    // job written in inches has 10 / 25.4.
    double unit_factor;
  };
  // An inch job holds 1,000,000 units per inch, a metric job 100,000 per millimetre.
  const CASE cases[] = {
      {false, LEADING, 2, 4, 1000000, "X10000", 1.0},                   // 1 inch
      {false, LEADING | OUTPUT_METRIC, 3, 3, 1000000, "X25400", 25.4},  // 1 inch = 25.400 mm
      {true, LEADING | OUTPUT_METRIC, 3, 3, 100000, "X1000", 10.0},     // 1 mm
      {true, LEADING, 2, 4, 100000, "X394", 0.39370078740157477},       // 1 mm = 0.03937 inch
      {false, LEADING, 2, 6, 123457, "X123457", 1.0},                   // one count per unit
      {false, LEADING, 2, 7, 3, "X30", 1.0},                            // more decimals than units
      {true, LEADING | OUTPUT_METRIC, 4, 5, -250001, "X-250001", 10.0},
  };
  for (const auto& c : cases) {
    JOB_UNITS units(c.job_metric);
    const OUTPUT_FORMAT f = make_format(c.flags, c.integer_digits, c.decimal_digits);
    EXPECT_EQ(f.format_coordinate('X', c.value), c.text) << f.description();
    // A global that the last format set leaves behind, so it is checked before the next case
    // replaces it.
    EXPECT_DOUBLE_EQ(output_unit_factor, c.unit_factor) << f.description();
  }
}

TEST(OutputFormat, CoordinatesRoundHalfToEven) {
  const OUTPUT_FORMAT f = make_format(LEADING, 2, 5);  // 0.1 counts per database unit
  // Ties go to the even neighbour: 25 is 2.5 counts and gives 2, 35 is 3.5 and gives 4, and 5 is
  // 0.5 and gives 0. Values off the tie round to the nearest, so 26 gives 3. Negative values
  // mirror positive ones.
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{25, "X2"}, {35, "X4"}, {-25, "X-2"}, {-35, "X-4"}, {15, "X2"}, {5, "X0"}, {26, "X3"}, {-24, "X-2"}};
  for (const auto& c : cases) EXPECT_EQ(f.format_coordinate('X', c.value), c.text) << c.value;
  EXPECT_EQ(f.format_output_xy(25, -35), "X2Y-4");
}

TEST(OutputFormat, TransformSubtractsOriginScalesAndMarksOverflow) {
  // Each format installs its own point transform; the check runs while it is installed.
  auto with_format = [](uint8_t decimals, OUTPUT_POINT origin, auto check) {
    XFORM_SCOPE scope;
    OUTPUT_FORMAT f;
    f.origin = origin;
    f.set_number_format(NUMBER_FORMAT{LEADING, 2, decimals});
    // Runs before scope is destroyed; after that the transform would no longer be in place for the
    // lPOINT and identity checks.
    check(f);
  };
  with_format(6, {}, [](const OUTPUT_FORMAT& f) {
    ASSERT_EQ(f.scale, 1.0);
    EXPECT_TRUE(is_identity_transform()) << "scale 1 at the origin (0, 0) installs no transform";
    EXPECT_EQ(f.transform(2147483000, -2147483000), (OUTPUT_POINT{2147483000, -2147483000}));
    // The second pair is an offset added to the point: 10 + 5 and -10 + 5.
    EXPECT_EQ(f.to_output_point(10, -10, 5, 5), (OUTPUT_POINT{15, -5}));
  });
  with_format(6, {100, -50}, [](const OUTPUT_FORMAT& f) {
    EXPECT_EQ(f.transform(1100, 950), (OUTPUT_POINT{1000, 1000}));
  });
  with_format(6, {-1, 0}, [](const OUTPUT_FORMAT& f) {
    EXPECT_EQ(f.transform(2147483646, 0).x, OUTPUT_OVERFLOW) << "2147483647 is not below the limit";
    EXPECT_EQ(f.transform(2147483645, 0).x, 2147483646);
  });
  with_format(4, {}, [](const OUTPUT_FORMAT& f) {
    // Four decimals give 0.01 counts per unit, so 150 and 250 become 1.5 and 2.5, and both round
    // to the even 2.
    EXPECT_EQ(f.transform(150, 250), (OUTPUT_POINT{2, 2}));
    EXPECT_EQ(f.transform(-150, 350), (OUTPUT_POINT{-2, 4}));
  });
  with_format(4, {50, -50}, [](const OUTPUT_FORMAT& f) {
    // (200 - 50) * 0.01 is 1.5 and (200 + 50) * 0.01 is 2.5, so both axes give 2 after rounding.
    EXPECT_EQ(f.transform(200, 200), (OUTPUT_POINT{2, 2})) << "origin subtracted before scaling";
    lPOINT p{200, 200};
    p.transform();
    EXPECT_EQ(p, (lPOINT{2, 2})) << "the geometry library's points see the same transform";
  });
  with_format(8, {}, [](const OUTPUT_FORMAT& f) {  // 100 counts per unit
    // 30000000 * 100 is 3,000,000,000, beyond the 32-bit range. The mark is put in x even when y
    // is the axis that overflows, so testing x is enough.
    EXPECT_EQ(f.transform(30000000, 0).x, OUTPUT_OVERFLOW);
    EXPECT_EQ(f.transform(0, -30000000).x, OUTPUT_OVERFLOW) << "either axis marks the point";
    EXPECT_EQ(f.transform(20000000, -20000000), (OUTPUT_POINT{2000000000, -2000000000}));
  });
}

TEST(OutputFormat, GerberPairsOmitUnchangedCoordinates) {
  XFORM_SCOPE scope;                                    // each format below installs its transform in turn
  OUTPUT_FORMAT inc = installed_format(LEADING, 2, 4);  // incremental
  // The record remembers the last position, and an incremental format returns the difference from
  // it. The X counts 10000 and then 15000 therefore give steps of 10000 and 5000.
  OUTPUT_POINT p = inc.to_output_point_with_delta(1000000, 2000000);
  EXPECT_EQ(inc.format_point_changed(p.x, p.y), "X10000Y20000");
  p = inc.to_output_point_with_delta(1500000, 2000000);
  EXPECT_EQ(inc.format_point_changed(p.x, p.y), "X5000") << "an incremental move in X only";
  p = inc.to_output_point_with_delta(1500000, 1000000);
  // format_point_both writes a zero step as well, where format_point_changed would leave X out.
  EXPECT_EQ(inc.format_point_both(p.x, p.y), "X0Y-10000");

  OUTPUT_FORMAT abs = installed_format(LEADING | OUTPUT_ABSOLUTE, 2, 4);
  // Has to follow the format, because setting a format clears the displacement. Its 100000 units
  // add 1000 counts to each X below.
  sr_displacement = OUTPUT_POINT{100000, 0};
  p = abs.to_output_point_with_delta(0, 500000);
  EXPECT_EQ(abs.format_point_changed(p.x, p.y), "X1000Y5000");
  p = abs.to_output_point_with_delta(0, 700000);
  EXPECT_EQ(abs.format_point_changed(p.x, p.y), "Y7000");
  p = abs.to_output_point_with_delta(0, 700000);
  EXPECT_EQ(abs.format_point_changed(p.x, p.y), "") << "no move writes nothing";
  // The remembered position includes the displacement: X is 1000 although the job coordinate was
  // 0.
  EXPECT_EQ(abs.last, (COUNT_POINT{1000, 7000}));

  OUTPUT_FORMAT nc = installed_format(LEADING | OUTPUT_ABSOLUTE, 2, 4, NC_BOTH_COORDINATES);
  p = nc.to_output_point_with_delta(0, 700000);
  EXPECT_EQ(nc.format_point_changed(p.x, p.y), "X0Y7000") << "both words in every NC block";
  EXPECT_EQ(sr_displacement, OUTPUT_POINT()) << "setting a format clears the displacement";
}

TEST(OutputFormat, ModalGCodesDescriptionAndReset) {
  OUTPUT_FORMAT f = make_format(LEADING | OUTPUT_ABSOLUTE | OUTPUT_METRIC, 3, 3);
  EXPECT_EQ(f.description(), "3.3, Leading zeros suppressed, Absolute, Metric");
  EXPECT_EQ(make_format(TRAILING, 2, 4).description(), "2.4, Trailing zeros suppressed, Incremental, English");
  EXPECT_EQ(f.g_code_text(1), "G1");
  EXPECT_EQ(f.g_code_text(1), "") << "G codes are modal";
  f.g_two_digits = true;
  EXPECT_EQ(f.g_code_text(2), "G02");
  f.pending_compensation = 41;
  f.last_size = 2.5;
  f.reset_modal();
  // The same code is written again because reset_modal forgets the last one. The two-digit style
  // is a setting and survives the reset.
  EXPECT_EQ(f.g_code_text(2), "G02");
  // -1 stands for no pending compensation, and -1.0 below for no size written yet.
  EXPECT_EQ(f.pending_compensation, -1);
  EXPECT_EQ(f.last_size, -1.0);
}

TEST(OutputFormat, DecimalTextsAndPowers) {
  // Trailing zeros go, but one decimal stays unless none were asked for, so 2.0 gives "2.0" and
  // 12.0 with 0 decimals gives "12". -0.00001 rounds to zero and loses its sign. -2.25 is exact in
  // binary, a true tie, and goes to the even -2.2.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{2.0, 3, "2.0"}, {0.05, 6, "0.05"},  {0.0, 4, "0.0"},     {1.5, 3, "1.5"},      {-0.00001, 3, "0.0"},
               {12.0, 0, "12"}, {-2.25, 1, "-2.2"}, {0.025, 4, "0.025"}, {1e6, 2, "1000000.0"}};
  for (const auto& c : cases) EXPECT_EQ(decimal_text(c.value, c.decimals), c.text) << c.value;

  // Covers negative exponents and zero. The base -1.5 also checks that the sign alternates between
  // odd and even powers.
  for (int n = -12; n <= 12; ++n) {
    EXPECT_DOUBLE_EQ(int_power(10.0, n), std::pow(10.0, n)) << n;
    EXPECT_DOUBLE_EQ(int_power(-1.5, n), std::pow(-1.5, n)) << n;
  }
}
