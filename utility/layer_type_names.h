#pragma once
// The names of the layer type codes (SIG, PAD, ..., GD1, P01, BOL, ...), which the job, the layer
// dialogs and the netlist engine's files all spell the same way.

#include <string>

// The name of a type code; empty for a code without one.
std::string LayerTypeName(int code);
// The code of a name, without regard to case; -1 when it names no type.
int LayerTypeFromName(const char* name);
