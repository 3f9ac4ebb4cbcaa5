#pragma once
// The reference-netlist import: an IPC-D-356 file becomes layers of flashes and traces that carry
// the file's nets, components and pins, for the netlist comparison to read. One layer per access
// layer met, from the first layer up, each with that board layer number; the access-0 layer (DRI)
// also holds the drilled holes as NC-tool flashes. Access 1 becomes the top copper (CPU), the
// secondary side the bottom copper (CPL), the rest signal layers, and rectangular pads keep their
// rotation, so that the comparison sees every pad as the board has it.

#include <cstdint>
#include <string>

enum : uint8_t {
  NETLIST_ADD_FEATURE = 0x01,  // a through record with a hole adds its feature pad beside the hole
  NETLIST_RENAME_NC = 0x02,    // N/C nets become N/C-1, N/C-2, ... (each pin a net of its own)
};

// The job-level values of the netlist import: the layer the next job or netlist import starts at
// (the import dialogs set it) and the netlist options (NETLIST_ADD_FEATURE, NETLIST_RENAME_NC).
extern int32_t import_first_layer;
extern uint8_t netlist_import_flags;

// The first layer a job or netlist import fills: the current layer when it is empty, otherwise
// normally two above the highest used layer, leaving an empty layer between old and new data.
int netlist_first_layer(int current_layer);

// Imports the file into layers from first_layer; false (the job as it was) when the file cannot be
// read, a record is refused or the layers would pass 255. The number of elements added goes to
// added when given.
bool import_reference_netlist(const std::string& path, int first_layer, uint8_t flags, int* added = nullptr);

// File > Import > Netlist after the dialog: the file from import_first_layer with
// netlist_import_flags; the status line counts what arrived. False when the file was refused (the job as it was).
bool import_netlist_command(const std::string& path);

// An IPC-D-356 or Format 4 file dropped on the layer list: from the first free layer at or above the
// current one, each feature pad beside its hole and every N/C pin a net of its own, so the layers
// serve the comparison as they are.
bool import_dropped_netlist(const std::string& path, int current_layer);
