// lumoradlx: the desktop program.

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/k4170_app.h"
#include "platform/headless/headless_ui.h"
#include "utility/paths.h"

namespace {

constexpr const char* NO_DISPLAY_TEXT = "lumoradlx: there is no display to open the window on\n";

// Qt ends the process with SIGABRT when its platform cannot reach a display: that is told and the
// program ends with 1 instead. Other messages are printed as Qt prints them.
void start_up_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  if (type != QtFatalMsg) return;
  std::fputs(NO_DISPLAY_TEXT, stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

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
  if (!display_available()) {
    std::fputs(NO_DISPLAY_TEXT, stderr);
    return 1;
  }
  const QtMessageHandler previous = qInstallMessageHandler(start_up_message);
  CK4170App app(argc, argv);
  qInstallMessageHandler(previous);
  if (!app.InitInstance()) return 0;
  const int result = app.exec();
  const int exit_result = app.ExitInstance();
  return result != 0 ? result : exit_result;
}
