// The netlist and component list of an ODB++ import.

#include "formats/converter_extras.h"

#include "formats/component_list.h"
#include "formats/ipc_netinfo.h"

bool import_converter_extras(const CONVERTER_EXTRAS& result, int first_layer, int last_layer) {
  const bool nets =
      !result.netlist_path.empty() && ReadIpcNetFile(result.netlist_path, result.layer_map, first_layer, last_layer);
  const bool components = import_component_list(result.components_path, result.copper_layers, last_layer);
  return nets || components;
}
