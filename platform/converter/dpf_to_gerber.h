#pragma once
// The conversion library's DPF import: a DPF file of the dialect our DPF writer writes into one
// extended RS-274X file. Apertures become %AD definitions, or G36 outlines followed by an "A" marker
// for shapes RS-274X has no standard for; contours become G36 outlines closed by a "C" marker;
// texts become "VS:", glyph strokes, "VT:" and "VE" markers; blocks become "BS", their contents,
// one "BF" per step and "BE"; net names come as "Netname=" comments before each netted element.
// Every marker is a G04 comment starting ":---QTR:".

#include <string>
#include <string_view>

// The request of DPFToExtendedGerber: the absolute path of the DPF file in, the path of the Gerber
// file out (inside a new private folder in the temporary folder, which the caller deletes after
// loading it), and the reason when the conversion fails.
struct DPF_CONVERSION {
  std::string input_path;
  std::string output_path;
  std::string error_text;
};

// False, with error_text set (naming the line that could not be read) and nothing left behind, when
// the file cannot be read or written.
bool DPFToExtendedGerber(DPF_CONVERSION& request);

// The conversion from text to text; false with error set when the DPF text cannot be read.
bool dpf_to_gerber_text(std::string_view dpf, std::string& gerber, std::string& error);
