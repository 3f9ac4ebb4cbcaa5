#pragma once
// Edit > Edit Selection > Polygons: the eight polygon conversions of the selection, each asking for
// its value first where it has one. Installs the contour builder the readers use to rebuild outline
// strokes into polygons.

#include "app/edit_dialog_commands.h"

void add_polygon_commands(const ADD_COMMAND& add);
