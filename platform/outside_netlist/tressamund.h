#pragma once
// The outside step-and-repeat netlist library as the netlist engine calls it (only with outside
// conversions). This build carries a stand-in that refuses.

extern "C" {

// The step-and-repeat text chosen for the run, or null when there is none (the run stops).
const char* netlist_step_repeat_menu(const char* macro);
// Repeats the netlist file at path by the text; 0 on failure.
int netlist_step_repeat_netlist(const char* path, const char* step_repeat_text);
}
