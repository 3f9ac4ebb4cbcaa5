#pragma once
// Character codings of exchange files: plain ASCII, EBCDIC and EIA RS-244 paper-tape code. Reading
// maps every byte of a file through a 256-entry table into ASCII; writing maps each ASCII character
// 0-127 through a 128-entry table. Characters 128-255 have no code of their own on output: EBCDIC
// writes them as its substitute character 0x3F, EIA as the blank-tape code 0x00.

#include <array>
#include <cstdint>

enum : int { CODING_ASCII = 0, CODING_EBCDIC = 1, CODING_EIA = 2 };

extern const std::array<uint8_t, 256> ebcdic_to_ascii;
extern const std::array<uint8_t, 128> ascii_to_ebcdic;
// The parity channel (bit 0x10) is ignored: codes that differ only in it read alike.
extern const std::array<uint8_t, 256> eia_to_ascii;
extern const std::array<uint8_t, 128> ascii_to_eia;

// The reading table of a coding; null for ASCII or an unknown coding (no translation).
const uint8_t* coding_read_table(int coding);
// The writing table of a coding; null for ASCII or an unknown coding.
const uint8_t* coding_write_table(int coding);

// One character through a writing table (null: unchanged), with the rule above for 128-255.
inline uint8_t encode_char(const uint8_t* write_table, unsigned char c) {
  if (!write_table) return c;
  if (c < 128) return write_table[c];
  return write_table == ascii_to_ebcdic.data() ? 0x3F : 0x00;
}
