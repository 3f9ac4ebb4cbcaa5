#pragma once
// printf-style formatting into std::string, in the "C" locale conventions of the C library.

#include <cstdarg>
#include <string>

std::string str_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string str_vprintf(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));
// As str_vprintf for a format that is data, not a literal (the numbered message tables).
std::string str_vprintf_table(const char* fmt, va_list args);
