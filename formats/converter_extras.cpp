// The netlist and component list of an ODB++ import.

#include "formats/converter_extras.h"

#include "formats/component_list.h"
#include "formats/ipc_netinfo.h"
#include "utility/exceptions.h"

bool import_converter_extras(const ODB_IMPORT_INFO& result, int first_layer, int last_layer) {
  bool nets = false;
  if (!result.netlist_path.empty()) {
    try {
      nets = ReadIpcNetFile(result.netlist_path, result.component_layers, first_layer, last_layer);
    } catch (QTR_EXCEPTION& x) {
      // The exception stops here with nets still false, so the component list below gets its turn.
      report_exception(x);
    }
  }
  const LAYER_SET sides[2] = {result.upper_side_layers, result.lower_side_layers};
  // Called in its own statement: written to the right of the ||, it would be skipped whenever the
  // netlist had loaded.
  const bool components = import_component_list(result.components_path, sides, last_layer);
  return nets || components;
}
