#pragma once
// Process-wide state of the application shell, read by the frame, the document and the idle pass.

#include <cstdint>
#include <deque>
#include <string>

// 0 until start-up has registered the shell types, 1 after that, 2 once the main frame has loaded
// the profile, 3 once the main frame starts to close. Deferred actions and document loads wait for 2.
extern int app_stage;
// One-shot callbacks; each idle pass takes the head and calls it.
extern std::deque<void (*)()> idle_queue;

enum : uint32_t {
  RESTORE_BAR_LAYOUT = 1u << 0,    // delete the bar layout keys at exit
  RESTORE_ALL_SETTINGS = 1u << 1,  // delete every setting at exit
};
extern uint32_t restore_flags;

// The per-version profile key did not exist at start-up: the frame lays its bars out afresh.
extern bool first_run_of_version;

// "%d.%d" of the program's major and minor version: the per-version profile key's name.
std::string version_key_name();

// Every state above back to its start value (tests).
void reset_app_state();
