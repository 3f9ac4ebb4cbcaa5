#include "utility/clock.h"

#include <atomic>

namespace {
// -1 is a real time_t, so the fixed state is held apart from the value.
std::atomic<bool> clock_is_fixed{false};
std::atomic<std::time_t> fixed_time{0};
}  // namespace

std::time_t clock_now() { return clock_is_fixed.load() ? fixed_time.load() : std::time(nullptr); }

void set_fixed_clock(std::optional<std::time_t> when) {
  if (when) fixed_time.store(*when);
  clock_is_fixed.store(when.has_value());
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local)) local = std::tm{};
  return local;
}

std::string ctime_text(std::time_t when) {
  char buffer[32] = "";
  std::string text = ctime_r(&when, buffer) ? buffer : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}
