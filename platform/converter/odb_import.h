#pragma once
// The conversion library's ODB++ import: a job folder, or a .tgz, .tar or .zip archive of one
// (unpacked into a private temporary folder that is removed afterwards), into one Gerber file per
// matrix layer in our converter dialect, the board profile as an outline layer, the cadnet netlist
// as an IPC-D-356 file and the components as "components.dat", all in a new output folder.

#include <memory>
#include <string>
#include <vector>

#include "utility/layer_set.h"

struct ODB_LAYER_ENTRY {
  std::string file_name;  // relative to the output folder
  std::string layer_name;
  std::string layer_type;  // the three-letter layer-type code, or "NET"
  std::unique_ptr<ODB_LAYER_ENTRY> next;
};

struct ODB_IMPORT_INFO {
  std::string path;
  std::string output_folder;  // with a final '/'
  std::unique_ptr<ODB_LAYER_ENTRY> entries;
  LAYER_SET upper_side_layers, lower_side_layers;
  unsigned char component_layers[256] = {};
  std::string description;
  std::string netlist_path;
  std::string components_path;
  // Why the conversion failed, and what it left out (bar codes, unreadable netlists).
  std::string error_text;
  bool too_large = false;  // refused: its step-repeats would make more than a file may
  std::vector<std::string> warnings;
  // The step read when several steps are tops (none places the others), and the tops left out.
  std::string step_read;
  std::vector<std::string> steps_left_out;
};

// How much the conversion reports (0 quiet, 1 failures and warnings, 2 every step too, to the standard
// error stream) is set for the whole library by SetVerbosity (converter_verbosity.h).

// False, with error_text set and no output folder left, when the job cannot be read; too_large set
// too when the copies its step-repeats would write (counted before any is written) pass the bound.
bool ODBImport(ODB_IMPORT_INFO* info);
