#pragma once
// The field tokenizer: writes and reads separator-joined lists of fields, each a key, "=" and a value
// or a bare value (layer configuration texts, command arguments, option strings, dialog lists). A
// value that holds the cutting character is written in parentheses, and reading keeps it whole.

#include <cstdint>
#include <string>
#include <utility>

class FIELD_TOKENIZER {
 public:
  // The text being built, or the part not yet read.
  std::string text;
  // Joining puts the whole string between two items; splitting cuts at its first character only.
  std::string separators;
  std::string key_separator = "=";
  // Scratch text of the last formatted item.
  std::string token;

  FIELD_TOKENIZER() : separators(", ") {}
  explicit FIELD_TOKENIZER(const char* seps) : separators(seps ? seps : "") {}
  FIELD_TOKENIZER(const char* seps, std::string initial) : text(std::move(initial)), separators(seps ? seps : "") {}
  // The texts of a null-terminated array joined with the separators.
  FIELD_TOKENIZER(const char* seps, const char* const* items);

  // Joining.
  void append(const std::string& item);
  void append_int(int value);
  void append_double(double value);  // "%.10g"
  void append_format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // With a null format only the separators are appended: an empty field, even in an empty list.
  void append_printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // key=value; a value holding the cutting character is put in parentheses.
  void append_key_value(const std::string& key, const std::string& value);
  void append_key_int(const std::string& key, int value);
  void append_bool_field(const std::string& key, bool value);      // "True" or "False"
  void append_double_field(const std::string& key, double value);  // "%.10g"

  // Reading. next cuts at the first cutting character outside a parenthesised value, trims the token
  // and drops the separators and white space that follow it.
  void next(std::string& out);
  void next_raw(std::string& out);  // the same cut without trimming
  void next_upper(std::string& out);
  int next_int();
  double next_double();
  bool next_bool();  // the token begins with T or Y, in either case

  // fn(token, index, arg) for every non-empty token until it returns false; index counts the empty
  // tokens too. Returns fn's last result, false when it was never called.
  template <class FN, class ARG>
  bool for_each(FN fn, ARG arg) {
    bool result = false;
    std::string t;
    for (int index = 0; !text.empty(); ++index) {
      next(t);
      if (t.empty()) continue;
      result = fn(&t, index, arg);
      if (!result) break;
    }
    return result;
  }
  // for_each over the tokens whose key the null-terminated keyword table knows (abbreviations
  // allowed): fn(token, keyword index). A token with an empty or unknown key gives accept_unknown.
  template <class FN>
  bool for_each_key(const char* const* keywords, FN fn, bool accept_unknown);

  // The value of the field named key: a field with exactly that key (case ignored) first; otherwise
  // the one field whose key abbreviates key, when there is only one such key. Empty when none.
  std::string& find_field(std::string& out, const std::string& key) const;

 private:
  void cut(std::string& out, bool trim);
  int keyword_of(const std::string& token, const char* const* keywords) const;
};

// Joins the texts with ", ".
inline void join_fields(FIELD_TOKENIZER&) {}
template <class... REST>
void join_fields(FIELD_TOKENIZER& out, const std::string& first, const REST&... rest) {
  out.append(first);
  join_fields(out, rest...);
}

// Field functions on one token.
std::string& field_key(std::string& out, const std::string& token);    // before the first "=", right-trimmed
std::string& field_value(std::string& out, const std::string& token);  // after it, trimmed, without (...)
int field_int(const std::string& token);                               // atoi after "=", parentheses kept
using INT_VALIDATOR = bool (*)(int);
using DOUBLE_VALIDATOR = bool (*)(double);
// False when the value is empty or the validator (when given) rejects it; else stores it.
bool parse_int_field(const std::string& token, int* out, INT_VALIDATOR validator);
bool parse_int_field(const std::string& token, int* out, int min, int max);
bool parse_double_field(const std::string& token, double* out, DOUBLE_VALIDATOR validator);
bool parse_double_field(const std::string& token, double* out, double min, double max);
// The value's index in a null-terminated keyword table (abbreviations allowed); false for none.
bool parse_keyword_field(const std::string& token, const char* const* keywords, uint8_t* out);
// False for an empty value; else true, the value true when it begins with T or Y in either case.
bool parse_bool_field(const std::string& token, bool* out);

template <class FN>
bool FIELD_TOKENIZER::for_each_key(const char* const* keywords, FN fn, bool accept_unknown) {
  return for_each(
      [&](std::string* t, int, int) {
        const int k = keyword_of(*t, keywords);
        return k >= 0 ? static_cast<bool>(fn(t, k)) : accept_unknown;
      },
      0);
}
