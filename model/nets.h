#pragma once
// Nets: the net word of every element record (the net number shifted left by 6 with six flag bits),
// the dictionary of named nets (negative numbers), the texts of nets and net words, parsing a net
// typed by the user, the job file's net names record, and the choices of the current-net box.

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utility/containers.h"

enum : int32_t {
  NET_FLAG_END_POINT = 0x01,
  NET_FLAG_SHORT = 0x10,
  NET_FLAG_NO_CONNECTION = 0x20,
  NET_NONE = -1,
  NET_SEVERAL = -2,
  NET_NC = -3,
  NET_NUMBER_MAX = 0x1FFFFFF,   // extracted nets are 0 .. this
  NET_NUMBER_MIN = -0x2000000,  // the lowest number a net word can hold
};

constexpr int32_t NET_WORD_FLAGS = 0x3F;  // the low six bits of a net word
inline int32_t net_of_word(int32_t word) { return word >> 6; }
inline int32_t net_word_of(int32_t net, int32_t flags = 0) {
  return static_cast<int32_t>(static_cast<uint32_t>(net) << 6) | (flags & 0x3F);
}

// Net names and their negative numbers. A new name takes one below the lowest number present, so
// that names read from a file with numbers of its own never collide with new ones.
class NET_NAMES_DICTIONARY {
 public:
  NET_NAMES_DICTIONARY();

  // The number of the name, adding it when missing.
  int32_t add(const std::string& name);
  // Stores name -> number as given (a file's dictionary).
  void store(const std::string& name, int32_t number);
  bool lookup(const std::string& name, int32_t& number) const { return dict_.lookup(name, number); }
  bool name_of(int32_t number, std::string& out) const;
  int count() const { return dict_.count(); }
  // The net of old_name takes new_name and keeps its number; false when old_name is unknown or
  // new_name names a net already.
  bool rename(const std::string& old_name, const std::string& new_name);
  // Empties the dictionary, sized for the expected count.
  void clear(int expected);
  // fn(name, number) in the order of the numbers, -1 first (names of one number by name).
  template <class FN>
  void for_each(FN fn) const;

 private:
  int32_t free_number() const;

  DICTIONARY dict_;
  std::unordered_map<int32_t, std::string> names_;
  int32_t lowest_ = 0;
};

extern NET_NAMES_DICTIONARY net_names;

void net_name(std::string& out, int32_t net);
// net_name of the word's net; net -2 gives an empty text.
void net_word_text(std::string& out, int32_t word);
// The word's text with " N/C", " S/C" and, when asked and the end-point bit is clear, " Mid".
void net_word_label(std::string& out, int32_t word, bool with_end_mark);
bool find_net_name(const std::string& name, int32_t& number);
bool is_nc_net_name(const std::string& text);
// Trimmed; empty gives -2; a whole decimal number 0..0x1FFFFFF that net; anything else a named net.
int32_t parse_net(const std::string& text);
// The first token of the text: a net number gives it and null; a name is added, its number stored,
// and the token (a pointer into text) returned; no token gives -2 and null.
const char* parse_net_token(const char* text, int32_t& number);
// Back to the three reserved names "?" -1, "<Several>" -2, "N/C" -3.
void reset_net_names();

// The job file's net names record (tag 20).
enum NET_RECORD_MODE { NET_RECORD_WRITE = 0, NET_RECORD_LOAD = 1, NET_RECORD_IMPORT = 2, NET_RECORD_DROP_MAP = 3 };
bool net_names_record(NET_RECORD_MODE mode, uint8_t tag);

// The current-net box of the selection bar, as the choices need it.
class NET_CHOICE_BOX {
 public:
  virtual ~NET_CHOICE_BOX() = default;
  virtual std::string text() const = 0;
  virtual void clear() = 0;
  // False when the box refuses the entry.
  virtual bool add(const std::string& entry) = 0;
  // False when the box holds no such entry.
  virtual bool select(const std::string& entry) = 0;
};
void refresh_net_choices(NET_CHOICE_BOX& box);

template <class FN>
void NET_NAMES_DICTIONARY::for_each(FN fn) const {
  std::vector<std::pair<int32_t, std::string>> all;
  all.reserve(static_cast<size_t>(dict_.count()));
  dict_.for_each([&](const std::string& name, int number) { all.push_back({number, name}); });
  std::sort(all.begin(), all.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  for (const auto& [number, name] : all) fn(name, number);
}
