#pragma once
// Base64 in the standard alphabet (A-Z, a-z, 0-9, '+', '/') with '=' padding. The text is a byte
// string: a decoded zero byte is kept like any other.

#include <string>

// Replaces the bytes by their encoding in lines of 76 characters separated by CR LF.
bool base64_encode_in_place(std::string& text);
// Replaces the text by the bytes it encodes: padding, line ends and blanks are skipped and an
// incomplete last group gives its whole bytes. False, the text left as it was, when it holds any
// other character.
bool base64_decode_in_place(std::string& text);
