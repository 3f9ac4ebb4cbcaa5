#pragma once
// A readable line format for polygon groups, for test fixtures and camtool:
//
//   # a comment; blank lines are ignored
//   group [net N]              starts a group (an outline line without one starts a group too)
//   outline [open]             starts the group's outer outline ("open": an open polyline)
//   hole                       starts a hole of the current group
//   P x y                      a plain vertex
//   A cx cy r cw|ccw x y       an arc vertex: the edge leaving (x, y) turns about (cx, cy) with
//                              radius r, clockwise or counter-clockwise, to the next vertex
//
// Vertices are stored as written (the packed array is not rebuilt or simplified), except that an
// arc crossing an axis through its centre is split there into arcs of at most a quarter turn, and a
// ring of one arc back to its start is the whole circle. An arc whose start or end lies more than 20
// units off its radius is refused. Coordinates are integers within +-1,000,000,000; numbers are
// read and written in the "C" form.

#include <string>

#include "geometry/polygon_group.h"

// Parses text into groups appended to out (in file order). On error out is left unchanged and
// error reads "line N: what is wrong".
bool read_polygon_text(const std::string& text, POLYGROUP_LIST& out, std::string& error);
std::string write_polygon_text(const POLYGROUP_LIST& groups);
std::string write_polygon_text(const lPOLY& outline, const char* keyword);
