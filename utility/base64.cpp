#include "utility/base64.h"

#include <cstdint>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t LINE_LENGTH = 76;

int digit_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Line ends and blanks between the digits, as encoders break their lines.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool base64_encode_in_place(std::string& text) {
  std::string out;
  out.reserve((text.size() + 2) / 3 * 4 + text.size() / 57 * 2);
  size_t line = 0;
  for (size_t i = 0; i < text.size(); i += 3) {
    if (line == LINE_LENGTH) {
      out += "\r\n";
      line = 0;
    }
    const size_t n = text.size() - i < 3 ? text.size() - i : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<unsigned char>(text[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    line += 4;
  }
  text = std::move(out);
  return true;
}

bool base64_decode_in_place(std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  size_t digits = 0;
  size_t padding = 0;
  for (unsigned char c : text) {
    const int v = digit_value(c);
    if (v < 0) {
      // Blanks are passed over; any other character is no Base64 text.
      if (is_blank(c)) continue;
      if (c != '=') return false;
      // Padding only fills the last group of two or three digits: nothing but padding follows it.
      if (digits % 4 < 2 || ++padding > 4 - digits % 4) return false;
      continue;
    }
    if (padding > 0) return false;
    ++digits;
    bits = (bits << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  text = std::move(out);
  return true;
}
