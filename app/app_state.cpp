/*
 * Defines the shell's shared variables with their start values, restores them on reset, and joins
 * major and minor version with a dot.
 */
#include "app/app_state.h"

#include <string>

#include "version.h"

int app_stage = 0;
std::deque<void (*)()> idle_queue;
uint32_t restore_flags = 0;
bool first_run_of_version = false;

std::string version_key_name() {
  return std::to_string(LUMORA_VERSION_MAJOR) + "." + std::to_string(LUMORA_VERSION_MINOR);
}

void reset_app_state() {
  app_stage = 0;
  idle_queue.clear();
  restore_flags = 0;
  first_run_of_version = false;
}
