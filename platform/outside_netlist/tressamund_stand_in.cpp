// No step-and-repeat netlist is available in this build: the menu offers nothing and a repeat fails.
#include "platform/outside_netlist/tressamund.h"

extern "C" {

__attribute__((visibility("default"))) const char* netlist_step_repeat_menu(const char*) { return nullptr; }

__attribute__((visibility("default"))) int netlist_step_repeat_netlist(const char*, const char*) { return 0; }
}
