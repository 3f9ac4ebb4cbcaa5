/*
 * Builds the '|'-separated filter strings for file dialogs and checks a typed folder. Each entry's
 * extensions pass through patterns_of, and the result is used twice, once in the visible
 * description and once as the pattern itself.
 */
#include "utility/file_dialogs.h"

#include <filesystem>
#include <system_error>

namespace {

std::string patterns_of(const char* extensions) {
  std::string patterns;
  const std::string text = extensions ? extensions : "";
  size_t start = 0;
  // Empty parts are dropped, so "gbr;;*.ger" gives "*.gbr;*.ger". The last part sets start to size
  // + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (!part.empty()) {
      if (!patterns.empty()) patterns += ';';
      if (part.find('.') == std::string::npos) patterns += "*.";
      patterns += part;
    }
    start = end + 1;
  }
  return patterns;
}

}  // namespace

void build_filter_string(std::string& out, int all_files_position, std::initializer_list<FILTER_ENTRY> entries) {
  static const char all_files[] = "All Files (*.*)|*.*|";
  out.clear();
  if (all_files_position > 0) out += all_files;
  for (const auto& entry : entries) {
    const std::string patterns = patterns_of(entry.extensions);
    out += std::string(entry.description ? entry.description : "") + " (" + patterns + ")|" + patterns + "|";
  }
  if (all_files_position < 0) out += all_files;
  out += '|';
}

void text_files_filter(std::string& out) { build_filter_string(out, -1, {{"Text Files", "txt"}}); }

void bitmap_file_filter(std::string& out) { build_filter_string(out, 0, {{"Bitmap Files", "bmp"}}); }

const char* check_folder_text(const std::string& typed, std::string& folder) {
  // The search starts at index 1, so a leading "//" passes while "/a//b" is refused.
  if (typed.find("//", 1) != std::string::npos) return "Invalid Folder";
  std::string path = typed;
  // The root keeps its separator: it is the folder itself, not a final separator.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  // With an error code, is_directory returns false for an unreadable path instead of throwing.
  std::error_code error;
  if (path.empty() || !std::filesystem::is_directory(path, error)) return "Folder does not exist.";
  // "/tmp" and "/tmp/" both give "/tmp/", and "/" stays "/".
  folder = path.back() == '/' ? path : path + '/';
  return nullptr;
}
