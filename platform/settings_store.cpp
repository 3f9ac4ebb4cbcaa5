#include "platform/settings_store.h"

#include "platform/headless/ini_settings.h"

namespace platform {

namespace {
SETTINGS_STORE* installed_store = nullptr;

INI_SETTINGS& default_store() {
  static INI_SETTINGS store;
  return store;
}
}  // namespace

SETTINGS_STORE& settings_store() {
  if (installed_store) return *installed_store;
  return default_store();
}

SETTINGS_STORE* set_settings_store(SETTINGS_STORE* store) {
  SETTINGS_STORE* old = installed_store;
  installed_store = store;
  return old;
}

bool default_settings_store_in_force() { return installed_store == nullptr; }

void clear_default_settings_store() { default_store().clear(); }

std::string normalized_settings_key(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string stored_value_name(const std::string& name) {
  if (name.empty()) return "@";
  if (name[0] == '@') return "@" + name;
  return name;
}

std::string value_name_from_stored(const std::string& stored) {
  if (stored == "@") return "";
  if (stored.size() > 1 && stored[0] == '@') return stored.substr(1);
  return stored;
}

}  // namespace platform
