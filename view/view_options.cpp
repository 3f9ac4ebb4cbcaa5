/*
 * Holds the shared view options and registers their default check and reset as process state.
 */
#include "view/view_options.h"

#include "utility/process_state.h"

VIEW_OPTIONS view_options;

namespace {
bool is_default() { return view_options == VIEW_OPTIONS{}; }
const bool registered = register_process_state("view options", is_default, reset_view_options);
}  // namespace

void reset_view_options() { view_options = VIEW_OPTIONS{}; }
