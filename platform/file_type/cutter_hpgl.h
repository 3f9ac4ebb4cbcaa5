#pragma once
// The HPGL cutter output of the export: the Extended Gerber file the export wrote is turned into
// pen moves for a cutting plotter. Draws and region outlines become pen-down paths (arcs as AA
// arcs), moves pen-up moves, and a step-and-repeat block is cut once per copy; flashes become, by
// the pads choice, nothing, a pen-down plunge at the pad, or a circle of the aperture's size (CI).
// Coordinates are plotter units of 0.025 mm.

#include <string>

enum : int { CUTTER_PADS_NONE = 0, CUTTER_PADS_PEN_DOWN = 1, CUTTER_PADS_CIRCLES = 2 };

// Writes the cutter file of the Gerber file at hpgl_path (replaced only when the whole file was
// written). False when the Gerber file cannot be read or the output cannot be written.
bool OutputCutterHPGLFile(const std::string& gerber_path, const std::string& hpgl_path, int pads);
