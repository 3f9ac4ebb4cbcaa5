#pragma once
// Small value types the rest of the system builds on: a string-to-integer dictionary with prime-sized
// hash tables, a sorted set of integers, a bit array, an integer range, a growable byte buffer, and
// CListE, the program's own doubly linked list.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// ---- Integer range ----------------------------------------------------------------------------

struct INT_RANGE {
  int low = 0;
  int high = 0;

  void extend(int v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // "%d-%d" when low < high, else "%d" of low.
  std::string& text(std::string& out) const;
  // "a-b" or a single number, blanks allowed around the numbers and the dash; false for anything
  // else, also for a text that only begins with a range ("1-3,5", "15-x").
  bool parse(const std::string& text);
  // False when low > high or the predicate rejects an end.
  template <class PRED>
  bool both_ends(PRED pred) const {
    if (low > high || !pred(low)) return false;
    return low == high || pred(high);
  }
};

// True when the text abbreviates "All", ignoring case (the empty text does).
bool is_all_word(const std::string& text);

// ---- Dictionary -------------------------------------------------------------------------------

// The table size for an expected count: the first of the primes 97 .. 200003 not below 1.2 times it.
int hash_table_size(int expected);
// count > size and size < 200003: the table should grow.
bool needs_rehash(int count, int size);

// Maps strings (case-sensitive) to integers.
class DICTIONARY {
 public:
  explicit DICTIONARY(int expected = 0);
  virtual ~DICTIONARY() = default;

  // Stores the pair unless the key is present; returns the value stored under the key.
  int add(const std::string& key, int value);
  bool lookup(const std::string& key, int& value) const;
  // The key of the first pair (in the map's order) holding value.
  bool key_of(std::string& out, int value) const;
  void remove_all();
  int count() const { return static_cast<int>(pairs_.size()); }
  int table_size() const { return table_size_; }
  // fn(key, value) for every pair in the map's order.
  template <class FN>
  void for_each(FN fn) const {
    for (const auto& p : pairs_) fn(p.first, p.second);
  }

 private:
  std::unordered_map<std::string, int> pairs_;
  int table_size_;
};

// ---- Sorted set of integers -----------------------------------------------------------------------

// Ints kept in ascending order without duplicates.
class SET_OF_INTS {
 public:
  // The growth step of the original array; the vector manages growth itself.
  explicit SET_OF_INTS(int grow_by = 0) { (void)grow_by; }
  virtual ~SET_OF_INTS() = default;

  // The lower bound of v (the element, or where v would go, possibly one past the end); null when
  // the set is empty.
  const int* find(int v) const;
  bool contains(int v) const;
  // Index of the lower bound; -1 when the set is empty.
  int index_of(int v) const;
  void add(int v);
  // Runs of consecutive values as "%d-%d" or "%d", joined with ", ".
  std::string& text(std::string& out) const;

  int size() const { return static_cast<int>(items.size()); }
  void clear() { items.clear(); }
  int operator[](int i) const { return items[static_cast<size_t>(i)]; }

  std::vector<int> items;
};

// ---- Bit array -----------------------------------------------------------------------------------

class BIT_ARRAY {
 public:
  explicit BIT_ARRAY(int bit_count = 0);

  // Out-of-range indexes are ignored by set and read as clear by test.
  void set(int i, bool on = true);
  bool test(int i) const;
  // Sets r.low .. r.high inclusive (clipped to the array).
  void set_range(const INT_RANGE& r);
  // The first set bit after i; false with i = -1 when none.
  bool next_set(int& i) const;
  int first_set() const;
  int count() const;
  static int popcount8(uint8_t byte);

  int byte_count() const { return static_cast<int>(bits.size()); }
  int bit_count() const { return bit_count_; }

  std::vector<uint8_t> bits;  // bit i is bit i % 8 of byte i / 8

 private:
  int bit_count_;
};

// ---- Byte buffer ---------------------------------------------------------------------------------

class BYTE_BUFFER {
 public:
  BYTE_BUFFER() = default;
  BYTE_BUFFER(const BYTE_BUFFER&) = delete;
  BYTE_BUFFER& operator=(const BYTE_BUFFER&) = delete;
  BYTE_BUFFER(BYTE_BUFFER&&) = default;
  BYTE_BUFFER& operator=(BYTE_BUFFER&&) = default;

  // Grows to the larger of n and twice the capacity, the new part zero; std::bad_alloc on failure.
  void reserve(uint32_t n);
  // n new bytes at the end, copied from source when given; returns them.
  uint8_t* append(const void* source, uint32_t n);
  uint8_t* append_string(const char* s);  // with its terminating zero
  // One byte at the end, with room kept for a terminator after it.
  void append_char(int c) {
    if (capacity - length < 2) {
      if (length > UINT32_MAX - 2) throw std::bad_alloc();
      reserve(length + 2);
    }
    data[length++] = static_cast<uint8_t>(c);
  }
  // Removes n bytes at p (clipped to the bytes in use).
  void erase(uint8_t* p, uint32_t n);
  // Moves the first n bytes to the end.
  void rotate(uint32_t n);
  void assign(const BYTE_BUFFER& other);
  std::unique_ptr<uint8_t[]> detached_copy() const;

  uint32_t length = 0;
  uint32_t capacity = 0;
  std::unique_ptr<uint8_t[]> data;
};

// ---- CListE ----------------------------------------------------------------------------------------

// Doubly linked list owning its nodes; items are stored by value. Callers walk it over head, next and
// count.
template <class T>
class CListE {
 public:
  struct NODE {
    T item;
    NODE* next;
    NODE* prev;
  };

  NODE* head = nullptr;
  NODE* tail = nullptr;
  int count = 0;

  CListE() = default;
  CListE(const CListE&) = delete;
  CListE& operator=(const CListE&) = delete;
  CListE(CListE&& o) noexcept : head(o.head), tail(o.tail), count(o.count) { o.head = o.tail = nullptr, o.count = 0; }
  CListE& operator=(CListE&& o) noexcept {
    if (this != &o) {
      RemoveAll();
      head = o.head, tail = o.tail, count = o.count;
      o.head = o.tail = nullptr, o.count = 0;
    }
    return *this;
  }
  ~CListE() { RemoveAll(); }

  NODE* AddTail(const T& item) {
    NODE* n = new NODE{item, nullptr, tail};
    if (tail) tail->next = n;
    else head = n;
    tail = n;
    ++count;
    return n;
  }

  NODE* AddHead(const T& item) { return link_head(new NODE{item, head, nullptr}); }
  // Items that only move (an owning record) go in by move.
  NODE* AddHead(T&& item) { return link_head(new NODE{std::move(item), head, nullptr}); }
  NODE* AddTail(T&& item) {
    NODE* n = new NODE{std::move(item), nullptr, tail};
    if (tail) tail->next = n;
    else head = n;
    tail = n;
    ++count;
    return n;
  }

 private:
  NODE* link_head(NODE* n) {
    if (head) head->prev = n;
    else tail = n;
    head = n;
    ++count;
    return n;
  }

 public:
  // The first item, its node freed. The list must not be empty.
  T RemoveHead() {
    T item = std::move(head->item);
    RemoveAt(head);
    return item;
  }

  // Unlinks and frees one node of this list.
  void RemoveAt(NODE* n) {
    (n->prev ? n->prev->next : head) = n->next;
    (n->next ? n->next->prev : tail) = n->prev;
    delete n;
    --count;
  }

  CListE& RemoveAll() {
    for (NODE* n = head; n;) {
      NODE* next = n->next;
      delete n;
      n = next;
    }
    head = tail = nullptr;
    count = 0;
    return *this;
  }

  bool IsEmpty() const { return count == 0; }

  // Orders the nodes by compare(a, b) (negative, zero or positive, as for qsort), relinking them;
  // equal items keep their order.
  template <class COMPARE>
  void sort(COMPARE compare) {
    if (!head) return;
    std::vector<NODE*> nodes;
    nodes.reserve(static_cast<size_t>(count));
    for (NODE* n = head; n; n = n->next) nodes.push_back(n);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](const NODE* a, const NODE* b) { return compare(a->item, b->item) < 0; });
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i]->prev = i ? nodes[i - 1] : nullptr;
      nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
    }
    head = nodes.front();
    tail = nodes.back();
  }
};
