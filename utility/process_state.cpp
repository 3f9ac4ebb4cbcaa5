/*
 * Keeps a list of named states, each with a reset and an optional default test; a null test marks
 * those that reset_leftover_states resets unconditionally and the check passes over.
 */
#include "utility/process_state.h"

namespace {
// Being local, the list is built on first use, so static initialisers in other source files can
// register in whatever order they run.
std::vector<PROCESS_STATE>& states() {
  static std::vector<PROCESS_STATE> s;
  return s;
}
}  // namespace

bool register_process_state(std::string name, bool (*is_default)(), void (*reset)()) {
  states().push_back({std::move(name), is_default, reset});
  return true;
}

bool register_reset_state(std::string name, void (*reset)()) {
  states().push_back({std::move(name), nullptr, reset});
  return true;
}

void reset_leftover_states() {
  for (const auto& s : states())
    if (!s.is_default) s.reset();
}

const std::vector<PROCESS_STATE>& process_states() { return states(); }

std::vector<std::string> check_and_reset_process_states() {
  std::vector<std::string> changed;
  for (const auto& s : states()) {
    if (s.is_default && !s.is_default()) {
      changed.push_back(s.name);
      s.reset();
    }
  }
  return changed;
}
