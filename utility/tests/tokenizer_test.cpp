#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "utility/tokenizer.h"

namespace {

std::vector<std::string> tokens(FIELD_TOKENIZER t, bool raw = false) {
  std::vector<std::string> out;
  std::string token;
  while (!t.text.empty()) {
    raw ? t.next_raw(token) : t.next(token);
    out.push_back(token);
  }
  return out;
}

using LIST = std::vector<std::string>;

}  // namespace

TEST(Tokenizer, SplitsAtTheFirstSeparatorCharacter) {
  struct CASE {
    const char* separators;
    const char* text;
    LIST expected;
  };
  const CASE cases[] = {
      {", ", "a, b,, c", {"a", "b", "c"}},
      {", ", ",a", {"", "a"}},  // a leading separator gives one empty token
      {", ", "a,", {"a"}},      // a trailing one gives none
      {", ", "  a  ,  b c ", {"a", "b c"}},
      {", ", "x", {"x"}},
      {"\t", "1\t\t2\t 3", {"1", "2", "3"}},
      {".", "5.12.3", {"5", "12", "3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(FIELD_TOKENIZER(c.separators, c.text)), c.expected) << c.text;
  EXPECT_EQ(tokens(FIELD_TOKENIZER("\t", " a \t b"), true), (LIST{" a ", " b"}));

  FIELD_TOKENIZER t(", ", "12, -3.5e1, yes, no, Dx");
  EXPECT_EQ(t.next_int(), 12);
  EXPECT_EQ(t.next_double(), -35.0);
  EXPECT_TRUE(t.next_bool());
  EXPECT_FALSE(t.next_bool());
  std::string s;
  t.next_upper(s);
  EXPECT_EQ(s, "DX");
  EXPECT_TRUE(t.text.empty());
}

TEST(Tokenizer, ParenthesisedValuesStayWhole) {
  FIELD_TOKENIZER list(", ");
  list.append_key_value("FileName", "board (2), top.gbr");
  list.append_key_value("Zip", "a, b");
  list.append_key_int("n", 3);
  list.append_key_value("Dir", "plain");
  EXPECT_EQ(list.text, "FileName=(board (2), top.gbr), Zip=(a, b), n=3, Dir=plain");

  const LIST fields = tokens(list);
  ASSERT_EQ(fields, (LIST{"FileName=(board (2), top.gbr)", "Zip=(a, b)", "n=3", "Dir=plain"}));
  std::string value;
  EXPECT_EQ(field_value(value, fields[0]), "board (2), top.gbr");
  EXPECT_EQ(field_value(value, fields[1]), "a, b");

  // Parentheses that do not balance: the first ')' closes, as it always did.
  EXPECT_EQ(tokens(FIELD_TOKENIZER(", ", "k=(a (b, c), n=(x, y)")), (LIST{"k=(a (b, c)", "n=(x, y)"}));
  // Without a closing ')' or with '(' inside a value the cut is the plain one.
  EXPECT_EQ(tokens(FIELD_TOKENIZER(", ", "k=(a, b")), (LIST{"k=(a", "b"}));
  EXPECT_EQ(tokens(FIELD_TOKENIZER(", ", "k=x(a, b)")), (LIST{"k=x(a", "b)"}));
  // A '(' after the first cut belongs to a later field.
  EXPECT_EQ(tokens(FIELD_TOKENIZER(", ", "a, k=(b, c)")), (LIST{"a", "k=(b, c)"}));
}

TEST(Tokenizer, FindFieldPrefersExactKeyThenUniqueAbbreviation) {
  const FIELD_TOKENIZER list(", ", "W=1, WIDTH=2, LEN=3, L=4, 5, LAY=7, name=(a, b)");
  struct CASE {
    const char* key;
    const char* value;
  };
  const CASE cases[] = {
      {"WIDTH", "2"},                    // exact, although W abbreviates it and comes first
      {"width", "2"},                    // case ignored
      {"WIDTHS", ""},                    // W and WIDTH both abbreviate it
      {"LENGTH", ""},                    // LEN and L both abbreviate it
      {"Len", "3"},      {"LAYER", ""},  // L and LAY both abbreviate it
      {"NAMES", "a, b"},                 // the one abbreviation
      {"WID", "1"},                      // WIDTH is longer than the key
      {"NAME", "a, b"},  {"X", ""},      // the bare value 5 is no key
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(list.find_field(out, c.key), c.value) << c.key;
  }
  EXPECT_EQ(list.text, "W=1, WIDTH=2, LEN=3, L=4, 5, LAY=7, name=(a, b)") << "the list is not consumed";
  std::string out;
  EXPECT_EQ(FIELD_TOKENIZER(", ", "T=1, T=2").find_field(out, "TOOL"), "1") << "one key repeated is not ambiguous";
}

TEST(Tokenizer, JoiningAndTypedFields) {
  const char* const types[] = {"PTH", "NPTH", "", "TOOL", nullptr};
  EXPECT_EQ(FIELD_TOKENIZER(", ", types).text, "PTH, NPTH, , TOOL");

  FIELD_TOKENIZER t(", ");
  t.append_printf(nullptr);
  EXPECT_EQ(t.text, ", ") << "a null format appends an empty field even to an empty list";
  FIELD_TOKENIZER u(";");
  u.append("");
  u.append_int(-4);
  u.append_double(0.1);
  u.append_format("%s%d", "D", 10);
  u.append_bool_field("On", true);
  u.append_bool_field("Off", false);
  u.append_double_field("Scale", 1.5);
  u.append_key_value("v", "a;b");
  EXPECT_EQ(u.text, "-4;0.1;D10;On=True;Off=False;Scale=1.5;v=(a;b)");

  FIELD_TOKENIZER joined;
  join_fields(joined, "a", std::string("b"), "c");
  EXPECT_EQ(joined.text, "a, b, c");
}

TEST(Tokenizer, ForEachCountsEmptyTokensAndStops) {
  std::vector<std::pair<std::string, int>> seen;
  const auto record = [&](std::string* t, int index, const char* stop) {
    seen.emplace_back(*t, index);
    return *t != stop;
  };
  FIELD_TOKENIZER a(", ", ",a, b, c");
  EXPECT_FALSE(a.for_each(record, "b"));
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}}));
  seen.clear();
  FIELD_TOKENIZER b(", ", "a, b");
  EXPECT_TRUE(b.for_each(record, "none"));
  FIELD_TOKENIZER empty(", ", "");
  EXPECT_FALSE(empty.for_each(record, "none"));

  const char* const keys[] = {"WIDTH", "HEIGHT", nullptr};
  std::vector<int> found;
  const auto by_key = [&](std::string*, int k) {
    found.push_back(k);
    return true;
  };
  FIELD_TOKENIZER c(", ", "W=1, X=2, height=3");
  EXPECT_TRUE(c.for_each_key(keys, by_key, true));
  EXPECT_EQ(found, (std::vector<int>{0, 1}));
  found.clear();
  FIELD_TOKENIZER d(", ", "W=1, X=2, height=3");
  EXPECT_FALSE(d.for_each_key(keys, by_key, false)) << "an unknown key ends the walk";
  EXPECT_EQ(found, (std::vector<int>{0}));
}

TEST(Tokenizer, FieldParsers) {
  std::string s;
  EXPECT_EQ(field_key(s, "  key  = v"), "  key");
  EXPECT_EQ(field_key(s, "bare"), "bare");
  EXPECT_EQ(field_value(s, "bare"), "");
  EXPECT_EQ(field_value(s, "k= (x) "), "x");
  EXPECT_EQ(field_int("k=(12)"), 0) << "parentheses are not removed";
  EXPECT_EQ(field_int("k= 12"), 12);

  int i = -1;
  EXPECT_TRUE(parse_int_field("n=12", &i, 1, 20));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(parse_int_field("n=", &i, nullptr));
  EXPECT_FALSE(parse_int_field("n=30", &i, 1, 20));
  EXPECT_FALSE(parse_int_field("n=3", &i, [](int v) { return v % 2 == 0; }));
  EXPECT_EQ(i, 12);
  double d = 0;
  EXPECT_TRUE(parse_double_field("d=(1,5)", &d, nullptr)) << "the value in parentheses is read";
  EXPECT_EQ(d, 1.0);
  EXPECT_FALSE(parse_double_field("d=2.5", &d, 0.0, 2.0));

  const char* const kinds[] = {"PLATED", "NON_PLATED", nullptr};
  uint8_t k = 9;
  EXPECT_TRUE(parse_keyword_field("type=non", kinds, &k));
  EXPECT_EQ(k, 1);
  EXPECT_FALSE(parse_keyword_field("type=x", kinds, &k));
  EXPECT_FALSE(parse_keyword_field("type=", kinds, &k));

  bool b = false;
  EXPECT_TRUE(parse_bool_field("b=yes", &b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(parse_bool_field("b=False", &b));
  EXPECT_FALSE(b);
  b = true;
  EXPECT_FALSE(parse_bool_field("b=", &b));
  EXPECT_TRUE(b);
}
