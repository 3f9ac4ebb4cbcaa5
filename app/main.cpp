// lumoradlx: the desktop program.

#include "app/k4170_app.h"

int main(int argc, char** argv) {
  CK4170App app(argc, argv);
  if (!app.InitInstance()) return 0;
  const int result = app.exec();
  const int exit_result = app.ExitInstance();
  return result != 0 ? result : exit_result;
}
