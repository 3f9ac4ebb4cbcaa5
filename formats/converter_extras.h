#pragma once
// What an ODB++ import reads after the converter's Gerber files: the board's IPC-D-356 netlist onto
// the loaded copper and drill layers, then the component list.

#include <cstdint>
#include <string>

#include "utility/layer_set.h"

// The files the converter wrote beside its output and where it put the layers.
struct CONVERTER_EXTRAS {
  std::string netlist_path;     // empty when the converter wrote none
  uint8_t layer_map[256] = {};  // IPC access layer -> job layer
  std::string components_path;  // "components.dat"; empty when none
  LAYER_SET copper_layers[2];   // the top and the bottom copper layers loaded
};

// Reads the netlist and then the component list over the layers first..last that the converter's
// files were loaded into; true when either added something.
bool import_converter_extras(const CONVERTER_EXTRAS& result, int first_layer, int last_layer);
