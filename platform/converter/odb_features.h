#pragma once
// ODB++ features files: the symbol table, the units and the records P (pad), L (line), A (arc),
// S (surface with its contours), T (text) and B (bar code, counted and left out). Values stay in the
// file's units (inch or mm); symbol sizes are read with the symbols.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The orientation of a pad or text: a clockwise angle in degrees and a mirror in x applied first.
struct ODB_ORIENT {
  double angle = 0;
  bool mirror = false;
};

struct ODB_CONTOUR_STEP {
  double x = 0, y = 0;    // the end of the segment or arc
  double cx = 0, cy = 0;  // the centre of an arc
  bool arc = false, cw = false;
};

struct ODB_CONTOUR {
  bool island = true;  // I: an outline, H: a hole
  double x = 0, y = 0;
  std::vector<ODB_CONTOUR_STEP> steps;
};

enum class ODB_KIND : uint8_t { PAD, LINE, ARC, SURFACE, TEXT };

// A surface's and a text's own fields, kept apart from the features: most features are pads and
// lines, and a layer may hold millions of them.
struct ODB_SURFACE {
  std::vector<ODB_CONTOUR> contours;
};

struct ODB_TEXT {
  double width = 0, height = 0, stroke_factor = 1;
  std::string text;
};

struct ODB_FEATURE {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, cx = 0, cy = 0;
  double resize = 1;  // a pad's resize factor
  ODB_ORIENT orient;
  int32_t symbol = -1;  // index into the symbol table (pads, lines, arcs)
  int32_t extra = -1;   // index into the surfaces or the texts
  ODB_KIND kind = ODB_KIND::PAD;
  bool positive = true;
  bool cw = false;
};

struct ODB_SYMBOL_REF {
  std::string name;
  bool metric = false;  // the units of its sizes
};

struct ODB_FEATURES {
  bool metric = false;
  std::vector<ODB_SYMBOL_REF> symbols;
  std::vector<ODB_FEATURE> features;
  std::vector<ODB_SURFACE> surfaces;
  std::vector<ODB_TEXT> texts;
  int bar_codes = 0;  // B records left out
};

// Parses a features file; default_metric is the job's units, used when the file names none. False
// with error naming the line when a record cannot be read (the file is hostile input).
bool parse_odb_features(std::string_view text, bool default_metric, ODB_FEATURES& out, std::string& error);

// The orientation of an orient_def 0..7 (quarter turns, 4..7 mirrored) or 8/9 with an angle.
bool odb_orient(int code, double angle, ODB_ORIENT& out);
