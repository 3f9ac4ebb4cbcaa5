#pragma once
// The registry wrappers over the settings-store port: a key is the root's name and the subkey joined
// by '\\' ("HKEY_CURRENT_USER\\Software\\Quenterra\\Lumora Dudove\\Settings"); values are texts.

#include <string>

enum class REG_ROOT { CLASSES_ROOT, CURRENT_USER, LOCAL_MACHINE, USERS };

// The application's own key under REG_ROOT::CURRENT_USER.
inline constexpr const char* APP_REGISTRY_KEY = "Software\\Quenterra\\Lumora Dudove";
// A value must fit this buffer with its terminating zero to be read.
inline constexpr size_t REGISTRY_READ_BUFFER = 2000;

// "HKEY_CURRENT_USER" and the like.
const char* registry_root_name(REG_ROOT root);
// The store's key of a subkey under the root.
std::string registry_key_path(REG_ROOT root, const char* subkey);

bool registry_key_exists(REG_ROOT root, const char* subkey);
// The value (null name: the key's default value); empty when missing or too long for the buffer.
std::string& registry_read_string(std::string& out, REG_ROOT root, const char* subkey, const char* value_name);
bool registry_write_string(REG_ROOT root, const char* subkey, const char* value_name, const char* text);

class CRegistry {
 public:
  explicit CRegistry(REG_ROOT r) : root(r) {}
  virtual ~CRegistry() = default;
  // Creates the subkey when needed and sets the value; false when the store refuses.
  bool write_string(const char* subkey, const char* value_name, const char* text);

  REG_ROOT root;
};
