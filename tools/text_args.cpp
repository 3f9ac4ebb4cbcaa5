#include "tools/text_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace camtool {

namespace {

long long to_integer(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 0); }

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

std::string format_with_text_args(const char* fmt, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  auto arg = [&]() -> std::string { return next < args.size() ? args[next++] : std::string(); };
  for (const char* p = fmt; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    // One conversion: flags, width, precision, length, conversion letter.
    const char* start = p++;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    std::string spec(start, p);  // without length modifiers, which are re-added below
    while (*p && std::strchr("hlLqjzt", *p)) ++p;
    const char conv = *p ? *p++ : 's';
    char buffer[4096];
    const std::string a = arg();
    switch (conv) {
      case 'd':
      case 'i':
        spec += "lld";
        std::snprintf(buffer, sizeof buffer, spec.c_str(), to_integer(a));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        spec += "ll";
        spec += conv;
        std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(to_integer(a)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        spec += conv;
        std::snprintf(buffer, sizeof buffer, spec.c_str(), std::strtod(a.c_str(), nullptr));
        break;
      case 'c':
        spec += 'c';
        std::snprintf(buffer, sizeof buffer, spec.c_str(), a.size() == 1 ? a[0] : static_cast<int>(to_integer(a)));
        break;
      default: {
        spec += 's';
        const int n = std::snprintf(nullptr, 0, spec.c_str(), a.c_str());
        std::string s(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
        std::snprintf(s.data(), s.size(), spec.c_str(), a.c_str());
        s.resize(s.size() - 1);
        out += s;
        continue;
      }
    }
    out += buffer;
  }
  return out;
}

#pragma GCC diagnostic pop

std::string c_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace camtool
