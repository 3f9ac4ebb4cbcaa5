#pragma once
// Whole outlines through the current point transform with the arc pieces of one circle kept as one
// arc, outlines handed out as trace and arc records, and the pen extents of elements.

#include <cstdint>

#include "geometry/polygon.h"

// A trace (type 1: x1, y1, x2, y2) or an arc (type 2: the first eight words of the normalised arc
// record, quadrant mask bit 5 marking a counter-clockwise arc), as the job model's element handle
// takes it.
struct SEGMENT_ELEMENT {
  uint8_t type = 0;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, cx = 0, cy = 0, r = 0;
  uint32_t quadrants = 0;
};

// The next joined segment at index (index advances, 0 after the last); true for a counter-clockwise arc.
bool next_segment_as_element(SEGMENT_ELEMENT& out, const lPOLY& poly, int32_t& index);

// What the pen of an element is drawn with; the job model installs the look-ups it owns.
struct ELEMENT_PEN_SOURCE {
  // Width and height of an aperture's shape with its rotation applied, and its type code.
  void (*aperture_extent)(int32_t aperture_index, lPOINT& extent, uint32_t& shape) = nullptr;
  // Size of an NC tool in database units.
  uint32_t (*tool_size)(int32_t tool_index) = nullptr;
};
extern ELEMENT_PEN_SOURCE element_pen_source;

enum : uint8_t { ELEMENT_FLASH = 0, ELEMENT_TRACE = 1, ELEMENT_ARC = 2, ELEMENT_ROUT = 4, ELEMENT_TYPE6 = 6 };

struct ELEMENT_PEN {
  lRECT box = lRECT::empty();
  int32_t half_width = 0, half_height = 0;
  uint32_t shape = 0;

  lPOINT set_from_aperture(int32_t aperture_index);
  lPOINT set_from_element(uint8_t type, int32_t aperture_or_tool);
  void add_point(int32_t x, int32_t y);
};
extern ELEMENT_PEN current_pen;
bool set_current_pen(uint8_t type, int32_t aperture_or_tool);
