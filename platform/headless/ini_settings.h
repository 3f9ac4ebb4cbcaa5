#pragma once
// Headless settings store: the profile as an INI file in a folder the caller chooses, or in memory
// only when no folder is given (so camtool and the tests never touch the user's own settings).
//
// The file holds one "[key]" line per key and "name=value" lines below it, CR LF ended. In names a
// backslash escapes '=', a backslash, and a leading '[', ';' or '#'; in names and values "\r" and "\n"
// stand for the line-end characters. Lines before the first key, blank lines and lines starting with
// ';' or '#' are ignored. Every change rewrites the file through a temporary file and a rename.

#include <map>
#include <string>

#include "platform/settings_store.h"

namespace platform {

class INI_SETTINGS : public SETTINGS_STORE {
 public:
  // In memory only.
  INI_SETTINGS() = default;
  // Backed by folder/settings.ini, read now when it exists; the folder is created on the first write.
  explicit INI_SETTINGS(std::string folder);

  bool key_exists(const std::string& key) override;
  std::optional<std::string> read_string(const std::string& key, const std::string& name) override;
  bool write_string(const std::string& key, const std::string& name, const std::string& value) override;
  bool remove_key(const std::string& key) override;

  // The backing file, empty in memory.
  const std::string& file_path() const { return path_; }
  void clear() { keys_.clear(); }

  static constexpr const char* FILE_NAME = "settings.ini";

 private:
  using KEYS = std::map<std::string, std::map<std::string, std::string>>;
  void load();
  bool save(const KEYS& keys) const;

  std::string folder_;
  std::string path_;
  KEYS keys_;  // normalized key -> stored value name -> value
};

}  // namespace platform
