#pragma once
// What a reader makes of a file by the file's own repeats, blocks and fills is counted before it is
// made: a few bytes of nested repeats could otherwise ask for billions of elements, gigabytes and
// hours before any answer. Past the bound the file is refused with error 43 ("Insufficient
// memory"), the answer that running out would have given, but at once.

#include <algorithm>
#include <cstdint>
#include <string>

#include "utility/repeat_bounds.h"

// count * copies, saturated far above any bound (both at least 0).
inline int64_t expansion_product(int64_t count, int64_t copies) {
  constexpr int64_t SATURATED = INT64_C(1) << 62;
  if (count <= 0 || copies <= 0) return 0;
  return count > SATURATED / copies ? SATURATED : count * copies;
}

// Whether `made` so far and `more` to come stay within `limit`.
inline bool expansion_fits(int64_t made, int64_t more, int64_t limit) {
  return more <= limit && made <= limit - std::max<int64_t>(more, 0);
}

// Shows error 43 for the file being read (its line from 1, or 0 for the whole file), with the bound
// the file passed on a line of its own.
void refuse_expansion(uint32_t line, const std::string& bound);

// Shows the numbered error for current_import_file at its line (from 1, or 0 for the whole file):
// for readers that hold the file in memory and closed it, so that the error names its place all the
// same.
void show_read_file_error(uint32_t line, int number, ...);
