#pragma once
// Draw-to-flash: a pad that a CAD tool drew instead of flashing - a polygon, or a trace or arc whose
// stroke is the pad - becomes one flash of an aperture of the drawn shape: a standard shape when one
// matches the outline, else a custom aperture of the outline itself.

// Replaces the element nearest the cursor with that flash at the middle of its outline, on its layer
// and polarity level, as one undo step. False, with the reason in the status line, when the element
// is no drawn pad or no aperture can be had.
bool flash_drawn_pad_at_cursor();
