#include "platform/crash_report.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

struct CRASH_REPORTER {
  bool installed = false;
  CRASH_INSTALL_INFO info;
  std::vector<std::pair<std::string, std::string>> properties;
  std::string last_error;
};

CRASH_REPORTER& reporter() {
  static CRASH_REPORTER state;
  return state;
}

}  // namespace

int crash_install(const CRASH_INSTALL_INFO& info) {
  CRASH_REPORTER& state = reporter();
  if (info.size != 80) {
    state.last_error = "Invalid installation record size";
    return 1;
  }
  state.installed = true;
  state.info = info;
  state.properties.clear();
  state.last_error = "Success";
  return 0;
}

int crash_add_property(const std::string& name, const std::string& value) {
  CRASH_REPORTER& state = reporter();
  if (!state.installed) {
    state.last_error = "The crash reporter is not installed";
    return 1;
  }
  state.properties.emplace_back(name, value);
  return 0;
}

size_t crash_last_error(char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  const std::string& text = reporter().last_error;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

void crash_uninstall() { reporter() = CRASH_REPORTER{}; }

bool crash_installed() { return reporter().installed; }
const CRASH_INSTALL_INFO& crash_install_info() { return reporter().info; }
const std::vector<std::pair<std::string, std::string>>& crash_properties() { return reporter().properties; }

}  // namespace platform
