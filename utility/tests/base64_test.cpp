#include <gtest/gtest.h>

#include <random>
#include <string>

#include "utility/base64.h"

TEST(Base64, StandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\0", 3), "AP8A"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) {
    std::string s = bytes;
    ASSERT_TRUE(base64_encode_in_place(s));
    EXPECT_EQ(s, text);
    ASSERT_TRUE(base64_decode_in_place(s));
    EXPECT_EQ(s, bytes) << text;
  }
}

TEST(Base64, LinesOf76CharactersSeparatedByCrLf) {
  std::string s(57, 'a');
  base64_encode_in_place(s);
  EXPECT_EQ(s.size(), 76u) << "57 bytes make one whole line and no line end";
  s = std::string(58, 'a');
  base64_encode_in_place(s);
  EXPECT_EQ(s.substr(76, 2), "\r\n");
  EXPECT_EQ(s.size(), 76u + 2 + 4);

  // Any bytes, NUL included, come back whole; every line but the last has exactly 76 characters.
  std::mt19937 random(7);
  for (size_t length = 0; length <= 300; ++length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string text = bytes;
    base64_encode_in_place(text);
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4 + (length > 0 ? (length - 1) / 57 * 2 : 0)) << length;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        EXPECT_LE(text.size() - start, 76u);
        break;
      }
      EXPECT_EQ(end - start, 76u) << length;
      start = end + 2;
    }
    base64_decode_in_place(text);
    EXPECT_EQ(text, bytes) << length;
  }
}

TEST(Base64, DecodingSkipsLineEndsAndBlanksAndKeepsWholeBytesOfAShortGroup) {
  const std::pair<std::string, std::string> cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},     {" Z m 9 v\t", "foo"}, {"Zm9vYg", "foob"},  // no padding
      {"Zm9vYmE", "fooba"},           {"Zm9vY", "foo"},                           // one lone character gives no byte
      {"AA==", std::string(1, '\0')}, {"Zg= =\r\n", "f"},  // blanks between and after the padding
      {"AAAA", std::string(3, '\0')},
  };
  for (const auto& [text, bytes] : cases) {
    std::string s = text;
    EXPECT_TRUE(base64_decode_in_place(s));
    EXPECT_EQ(s, bytes) << text;
  }
}

// A character outside the alphabet, the padding and the blanks is no Base64 text: decoding fails
// and leaves the text as it was.
TEST(Base64, DecodingFailsOnForeignCharactersAndLeavesTheText) {
  const std::string texts[] = {"!!!!", "*%!", "Zm9v!", "Zm9v-YmFy", "Zm9v_", std::string("Zm\0v", 4), "Zm9v\x80",
                               // padding stands only at the end, and only where a group is short
                               "TQ==TWFu", "Zg=v", "Z=g=", "=Zm9v", "Zm9v=", "Zm9v==", "Zg===", "Zm8==", "Zm9vY="};
  for (const std::string& text : texts) {
    std::string s = text;
    EXPECT_FALSE(base64_decode_in_place(s)) << text;
    EXPECT_EQ(s, text);
  }
}
