#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless_ui.h"
#include "utility/hooks.h"
#include "utility/layer_set.h"
#include "utility/testing/layer_list_texts.h"

namespace {

LAYER_SET of(std::initializer_list<int> layers, int first = 0) {
  LAYER_SET s(false, first);
  for (int l : layers) s.set(l, true);
  return s;
}

std::vector<int> members(const LAYER_SET& s) {
  std::vector<int> out;
  s.for_each_layer([&](int l) { out.push_back(l); });
  return out;
}

std::string text_of(const LAYER_SET& s) {
  std::string out;
  return s.text(out);
}

bool same(const LAYER_SET& a, const LAYER_SET& b) {
  return a.first == b.first && std::equal(std::begin(a.bits), std::end(a.bits), std::begin(b.bits));
}

}  // namespace

TEST(LayerSet, LayerZeroRule) {
  const LAYER_SET every([](int) { return true; }, 0);
  EXPECT_EQ(every.count(), 255);
  EXPECT_FALSE(every.contains(0));
  EXPECT_EQ(text_of(every), "All");
  EXPECT_EQ(LAYER_SET([](int) { return true; }, -1).count(), 256);

  LAYER_SET a(true);
  EXPECT_TRUE(same(a, every));
  LAYER_SET empty;
  empty.invert();
  EXPECT_TRUE(same(empty, every)) << "invert keeps bit 0 clear with first 0";
  LAYER_SET all_minus_one(true, -1);
  all_minus_one.set(0, false);
  EXPECT_NE(text_of(all_minus_one), "All") << "with first -1 layer 0 belongs to All";

  LAYER_SET zero = of({0, 5}, -1);
  zero.keep_if([](int l) { return l != 5; });
  EXPECT_EQ(members(zero), (std::vector<int>{0}));
  LAYER_SET only0 = of({0});
  EXPECT_FALSE(only0.any()) << "bit 0 is no member with first 0";
  EXPECT_EQ(only0.count(), 0);
  EXPECT_EQ(text_of(only0), "");
  LAYER_SET s = of({0, 3});
  s.remove(of({9}));
  EXPECT_FALSE(s.contains(0)) << "remove applies the rule";
}

TEST(LayerSet, RangesTextReadsBack) {
  struct CASE {
    std::vector<int> layers;
    const char* text;
  };
  const CASE cases[] = {
      {{1, 2, 3, 4, 5, 7}, "1-5, 7"},
      {{3, 4}, "3-4"},
      {{9}, "9"},
      {{}, ""},
      {{255}, "255"},
      {{1, 3, 5, 254, 255}, "1, 3, 5, 254-255"},
  };
  for (const auto& c : cases) {
    LAYER_SET s;
    for (int l : c.layers) s.set(l, true);
    EXPECT_EQ(text_of(s), c.text);
    EXPECT_TRUE(same(LAYER_SET::from_text(c.text), s)) << c.text;
  }
  LAYER_SET no_1 = LAYER_SET(true);
  no_1.set(1, false);
  EXPECT_EQ(text_of(no_1), "2-255");
  std::string ranges;
  EXPECT_EQ(LAYER_SET(true).ranges_text(ranges), "1-255");

  // Random sets of every density read back from their text.
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    LAYER_SET s;
    const unsigned density = rng() % 100;
    for (int l = 1; l <= 255; ++l)
      if (rng() % 100 < density) s.set(l, true);
    const std::string t = text_of(s);
    ASSERT_TRUE(same(LAYER_SET::from_text(t.c_str()), s)) << t;
  }

  struct READ {
    const char* text;
    std::vector<int> layers;
  };
  const READ reads[] = {
      {" all ", {}},       // filled below: all layers
      {"0-3", {1, 2, 3}},  // layer 0 only when first is nonzero
      {" 7 , 2-3", {2, 3, 7}},
      {"1-300", {}},
      {"5-3", {}},
      {"x", {}},
      {"1, x", {}},
      {"alle", {}},
      {"1,,3,", {1, 3}},
      {"2, al", {1, 2, 3, 4, 5, 6, 7, 8, 9}},  // the All piece up to the last layer given (9 below)
  };
  EXPECT_TRUE(same(LAYER_SET::from_text(reads[0].text), LAYER_SET(true)));
  EXPECT_TRUE(same(LAYER_SET::from_text("a"), LAYER_SET(true))) << "the All word may be abbreviated";
  LAYER_SET up_to_9;
  ASSERT_TRUE(LAYER_SET::parse(reads[std::size(reads) - 1].text, up_to_9, 0, 9));
  EXPECT_EQ(members(up_to_9), reads[std::size(reads) - 1].layers);
  for (size_t i = 1; i + 1 < std::size(reads); ++i)
    EXPECT_EQ(members(LAYER_SET::from_text(reads[i].text)), reads[i].layers) << reads[i].text;
  EXPECT_EQ(members(LAYER_SET::from_text("0-2", -1)), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(LAYER_SET::from_text(nullptr).any());
  EXPECT_EQ(members(LAYER_SET::from_range(INT_RANGE{-5, 3})), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(members(LAYER_SET::from_range(INT_RANGE{250, 900})), (std::vector<int>{250, 251, 252, 253, 254, 255}));
}

// Every list text is read whole: "4-6,8" is not the range 4-6, and what does not read leaves the
// set as it was and says why with its numbered error.
TEST(LayerSet, ListTextsReadWholeOrAreRefusedWithTheirError) {
  for (const LAYER_LIST_TEXT& t : layer_list_texts) {
    SCOPED_TRACE(t.text);
    LAYER_SET set = of({200});
    LAYER_TEXT_ERROR why;
    EXPECT_EQ(LAYER_SET::parse(t.text, set, 0, 255, &why), t.error == 0);
    EXPECT_EQ(why.number, t.error);
    EXPECT_EQ(members(set), t.error == 0 ? t.layers : std::vector<int>{200}) << "a refused text changes nothing";
    EXPECT_EQ(why.layer, t.error == 158 ? 300 : 0);
    EXPECT_EQ(members(LAYER_SET::from_text(t.text)), t.layers);
  }
}

// A layer number too large for an int is named as it was typed, not as the largest int.
TEST(LayerSet, ANumberPastTheIntRangeIsNamedAsTyped) {
  const struct {
    const char* text;
    const char* named;
  } cases[] = {{"99999999999", "99999999999"},
               {"1-99999999999", "99999999999"},
               {"-99999999999", "-99999999999"},
               {"3, 2147483648", "2147483648"},
               {"300", "300"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LAYER_SET set;
    LAYER_TEXT_ERROR why;
    EXPECT_FALSE(LAYER_SET::parse(c.text, set, 0, 255, &why));
    EXPECT_EQ(why.number, 158);
    platform::headless_ui().reset();
    show_layer_text_error(why);
    ASSERT_EQ(platform::headless_ui().boxes().size(), 1u);
    EXPECT_EQ(platform::headless_ui().boxes()[0].text,
              std::string("Error 158:\nInvalid layer number: ") + c.named + "\nMust be between 1 and 255");
  }
  platform::headless_ui().reset();
}

TEST(LayerSet, WalksInAscendingOrder) {
  std::vector<int> asked;
  const LAYER_SET odd(
      [&](int l) {
        asked.push_back(l);
        return l % 2 == 1;
      },
      0);
  ASSERT_EQ(asked.size(), 255u);
  EXPECT_EQ(asked.front(), 255);
  EXPECT_EQ(asked.back(), 1);

  EXPECT_EQ(odd.first_layer(), 1);
  EXPECT_EQ(odd.last_layer(), 255);
  int l = 255;
  EXPECT_FALSE(odd.next(l));
  EXPECT_EQ(l, 255);
  l = 1;
  EXPECT_FALSE(odd.prev(l)) << "prev stops above first";
  l = 256;
  EXPECT_TRUE(odd.prev(l));
  EXPECT_EQ(l, 255);
  l = 10;
  EXPECT_TRUE(odd.next_matching(l, [](int x) { return x % 5 == 0; }));
  EXPECT_EQ(l, 15);
  EXPECT_TRUE(odd.none_matching(250, [](int x) { return x < 250; }));
  EXPECT_FALSE(odd.none_matching(0, [](int x) { return x == 3; }));

  EXPECT_TRUE(odd.has_two());
  EXPECT_FALSE(of({7}).has_two());
  EXPECT_EQ(of({}).first_layer(), -1);
  EXPECT_EQ(of({}).last_layer(), -1);

  std::vector<int> visited;
  const auto visit = [](int layer, std::vector<int>* v) {
    v->push_back(layer);
    return layer < 5;
  };
  EXPECT_FALSE(odd.for_each(visit, &visited));
  EXPECT_EQ(visited, (std::vector<int>{1, 3, 5}));
  visited.clear();
  EXPECT_TRUE(of({}).for_each(visit, &visited));
  EXPECT_TRUE(visited.empty());
  EXPECT_TRUE(of({1, 2}).all_of([](int x) { return x < 3; }));
}

TEST(LayerSet, CombiningSets) {
  LAYER_SET a = of({1, 2, 3});
  a.unite(of({3, 10}));
  EXPECT_EQ(members(a), (std::vector<int>{1, 2, 3, 10}));
  a.intersect(of({2, 10, 11}));
  EXPECT_EQ(members(a), (std::vector<int>{2, 10}));
  a.remove(of({2}));
  EXPECT_EQ(members(a), (std::vector<int>{10}));
  EXPECT_FALSE(of({1, 2}).intersects(of({3, 4})));
  EXPECT_TRUE(of({1, 200}).intersects(of({200})));
  a.set(-1, true);
  a.set(256, true);
  EXPECT_EQ(a.count(), 1) << "layers outside 0..255 are ignored";

  LAYER_SET out;
  layer_set_of(
      out, [](int l) { return l % 2 == 0; }, [](int l) { return l % 3 == 0; }, [](int l) { return l < 20; });
  EXPECT_EQ(members(out), (std::vector<int>{6, 12, 18}));
}

namespace {
std::vector<std::pair<int, int>> walked;
bool record_walk(int database, int layer, bool (*fn)(void*), void* arg) {
  walked.emplace_back(database, layer);
  return fn(arg);
}
bool stop_at_third(void* arg) { return ++*static_cast<int*>(arg) < 3; }
}  // namespace

TEST(LayerSet, ElementWalkVisitsUnselectedThenSelectedPerLayer) {
  walked.clear();
  hooks::walk_layer_elements = record_walk;
  int calls = 0;
  EXPECT_FALSE(of({4, 2}).for_each_element(stop_at_third, &calls));
  EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {0, 4}}));
  hooks::reset_all();
  EXPECT_TRUE(of({4, 2}).for_each_element(stop_at_third, &calls)) << "no elements without a job model";

  struct CASE {
    uint8_t flags;
    bool unselected, selected;
  };
  const CASE cases[] = {{0x1F, true, true}, {0x04, true, false}, {0x08, false, true}, {0x13, false, false}};
  for (const auto& c : cases) {
    view_visibility_flags = c.flags;
    EXPECT_EQ(is_database_visible(0), c.unselected);
    EXPECT_EQ(is_database_visible(2), c.unselected);
    EXPECT_EQ(is_database_visible(1), c.selected);
    EXPECT_EQ(is_database_visible(3), c.selected);
    EXPECT_FALSE(is_database_visible(4));
  }
  view_visibility_flags = 0x1F;
}
