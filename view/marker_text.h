#pragma once
// Markers as the automation link sends them: one text line per marker, read in the display unit of
// the running command, and the view's move onto one marker.
//
// Line form (fields separated by ", "): layer, kind word, the kind's coordinates, then an optional
// note that runs to the end of the line:
//   3, Position, 1.25, 0.5, Pad too close
//   3, Arrow, 0, 0, 0.3, 0.4
// Kind words are "Position" (one point), "Arrow" and "Line" (two points), in any letter case.

#include "view/point_navigation.h"

class FIELD_TOKENIZER;

// Reads one marker from the front of the tokens; unit_scale is display units per database unit.
// False, out unchanged, when the layer is outside 1..255, the kind word unknown, a coordinate missing
// or unreadable, or a point outside +-1,000,000,000 database units. The note is what the tokens held
// after the coordinates, trimmed; the tokens keep it too.
bool parse_marker(MARKER& out, FIELD_TOKENIZER& tokens, double unit_scale);

// While set, going to a marker keeps the zoom and only centres the view on it.
extern bool marker_keep_zoom;

// Centres the view on the marker; with zoom it first fits the marker's zoom box.
void go_to_marker(const MARKER& marker, bool zoom);
