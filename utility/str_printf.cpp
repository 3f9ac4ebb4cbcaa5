#include "utility/str_printf.h"

#include <locale.h>

#include <cstdio>

namespace {

// The "C" number conventions for this thread while one text is formatted: the texts go into files
// and onto lines other programs read, where a user's decimal comma would corrupt every number.
class C_NUMERIC_SCOPE {
 public:
  C_NUMERIC_SCOPE() : previous_(c_locale() ? uselocale(c_locale()) : nullptr) {}
  ~C_NUMERIC_SCOPE() {
    if (previous_) uselocale(previous_);
  }
  C_NUMERIC_SCOPE(const C_NUMERIC_SCOPE&) = delete;
  C_NUMERIC_SCOPE& operator=(const C_NUMERIC_SCOPE&) = delete;

 private:
  static locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
  }
  locale_t previous_;
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

std::string str_vprintf_table(const char* fmt, va_list args) {
  if (!fmt) return {};
  const C_NUMERIC_SCOPE c_numbers;
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  std::vsnprintf(out.data(), out.size(), fmt, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(n));
  return out;
}

#pragma GCC diagnostic pop

std::string str_vprintf(const char* fmt, va_list args) { return str_vprintf_table(fmt, args); }

std::string str_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = str_vprintf(fmt, args);
  va_end(args);
  return out;
}
