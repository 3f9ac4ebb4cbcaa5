#pragma once
// printf-style formatting into std::string, always in the "C" locale's conventions (a decimal point,
// whatever locale the process runs in), because these texts go into files.

#include <cstdarg>
#include <string>

std::string str_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string str_vprintf(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));
// As str_vprintf for a format that is data, not a literal (the numbered message tables).
std::string str_vprintf_table(const char* fmt, va_list args);
// The format with its first conversion ("%d", "%.10g") replaced by the text as it is, and "%%" as
// "%": a value the user typed that no number of the conversion's type can show.
std::string with_text_for_first_conversion(const char* fmt, const std::string& text);
// vsnprintf in the "C" locale, whatever the process's locale is.
int c_vsnprintf(char* buffer, size_t size, const char* fmt, va_list args) __attribute__((format(printf, 3, 0)));
