#pragma once
// The job report of File > Report > Generate...: a section of the report file with the job's name
// and formats, one line per visible layer with elements, the D codes in use with their counts, the
// same D codes by size, the layers each D code is used on, and the NC tools with their hole counts.

#include <string>
#include <vector>

#include "model/dcode_table.h"

// Writes the job report to the preset report name (error 133 or 130 when it cannot). The closing
// message ("Done" or "Unmapped D Codes found" with the report's name) goes to the status line and is
// returned; empty when no report could be opened.
std::string generate_report();
// "Job: ..." and "Units = ..."; the Gerber formats unless drill_only, then the drill formats.
void report_job_header(bool drill_only);
void report_layer_line(int layer);
// The D-code tables; false when an undefined D code is in use.
bool report_dcode_tables();
// The NC tools in use with their counts and the total (also part of the drill report).
void report_tool_table();

// The D-code records whose flag word has a bit of the mask (every record for mask 0), ascending by
// the larger absolute extent of the rotated shape, ties by D code; empty when none qualifies.
std::vector<APERTURE*> dcodes_by_size(uint32_t mask);
