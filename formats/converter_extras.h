#pragma once
// What an ODB++ import reads after the converter's Gerber files: the board's IPC-D-356 netlist onto
// the loaded layers, then the component list onto the loaded sides.

#include "platform/converter/odb_import.h"

// Reads the conversion's netlist (its top and bottom access layers onto the component layers the
// loaded files gave) and then its component list over the layers first..last that the converter's
// files were loaded into; true when either added something. A refused netlist is reported and the
// component list is still read.
bool import_converter_extras(const ODB_IMPORT_INFO& result, int first_layer, int last_layer);
