#pragma once
// The one clock every dated line of an output file or report reads, so tests can fix the time.

#include <ctime>
#include <optional>
#include <string>

// The current time, or the fixed time while one is set.
std::time_t clock_now();
// Fixes the clock (tests); std::nullopt lets it run again.
void set_fixed_clock(std::optional<std::time_t> when);
// Local calendar time of `when` (all fields zero if the conversion fails).
std::tm local_time(std::time_t when);
// ctime-style text without the newline: "Mon Dec 14 14:13:53 2026".
std::string ctime_text(std::time_t when);

// Fixes the clock for one scope.
class FIXED_CLOCK_SCOPE {
 public:
  explicit FIXED_CLOCK_SCOPE(std::time_t when) { set_fixed_clock(when); }
  ~FIXED_CLOCK_SCOPE() { set_fixed_clock(std::nullopt); }
  FIXED_CLOCK_SCOPE(const FIXED_CLOCK_SCOPE&) = delete;
  FIXED_CLOCK_SCOPE& operator=(const FIXED_CLOCK_SCOPE&) = delete;
};
