#pragma once
// The quote file type ".wbq" in the user's desktop: a MIME type of its own, the program's desktop
// entry (started with the file as one argument, never through a shell line) and the default
// application for the type. An existing association of another program is kept, as the program
// only ever adds what is missing; unregistering removes only what is the program's own.

#include <string>

struct XDG_FOLDERS {
  std::string data_home;    // $XDG_DATA_HOME when absolute, else ~/.local/share
  std::string config_home;  // $XDG_CONFIG_HOME when absolute, else ~/.config
};
XDG_FOLDERS xdg_folders();

inline constexpr const char* QUOTE_MIME_TYPE = "application/x-quenterra-quotefile";
inline constexpr const char* QUOTE_TYPE_NAME = "Quenterra Quote File";
inline constexpr const char* QUOTE_EXTENSION = ".wbq";
inline constexpr const char* DESKTOP_ENTRY_NAME = "quenterra-lumoradlx.desktop";
inline constexpr const char* MIME_PACKAGE_NAME = "Quenterra.Quotefile.xml";

std::string mime_package_path(const XDG_FOLDERS& folders);
std::string desktop_entry_path(const XDG_FOLDERS& folders);
std::string mime_apps_path(const XDG_FOLDERS& folders);

// One argument of a desktop entry's Exec line, quoted and escaped as the entry format requires.
std::string desktop_exec_argument(const std::string& argument);

// Writes the type, the entry and (when the type has none) the default application; false when a file
// cannot be written (its error shown).
bool register_quote_file_type(const std::string& program_path, const XDG_FOLDERS& folders);
// Removes the program's own files and its default-application line; failures are ignored.
void unregister_quote_file_type(const XDG_FOLDERS& folders);
