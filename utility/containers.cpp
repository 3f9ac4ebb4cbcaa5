/*
 * Implements small value containers: an integer range with text conversion, a string-to-int
 * dictionary, a sorted integer set, a bit array and a growable byte buffer. They are largely
 * independent, but the range links three of them: the set prints its runs through it, and the bit
 * array takes one to fill a span. The set depends on its items staying sorted and unique, since
 * its searches are binary. The byte buffer sends growth through one reserve step, so pointers into
 * it last only until the next reallocation.
 */
#include "utility/containers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "utility/str_printf.h"
#include "utility/text_units.h"
#include "utility/tokenizer.h"

// ---- Integer range ----------------------------------------------------------------------------

std::string& INT_RANGE::text(std::string& out) const {
  // An inverted range prints as its low end alone, just like a single number: 5..3 gives "5".
  out = low < high ? str_printf("%d-%d", low, high) : str_printf("%d", low);
  return out;
}

// The members are written only after the whole text has been accepted, so a failed parse leaves
// the range as it was. A lone number sets both ends. The order of the ends is not checked: "9-3"
// is accepted as low 9, high 3.
bool INT_RANGE::parse(const std::string& text) {
  // "%d-%d" read over the whole text: blanks may stand around the numbers and the dash, nothing else
  // may follow. A text with more ("1-3,5", "15-x") is no range rather than its first part, and blanks
  // never join two numbers ("1 2" is not 12).
  const char* p = text.c_str();
  const auto skip_blanks = [&p] {
    while (*p == ' ' || *p == '\t') ++p;
  };
  const auto number = [&p](int& out) {
    const char* q = p;
    // The sign belongs to the number, so "-5--2" reads as -5, the dash, then -2.
    if (*q == '+' || *q == '-') ++q;
    if (*q < '0' || *q > '9') return false;
    out = c_atoi(p);
    while (*q >= '0' && *q <= '9') ++q;
    p = q;
    return true;
  };
  int a = 0, b = 0;
  skip_blanks();
  if (!number(a)) return false;
  skip_blanks();
  b = a;
  if (*p == '-') {
    ++p;
    skip_blanks();
    if (!number(b)) return false;
    skip_blanks();
  }
  if (*p) return false;
  low = a;
  high = b;
  return true;
}

bool is_all_word(const std::string& text) { return is_prefix_nocase(text.c_str(), "All"); }

// ---- Dictionary -------------------------------------------------------------------------------

namespace {
constexpr int table_primes[] = {97, 241, 397, 997, 1499, 1999, 3989, 4999, 7499, 9973, 29989, 46099, 99991, 200003};
constexpr int largest_table = 200003;
}  // namespace

// Picks the first listed prime not below 1.2 times the expected count: 100 gives 120, hence 241.
// Anything beyond the list gets the largest entry.
int hash_table_size(int expected) {
  const double m = std::nearbyint(1.2 * expected);
  // Taken unsigned: a negative expectation is a huge one.
  const double u = m < 0 ? m + 4294967296.0 : m;
  if (u < 98) return 97;
  for (int p : table_primes)
    if (p >= u) return p;
  return largest_table;
}

bool needs_rehash(int count, int size) { return count > size && size < largest_table; }

// 17 is the size of a map created without an expectation.
DICTIONARY::DICTIONARY(int expected) : table_size_(expected >= 2 ? hash_table_size(expected) : 17) {}

// An existing key keeps its stored value, and that value is returned instead of the one passed in.
int DICTIONARY::add(const std::string& key, int value) {
  const auto [it, inserted] = pairs_.emplace(key, value);
  if (!inserted) return it->second;
  if (needs_rehash(count(), table_size_)) {
    // Sizing for twice the count spaces out the rehashes: the 18th key in a map of size 17 asks
    // for 36, which gives 97, and the next growth comes at the 98th key.
    table_size_ = hash_table_size(2 * count());
    pairs_.rehash(static_cast<size_t>(table_size_));
  }
  return value;
}

bool DICTIONARY::lookup(const std::string& key, int& value) const {
  const auto it = pairs_.find(key);
  if (it == pairs_.end()) return false;
  value = it->second;
  return true;
}

// Linear scan. If several keys share the value, the one found depends on the map's iteration
// order.
bool DICTIONARY::key_of(std::string& out, int value) const {
  for (const auto& p : pairs_) {
    if (p.second == value) {
      out = p.first;
      return true;
    }
  }
  return false;
}

void DICTIONARY::remove_all() { pairs_.clear(); }

// ---- Sorted set of integers -----------------------------------------------------------------------

const int* SET_OF_INTS::find(int v) const {
  if (items.empty()) return nullptr;
  return items.data() + (std::lower_bound(items.begin(), items.end(), v) - items.begin());
}

bool SET_OF_INTS::contains(int v) const { return std::binary_search(items.begin(), items.end(), v); }

int SET_OF_INTS::index_of(int v) const {
  if (items.empty()) return -1;
  return static_cast<int>(std::lower_bound(items.begin(), items.end(), v) - items.begin());
}

void SET_OF_INTS::add(int v) {
  const auto at = std::lower_bound(items.begin(), items.end(), v);
  if (at == items.end() || *at != v) items.insert(at, v);
}

std::string& SET_OF_INTS::text(std::string& out) const {
  FIELD_TOKENIZER list(", ");
  std::string run;
  for (size_t i = 0; i < items.size();) {
    INT_RANGE r{items[i], items[i]};
    // Widened to 64 bits because high + 1 would overflow an int when the run ends at the largest
    // value. The items 1, 2, 3, 5 form the runs 1-3 and 5.
    for (++i; i < items.size() && static_cast<int64_t>(items[i]) == static_cast<int64_t>(r.high) + 1; ++i)
      r.extend(items[i]);
    list.append(r.text(run));
  }
  out = list.text;
  return out;
}

// ---- Bit array -----------------------------------------------------------------------------------

BIT_ARRAY::BIT_ARRAY(int count) : bit_count_(count > 0 ? count : 0) {
  bits.assign(static_cast<size_t>((bit_count_ + 7) / 8), 0);
}

void BIT_ARRAY::set(int i, bool on) {
  if (i < 0 || i >= bit_count_) return;
  const uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
  uint8_t& b = bits[static_cast<size_t>(i / 8)];
  b = on ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

bool BIT_ARRAY::test(int i) const {
  if (i < 0 || i >= bit_count_) return false;
  return (bits[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
}

void BIT_ARRAY::set_range(const INT_RANGE& r) {
  const int lo = std::max(r.low, 0), hi = std::min(r.high, bit_count_ - 1);
  int i = lo;
  for (; i <= hi && i % 8 != 0; ++i) set(i);
  // For 3..20, bits 3 to 7 are set singly, byte 1 covers 8 to 15 here, and 16 to 20 are again set
  // singly.
  for (; i + 7 <= hi; i += 8) bits[static_cast<size_t>(i / 8)] = 0xFF;  // whole bytes
  for (; i <= hi; ++i) set(i);
}

// Searches strictly after i, so a walk starts with i at -1 and passes the same variable back in.
// When nothing is left, i returns to -1.
bool BIT_ARRAY::next_set(int& i) const {
  for (int64_t j = std::max<int64_t>(static_cast<int64_t>(i) + 1, 0); j < bit_count_; ++j) {
    if (bits[static_cast<size_t>(j / 8)] == 0) {
      // Sets j to the last bit of this byte, so the loop's increment lands on the next byte.
      j |= 7;  // skip the rest of an empty byte
      continue;
    }
    if (test(static_cast<int>(j))) {
      i = static_cast<int>(j);
      return true;
    }
  }
  i = -1;
  return false;
}

int BIT_ARRAY::first_set() const {
  int i = -1;
  next_set(i);
  return i;
}

int BIT_ARRAY::count() const {
  int n = 0;
  // Counts whole bytes, which is right only while the spare bits of the last byte stay zero; set
  // and set_range never write beyond bit_count_.
  for (uint8_t b : bits) n += popcount8(b);
  return n;
}

int BIT_ARRAY::popcount8(uint8_t byte) {
  int n = 0;
  // Each round clears the lowest set bit, so 0x2C goes to 0x28, 0x20, 0 and counts 3.
  for (; byte; byte = static_cast<uint8_t>(byte & (byte - 1))) ++n;
  return n;
}

// ---- Byte buffer ---------------------------------------------------------------------------------

void BYTE_BUFFER::reserve(uint32_t n) {
  if (n <= capacity) return;
  const uint32_t doubled =
      capacity > std::numeric_limits<uint32_t>::max() / 2 ? std::numeric_limits<uint32_t>::max() : capacity * 2;
  // At least doubles, so repeated small appends rarely reallocate: from 8, a request for 9 gives
  // 16 and one for 100 gives 100.
  const uint32_t grown = std::max(n, doubled);
  std::unique_ptr<uint8_t[]> fresh(new uint8_t[grown]);
  if (length) std::memcpy(fresh.get(), data.get(), length);
  std::memset(fresh.get() + length, 0, grown - length);
  data = std::move(fresh);
  capacity = grown;
}

uint8_t* BYTE_BUFFER::append(const void* source, uint32_t n) {
  // Checked by subtraction, since length + n could wrap around and make reserve see a small
  // number.
  if (n > std::numeric_limits<uint32_t>::max() - length) throw std::bad_alloc();
  reserve(length + n);
  uint8_t* at = data.get() + length;
  // A null source still lengthens the buffer, leaving the caller to fill the bytes through the
  // returned pointer.
  if (source && n) std::memcpy(at, source, n);
  length += n;
  return at;
}

uint8_t* BYTE_BUFFER::append_string(const char* s) {
  // The terminating zero is stored too, so "abc" adds 4 bytes.
  const size_t n = std::strlen(s) + 1;
  if (n > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  return append(s, static_cast<uint32_t>(n));
}

void BYTE_BUFFER::erase(uint8_t* p, uint32_t n) {
  uint8_t* const begin = data.get();
  if (!begin || p < begin || p >= begin + length) return;
  const uint32_t at = static_cast<uint32_t>(p - begin);
  // Cuts the count to what follows p: at offset 7 of 10 bytes, erasing 5 removes 3.
  n = std::min(n, length - at);
  std::memmove(p, p + n, length - at - n);
  length -= n;
  std::memset(begin + length, 0, n);
}

void BYTE_BUFFER::rotate(uint32_t n) {
  if (n == 0 || n >= length) return;
  // Moves the first n bytes to the end: "abcde" rotated by 2 becomes "cdeab".
  std::rotate(data.get(), data.get() + n, data.get() + length);
}

void BYTE_BUFFER::assign(const BYTE_BUFFER& other) {
  if (this == &other) return;
  if (other.capacity > capacity) {
    data.reset();
    data.reset(new uint8_t[other.capacity]());
    capacity = other.capacity;
  }
  if (other.length) std::memcpy(data.get(), other.data.get(), other.length);
  length = other.length;
}

std::unique_ptr<uint8_t[]> BYTE_BUFFER::detached_copy() const {
  // The caller owns the array and must take the length from the buffer. An empty buffer yields one
  // uninitialized byte.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[length ? length : 1]);
  if (length) std::memcpy(copy.get(), data.get(), length);
  return copy;
}
