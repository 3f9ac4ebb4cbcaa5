#pragma once
// The export of an extraction's netlist files: in the combined pass the test records of every
// testable feature net by net and the IPC-356A parameter, conductor and outline records; with the
// board layers processed individually one file per board layer ("d%02d") and a final one ("d00").
// Each file is written complete or not at all.

// Writes the files the run's export word selects; throws NET_EXCEPTION.
void export_combined_netlist();
// The per-layer passes in stack order, then the final pass; throws NET_EXCEPTION.
void export_layer_netlists();
