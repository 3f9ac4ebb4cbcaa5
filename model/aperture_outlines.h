#pragma once
// Outlines of apertures and of what they draw: the flash outline of every standard shape about the
// origin or the flash position, round and rectangular strokes of straight segments, round strokes
// of arcs (flat arcs as their chords), the outlines of custom-aperture primitives and of whole
// custom apertures (paint and scratch runs combined in order), and the tool-wide outline of a
// routing path.

#include <cstdint>
#include <vector>

#include "geometry/polygon_group.h"
#include "model/aperture_shapes.h"
#include "model/custom_apertures.h"
#include "model/element_db.h"
#include "model/routing_path.h"

// The outline of the last flashed aperture, replaced by every flash_outline call.
extern POLYGROUP_LIST flash_outline_result;
// A point inside the last flash outline.
extern lPOINT flash_inner_point;

// The corners of a diamond and an octagon of the size about the origin, clockwise from the right.
std::vector<lPOINT> diamond_points(int32_t size);
std::vector<lPOINT> octagon_points(int32_t size);

// Builds the shape's outline into flash_outline_result; false (result empty) when it has no area.
bool flash_outline(const APERTURE_SHAPE& shape);
// The same outline into a list of the caller's, leaving the flash outline result alone.
bool flash_outline_into(POLYGROUP_LIST& out, const APERTURE_SHAPE& shape);
// flash_outline, then the result made well formed; true when something is left.
bool flash_outline_repaired(const APERTURE_SHAPE& shape);
// A copy of flash_outline_result moved by the offset; null when there is no result.
lPOLYGROUP* flash_outline_moved(const lPOINT& offset);
// The first component of the rotated extent: the diameter arcs and round traces are stroked with.
int32_t flash_width(const APERTURE_SHAPE& shape);
bool has_hole(const APERTURE_SHAPE& shape);

// The segment swept by a circle of the width (round) or the rectangle along it whose sides lie half
// the width to either side; null below a width of 2 or for a square stroke of no length.
lPOLY* stroke_segment_outline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, bool round);
// A group node holding the round stroke of a segment; null when empty.
lPOLYGROUP* stroke_segment_group(const lSEG& segment, int32_t width);
void add_segment_stroke(const lSEG& segment, POLYGROUP_LIST& list, int32_t width);
// The trace swept by its aperture: square and rectangular apertures sweep their rectangle, every
// other aperture strokes round with its extent width. Null when empty.
lPOLYGROUP* trace_outline(const lSEG& segment, const APERTURE_SHAPE& shape);
// The arc swept by a circle of the width; flat arcs within one quadrant as their chord. Null for a
// width of 0.
lPOLYGROUP* stroke_arc_outline(const ARC_WORDS& arc, int32_t width);
// The eight arc words of an arc edge of an outline (ends relative to the centre), ends in clockwise
// order as the element records store them.
ARC_WORDS outline_arc_words(const lSEG& arc);
// A full circle of radius diameter / 2 at (x, y) added as an outline of the node.
void circle_outline(int32_t diameter, lPOLYGROUP& group, int32_t x, int32_t y);

// The outline of one custom-aperture primitive, oriented and repaired; null when empty.
lPOLYGROUP* primitive_outline(const PRIMITIVE& primitive);
// The outline of a shape through its primitive list, paint runs united and scratch runs subtracted
// in record order.
void custom_aperture_outline(POLYGROUP_LIST& out, const APERTURE_SHAPE& shape);
// The union of the records before the first paint record; true when not empty.
bool leading_scratch_outline(POLYGROUP_LIST& out, const APERTURE_SHAPE& shape);
// The path's line (or its compensated outline) and leads stroked round with the tool size and united;
// null for a tool size of 0.
lPOLYGROUP* stroked_path_outline(pkPOLY_D& path);
