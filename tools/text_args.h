#pragma once
// Formats a printf format with arguments given as text (from a command line), converting each text to
// what its conversion takes: an integer for d, i, u, x, X, o; a double for e, f, g; a character for c
// (the text's one character, or its number); the text itself for s.

#include <string>
#include <vector>

namespace camtool {

std::string format_with_text_args(const char* fmt, const std::vector<std::string>& args);

// The text written with C escapes as the message tables are listed: \n, \", \\ (and \t, \r).
std::string c_escape(const std::string& text);

}  // namespace camtool
