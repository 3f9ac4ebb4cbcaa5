#include "platform/headless/ini_settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "utility/replace_file.h"

namespace platform {

namespace {

bool is_under(const std::string& key, const std::string& root) {
  if (root.empty()) return true;
  return key == root ||
         (key.size() > root.size() && key.compare(0, root.size(), root) == 0 && key[root.size()] == '\\');
}

void escape_line_ends(std::string& out, char c) {
  if (c == '\r') out += "\\r";
  else if (c == '\n') out += "\\n";
  else out += c;
}

std::string escape_name(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\' || c == '=' || (i == 0 && (c == '[' || c == ';' || c == '#'))) out += '\\';
    escape_line_ends(out, c);
  }
  return out;
}

std::string escape_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += '\\';
    escape_line_ends(out, c);
  }
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      if (c == 'r') c = '\r';
      else if (c == 'n') c = '\n';
    }
    out += c;
  }
  return out;
}

// Splits at CR LF, LF or CR.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

INI_SETTINGS::INI_SETTINGS(std::string folder) : folder_(std::move(folder)) {
  path_ = (std::filesystem::path(folder_) / FILE_NAME).string();
  load();
}

void INI_SETTINGS::load() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::ostringstream all;
  all << in.rdbuf();
  std::map<std::string, std::string>* section = nullptr;
  for (const std::string& line : split_lines(all.str())) {
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.rfind(']');
      if (close == std::string::npos) continue;
      section = &keys_[normalized_settings_key(line.substr(1, close - 1))];
      continue;
    }
    if (!section) continue;
    size_t eq = 0;
    while (eq < line.size() && line[eq] != '=') eq += line[eq] == '\\' ? 2 : 1;
    if (eq >= line.size()) continue;
    (*section)[unescape(line.substr(0, eq))] = unescape(line.substr(eq + 1));
  }
}

bool INI_SETTINGS::save(const KEYS& keys) const {
  if (path_.empty()) return true;
  std::string text;
  for (const auto& [key, values] : keys) {
    text += "[" + key + "]\r\n";
    for (const auto& [name, value] : values) text += escape_name(name) + "=" + escape_value(value) + "\r\n";
  }
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  REPLACING_FILE file;
  if (!file.open(path_)) return false;
  file.write(text.data(), text.size());
  return file.commit();
}

bool INI_SETTINGS::key_exists(const std::string& key) {
  const std::string k = normalized_settings_key(key);
  for (auto it = keys_.lower_bound(k); it != keys_.end() && it->first.compare(0, k.size(), k) == 0; ++it)
    if (is_under(it->first, k)) return true;
  return k.empty();
}

std::optional<std::string> INI_SETTINGS::read_string(const std::string& key, const std::string& name) {
  const auto section = keys_.find(normalized_settings_key(key));
  if (section == keys_.end()) return std::nullopt;
  const auto value = section->second.find(stored_value_name(name));
  if (value == section->second.end()) return std::nullopt;
  return value->second;
}

bool INI_SETTINGS::write_string(const std::string& key, const std::string& name, const std::string& value) {
  const std::string k = normalized_settings_key(key);
  // A line end would cut the key's own line.
  if (k.find_first_of("\r\n") != std::string::npos) return false;
  KEYS changed = keys_;
  changed[k][stored_value_name(name)] = value;
  if (!save(changed)) return false;
  keys_ = std::move(changed);
  return true;
}

bool INI_SETTINGS::remove_key(const std::string& key) {
  const std::string k = normalized_settings_key(key);
  KEYS changed = keys_;
  std::erase_if(changed, [&](const auto& entry) { return is_under(entry.first, k); });
  if (changed.size() == keys_.size()) return true;
  if (!save(changed)) return false;
  keys_ = std::move(changed);
  return true;
}

}  // namespace platform
