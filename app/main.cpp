// lumoradlx: the desktop program.

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/k4170_app.h"
#include "platform/headless/headless_ui.h"
#include "utility/paths.h"

int main(int argc, char** argv) {
  const COMMAND_LINE line = parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  // "--help" at a shell, and the help and registration switches when there is no display to open,
  // end before the application opens one: they need no window.
  const bool needs_no_window = line.help || line.shell_command == SHELL_COMMAND::register_types ||
                               line.shell_command == SHELL_COMMAND::unregister_types;
  if (line.console_help || (needs_no_window && !display_available())) {
    if (line.help) {
      std::fputs(COMMAND_LINE_HELP_TEXT, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // A registration that fails says why on standard error.
    platform::headless_ui().set_echo(true);
    std::string program;
    module_file_name(program, nullptr);
    return run_shell_command_steps(line, program) == STARTUP_STOP::failed ? 1 : 0;
  }
  CK4170App app(argc, argv);
  if (!app.InitInstance()) return 0;
  const int result = app.exec();
  const int exit_result = app.ExitInstance();
  return result != 0 ? result : exit_result;
}
