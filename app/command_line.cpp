#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

const char* const COMMAND_LINE_HELP_TEXT =
    "\nCommand line arguments:\n/help\nfilename\nfoldername\n/Register/Unregister\nfilename can be:\n"
    "\tQuenterra .bin file: opened\n\tGerber file: imported\n\tQuenterra .env file: imported together with any "
    "referenced files\n\t.zip file: contained files imported\nIf foldername is used, all files in the folder "
    "will be imported\n";

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The program's own switches match by prefix: "/helpme" asks for help, "/he" does not.
bool asks_for_help(const std::string& flag) {
  for (const char* word : {"help", "?", "run", "makebmp"}) {
    if (!flag.starts_with(word)) continue;
    return std::string(word) == "help" || std::string(word) == "?";
  }
  return false;
}

// The switches every program of the kind knows; others are ignored.
void parse_standard_flag(const std::string& flag, COMMAND_LINE& line) {
  if (flag == "register" || flag == "regserver") line.shell_command = SHELL_COMMAND::register_types;
  else if (flag == "unregister" || flag == "unregserver") line.shell_command = SHELL_COMMAND::unregister_types;
  else if (flag == "nologo") line.show_splash = false;
}

// On this system '/' also begins every absolute path: a '/' argument is a switch only when it holds
// no further '/' and names no existing file.
bool is_switch(const std::string& argument) {
  if (argument.size() < 2) return false;
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  return argument.find('/', 1) == std::string::npos && !std::filesystem::exists(argument);
}

}  // namespace

COMMAND_LINE parse_command_line(const std::vector<std::string>& arguments) {
  COMMAND_LINE line;
  for (const std::string& argument : arguments) {
    const bool is_flag = is_switch(argument);
    if (!is_flag) {
      if (line.file_name.empty()) {
        line.file_name = argument;
        if (line.shell_command == SHELL_COMMAND::file_new) line.shell_command = SHELL_COMMAND::file_open;
      }
      continue;
    }
    // "--help" and "-h" are how help is asked for on this system; they are the same switch as "/help".
    const std::string flag = lower(argument.substr(argument.starts_with("--") ? 2 : 1));
    if (asks_for_help(flag) || (argument[0] == '-' && flag == "h")) {
      line.help = true;
      line.console_help = line.console_help || argument[0] == '-';
    } else {
      parse_standard_flag(flag, line);
    }
  }
  return line;
}

bool display_available() {
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = chosen ? chosen : "";
  if (platform.starts_with("xcb")) return named("DISPLAY");
  if (platform.starts_with("wayland")) return named("WAYLAND_DISPLAY");
  if (!platform.empty()) return true;
  return named("DISPLAY") || named("WAYLAND_DISPLAY");
}
