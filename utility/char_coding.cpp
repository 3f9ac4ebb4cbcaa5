#include "utility/char_coding.h"

#include <array>
#include <cstddef>

namespace {

using TABLE256 = std::array<uint8_t, 256>;
using TABLE128 = std::array<uint8_t, 128>;

constexpr void put_run(TABLE256& t, int first_code, char first_char, int count) {
  for (int i = 0; i < count; ++i) t[static_cast<std::size_t>(first_code + i)] = static_cast<uint8_t>(first_char + i);
}

// Every byte not listed reads as 0x00.
constexpr TABLE256 make_ebcdic_read() {
  TABLE256 t{};
  const struct {
    uint8_t code;
    char c;
  } singles[] = {{0x05, '\t'}, {0x0D, '\r'}, {0x16, '\b'}, {0x25, '\n'}, {0x40, ' '}, {0x4A, '^'}, {0x4B, '.'},
                 {0x4C, '<'},  {0x4D, '('},  {0x4E, '+'},  {0x50, '&'},  {0x5A, '!'}, {0x5B, '$'}, {0x5C, '*'},
                 {0x5D, ')'},  {0x5E, ';'},  {0x60, '-'},  {0x61, '/'},  {0x6B, ','}, {0x6C, '%'}, {0x6D, '_'},
                 {0x6E, '>'},  {0x6F, '?'},  {0x79, '`'},  {0x7A, ':'},  {0x7B, '#'}, {0x7C, '@'}, {0x7D, '\''},
                 {0x7E, '='},  {0x7F, '"'},  {0x8B, '{'},  {0x9B, '}'},  {0xA1, '~'}, {0xC0, '['}, {0xD0, ']'},
                 {0xE0, '\\'}, {0xFA, '|'}};
  for (const auto& s : singles) t[s.code] = static_cast<uint8_t>(s.c);
  put_run(t, 0x81, 'a', 9);
  put_run(t, 0x91, 'j', 9);
  put_run(t, 0xA2, 's', 8);
  put_run(t, 0xC1, 'A', 9);
  put_run(t, 0xD1, 'J', 9);
  put_run(t, 0xE2, 'S', 8);
  put_run(t, 0xF0, '0', 10);
  return t;
}

// Control characters by the list; printable characters as the inverse of the reading table.
constexpr TABLE128 make_ebcdic_write() {
  const TABLE256 ebcdic = make_ebcdic_read();
  TABLE128 t{};
  const uint8_t controls[32] = {0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25,
                                0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x00, 0x3C, 0x3D,
                                0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x22, 0x00, 0x35, 0x00};
  for (int i = 0; i < 32; ++i) t[static_cast<std::size_t>(i)] = controls[i];
  for (int code = 0x40; code < 256; ++code) {
    const uint8_t a = ebcdic[static_cast<std::size_t>(code)];
    if (a >= 0x20 && a < 0x7F) t[a] = static_cast<uint8_t>(code);
  }
  t[0x7F] = 0x07;
  return t;
}

// Other codes read as a space; bit 0x10 is folded away afterwards.
constexpr TABLE256 make_eia_read() {
  TABLE256 base{};
  for (auto& b : base) b = ' ';
  put_run(base, 0x01, '1', 9);
  base[0x0B] = '%';
  base[0x0E] = '&';
  base[0x20] = '0';
  base[0x21] = '/';
  put_run(base, 0x22, 'S', 8);
  base[0x2A] = '\b';
  base[0x2B] = ',';
  base[0x2E] = '\t';
  base[0x40] = '-';
  put_run(base, 0x41, 'J', 9);
  base[0x4B] = '%';
  base[0x60] = '+';
  put_run(base, 0x61, 'A', 9);
  base[0x6A] = 'j';
  base[0x6B] = '.';
  base[0x6C] = 'l';
  base[0x80] = '\n';
  TABLE256 t{};
  for (int code = 0; code < 256; ++code)
    t[static_cast<std::size_t>(code)] = base[static_cast<std::size_t>(code & ~0x10)];
  return t;
}

// Every character not listed is written as 0x00.
constexpr TABLE128 make_eia_write() {
  TABLE128 t{};
  t['\b'] = 0x2A;
  t['\t'] = 0x2E;
  t['\n'] = 0x80;
  t['\r'] = 0x80;
  t['%'] = 0x0B;
  t['&'] = 0x0E;
  t['*'] = 0x80;
  t['+'] = 0x60;
  t[','] = 0x2B;
  t['-'] = 0x40;
  t['.'] = 0x6B;
  t['/'] = 0x21;
  t['0'] = 0x20;
  for (int i = 0; i < 9; ++i) {
    t[static_cast<std::size_t>('1' + i)] = static_cast<uint8_t>(0x01 + i);
    t[static_cast<std::size_t>('A' + i)] = t[static_cast<std::size_t>('a' + i)] = static_cast<uint8_t>(0x61 + i);
    t[static_cast<std::size_t>('J' + i)] = t[static_cast<std::size_t>('j' + i)] = static_cast<uint8_t>(0x41 + i);
  }
  for (int i = 0; i < 8; ++i)
    t[static_cast<std::size_t>('S' + i)] = t[static_cast<std::size_t>('s' + i)] = static_cast<uint8_t>(0x22 + i);
  t[0x7F] = 0x6F;
  return t;
}

}  // namespace

extern const std::array<uint8_t, 256> ebcdic_to_ascii = make_ebcdic_read();
extern const std::array<uint8_t, 128> ascii_to_ebcdic = make_ebcdic_write();
extern const std::array<uint8_t, 256> eia_to_ascii = make_eia_read();
extern const std::array<uint8_t, 128> ascii_to_eia = make_eia_write();

const uint8_t* coding_read_table(int coding) {
  switch (coding) {
    case CODING_EBCDIC: return ebcdic_to_ascii.data();
    case CODING_EIA: return eia_to_ascii.data();
    default: return nullptr;
  }
}

const uint8_t* coding_write_table(int coding) {
  switch (coding) {
    case CODING_EBCDIC: return ascii_to_ebcdic.data();
    case CODING_EIA: return ascii_to_eia.data();
    default: return nullptr;
  }
}
