#pragma once
// The export of an extraction's netlist files in the combined pass: the test records of every
// testable feature net by net, the IPC-356A parameter, conductor and outline records, each file
// written complete or not at all.

// Writes the files the run's export word selects; throws NET_EXCEPTION.
void export_combined_netlist();
