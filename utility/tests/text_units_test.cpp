#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "utility/messages.h"
#include "utility/text_units.h"

namespace {

// Sets the job's unit state for one test and restores the new-job state.
struct JOB_UNITS {
  JOB_UNITS(bool metric, int unit, double factor, int decimals) {
    job_metric = metric;
    display_unit = static_cast<int8_t>(unit);
    display_factor = factor;
    display_decimals = decimals;
  }
  ~JOB_UNITS() {
    job_metric = false;
    display_unit = UNIT_INCH;
    display_factor = 1000000.0;
    display_decimals = 6;
  }
};

// The four consistent configurations: a display unit of the job's own system, with its factor and
// decimals.
struct CONFIG {
  const char* name;
  bool metric;
  int unit;
  double factor;
  int decimals;
};
constexpr CONFIG configs[] = {
    {"inch job, inch", false, UNIT_INCH, 1000000.0, 6},
    {"inch job, mil", false, UNIT_MIL, 1000.0, 3},
    {"metric job, cm", true, UNIT_CM, 1000000.0, 6},
    {"metric job, mm", true, UNIT_MM, 100000.0, 5},
};

struct POINT {
  int x, y;
};

}  // namespace

TEST(TextUnits, TrimmedNumberTexts) {
  struct CASE {
    double value;
    int decimals;
    const char* trim;     // ftoa_trim
    const char* trimmed;  // FormatTrimmedDouble
  };
  const CASE cases[] = {
      {2.5, 3, "2.5", "2.5"},           {2.0, 3, "2", "2."},
      {12.0, 2, "12", "12."},           {100.0, 3, "100", "100."},
      {-1.25, 2, "-1.25", "-1.25"},     {0.0004, 3, "0", "0."},
      {-0.0004, 3, "0", "0."},          {-0.0, 2, "0", "0."},
      {-0.0006, 3, "-0.001", "-0.001"}, {1234567.5, 1, "1234567.5", "1234567.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ftoa_trim(c.value, c.decimals), c.trim) << c.value;
    EXPECT_EQ(FormatTrimmedDouble(c.value, c.decimals), c.trimmed) << c.value;
  }
  EXPECT_EQ(ftoa(0.1), "0.1");
  EXPECT_EQ(ftoa(1e20), "1e+20");
  EXPECT_EQ(ftoa_prec(2.0, 3), "2.000");
  EXPECT_STREQ(format_temp("%s-%d", "a", 7), "a-7");
}

TEST(TextUnits, CountPhrasesAndSizes) {
  EXPECT_EQ(count_found_text(0, "trace", nullptr), "No traces found");
  EXPECT_EQ(count_found_text(1, "element", "changed"), "One element changed");
  EXPECT_EQ(count_found_text(3, nullptr, "deleted"), "3 elements deleted");
  EXPECT_EQ(count_found_text(2, "selected", nullptr), "2 selected found") << "a noun in ed takes no s";
  EXPECT_EQ(count_noun_text(-2, "layer", false), "-2 layers");
  EXPECT_EQ(count_noun_text(0, "layer", false), "no layers");
  EXPECT_EQ(count_noun_text(1, "", false), "one ");
  show_count_status(3, "trace", "changed");
  EXPECT_EQ(status_line_text, "3 traces changed");

  EXPECT_EQ(file_size_text(1023), "1023 bytes");
  EXPECT_EQ(file_size_text(1024), "1.00 KBytes");
  EXPECT_EQ(file_size_text(1048575), "1024.00 KBytes");
  EXPECT_EQ(file_size_text(1048576), "1.00 MBytes");
  EXPECT_EQ(parenthesize(""), "");
  EXPECT_EQ(parenthesize("a"), "(a)");
  EXPECT_EQ(paren_suffix("a"), " (a)");
  EXPECT_EQ(quote_text("a b"), "\"a b\"");
}

TEST(TextUnits, ReadsNumbersInTheCConventions) {
  struct CASE {
    const char* text;
    double value;
  };
  const CASE cases[] = {
      {" ,5", 0.5}, {"1,25", 1.25}, {"  -.5 ", -0.5}, {"+7", 7},   {"12abc", 12},  {"1e3", 1000}, {"abc", 0},
      {"", 0},      {"inf", 0},     {"nan", 0},       {"0x10", 0}, {"1.5.3", 1.5}, {"-", 0},      {"1e999", HUGE_VAL},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_double(c.text), c.value) << '"' << c.text << '"';

  EXPECT_EQ(c_atoi(" 42x"), 42);
  EXPECT_EQ(c_atoi("-17"), -17);
  EXPECT_EQ(c_atoi("2147483648"), INT_MAX);
  EXPECT_EQ(c_atoi("-2147483648"), INT_MIN);
  EXPECT_EQ(c_atoi("-99999999999"), INT_MIN);
  EXPECT_EQ(c_atoi("x"), 0);
  // The exact reading takes the same text and refuses what c_atoi saturates.
  const std::pair<const char*, int> exact[] = {
      {" 42x", 42}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"x", 0}};
  for (const auto& [text, value] : exact) {
    int read = -5;
    EXPECT_TRUE(c_atoi_in_range(text, read)) << text;
    EXPECT_EQ(read, value) << text;
  }
  for (const char* text : {"2147483648", "-2147483649", "99999999999999999999"}) {
    int read = -5;
    EXPECT_FALSE(c_atoi_in_range(text, read)) << text;
    EXPECT_EQ(read, -5) << text;
  }

  struct LEN {
    const char* text;
    int length;
  };
  const LEN lengths[] = {{"12.5", 4}, {"-12.5 mm", 4}, {"+.5", 2}, {".", 0},
                         {"", 0},     {"1.2.3", 0},    {"12a", 0}, {"7\t", 1}};
  for (const auto& l : lengths) EXPECT_EQ(number_text_length(l.text), l.length) << l.text;
  EXPECT_TRUE(is_all_digits("0123"));
  EXPECT_FALSE(is_all_digits(""));
  EXPECT_FALSE(is_all_digits("-1"));
}

TEST(TextUnits, KeywordLookupFirstFitWins) {
  const char* const table[] = {"PLATED", "NON_PLATED", "PLANE", nullptr};
  EXPECT_EQ(keyword_index("pl", table), 0);
  EXPECT_EQ(keyword_index("PLAN", table), 2);
  EXPECT_EQ(keyword_index("n", table), 1);
  EXPECT_EQ(keyword_index("", table), -1);
  EXPECT_EQ(keyword_index("PLATEDX", table), -1);
  EXPECT_EQ(keyword_number("plated=1", table), 1) << "the entry is a prefix of the word";
  EXPECT_EQ(keyword_number("PLA", table), 0);
  EXPECT_TRUE(is_prefix_nocase("", "x"));
  EXPECT_FALSE(is_prefix_nocase("a", nullptr));
  EXPECT_EQ(common_prefix_length("Inches", "INCx"), 3);
}

TEST(TextUnits, RoundToMultipleMatchesExactNearest) {
  // Oracle: the two neighbouring multiples in exact integer arithmetic, ties away from zero.
  for (int step = 1; step <= 12; ++step) {
    for (int v = -150; v <= 150; ++v) {
      int64_t below = v - ((v % step) + step) % step, above = below + step;
      const int64_t d_below = v - below, d_above = above - v;
      const int64_t expect = d_below < d_above ? below : d_above < d_below ? above : (v >= 0 ? above : below);
      EXPECT_EQ(round_to_multiple(v, step), expect) << v << " by " << step;
    }
  }
  int value = -15;
  EXPECT_EQ(round_divide(value, 10), -2);
  EXPECT_EQ(value, -20);
  EXPECT_EQ(round_to_multiple(INT_MAX, 10), 2147483640) << "the nearest multiple inside the int range";
  EXPECT_EQ(round_to_multiple(INT_MIN, 10), -2147483640);
  EXPECT_EQ(round_to_multiple(7, 0), 7);
}

TEST(TextUnits, SmallArithmetic) {
  EXPECT_TRUE(nearly_equal_pct(1, 100, 101));
  EXPECT_FALSE(nearly_equal_pct(1, 100, 102));
  EXPECT_FALSE(nearly_equal_pct(1, -100, 100));
  EXPECT_TRUE(nearly_equal_pct(1, -100, -101));
  EXPECT_TRUE(nearly_equal_pct(5, 0, 0));
  EXPECT_FALSE(nearly_equal_pct(5, 0, 1));
  EXPECT_FALSE(nearly_equal_pct(0, 1, 1.0000001));
  EXPECT_EQ(vector_length(0, -3), 3);
  EXPECT_EQ(vector_length(3, 4), 5);
  EXPECT_TRUE(same_ordinal_parity(0, 3));
  EXPECT_TRUE(same_ordinal_parity(-3, 5));
  EXPECT_FALSE(same_ordinal_parity(2, 3));
  EXPECT_EQ(sign_of(-0.5), -1);
  EXPECT_EQ(sign_of(0.0), 0);

  uint8_t flags8 = 0x80;
  EXPECT_TRUE(set_flag(&flags8, 0x01, true));
  EXPECT_FALSE(set_flag(&flags8, 0x01, true));
  pack_flags8(&flags8, 0x02, 1, 0x80, 0);
  EXPECT_EQ(flags8, 0x03);
  uint32_t flags32 = 0;
  pack_flags32(&flags32, 0x80000000u, 5, 0x10, 0);
  EXPECT_EQ(flags32, 0x80000000u);
  int a = -1, b = -1;
  bool c = false;
  unpack_flags(0x05, 0x04, &a, 0x02, &b, 0x01, &c);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(c);
}

TEST(TextUnits, UnitWordsAndSuffixes) {
  struct WORD {
    const char* text;
    int unit;
  };
  const WORD words[] = {{"m", UNIT_MIL},
                        {"mi", UNIT_MIL},
                        {"MM", UNIT_MM},
                        {"c", UNIT_CM},
                        {"in", UNIT_INCH},
                        {"Inches", UNIT_INCH},
                        {"inch", UNIT_INCH},
                        {"mils", UNIT_MIL},
                        {"mm ", -1},
                        {"x", -1},
                        {"", -1}};
  for (const auto& w : words) EXPECT_EQ(unit_keyword_index(w.text), w.unit) << '"' << w.text << '"';
  EXPECT_EQ(unit_keyword_index(nullptr), -1);

  struct SUFFIX {
    const char* text;
    int unit, length;
  };
  const SUFFIX suffixes[] = {{"Mils", UNIT_MIL, 4},
                             {"mil,", UNIT_MIL, 3},
                             {"inc", UNIT_INCH, 3},
                             {"inch", UNIT_INCH, 4},
                             {"inches2", UNIT_INCH, 6},
                             {"in", UNIT_INCH, 2},
                             {"CM", UNIT_CM, 2},
                             {"mm5", UNIT_MM, 2},
                             {"m", -1, 0},
                             {"", -1, 0}};
  for (const auto& s : suffixes) {
    int length = -1;
    EXPECT_EQ(unit_suffix_at(s.text, length), s.unit) << s.text;
    EXPECT_EQ(length, s.length) << s.text;
  }
}

TEST(TextUnits, ParsesLengthsInEveryUnitAndJobSystem) {
  struct CASE {
    bool metric;
    int unit;
    const char* text;
    int expected;
  };
  const CASE cases[] = {
      // Inch job: 1,000,000 per inch.
      {false, UNIT_INCH, "1.5", 1500000},
      {false, UNIT_INCH, "1,5", 1500000},
      {false, UNIT_INCH, " -,25 ", -250000},
      {false, UNIT_INCH, "10 mm", 393701},
      {false, UNIT_INCH, "10 mm ", 393701},  // trailing blank: still millimetres
      {false, UNIT_INCH, "10mm", 393701},
      {false, UNIT_INCH, "10 m", 10000},
      {false, UNIT_INCH, "3 MILS", 3000},
      {false, UNIT_INCH, "2 c", 787402},
      {false, UNIT_INCH, "0,5in", 500000},
      {false, UNIT_INCH, "10 xyz", 10000000},  // no unit word: the display unit, trailing text ignored
      {false, UNIT_INCH, "1e30", INT_MAX},
      {false, UNIT_INCH, "-1e30 mm", INT_MIN},
      {false, UNIT_INCH, "", 0},
      {false, UNIT_MIL, "2,5", 2500},
      {false, UNIT_MIL, "0.0005", 0},  // halves to even
      {false, UNIT_MIL, "0.0015", 2},
      {false, UNIT_MIL, "0.0025", 2},
      {false, UNIT_MIL, "-0.0025", -2},
      {false, UNIT_MIL, "1 inch", 1000000},
      // Metric job: 100,000 per mm.
      {true, UNIT_MM, "1,25", 125000},
      {true, UNIT_MM, "1 inch", 2540000},
      {true, UNIT_MM, "1 mil", 2540},
      {true, UNIT_MM, "2.5 cm ", 2500000},
      {true, UNIT_MM, "0.00001", 1},
      {true, UNIT_CM, "0,5", 500000},
      {true, UNIT_CM, "3 mm", 300000},
  };
  for (const auto& c : cases) {
    const double factor = c.unit == UNIT_MIL ? 1000.0 : c.unit == UNIT_MM ? 100000.0 : 1000000.0;
    JOB_UNITS units(c.metric, c.unit, factor, 6);
    EXPECT_EQ(parse_length(c.text), c.expected) << '"' << c.text << "\" in unit " << c.unit;
  }

  JOB_UNITS units(false, UNIT_INCH, 1000000.0, 6);
  int a = 0, b = 0;
  const std::string ta = "1", tb = "2 mil";
  parse_lengths(&a, &ta, &b, &tb);
  EXPECT_EQ(a, 1000000);
  EXPECT_EQ(b, 2000);
}

TEST(TextUnits, CheckedLengthRefusesTrailingGarbage) {
  JOB_UNITS units(false, UNIT_INCH, 1000000.0, 6);
  const char* const good[] = {"10", " 10 mm ", "10mils", ".5", "-,5 mil", "1e-3", "+2 inches", "7 c"};
  for (const char* text : good) {
    int out = 12345;
    EXPECT_TRUE(parse_length_checked(text, out)) << '"' << text << '"';
    EXPECT_EQ(out, parse_length(text)) << "the check reads what parse_length reads: " << text;
  }
  const char* const bad[] = {"", " ", "10x", "10 mm.", "1.5.3", "mm", "10 inchesx", "inf", "nan", "0x10", "1 2", "--1"};
  for (const char* text : bad) {
    int out = 12345;
    EXPECT_FALSE(parse_length_checked(text, out)) << '"' << text << '"';
    EXPECT_EQ(out, 12345);
  }
}

TEST(TextUnits, FormattedLengthsReadBackInEveryConfiguration) {
  struct CASE {
    int config;
    int value;
    const char* text;
  };
  const CASE cases[] = {
      {0, 1500000, "1.5"}, {0, 1, "0.000001"},  {0, -1, "-0.000001"}, {0, 0, "0"},         {0, -1000000000, "-1000"},
      {1, 1500, "1.5"},    {1, 1, "0.001"},     {1, 25400, "25.4"},   {2, 2500000, "2.5"}, {2, -1, "-0.000001"},
      {3, 125000, "1.25"}, {3, -4, "-0.00004"}, {3, 100000, "1"},
  };
  for (const auto& c : cases) {
    const CONFIG& k = configs[c.config];
    JOB_UNITS units(k.metric, k.unit, k.factor, k.decimals);
    std::string out;
    EXPECT_EQ(format_length(out, c.value), c.text) << k.name;
  }
  // Every length a job holds reads back exactly from its text, also with ',' as decimal point.
  for (const auto& k : configs) {
    JOB_UNITS units(k.metric, k.unit, k.factor, k.decimals);
    std::string text;
    for (int64_t v = -1000000000; v <= 1000000000; v += v > -3000 && v < 3000 ? 1 : 999983) {
      format_length(text, static_cast<int>(v));
      ASSERT_EQ(parse_length(text), v) << k.name << ": " << text;
      for (char& ch : text)
        if (ch == '.') ch = ',';
      ASSERT_EQ(parse_length(text), v) << k.name << ": " << text;
    }
  }
}

TEST(TextUnits, PointsAndUnitValues) {
  JOB_UNITS units(false, UNIT_INCH, 1000000.0, 6);
  std::string out;
  format_xy(out, 1500000, -250000, ", ", true);
  EXPECT_EQ(out, "1.5, -0.25 inch");
  format_xy_labelled(out, 1500000, -250000);
  EXPECT_EQ(out, "X=1.5 Y=-0.25 inch");
  format_point(POINT{1, 2000000}, out, ";");
  EXPECT_EQ(out, "0.000001;2");
  std::string s1, s2;
  format_lengths(&s1, 10, &s2, 20);
  EXPECT_EQ(s1 + " " + s2, "0.00001 0.00002");

  struct CASE {
    const char* text;
    int x, y;  // x NO_POINT_X: no point, y kept
  };
  const CASE cases[] = {
      {"1.5 -2 inch", 1500000, -2000000},
      {"1 2 mm ", 39370, 78740},
      {"  3 4 mils", 3000, 4000},
      {"1 2", NO_POINT_X, 99},
      {"1mm", NO_POINT_X, 99},
      {"1 mm", NO_POINT_X, 99},
      {"3000 1 inch", NO_POINT_X, 99},
      {"a b mm", NO_POINT_X, 99},
  };
  for (const auto& c : cases) {
    POINT p{0, 99};
    parse_point_with_unit(p, c.text);
    EXPECT_EQ(p.x, c.x) << c.text;
    EXPECT_EQ(p.y, c.y) << c.text;
  }

  EXPECT_EQ(UNIT_VALUE("1.5 mm").to_database_units(), 59055);
  EXPECT_EQ(UNIT_VALUE("2").unit, UNIT_INCH);
  EXPECT_EQ(UNIT_VALUE("2 mm ", UNIT_MIL).unit, UNIT_MM);
  EXPECT_EQ(UNIT_VALUE("2 x", UNIT_MIL).unit, UNIT_MIL);
  EXPECT_EQ(UNIT_VALUE("-1 inch").to_database_units(), -1);
  EXPECT_EQ(UNIT_VALUE(1, -1).to_database_units(), -1);
  UNIT_VALUE(2.5, UNIT_MM).text(out);
  EXPECT_EQ(out, "2.5 mm");
  UNIT_VALUE(2.5, UNIT_MM).text(out, UNIT_MM);
  EXPECT_EQ(out, "2.5");
}

TEST(TextUnits, NumberFormatHeader) {
  struct CASE {
    const char* text;
    NC_NUMBER_FORMAT expected;
  };
  const CASE cases[] = {
      {"METRIC,LZ,000.000", {2, 2, 3, 3}},
      {"INCH", {1, 0, -1, -1}},
      {"FOO,LZ,000.000", {0, 0, -1, -1}},
      {"inch,tz,00.0000", {1, 1, 2, 4}},
      {"METRIC,0000.00", {2, 0, 4, 2}},
      {"INCH,LZ,2", {1, 2, 4, 2}},
      {"METRIC, TZ, 1", {2, 1, 3, 2}},
      {"INCH,3", {1, 0, 3, 3}},
      {"INCH,000", {1, 0, -1, -1}},
      {"INCH,TZ", {1, 1, -1, -1}},
      {"", {0, 0, -1, -1}},
  };
  for (const auto& c : cases) {
    NC_NUMBER_FORMAT f{9, 9, 9, 9};
    ParseNumberFormatSpec(f, c.text);
    EXPECT_EQ(f.units, c.expected.units) << c.text;
    EXPECT_EQ(f.zeros, c.expected.zeros) << c.text;
    EXPECT_EQ(f.int_digits, c.expected.int_digits) << c.text;
    EXPECT_EQ(f.dec_digits, c.expected.dec_digits) << c.text;
  }
}
