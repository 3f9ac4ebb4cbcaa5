#include "utility/registry.h"

#include "platform/settings_store.h"
#include "utility/process_state.h"

namespace {

const bool store_registered = register_process_state("settings store port", platform::default_settings_store_in_force,
                                                     [] { platform::set_settings_store(nullptr); }) &&
                              register_reset_state("default settings store", platform::clear_default_settings_store);

}  // namespace

const char* registry_root_name(REG_ROOT root) {
  switch (root) {
    case REG_ROOT::CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case REG_ROOT::CURRENT_USER: return "HKEY_CURRENT_USER";
    case REG_ROOT::LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case REG_ROOT::USERS: return "HKEY_USERS";
  }
  return "";
}

std::string registry_key_path(REG_ROOT root, const char* subkey) {
  std::string key = registry_root_name(root);
  if (subkey && *subkey) key += std::string("\\") + subkey;
  return platform::normalized_settings_key(key);
}

bool registry_key_exists(REG_ROOT root, const char* subkey) {
  return platform::settings_store().key_exists(registry_key_path(root, subkey));
}

std::string& registry_read_string(std::string& out, REG_ROOT root, const char* subkey, const char* value_name) {
  const auto value =
      platform::settings_store().read_string(registry_key_path(root, subkey), value_name ? value_name : "");
  out = value && value->size() < REGISTRY_READ_BUFFER ? *value : std::string();
  return out;
}

bool registry_write_string(REG_ROOT root, const char* subkey, const char* value_name, const char* text) {
  return CRegistry(root).write_string(subkey, value_name, text);
}

bool CRegistry::write_string(const char* subkey, const char* value_name, const char* text) {
  return platform::settings_store().write_string(registry_key_path(root, subkey), value_name ? value_name : "",
                                                 text ? text : "");
}
