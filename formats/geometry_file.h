#pragma once
// The geometry file: a plain text listing of the elements of chosen layers for the automation
// interface, one line per pad, trace or arc, and for polygons and routing paths a head line, one
// tab-indented line per outline segment and an end line. Coordinates are in the display unit with
// its decimals; lines end in CR LF. The file is not read back by the system.

#include <string>

#include "utility/layer_set.h"

constexpr int GEOMETRY_FILE_VERSION = 2;

// Writes the visible layers of the set that hold elements (unselected, then selected elements of
// each), replacing path only when the whole file was written. quiet leaves out the progress text.
// False when the file could not be opened or written (the error was shown).
bool write_geometry_file(const LAYER_SET& layers, const std::string& path, bool quiet);
