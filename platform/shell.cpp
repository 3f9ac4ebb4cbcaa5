#include "platform/shell.h"

namespace platform {

bool HEADLESS_SHELL::open(const std::string& path) {
  requests_.push_back({"open", path});
  return open_answer_;
}

bool HEADLESS_SHELL::open_with(const std::string& path) {
  requests_.push_back({"openas", path});
  return open_with_answer_;
}

void HEADLESS_SHELL::reset() {
  requests_.clear();
  open_answer_ = open_with_answer_ = true;
}

namespace {
SHELL_PORT* installed_port = nullptr;
}

HEADLESS_SHELL& headless_shell() {
  static HEADLESS_SHELL shell;
  return shell;
}

SHELL_PORT& shell_port() { return installed_port ? *installed_port : headless_shell(); }

SHELL_PORT* set_shell_port(SHELL_PORT* port) {
  SHELL_PORT* old = installed_port;
  installed_port = port;
  return old;
}

bool shell_port_is_default() { return &shell_port() == &headless_shell(); }

}  // namespace platform
