#pragma once
// Merge Collinear Traces: within the selection, collinear traces of one layer, polarity level and
// aperture shape that extend or overlap each other become one trace from the outermost end to the
// other. One undo step.

#include <cstdint>
#include <vector>

struct MERGE_SEGMENT {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const MERGE_SEGMENT&) const = default;
};

struct COLLINEAR_MERGE {
  std::vector<uint32_t> replaced;     // indexes of the input segments merged into others
  std::vector<MERGE_SEGMENT> merged;  // the segments that replace them
};

// Merges one group of segments (same layer, level and shape): each segment is compared only with the
// segments near it, found in a region tree, and a merged segment goes back into the tree to extend
// further.
COLLINEAR_MERGE merge_collinear_segments(const std::vector<MERGE_SEGMENT>& segments);

// The command: false when refused, cancelled, failed or nothing merged.
bool merge_collinear_traces();
