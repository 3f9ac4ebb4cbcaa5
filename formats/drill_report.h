#pragma once
// The drill report of the tool table: the job header with the drill formats, one line per visible
// drill layer with elements (pads, extent, name and type), and the tools in use with their counts.

// Appends the report to the preset report name (error 133 or 130 when it cannot) and opens it as a
// text file. False when no report could be opened.
bool write_drill_report();
