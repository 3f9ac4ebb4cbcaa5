// lumoradlx: the desktop program.

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/k4170_app.h"

int main(int argc, char** argv) {
  // "--help" at a shell prints and ends before the application opens a display: it works without one.
  if (parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)).console_help) {
    std::fputs(COMMAND_LINE_HELP_TEXT, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  CK4170App app(argc, argv);
  if (!app.InitInstance()) return 0;
  const int result = app.exec();
  const int exit_result = app.ExitInstance();
  return result != 0 ? result : exit_result;
}
