#pragma once
// The sections of the Format 4 file after its test records, read from the extraction the run
// keeps: traces, inner pads and vias through every board layer, copper polygons, adjacency, blank-
// out areas and the CAD block; the adjacency records of the IPC-356A file; and the conversions the
// outside libraries make of a finished Format 4 file. All throw NET_EXCEPTION.

#include <string>

#include "netlist_engine/element_visitors.h"

class RECORD_OUTPUT;

// The run's traces filed by net, the order of the 378 and "C$T" records; in a per-layer pass with a
// node only that node's.
PER_NET_ARRAY trace_net_arrays(BOARD_NODE* node = nullptr, EXPORT_PASS pass = PASS_COMBINED);

void write_trace_comments(RECORD_OUTPUT& out, const PER_NET_ARRAY& traces);
// "C$V" of every pad of the inner board layers, or only of the one given (nothing when it is outer).
void write_inner_pad_comments(RECORD_OUTPUT& out, const BOARD_NODE* only = nullptr);
// "C$V" of every via flash on each board layer of its span: the pad found there, else the via.
void write_via_comments(RECORD_OUTPUT& out);
// The copper polygons of every board layer, or in a per-layer pass with a node only that node's.
void write_polygon_contours(RECORD_OUTPUT& out, BOARD_NODE* node = nullptr, EXPORT_PASS pass = PASS_COMBINED);
// "C$J", "CCC$A" and "C$A" of the adjacency pass; nothing when the run left no adjacency file.
void write_adjacency_comments(RECORD_OUTPUT& out);
// The 379 records; nothing when the run left no adjacency file.
void write_adjacency_records(RECORD_OUTPUT& out);
void write_blankouts(RECORD_OUTPUT& out);
// "C$BL" ... "C$EE" from the layer table and the plane-nets file of the run.
void write_cad_block(RECORD_OUTPUT& out);
// The outside step-and-repeat and conversion calls, only when the caller enabled them; the
// conversion is told which kind of pass wrote the file.
void run_outside_conversions(const std::string& path, EXPORT_PASS pass);
