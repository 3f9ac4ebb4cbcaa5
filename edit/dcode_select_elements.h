#pragma once
// Operations > Select Pads And Traces of the D-code table: the elements drawn with the chosen D codes
// become the selection.

#include <cstdint>
#include <string>
#include <vector>

// Deselects everything, then selects every element of the D codes on the visible layers whatever its
// net, properties and type; the selection filter is left as it was. The summary of the selection is
// shown as a message and returned; nothing happens (empty text) without D codes.
std::string select_elements_of_dcodes(const std::vector<int32_t>& dcodes);

// The count of the selected elements and, for a single one, its short description and size.
std::string selection_summary_text();
