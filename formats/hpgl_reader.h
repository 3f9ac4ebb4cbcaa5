#pragma once
// The HPGL reader: an HPGL plot into traces, arcs, pads and filled polygons of the import layer,
// each pen drawing with a D code of its own (a round aperture of the pen's width when the options
// ask for it). The plot is interpreted by the HPGL interpreter it shares with the converter; a file
// that uses what plain HP-GL reading does not interpret (encoded polylines, HP-GL/2 set-up commands,
// an over-long number) is dropped whole and goes through the converter as Gerber instead. Labels are
// stroked by the stroke-text engine in the current text font, here and in the converter alike.
//
// A file that fails leaves the job as it was: its staged elements are dropped and the apertures it
// defined are given back.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point.h"

// The HPGL import options of the job's settings.
enum : uint8_t {
  HPGL_IGNORE_IP = 0x01,
  HPGL_ISOTROPIC = 0x02,
  HPGL_MAKE_PADS = 0x04,  // a zero-length draw is a pad (else it is ignored)
  HPGL_AUTO_TEXT_DCODE = 0x08,
  HPGL_DEFINE_PEN_APERTURES = 0x10,  // a pen's D code gets a round aperture of the pen's width
  HPGL_IGNORE_FILLS = 0x20,
};

// The live copy of the settings block's HPGL import options, with the block's defaults (who fills it:
// formats/import_options_pages.h).
struct HPGL_IMPORT_OPTIONS {
  uint8_t flags = HPGL_ISOTROPIC | HPGL_AUTO_TEXT_DCODE | HPGL_DEFINE_PEN_APERTURES;
  int32_t first_dcode = 101;  // pen n draws with D code first_dcode + n - 1 (10..9899)
  int32_t text_dcode = 0;     // the D code of label strokes without Auto-Select; 0: the pen's
  bool operator==(const HPGL_IMPORT_OPTIONS&) const = default;
};
extern HPGL_IMPORT_OPTIONS hpgl_import_options;

// A label of the plot as it was stroked: database units, the direction in degrees, the label origin
// 1..19 and the D code of its strokes.
struct HPGL_LABEL {
  std::string text;
  lPOINT at;
  int32_t width = 0, height = 0;  // the character cell
  double direction = 0;
  int origin = 1;
  int32_t dcode = 0;
};
// The labels of the last successful read, in the order of the file.
extern std::vector<HPGL_LABEL> hpgl_labels;

// Reads current_import_file into staging table 2; true on success. A file the reader does not
// interpret is converted and loaded as Gerber (the result is that load's).
bool ReadHpglFile();
