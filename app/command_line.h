#pragma once
// The program's command line: the help switches, the shell commands /Register and /Unregister, the
// no-logo switch and the one file or folder to open.

#include <string>
#include <vector>

enum class SHELL_COMMAND { file_new, file_open, register_types, unregister_types };

struct COMMAND_LINE {
  bool help = false;
  // Help asked for the way a shell asks ("--help", "-h"): the text goes to standard output only, before
  // any display is opened; "/help" shows its box.
  bool console_help = false;
  bool show_splash = true;
  SHELL_COMMAND shell_command = SHELL_COMMAND::file_new;
  std::string file_name;
};

// The arguments after the program's name. A switch begins with '-', or with '/' when it is no path.
COMMAND_LINE parse_command_line(const std::vector<std::string>& arguments);

extern const char* const COMMAND_LINE_HELP_TEXT;

// Whether the window system the program would open can be reached: a Qt platform other than the X11
// and Wayland ones (offscreen, minimal, ...) needs none; those need the display their variable names.
bool display_available();
