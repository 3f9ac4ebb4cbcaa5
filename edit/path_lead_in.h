#pragma once
// Routing > Set Lead-In: a click moves where a closed routing path's cut enters its outline.

// One click at the crosshair: the routing path nearest it, when closed, enters its outline at the
// point nearest the crosshair (a vertex within the lead's snap distance), its lead kind and offsets
// kept. The path is replaced as one undo step, the status line says "One path changed" and the
// crosshair goes to the new entry point. No path gives error 31, an open path error 96, a path of a
// step-and-repeat block warning 36. True when the path changed.
bool set_lead_in_at_crosshair();
