#include "utility/str_printf.h"

#include <cctype>

#include <locale.h>
#include <clocale>
#include <cstdio>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {
// Switches the calling thread to the "C" locale for one formatting call.
class C_LOCALE_SCOPE {
 public:
  C_LOCALE_SCOPE() : previous_(c_locale() ? uselocale(c_locale()) : nullptr) {}
  ~C_LOCALE_SCOPE() {
    if (previous_) uselocale(previous_);
  }
  C_LOCALE_SCOPE(const C_LOCALE_SCOPE&) = delete;
  C_LOCALE_SCOPE& operator=(const C_LOCALE_SCOPE&) = delete;

 private:
  static locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }
  locale_t previous_;
};
}  // namespace

int c_vsnprintf(char* buffer, size_t size, const char* fmt, va_list args) {
  const C_LOCALE_SCOPE c_locale;
  return std::vsnprintf(buffer, size, fmt, args);
}

std::string str_vprintf_table(const char* fmt, va_list args) {
  if (!fmt) return {};
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = c_vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, args);
  c_vsnprintf(out.data(), out.size(), fmt, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(n));
  return out;
}

#pragma GCC diagnostic pop

std::string str_vprintf(const char* fmt, va_list args) { return str_vprintf_table(fmt, args); }

std::string with_text_for_first_conversion(const char* fmt, const std::string& text) {
  const std::string f = fmt ? fmt : "";
  std::string out;
  bool placed = false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out += f[i];
    } else if (i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (!placed) {
      // The conversion's flags, width and precision up to its letter.
      while (i + 1 < f.size() && !std::isalpha(static_cast<unsigned char>(f[i + 1]))) ++i;
      ++i;
      out += text;
      placed = true;
    }
  }
  return out;
}

std::string str_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = str_vprintf(fmt, args);
  va_end(args);
  return out;
}
