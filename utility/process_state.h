#pragma once
// Registry of the process-wide states of the system (message scope, messages mode, progress stack,
// current transform, ...). Each state registers a test of whether it is at its default and a reset;
// the test main checks them after every test, so a test that leaves one changed fails.

#include <string>
#include <vector>

struct PROCESS_STATE {
  std::string name;
  bool (*is_default)();
  void (*reset)();
};

// Returns true so that it can initialise a static in the state's own source file.
bool register_process_state(std::string name, bool (*is_default)(), void (*reset)());
// A state that operations leave behind by design (the last error number, the status line): the test
// main resets it before every test instead of failing the test.
bool register_reset_state(std::string name, void (*reset)());
// Resets the states registered with register_reset_state.
void reset_leftover_states();
const std::vector<PROCESS_STATE>& process_states();
// The names of the states not at their defaults; each of them is reset.
std::vector<std::string> check_and_reset_process_states();
