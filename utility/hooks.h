#pragma once
// Calls the utility library makes into subsystems above it. Each owning subsystem installs its
// function when it starts; until then the default does nothing.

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

// Restores every hook to its do-nothing default (tests).
void reset_all();

}  // namespace hooks
