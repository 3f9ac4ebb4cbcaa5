#pragma once
// The two selection commands of routing paths: selected polygons and traces become paths, and
// selected paths become traces again. Each runs through the edit engine as one undo step: the
// sources are deleted with undo records and their replacements committed as new selected elements.

#include <cstdint>
#include <string>

// Paths shorter than this are dropped by the conversion.
constexpr double SHORTEST_CONVERTED_PATH = 3000;

// Converts the selection layer by layer from the highest. Every outline of a selected polygon and
// every chain of selected traces and arcs becomes a path; the elements of the paths kept replace
// them, and the elements of dropped (short) paths stay as they were. The count of new paths, -1 when
// refused or failed. The message is the status text of the result, which is shown too.
int convert_selection_to_paths(std::string& message);

// The NC-tool aperture the traces of a path drawn with the tool take (found or made), NO_APERTURE
// when the aperture table is full.
uint32_t path_tool_aperture(uint32_t tool);

// Every selected path (outside step-and-repeat blocks) replaced by the segments of its centre line,
// or of its compensated outline with use_outline, as traces and arcs with its tool's aperture. The
// count of new elements, -1 when refused or failed; paths gets the count of converted paths. The
// message counts the paths ("3 paths ungrouped" for the verb "ungrouped"); with a verb it is shown
// in the status line too.
int ungroup_paths_to_traces(bool use_outline, const char* verb, std::string& message, int& paths);

// True when a selected path is drawn displaced from its centre line (compensated).
bool selection_has_compensated_paths();

// Edit > Edit Selection > Special > Convert Routing Paths To Traces: asks whether displaced paths
// convert in their displaced position (Cancel ends the command), converts, and shows "2 paths
// converted to 9 traces". The count of new elements, -1 when cancelled or failed.
int convert_paths_to_traces_command();
