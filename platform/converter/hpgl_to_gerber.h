#pragma once
// The conversion library's HP-GL/2 import: an HPGL or HP-GL/2 plot (encoded polylines, BP, PS, WU
// and PW among the commands) into a plain RS-274X file in millimetres, with a round aperture per pen
// width, G36 regions for solid fills and strokes for hatching. The HPGL reader hands it the files it
// does not read itself.

#include <string>
#include <string_view>

#include "platform/converter/hpgl_plot.h"

// The request of HPGL2ToGerber: the absolute path of the plot in, the path of the Gerber file out
// (a new file in the temporary folder that the caller deletes after loading it), the name of the
// application for the file's header, the stroker of label text (labels without one are kept as
// comments only), whether a zero-length draw is a pad (else it is ignored, as the HPGL import
// options say), and the reason when the conversion fails.
struct HPGL2_CONVERSION {
  std::string input_path;
  std::string output_path;
  std::string application_name;
  hpgl::LABEL_STROKER stroke_label = nullptr;
  bool make_pads = false;
  std::string error_text;
  uint32_t error_line = 0;  // the plot's line the error was met on, from 1; 0 when none
  bool too_large = false;   // refused: its fills would make more strokes than a plot may
  bool work_limit = false;  // refused: a fill would take more steps than a plot may (error_text says)
};

// False, with error_text set and no file left behind, when the plot cannot be read or the file not
// written.
bool HPGL2ToGerber(HPGL2_CONVERSION& request);

// The conversion from text to text; false with error set when the plot cannot be read (and
// error_line the line of a syntax error), too_large set too when its fills would make more strokes
// than a plot may, work_limit when a fill would take more steps than a plot may.
bool hpgl2_to_gerber_text(std::string_view plot, std::string_view application_name, std::string& gerber,
                          std::string& error, hpgl::LABEL_STROKER stroke_label = nullptr, bool make_pads = false,
                          bool* too_large = nullptr, bool* work_limit = nullptr, uint32_t* error_line = nullptr);
