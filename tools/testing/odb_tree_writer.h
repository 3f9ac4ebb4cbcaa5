#pragma once
// Test tooling: writes the job's layers as an ODB++ job tree (matrix, one step "pcb" with its
// profile, one features file per layer with its symbol table), so that the import of ODB++ can be
// compared with the import of the files the job came from. Flashes of round, square, rectangle and
// obround apertures become pads of the standard symbols, round-pen traces and arcs become lines and
// arcs, polygons become surfaces with their holes and arcs, and every other element becomes a
// surface of its outline; clear levels are negative features.

#include <string>

// Writes the tree into the folder (made when missing), in inch or mm; false with the reason when a
// file cannot be written or the job holds nothing.
bool write_odb_tree(const std::string& folder, bool metric, std::string& error);
