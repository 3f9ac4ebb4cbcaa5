#pragma once
// The settings-store port: the per-user profile the system kept in the registry. Keys are paths of
// sections joined by '\\' and keep the system's names ("HKEY_CURRENT_USER\\Software\\Quenterra\\...");
// each key holds named text values, the empty name being the key's default value. The desktop
// program installs the QSettings store; camtool and the tests use an INI file in a folder they choose,
// and until one is installed a headless store that keeps everything in memory serves.

#include <optional>
#include <string>

namespace platform {

class SETTINGS_STORE {
 public:
  virtual ~SETTINGS_STORE() = default;
  // True when the key holds a value or a subkey.
  virtual bool key_exists(const std::string& key) = 0;
  // The value, or nothing when the key or the value is missing.
  virtual std::optional<std::string> read_string(const std::string& key, const std::string& name) = 0;
  // Creates the key when needed and sets the value; false when the store cannot be written.
  virtual bool write_string(const std::string& key, const std::string& name, const std::string& value) = 0;
  // Removes the key with its whole subtree; false when the store cannot be written.
  virtual bool remove_key(const std::string& key) = 0;
};

// The port in force. Never null: the in-memory headless store serves until another is installed.
SETTINGS_STORE& settings_store();
// Installs a store (null restores the default). Returns the previous one.
SETTINGS_STORE* set_settings_store(SETTINGS_STORE* store);
// True while no other store is installed.
bool default_settings_store_in_force();
// Forgets everything the default in-memory store holds.
void clear_default_settings_store();

// A key with its separators tidied: no leading, trailing or doubled '\\'.
std::string normalized_settings_key(const std::string& key);
// The name a value is stored under: the default value (empty name) becomes "@", and a name that
// begins with '@' gets a second one, so that no stored name is empty and none collide.
std::string stored_value_name(const std::string& name);
std::string value_name_from_stored(const std::string& stored);

}  // namespace platform
