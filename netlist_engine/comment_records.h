#pragma once
// The comment records of the Format 4 netlist file ("C" in column 1, so a reader that knows only the
// test records passes them over) and the colon extension of its test records: formatting only,
// from values the writers gather. Points and sizes in database units, converted when written.

#include <cstdint>
#include <string>
#include <vector>

#include "netlist_engine/adjacency.h"

struct lPOLYGROUP;

// The number a job layer type is written as in the extension and the trace and pad comments.
int layer_type_code(int layer_type);
// 'C' for round shapes and drill tools, 'S' for squares, 'R' for every other shape.
char shape_letter_simple(uint8_t shape);

// What the colon extension after column 80 says of a test record.
struct TEST_EXTENSION {
  bool drill_tool = false;  // "T" with the tool, else "D" with the D-code number
  uint32_t number = 0;
  char shape_letter = 'C';
  int value1 = 0;  // the side's sequence number; 0 for holes of the drill layers
  int layer_code = 0;
  int value3 = 0;     // the side's board-layer number; 0 for holes of the drill layers
  std::string phase;  // the plane nets the feature reaches, or empty
};
std::string format_colon_extension(const TEST_EXTENSION& extension);

// A trace ("C$T") or a pad ("C$V") of a board layer.
struct FEATURE_COMMENT {
  int32_t net = 0;  // negative nets are written 0
  int sequence = 0;
  uint32_t dcode_number = 0;
  char letter = 'C';
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // a pad uses the first point only
  int32_t width = 0, height = 0;
  int layer_code = 0;
  int board_layer = 0;
};
std::string trace_comment(const FEATURE_COMMENT& trace, bool n_numbers);
std::string pad_comment(const FEATURE_COMMENT& pad, bool n_numbers);

// "C$410" with the outline of the group, "C$020" with each hole, four edges to a line and "C$010"
// for each further line; arcs carry their centre after "W" (counter-clockwise) or "C". layer is the
// board layer's sequence number.
std::string polygon_contour_records(const lPOLYGROUP& group, int32_t net, int layer, bool n_numbers);

// Pairs (a, b) with b above a whose net b has no items of its own are mirrored into b's list, so
// that every net lists the nets around it.
void make_adjacency_symmetric(std::vector<ADJNETS>& nets);
// One item of net a: "CCC$A" (unless it repeats the previous item of a), and "C$A" for the item
// reported for an unshielded pair with b above a. shield_net is -1 without a shield.
struct ADJACENCY_COMMENT {
  int32_t net = 0, other_net = 0, shield_net = -1;
  uint32_t distance = 0;
  int board_layer = 0;
  bool shielded = false;
  bool reported = false;
};
std::string adjacency_comment(const ADJACENCY_COMMENT& item);

// A line of the CAD block: "C name type A<access> layer-name", with the plane net when given.
std::string cad_layer_line(const std::string& name, int layer_type, int access, const std::string& layer_name,
                           int32_t plane_net = -1);
// "CBLANK_OUT" of a blank-out rectangle, the corner (x2, y2) first.
std::string blankout_record(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// "C$SOLDM" of a soldermask opening over a test point; upper or lower side.
std::string soldermask_record(int32_t size_x, int32_t size_y, bool round, uint32_t dcode_number, bool upper);
