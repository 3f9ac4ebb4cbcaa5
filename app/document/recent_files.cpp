#include "app/document/recent_files.h"

#include <algorithm>
#include <utility>

#include "utility/paths.h"
#include "utility/registry.h"
#include "utility/str_printf.h"

namespace {

const std::string& recent_list_key() {
  static const std::string key = std::string(APP_REGISTRY_KEY) + "\\Recent File List";
  return key;
}

std::string slot_name(int index) { return str_printf("File%d", index + 1); }

}  // namespace

void RECENT_FILE_LIST::add(const std::string& path) {
  if (path.empty() || size_ <= 0) return;
  // The caller's string may be one of our own entries (the document's path came from this list):
  // take a copy before the erase below moves the entries under it.
  std::string entry = path;
  std::erase(paths_, entry);
  paths_.insert(paths_.begin(), std::move(entry));
  if (paths_.size() > static_cast<size_t>(size_)) paths_.resize(static_cast<size_t>(size_));
}

void RECENT_FILE_LIST::remove(const std::string& path) {
  const std::string entry = path;
  std::erase(paths_, entry);
}

void RECENT_FILE_LIST::remove(int index) {
  if (index >= 0 && static_cast<size_t>(index) < paths_.size()) paths_.erase(paths_.begin() + index);
}

void RECENT_FILE_LIST::load() {
  paths_.clear();
  for (int i = 0; i < size_; ++i) {
    std::string path;
    registry_read_string(path, REG_ROOT::CURRENT_USER, recent_list_key().c_str(), slot_name(i).c_str());
    if (!path.empty() && std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  }
}

bool RECENT_FILE_LIST::save() const {
  bool ok = true;
  for (int i = 0; i < size_; ++i) {
    const std::string path = static_cast<size_t>(i) < paths_.size() ? paths_[static_cast<size_t>(i)] : "";
    ok = registry_write_string(REG_ROOT::CURRENT_USER, recent_list_key().c_str(), slot_name(i).c_str(), path.c_str()) &&
         ok;
  }
  return ok;
}

std::string RECENT_FILE_LIST::menu_text(int index, bool shorten) const {
  if (index < 0 || static_cast<size_t>(index) >= paths_.size()) return {};
  const std::string& path = paths_[static_cast<size_t>(index)];
  std::string shown = shorten ? std::string(file_name_part(path.c_str())) : path;
  // An ampersand in a file name is a character, not a mnemonic.
  std::string escaped;
  for (char c : shown) {
    if (c == '&') escaped += '&';
    escaped += c;
  }
  return str_printf("&%d %s", index + 1, escaped.c_str());
}
