#pragma once
// Edit > Edit Selection > Polygons: the eight polygon conversions of the selection, each asking for
// its value first where it has one. Installs the contour builder the readers use to rebuild outline
// strokes into polygons.

#include "app/edit_dialog_commands.h"

// Chords To Arcs' fitting tolerance, database units.
extern int32_t chords_to_arcs_tolerance;

void add_polygon_commands(const ADD_COMMAND& add);
