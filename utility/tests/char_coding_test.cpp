#include <gtest/gtest.h>

#include <string>

#include "utility/char_coding.h"

TEST(CharCoding, EbcdicTablesAreInversesOnPrintableText) {
  for (int c = 0x20; c < 0x7F; ++c) {
    const uint8_t code = ascii_to_ebcdic[static_cast<size_t>(c)];
    EXPECT_GE(code, 0x40) << "printable '" << static_cast<char>(c) << "' has a printable code";
    EXPECT_EQ(ebcdic_to_ascii[code], c) << "'" << static_cast<char>(c) << "'";
  }
  for (const char c : {'\t', '\r', '\n', '\b'}) EXPECT_EQ(ebcdic_to_ascii[ascii_to_ebcdic[static_cast<size_t>(c)]], c);

  struct PAIR {
    uint8_t code;
    char ascii;
  };
  // Codes of the published EBCDIC layout: letters in three runs, digits from F0.
  const PAIR pairs[] = {{0x5C, '*'}, {0xC1, 'A'}, {0xC9, 'I'}, {0xD1, 'J'}, {0xE2, 'S'}, {0xE9, 'Z'}, {0x81, 'a'},
                        {0xA9, 'z'}, {0xF0, '0'}, {0xF9, '9'}, {0x4A, '^'}, {0xFA, '|'}, {0x40, ' '}, {0x25, '\n'}};
  for (const auto& p : pairs) EXPECT_EQ(ebcdic_to_ascii[p.code], p.ascii) << std::hex << int{p.code};
  for (const uint8_t unlisted : {0x41, 0x5F, 0xCA, 0xFF, 0x15})
    EXPECT_EQ(ebcdic_to_ascii[unlisted], 0) << int{unlisted};
  EXPECT_EQ(ascii_to_ebcdic[0x7F], 0x07);
  EXPECT_EQ(ascii_to_ebcdic[0x13], 0x00);
  EXPECT_EQ(ascii_to_ebcdic[0x1A], 0x3F);
}

TEST(CharCoding, EiaIgnoresTheParityChannelAndCodesBlockEnds) {
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(eia_to_ascii[static_cast<size_t>(code)], eia_to_ascii[static_cast<size_t>(code ^ 0x10)]) << code;
  EXPECT_EQ(eia_to_ascii[0x03], '3');
  EXPECT_EQ(eia_to_ascii[0x13], '3');
  EXPECT_EQ(eia_to_ascii[0x80], '\n');
  EXPECT_EQ(eia_to_ascii[0x00], ' ');
  EXPECT_EQ(eia_to_ascii[0x7F], ' ') << "an unlisted code reads as a space";

  // What the EIA code can carry reads back as written (letters in upper case).
  const std::string carried = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./,%&\t\b";
  for (const char c : carried) EXPECT_EQ(eia_to_ascii[ascii_to_eia[static_cast<size_t>(c)]], c) << c;
  for (char c = 'a'; c <= 'z'; ++c)
    EXPECT_EQ(ascii_to_eia[static_cast<size_t>(c)], ascii_to_eia[static_cast<size_t>(c - 'a' + 'A')]) << c;
  for (const char end : {'*', '\r', '\n'}) EXPECT_EQ(ascii_to_eia[static_cast<size_t>(end)], 0x80);
  for (const char none : {' ', '#', '=', '\x01'}) EXPECT_EQ(ascii_to_eia[static_cast<size_t>(none)], 0x00);
}

TEST(CharCoding, HighCharactersHaveNoCodeOnOutput) {
  EXPECT_EQ(encode_char(ascii_to_ebcdic.data(), 0xE9), 0x3F);
  EXPECT_EQ(encode_char(ascii_to_eia.data(), 0xE9), 0x00);
  EXPECT_EQ(encode_char(nullptr, 0xE9), 0xE9);
  EXPECT_EQ(coding_read_table(CODING_ASCII), nullptr);
  EXPECT_EQ(coding_read_table(7), nullptr);
  EXPECT_EQ(coding_write_table(CODING_EIA), ascii_to_eia.data());
}
