// Nets: reserved names, numbering of new names, parsing, the texts of net words and the current-net
// choices.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/nets.h"
#include "model/tests/model_test_support.h"

using Nets = JobTest;

// The reserved names hold -1 to -3, and new names count down from -4. Asking for a known name
// again returns the same number and uses up no new one.
TEST_F(Nets, ReservedNamesAndNewNumbers) {
  int32_t n;
  ASSERT_TRUE(find_net_name("?", n));
  EXPECT_EQ(n, -1);
  ASSERT_TRUE(find_net_name("<Several>", n));
  EXPECT_EQ(n, -2);
  ASSERT_TRUE(find_net_name("N/C", n));
  EXPECT_EQ(n, -3);
  EXPECT_EQ(parse_net("GND"), -4);
  EXPECT_EQ(parse_net("GND"), -4);
  EXPECT_EQ(parse_net("VCC"), -5);

  // After a file brought numbers of its own, a new name never takes one of them.
  net_names.store("FAR", -40);
  // Numbering goes on below the lowest number in the table, so -40 is followed by -41. The reset
  // keeps the three reserved names and starts again at -4.
  EXPECT_EQ(parse_net("NEW"), -41);
  reset_net_names();
  EXPECT_EQ(net_names.count(), 3);
  EXPECT_EQ(parse_net("GND"), -4);
}

TEST_F(Nets, ParsingNumbersAndNames) {
  struct CASE {
    const char* text;
    int32_t net;
  };
  // 33554431, or 2^25 - 1, is the largest value read as a net number; one more is taken as a name
  // and gets a negative number. Blank text means several nets.
  const CASE numbers[] = {{" 12 ", 12}, {"0", 0}, {"33554431", 33554431}, {"", NET_SEVERAL}, {"   ", NET_SEVERAL}};
  for (const CASE& c : numbers) EXPECT_EQ(parse_net(c.text), c.net) << c.text;
  int32_t big = parse_net("33554432");
  EXPECT_LT(big, -3);  // beyond the net numbers: a name
  EXPECT_LT(parse_net("-5"), -3);

  int32_t n = 0;
  const char* text = "  12 rest";
  // Null means that n came from a number or from blank text. For a name the result points at its
  // first letter, past the leading blank, and the name ends at the next blank.
  EXPECT_EQ(parse_net_token(text, n), nullptr);
  EXPECT_EQ(n, 12);
  text = " CLK more";
  const char* token = parse_net_token(text, n);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token, text + 1);
  int32_t clk;
  ASSERT_TRUE(find_net_name("CLK", clk));
  EXPECT_EQ(n, clk);
  EXPECT_EQ(parse_net_token("   ", n), nullptr);
  EXPECT_EQ(n, NET_SEVERAL);
}

TEST_F(Nets, TextsOfNetWords) {
  std::string s;
  struct CASE {
    int32_t word;
    bool end_mark;
    const char* text;
  };
  // N/C with its own flag is written once, and several nets with the short flag show S/C alone.
  // With end_mark set, Mid is added unless the word carries the end-point flag.
  const CASE cases[] = {
      {NO_NET, false, "?"},
      {net_word_of(5, NET_FLAG_SHORT | NET_FLAG_NO_CONNECTION), false, "5 N/C S/C"},
      {net_word_of(NET_NC, NET_FLAG_NO_CONNECTION), false, "N/C"},
      {net_word_of(NET_SEVERAL, NET_FLAG_SHORT), false, "S/C"},
      {net_word_of(7), true, "7 Mid"},
      {net_word_of(7, NET_FLAG_END_POINT), true, "7"},
  };
  for (const CASE& c : cases) {
    net_word_label(s, c.word, c.end_mark);
    EXPECT_EQ(s, c.text) << c.word;
  }
  net_name(s, parse_net("GND"));
  EXPECT_EQ(s, "GND");
  net_name(s, -999);
  EXPECT_EQ(s, "-999");
  EXPECT_TRUE(is_nc_net_name("N/C"));
  EXPECT_FALSE(is_nc_net_name("n/c"));
}

namespace {
// A choice box held in memory. A full box makes add fail, and select refuses a text that is not
// among the entries and keeps the old selection.
struct BOX : NET_CHOICE_BOX {
  std::vector<std::string> entries;
  std::string selected;
  size_t capacity = 100;
  std::string text() const override { return selected; }
  void clear() override { entries.clear(); }
  bool add(const std::string& e) override {
    if (entries.size() >= capacity) return false;
    entries.push_back(e);
    return true;
  }
  bool select(const std::string& e) override {
    if (std::find(entries.begin(), entries.end(), e) == entries.end()) return false;
    selected = e;
    return true;
  }
};
}  // namespace

TEST_F(Nets, ChoicesHoldTheNetsInUse) {
  uint32_t ap = round_aperture(10, 1000);
  const int32_t gnd = parse_net("GND");
  parse_net("UNUSED");
  const int32_t nets[] = {gnd, 9, 2, NET_NONE, 9};
  for (int32_t n : nets) {
    add_pad(0, 1, 1, ap, n, 0);
    static_cast<PAD_REC*>(current_element.record)->net = net_word_of(n);
  }
  BOX box;
  box.selected = "9";
  refresh_net_choices(box);
  EXPECT_EQ(box.entries, (std::vector<std::string>{"?", "<Several>", "GND", "2", "9"}));
  EXPECT_EQ(box.selected, "9");

  // The old selection is not in the new list, so the choice falls back to the ? entry. Three
  // entries fill the box, and nets 2 and 9 are left out.
  box.selected = "gone";
  box.capacity = 3;
  refresh_net_choices(box);
  EXPECT_EQ(box.entries, (std::vector<std::string>{"?", "<Several>", "GND"}));
  EXPECT_EQ(box.selected, "?");
}
