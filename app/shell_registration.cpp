/*
 * Makes the desktop open quote files with this program by writing three files below the user's XDG
 * folders: a MIME package, a desktop entry and a line in mimeapps.list. Registration writes them
 * in that order and stops at the first failure, so the default line is not added for an entry that
 * could not be written. Both registering and unregistering read mimeapps.list as a whole, edit it
 * line by line and replace it only when something has changed.
 */
#include "app/shell_registration.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "utility/numbered_messages.h"
#include "utility/replace_file.h"

namespace fs = std::filesystem;

namespace {

std::string folder_from_environment(const char* variable, const char* below_home) {
  const char* value = std::getenv(variable);
  // A relative or empty value counts as unset, and the folder below HOME is used. With
  // HOME=/home/u, ".config" gives /home/u/.config.
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/" + below_home;
}

std::string read_text(const std::string& path) {
  // A file that is missing or cannot be opened gives an empty text, so a missing mimeapps.list is
  // treated like an empty one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_text(const std::string& path, const std::string& text) {
  std::error_code ignored;
  // An error here needs no report of its own, because opening the file then fails and shows the
  // message.
  fs::create_directories(fs::path(path).parent_path(), ignored);
  REPLACING_FILE file;
  // The chain reaches commit only after the whole text has been written.
  if (file.open(path) && file.write(text.data(), text.size()) && file.commit()) return true;
  file_write_error(path.c_str());
  return false;
}

// Another program's MIME package already claims the extension.
bool extension_claimed_elsewhere(const XDG_FOLDERS& folders) {
  std::error_code error;
  const fs::path packages = fs::path(folders.data_home) / "mime" / "packages";
  // With the error argument a missing packages folder gives an empty loop instead of an exception,
  // and nothing is claimed.
  for (const fs::directory_entry& entry : fs::directory_iterator(packages, error)) {
    // Skips the program's own package; otherwise registering a second time would take its own
    // pattern for a foreign claim and drop it.
    if (entry.path().filename() == MIME_PACKAGE_NAME) continue;
    // The search includes both quotes, so a longer extension that merely starts with the same
    // letters does not match.
    if (read_text(entry.path()).find(std::string("\"*") + QUOTE_EXTENSION + "\"") != std::string::npos) return true;
  }
  return false;
}

std::string mime_package_text(bool with_extension) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  text += std::string("  <mime-type type=\"") + QUOTE_MIME_TYPE + "\">\n";
  text += std::string("    <comment>") + QUOTE_TYPE_NAME + "</comment>\n";
  // When another package claims the extension only the pattern is left out; the type itself stays
  // declared for the desktop entry to refer to.
  if (with_extension) text += std::string("    <glob pattern=\"*") + QUOTE_EXTENSION + "\"/>\n";
  text += "  </mime-type>\n</mime-info>\n";
  return text;
}

std::string desktop_entry_text(const std::string& program_path) {
  return std::string("[Desktop Entry]\nType=Application\nName=Lumora Dudove\n") +
         "Exec=" + desktop_exec_argument(program_path) + " %f\n" + "MimeType=" + QUOTE_MIME_TYPE +
         ";\nTerminal=false\nNoDisplay=true\n";
}

constexpr const char* DEFAULT_APPLICATIONS_GROUP = "[Default Applications]";

// The mimeapps.list text with the line "type=entry" in the default group, unless the group names an
// application for the type already. Empty when nothing changes.
std::string with_default_application(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string out;
  bool in_group = false;
  bool added = false;
  const std::string key = std::string(QUOTE_MIME_TYPE) + "=";
  const std::string ours = key + DESKTOP_ENTRY_NAME;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '[') {
      // The line must go in before the next group's header, or it would belong to that group.
      if (in_group && !added) {
        out += ours + "\n";
        added = true;
      }
      in_group = line == DEFAULT_APPLICATIONS_GROUP;
    } else if (in_group && line.starts_with(key)) {
      // Empty can stand for "no change" because every other path adds our line and so returns some
      // text.
      return {};
    }
    out += line + "\n";
  }
  if (!added) {
    // Reaching the end without having added the line means that the group is either the last one,
    // still open, or absent. Only when it is absent is its header needed.
    if (!in_group) out += std::string(DEFAULT_APPLICATIONS_GROUP) + "\n";
    out += ours + "\n";
  }
  return out;
}

}  // namespace

XDG_FOLDERS xdg_folders() {
  return {folder_from_environment("XDG_DATA_HOME", ".local/share"),
          folder_from_environment("XDG_CONFIG_HOME", ".config")};
}

std::string mime_package_path(const XDG_FOLDERS& folders) {
  return folders.data_home + "/mime/packages/" + MIME_PACKAGE_NAME;
}
std::string desktop_entry_path(const XDG_FOLDERS& folders) {
  return folders.data_home + "/applications/" + DESKTOP_ENTRY_NAME;
}
std::string mime_apps_path(const XDG_FOLDERS& folders) { return folders.config_home + "/mimeapps.list"; }

std::string desktop_exec_argument(const std::string& argument) {
  // Inside the quotes '"', '`', '$' and '\' take a backslash; the entry's string escapes then double
  // every backslash once more, and '%' is written as "%%" so that it is no field code.
  std::string quoted = "\"";
  for (const char c : argument) {
    // The literal is two backslashes in the file. A path /opt/a$b is written with two backslashes
    // before the $; reading the entry's string leaves one, and undoing the quotes leaves the plain
    // $. A backslash in the path becomes four in all.
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    else if (c == '\\') quoted += "\\\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

// On failure the files already written stay in place; a repeated call writes them again.
bool register_quote_file_type(const std::string& program_path, const XDG_FOLDERS& folders) {
  if (!write_text(mime_package_path(folders), mime_package_text(!extension_claimed_elsewhere(folders)))) return false;
  if (!write_text(desktop_entry_path(folders), desktop_entry_text(program_path))) return false;
  const std::string list = with_default_application(read_text(mime_apps_path(folders)));
  // An empty list means that the type already has a default application, which counts as success.
  return list.empty() || write_text(mime_apps_path(folders), list);
}

void unregister_quote_file_type(const XDG_FOLDERS& folders) {
  std::error_code ignored;
  fs::remove(mime_package_path(folders), ignored);
  fs::remove(desktop_entry_path(folders), ignored);
  const std::string path = mime_apps_path(folders);
  if (!fs::exists(path)) return;
  std::istringstream lines(read_text(path));
  std::string line;
  std::string out;
  const std::string ours = std::string(QUOTE_MIME_TYPE) + "=" + DESKTOP_ENTRY_NAME;
  bool removed = false;
  while (std::getline(lines, line)) {
    // Only the exact line goes, in whatever group it stands. A line that names another program, or
    // ours together with others, stays.
    if (line == ours) {
      removed = true;
      continue;
    }
    out += line + "\n";
  }
  // A list without our line is not rewritten. Unlike in write_text, a failure here shows no
  // message and the registration line simply remains.
  if (removed) {
    REPLACING_FILE file;
    if (file.open(path) && file.write(out.data(), out.size())) file.commit();
  }
}
