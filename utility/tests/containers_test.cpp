#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "utility/containers.h"

TEST(IntRange, TextParseAndEnds) {
  struct CASE {
    const char* text;
    bool ok;
    int low, high;
  };
  // A text that only begins with a range is no range: its first part would be a silent misreading.
  const CASE cases[] = {{" 4 - 9 ", true, 4, 9}, {"12", true, 12, 12},  {"-3", true, -3, -3}, {"4-", false, 0, 0},
                        {"4--5", true, 4, -5},   {"abc", false, 0, 0},  {"", false, 0, 0},    {"-", false, 0, 0},
                        {"1-3,5", false, 0, 0},  {"15-x", false, 0, 0}, {"1 2", false, 0, 0}, {"1-3-5", false, 0, 0}};
  for (const auto& c : cases) {
    INT_RANGE r{0, 0};
    EXPECT_EQ(r.parse(c.text), c.ok) << c.text;
    EXPECT_EQ(r.low, c.low) << c.text;
    EXPECT_EQ(r.high, c.high) << c.text;
  }
  std::string s;
  EXPECT_EQ((INT_RANGE{4, 9}.text(s)), "4-9");
  EXPECT_EQ((INT_RANGE{5, 5}.text(s)), "5");
  EXPECT_EQ((INT_RANGE{9, 4}.text(s)), "9");
  INT_RANGE r{5, 5};
  r.extend(2);
  r.extend(8);
  EXPECT_EQ(r.text(s), "2-8");

  const auto layer = [](int v) { return v >= 1 && v <= 255; };
  EXPECT_TRUE((INT_RANGE{1, 255}.both_ends(layer)));
  EXPECT_FALSE((INT_RANGE{1, 256}.both_ends(layer)));
  EXPECT_FALSE((INT_RANGE{7, 5}.both_ends(layer)));
  EXPECT_TRUE((INT_RANGE{300, 300}.both_ends([](int v) { return v == 300; })));

  for (const char* word : {"", "a", "AL", "all"}) EXPECT_TRUE(is_all_word(word)) << word;
  for (const char* word : {"alle", "x", " all"}) EXPECT_FALSE(is_all_word(word)) << word;
}

TEST(Dictionary, TableSizesAndPairs) {
  struct SIZE {
    int expected, size;
  };
  const SIZE sizes[] = {{0, 97},    {81, 97},         {82, 241},         {200, 241},
                        {202, 397}, {166666, 200003}, {1000000, 200003}, {-1, 200003}};
  for (const auto& s : sizes) EXPECT_EQ(hash_table_size(s.expected), s.size) << s.expected;
  EXPECT_TRUE(needs_rehash(98, 97));
  EXPECT_FALSE(needs_rehash(97, 97));
  EXPECT_FALSE(needs_rehash(300000, 200003));

  DICTIONARY d(0);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(d.add("net" + std::to_string(i), i), i);
  EXPECT_EQ(d.add("net7", 99), 7) << "an existing key keeps its value";
  EXPECT_EQ(d.count(), 1000);
  EXPECT_GE(d.table_size(), d.count() / 2) << "the table grew with the pairs";
  int v = -1;
  EXPECT_TRUE(d.lookup("net999", v));
  EXPECT_EQ(v, 999);
  EXPECT_FALSE(d.lookup("NET1", v)) << "keys are case-sensitive";
  std::string key;
  EXPECT_TRUE(d.key_of(key, 7));
  EXPECT_EQ(key, "net7");
  EXPECT_FALSE(d.key_of(key, 1000));
  int sum = 0;
  d.for_each([&](const std::string&, int value) { sum += value; });
  EXPECT_EQ(sum, 999 * 1000 / 2);
  d.remove_all();
  EXPECT_EQ(d.count(), 0);
}

TEST(SetOfInts, StaysSortedAndPrintsRuns) {
  SET_OF_INTS s(10);
  EXPECT_EQ(s.find(3), nullptr);
  EXPECT_EQ(s.index_of(3), -1);
  std::set<int> oracle;
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    const int v = static_cast<int>(rng() % 120) - 20;
    s.add(v);
    oracle.insert(v);
  }
  EXPECT_EQ(s.items, std::vector<int>(oracle.begin(), oracle.end()));
  for (int v = -25; v < 105; ++v) {
    EXPECT_EQ(s.contains(v), oracle.count(v) == 1) << v;
    const int expect = static_cast<int>(std::distance(oracle.begin(), oracle.lower_bound(v)));
    EXPECT_EQ(s.index_of(v), expect) << v;
    EXPECT_EQ(s.find(v), s.items.data() + expect) << v;
  }

  SET_OF_INTS t;
  for (int v : {1, 7, 5, 7}) t.add(v);
  EXPECT_EQ(t.items, (std::vector<int>{1, 5, 7}));
  SET_OF_INTS u;
  for (int v : {5, 2, 3, 1, 9, 10, 2147483647, -2147483647 - 1}) u.add(v);
  std::string text;
  EXPECT_EQ(u.text(text), "-2147483648, 1-3, 5, 9-10, 2147483647");
}

TEST(BitArray, RangesWalksAndCounts) {
  BIT_ARRAY empty(0);
  EXPECT_EQ(empty.byte_count(), 0);
  EXPECT_EQ(empty.first_set(), -1);
  EXPECT_EQ(BIT_ARRAY(9).byte_count(), 2);

  // Every range of a 40-bit array against a per-bit oracle.
  for (int low = -2; low < 42; ++low) {
    for (int high = low - 1; high < 43; ++high) {
      BIT_ARRAY b(40);
      b.set_range(INT_RANGE{low, high});
      std::vector<int> expect, got;
      for (int i = 0; i < 40; ++i)
        if (i >= low && i <= high) expect.push_back(i);
      for (int i = -1; b.next_set(i);) got.push_back(i);
      ASSERT_EQ(got, expect) << low << ".." << high;
      ASSERT_EQ(b.count(), static_cast<int>(expect.size()));
    }
  }

  BIT_ARRAY b(24);
  b.set_range(INT_RANGE{3, 21});
  EXPECT_EQ(b.count(), 19);
  EXPECT_EQ(b.first_set(), 3);
  int i = 21;
  EXPECT_FALSE(b.next_set(i));
  EXPECT_EQ(i, -1);
  b.set(5, false);
  b.set(-1);
  b.set(24);
  EXPECT_FALSE(b.test(5));
  EXPECT_FALSE(b.test(24));
  EXPECT_EQ(b.count(), 18);
  BIT_ARRAY copy = b;
  copy.set(5);
  EXPECT_FALSE(b.test(5)) << "a copy has bytes of its own";

  for (int v = 0; v < 256; ++v)
    EXPECT_EQ(BIT_ARRAY::popcount8(static_cast<uint8_t>(v)), std::popcount(static_cast<unsigned>(v)));
}

TEST(ByteBuffer, GrowsErasesAndRotates) {
  BYTE_BUFFER b;
  b.reserve(8);
  EXPECT_EQ(b.capacity, 8u);
  b.reserve(10);
  EXPECT_EQ(b.capacity, 16u);
  b.reserve(40);
  EXPECT_EQ(b.capacity, 40u);
  for (uint32_t i = 0; i < b.capacity; ++i) EXPECT_EQ(b.data[i], 0) << "new storage is zero";

  b.append("abcdef", 6);
  uint8_t* z = b.append(nullptr, 2);
  EXPECT_EQ(z[0] | z[1], 0);
  b.append_string("gh");
  ASSERT_EQ(b.length, 11u);
  EXPECT_EQ(std::memcmp(b.data.get(), "abcdef\0\0gh\0", 11), 0);

  b.erase(b.data.get() + 6, 2);
  EXPECT_EQ(b.length, 9u);
  EXPECT_STREQ(reinterpret_cast<char*>(b.data.get()), "abcdefgh");
  b.erase(b.data.get() + 7, 100);  // clipped to the bytes in use
  EXPECT_EQ(b.length, 7u);
  b.erase(b.data.get() + 50, 1);  // outside: nothing
  EXPECT_EQ(b.length, 7u);

  b.rotate(2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data.get()), b.length), "cdefgab");
  b.rotate(7);
  b.rotate(0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data.get()), b.length), "cdefgab");

  BYTE_BUFFER c;
  c.assign(b);
  EXPECT_EQ(c.capacity, b.capacity);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.data.get()), c.length), "cdefgab");
  const auto copy = b.detached_copy();
  EXPECT_EQ(std::memcmp(copy.get(), "cdefgab", 7), 0);

  EXPECT_THROW(b.append(nullptr, 0xFFFFFFFFu), std::bad_alloc);
  EXPECT_EQ(b.length, 7u);
}

namespace {
template <class T>
std::vector<T> forward(const CListE<T>& l) {
  std::vector<T> out;
  for (auto* n = l.head; n; n = n->next) out.push_back(n->item);
  return out;
}
template <class T>
std::vector<T> backward(const CListE<T>& l) {
  std::vector<T> out;
  for (auto* n = l.tail; n; n = n->prev) out.insert(out.begin(), n->item);
  return out;
}
struct ITEM {
  int key, order;
  bool operator==(const ITEM&) const = default;
};
}  // namespace

TEST(CListE, LinksStayConsistent) {
  CListE<int> l;
  EXPECT_TRUE(l.RemoveAll().IsEmpty());
  l.AddTail(2);
  l.AddHead(1);
  auto* three = l.AddTail(3);
  l.AddTail(4);
  EXPECT_EQ(forward(l), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(backward(l), forward(l));
  l.RemoveAt(three);
  EXPECT_EQ(l.RemoveHead(), 1);
  EXPECT_EQ(forward(l), (std::vector<int>{2, 4}));
  EXPECT_EQ(backward(l), forward(l));
  EXPECT_EQ(l.count, 2);
  l.RemoveAt(l.tail);
  l.RemoveAt(l.head);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
  EXPECT_EQ(l.count, 0);

  CListE<ITEM> s;
  const int keys[] = {5, 1, 5, 3, 1, 9, 3};
  for (int i = 0; i < 7; ++i) s.AddTail(ITEM{keys[i], i});
  s.sort([](const ITEM& a, const ITEM& b) { return a.key - b.key; });
  const std::vector<ITEM> sorted = {{1, 1}, {1, 4}, {3, 3}, {3, 6}, {5, 0}, {5, 2}, {9, 5}};
  EXPECT_EQ(forward(s), sorted);
  EXPECT_EQ(backward(s), sorted);

  CListE<int> moved = std::move(l);
  moved.AddTail(8);
  CListE<int> other;
  other = std::move(moved);
  EXPECT_EQ(forward(other), (std::vector<int>{8}));
  EXPECT_EQ(moved.count, 0);
}
