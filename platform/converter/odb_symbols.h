#pragma once
// The standard symbols of ODB++ by name ("r10", "rect20x10xr2", "thr40x30x45x4x5", ...): their
// outlines as a few primitives in millimetres about the symbol's centre, so that the Gerber writer
// can turn them into apertures at any orientation. Sizes in a name are mils in inch files and
// microns in metric ones.

#include <string>
#include <vector>

struct ODB_PRIMITIVE {
  bool dark = true;
  bool circle = false;
  double diameter = 0, cx = 0, cy = 0;  // a circle
  std::vector<double> points;           // a closed polygon: x0 y0 x1 y1 ... (first not repeated)
};

enum class ODB_SYMBOL_KIND { NONE, ROUND, RECT, OVAL, OTHER };

struct ODB_SYMBOL_SHAPE {
  ODB_SYMBOL_KIND kind = ODB_SYMBOL_KIND::NONE;  // NONE: the null symbol, which draws nothing
  double width = 0, height = 0;                  // ROUND, RECT and OVAL; the pen of lines
  std::vector<ODB_PRIMITIVE> primitives;         // every kind but NONE
};

// False when the name is not a standard symbol (a user symbol, then) or its sizes are unusable.
bool odb_standard_symbol(const std::string& name, bool metric, ODB_SYMBOL_SHAPE& out);
