#pragma once
// The reference-netlist import: an IPC-D-356 file becomes layers of flashes and traces that carry
// the file's nets, components and pins, for the netlist comparison to read. One layer per access
// layer met, from the first layer up, each with that board layer number; the access-0 layer also
// holds the drilled holes as NC-tool flashes.

#include <cstdint>
#include <string>

enum : uint8_t {
  NETLIST_ADD_FEATURE = 0x01,  // a through record with a hole adds its feature pad beside the hole
  NETLIST_RENAME_NC = 0x02,    // N/C nets become N/C-1, N/C-2, ... (each pin a net of its own)
};

// The first layer a job or netlist import fills: the current layer when it is empty, otherwise
// normally two above the highest used layer, leaving an empty layer between old and new data.
int netlist_first_layer(int current_layer);

// Imports the file into layers from first_layer; false (the job as it was) when the file cannot be
// read, a record is refused or the layers would pass 255. The number of elements added goes to
// added when given.
bool import_reference_netlist(const std::string& path, int first_layer, uint8_t flags, int* added = nullptr);
