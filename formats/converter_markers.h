#pragma once
// The handlers of the marker lines in the Gerber files our conversion library writes (G04 comments
// with ":---QTR:" records), the DPF import through that library, and the library's verbosity.
// ODB++ files carry S (add the queued surfaces), T (a text), XFM_PUSH and its pop (the placement of
// a child step); DPF files carry A (a complex aperture from the queued outlines), B (a block: its
// start, one placement per step, its end, read into a step-and-repeat block), C (add the queued
// contours), V (text blocks) and "Netname=" lines. A record a handler cannot carry out ends the
// read of the file: error 14 for ODB++, error 15 for DPF; the reader then drops the whole file.

#include <string>

// The library's verbosity from the messages mode: 1 for modes -1 and 0, 2 for mode 2, 0 otherwise.
void set_converter_verbosity();

void odb_marker_handler(const std::string& comment);
void dpf_marker_handler(const std::string& comment);

// Converts and loads the DPF file of current_import_file; the library's folder is deleted after.
bool import_dpf();

// Forgets the pushed transforms and an open text block: every converted file starts clean.
void reset_converter_markers();
