#pragma once
// The conversion library's DPF import: a DPF file of the dialect our DPF writer writes into one
// extended RS-274X file. Apertures become %AD definitions, or G36 outlines followed by an "A" marker
// for shapes RS-274X has no standard for; contours become G36 outlines closed by a "C" marker;
// texts become "VS:", glyph strokes, "VT:" and "VE" markers; a block whose steps form a grid becomes
// "BLKS", its contents once, one "BLKF:X<x>Y<y>" per step and "BLKE" (a step-and-repeat block of the
// job), a block placed anywhere else is written once per step; net names come as "Netname="
// comments before each netted element. Every marker is a G04 comment starting ":---QTR:".

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The request of DPFToExtendedGerber: the absolute path of the DPF file in, the path of the Gerber
// file out (inside a new private folder in the temporary folder, which the caller deletes after
// loading it), and the reason when the conversion fails.
struct DPF_CONVERSION {
  std::string input_path;
  std::string output_path;
  std::string error_text;
  size_t error_line = 0;   // the DPF line that could not be read (from 1); 0 when the file was the trouble
  bool too_large = false;  // refused: its blocks' copies would make more than a file may
};

// False, with error_text set (naming the line that could not be read) and nothing left behind, when
// the file cannot be read or written.
bool DPFToExtendedGerber(DPF_CONVERSION& request);

// The conversion from text to text; false with error set when the DPF text cannot be read, and
// too_large set too when the copies of its blocks would make more than a file may.
bool dpf_to_gerber_text(std::string_view dpf, std::string& gerber, std::string& error, size_t* error_line = nullptr,
                        bool* too_large = nullptr);

// The steps of a block as a grid: nx x ny positions from (x, y), step_x and step_y apart (0 where
// there is one column or row), each step within `tolerance` of its grid point (the rounding of the
// file's decimals). False when the steps are not such a grid (or repeat a position).
struct DPF_STEP_GRID {
  int64_t x = 0, y = 0, step_x = 0, step_y = 0;
  int64_t nx = 0, ny = 0;
  // The grid point of a step that lies on the grid.
  std::pair<int64_t, int64_t> snap(int64_t px, int64_t py) const;
};
bool dpf_step_grid(std::vector<std::pair<int64_t, int64_t>> steps, int64_t tolerance, DPF_STEP_GRID& out);
