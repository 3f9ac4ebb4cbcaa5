#include "utility/tokenizer.h"

#include <cstdarg>

#include "utility/str_printf.h"
#include "utility/text_units.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void trim(std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  s = s.substr(b, e - b);
}

void trim_right(std::string& s) {
  while (!s.empty() && is_blank(s.back())) s.pop_back();
}

// The ')' that closes the '(' at open: the matching one, so that a value such as "board (2), top"
// survives; the first ')' when the parentheses inside do not balance; npos when there is none.
size_t closing_paren(const std::string& s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return s.find(')', open + 1);
}

bool equal_nocase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && is_prefix_nocase(a.c_str(), b.c_str());
}

}  // namespace

FIELD_TOKENIZER::FIELD_TOKENIZER(const char* seps, const char* const* items) : separators(seps ? seps : "") {
  if (items)
    for (; *items; ++items) append(*items);
}

void FIELD_TOKENIZER::append(const std::string& item) {
  if (!text.empty()) text += separators;
  text += item;
}

void FIELD_TOKENIZER::append_int(int value) { append(itoa(value)); }
void FIELD_TOKENIZER::append_double(double value) { append(ftoa(value)); }

void FIELD_TOKENIZER::append_format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  token = str_vprintf(fmt, args);
  va_end(args);
  append(token);
}

void FIELD_TOKENIZER::append_printf(const char* fmt, ...) {
  if (!fmt) {
    text += separators;
    return;
  }
  va_list args;
  va_start(args, fmt);
  token = str_vprintf(fmt, args);
  va_end(args);
  append(token);
}

void FIELD_TOKENIZER::append_key_value(const std::string& key, const std::string& value) {
  token = key + key_separator;
  if (!separators.empty() && value.find(separators[0]) != std::string::npos) token += "(" + value + ")";
  else token += value;
  append(token);
}

void FIELD_TOKENIZER::append_key_int(const std::string& key, int value) { append_key_value(key, itoa(value)); }
void FIELD_TOKENIZER::append_bool_field(const std::string& key, bool value) {
  append_key_value(key, value ? "True" : "False");
}
void FIELD_TOKENIZER::append_double_field(const std::string& key, double value) { append_key_value(key, ftoa(value)); }

void FIELD_TOKENIZER::cut(std::string& out, bool trim_white) {
  const char c = separators.empty() ? '\0' : separators[0];
  size_t at = c ? text.find(c) : std::string::npos;
  // A value written in parentheses is one field even when it holds the cutting character: the cut
  // comes after its closing ')', as field_value reads it.
  if (at != std::string::npos && !key_separator.empty()) {
    const size_t eq = text.find(key_separator);
    if (eq != std::string::npos && eq < at) {
      size_t v = eq + key_separator.size();
      while (v < text.size() && is_blank(text[v])) ++v;
      if (v < text.size() && text[v] == '(') {
        const size_t close = closing_paren(text, v);
        if (close != std::string::npos) at = text.find(c, close + 1);
      }
    }
  }
  if (at == std::string::npos) {
    out = text;
    text.clear();
  } else {
    out = text.substr(0, at);
    if (text.size() - at <= 1) {
      text.clear();
    } else {
      size_t rest = at;
      while (rest < text.size() && separators.find(text[rest]) != std::string::npos) ++rest;
      if (trim_white)
        while (rest < text.size() && is_blank(text[rest])) ++rest;
      text.erase(0, rest);
    }
  }
  if (trim_white) trim(out);
}

void FIELD_TOKENIZER::next(std::string& out) { cut(out, true); }
void FIELD_TOKENIZER::next_raw(std::string& out) { cut(out, false); }

void FIELD_TOKENIZER::next_upper(std::string& out) {
  next(out);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
}

int FIELD_TOKENIZER::next_int() {
  std::string t;
  next(t);
  return c_atoi(t.c_str());
}

double FIELD_TOKENIZER::next_double() {
  std::string t;
  next(t);
  return c_atof(t.c_str());
}

bool FIELD_TOKENIZER::next_bool() {
  std::string t;
  next(t);
  return !t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y');
}

std::string& FIELD_TOKENIZER::find_field(std::string& out, const std::string& key) const {
  out.clear();
  FIELD_TOKENIZER copy(*this);
  std::string t, k, abbreviated_key, abbreviated_token;
  bool ambiguous = false;
  while (!copy.text.empty()) {
    copy.next(t);
    field_key(k, t);
    if (equal_nocase(k, key)) return field_value(out, t);
    // A bare value (empty key) abbreviates nothing. Repeats of one abbreviation are one key.
    if (k.empty() || !is_prefix_nocase(k.c_str(), key.c_str())) continue;
    if (abbreviated_token.empty() && !ambiguous) {
      abbreviated_key = k;
      abbreviated_token = t;
    } else if (!equal_nocase(k, abbreviated_key)) {
      ambiguous = true;
    }
  }
  if (!ambiguous && !abbreviated_token.empty()) field_value(out, abbreviated_token);
  return out;
}

int FIELD_TOKENIZER::keyword_of(const std::string& t, const char* const* keywords) const {
  std::string k;
  field_key(k, t);
  return keyword_index(k.c_str(), keywords);
}

std::string& field_key(std::string& out, const std::string& token) {
  out = token.substr(0, token.find('='));
  trim_right(out);
  return out;
}

std::string& field_value(std::string& out, const std::string& token) {
  const size_t eq = token.find('=');
  out = eq == std::string::npos ? std::string() : token.substr(eq + 1);
  trim(out);
  if (!out.empty() && out[0] == '(') {
    const size_t close = closing_paren(out, 0);
    if (close != std::string::npos) out = out.substr(1, close - 1);
  }
  return out;
}

int field_int(const std::string& token) {
  const size_t eq = token.find('=');
  return eq == std::string::npos ? 0 : c_atoi(token.c_str() + eq + 1);
}

bool parse_int_field(const std::string& token, int* out, INT_VALIDATOR validator) {
  std::string v;
  if (field_value(v, token).empty()) return false;
  const int n = c_atoi(v.c_str());
  if (validator && !validator(n)) return false;
  *out = n;
  return true;
}

bool parse_int_field(const std::string& token, int* out, int min, int max) {
  int n;
  if (!parse_int_field(token, &n, nullptr) || n < min || n > max) return false;
  *out = n;
  return true;
}

bool parse_double_field(const std::string& token, double* out, DOUBLE_VALIDATOR validator) {
  std::string v;
  if (field_value(v, token).empty()) return false;
  const double d = c_atof(v.c_str());
  if (validator && !validator(d)) return false;
  *out = d;
  return true;
}

bool parse_double_field(const std::string& token, double* out, double min, double max) {
  double d;
  if (!parse_double_field(token, &d, nullptr) || !(d >= min && d <= max)) return false;
  *out = d;
  return true;
}

bool parse_keyword_field(const std::string& token, const char* const* keywords, uint8_t* out) {
  std::string v;
  const int k = keyword_index(field_value(v, token).c_str(), keywords);
  if (k < 0) return false;
  *out = static_cast<uint8_t>(k);
  return true;
}

bool parse_bool_field(const std::string& token, bool* out) {
  std::string v;
  if (field_value(v, token).empty()) return false;
  *out = v[0] == 'T' || v[0] == 't' || v[0] == 'Y' || v[0] == 'y';
  return true;
}
