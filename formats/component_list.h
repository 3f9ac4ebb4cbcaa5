#pragma once
// The component list that the ODB++ converter writes beside its output ("components.dat"): CMP lines
// (side, reference designator, position, rotation, type, body box) each followed by its PIN lines.
// Pins mark the copper flashes and polygons they lie in with their component and pin; components
// become flashes or body polygons on new layers "TOP_Components" and "BOT_Components".

#include <string>

class LAYER_SET;

// copper_layers: the top [0] and bottom [1] copper layers the converter loaded; last_layer the
// highest layer it used. An empty path or a file that cannot be opened ends it at once (no message);
// a file without a component is refused with error 33; CMP and PIN lines that cannot be read are
// passed over and named, with their line numbers, in one message. False when nothing was read or
// the databases ran out of memory.
bool import_component_list(const std::string& path, const LAYER_SET copper_layers[2], int last_layer);
