#pragma once
// Calls the utility library makes into subsystems above it. Each owning subsystem installs its
// function when it starts; until then the default does nothing.

#include <cstdint>

struct EL_BUCKET;

namespace hooks {

// The edit engine: add the pending element count to the operation's total and clear it.
extern void (*flush_edit_counts)();
// The edit engine: zero the operation's element total and converted-arc count.
extern void (*reset_edit_counters)();
// The job model: zero every aperture's flag word and the count of marked apertures.
extern void (*clear_all_aperture_flags)();
// The job model: set the range of layers that operations act on.
extern void (*set_shown_layer_range)();

// The job model: calls fn(arg) for every element of one layer (1..255) of one element database
// (0..3), with the element cursor on the element, until fn returns false; false then, else true.
extern bool (*walk_layer_elements)(int database, int layer, bool (*fn)(void* arg), void* arg);
// One entry of the edit engine's typed visitor table (0 pad, 1 trace, 2 arc, 3 polygon, 4 routing
// path); null skips that type. It answers 0 to keep the element and go on; any other answer is one
// of the engine's editing codes, and 1 stops the walk.
using EDIT_VISITOR = int (*)();
using BUCKET_PREDICATE = bool (*)(const EL_BUCKET* bucket);
// The edit engine: visits the active layer range with the table and the bucket predicate (null keeps
// the current one). Nonzero when the walk completed, zero when a visitor stopped it. The default
// visits nothing and completes.
extern uint8_t (*run_on_all_layers_with_predicate)(uint8_t flags, const EDIT_VISITOR table[5],
                                                   BUCKET_PREDICATE predicate, int arg);

// The view: with true, waits until a drawing pass in progress has ended and suspends redraws; with
// false resumes them (drawing what was skipped).
extern void (*suspend_redraw)(bool suspend);
// The application shell: enables or disables the main window together with its floating dialogs.
extern void (*enable_main_window)(bool enable);
// The application shell: minimises the main window after saving its placement, or restores it.
extern void (*set_main_window_minimized)(bool minimize);
// The application shell's idle processing, called with a rising count; true while work remains.
extern bool (*on_idle)(int count);
// The view: a popup menu is about to open (in drag-cursor mode it ignores its next mouse move). The
// window installs it; without a view there is no pointer to follow.
extern void (*popup_menu_opening)();

// Restores every hook to its do-nothing default (tests).
void reset_all();

}  // namespace hooks
