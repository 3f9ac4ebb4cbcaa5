#pragma once
// Convex polygons to spans: integer edge walkers, the convex filler, and the clipper that cuts a
// ring to the raster rectangle before filling it. Raster pixels of the current transform.

#include <cstdint>

struct POLY_VERTEX {
  int32_t x = 0, y = 0;
  POLY_VERTEX* next = nullptr;
  POLY_VERTEX* prev = nullptr;
};

// Links count vertices into a closed ring in array order; returns the first.
POLY_VERTEX* link_ring(POLY_VERTEX* vertices, int count);

enum : uint8_t { WALK_VERTICAL = 0, WALK_SHALLOW = 1, WALK_STEEP = 2 };

// Walks one edge from its upper to its lower end a row at a time. The edge's pixels are those of the
// line routine (each column's or row's nearest pixel, ties towards the end with the larger x, or the
// lower end for steep edges), so a filled polygon and its outline agree. left_side says on which
// side of the polygon the edge lies: x is then the outermost pixel of the edge's run on each row.
struct EDGE_WALKER {
  int32_t rows_left = 0;
  int32_t error = 0;  // unused: the runs are computed per row in closed form
  int32_t error_no_step = 0;
  int32_t error_step = 0;
  int32_t x = 0;
  int32_t x_step = 1;
  uint8_t kind = WALK_VERTICAL;
  bool left_side = true;
  int32_t y = 0;
  int32_t x_top = 0, y_top = 0, x_bottom = 0, y_bottom = 0;

  void start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool left);
  // Moves to the next row; x is then that row's pixel.
  void step();
  // The edge's pixels on row y_row (within the edge's rows): first and last column.
  void run_at(int32_t y_row, int32_t& first, int32_t& last) const;
};

// Fills a convex ring lying inside the raster with the current span routine.
void fill_convex(POLY_VERTEX* ring);
// Clips the ring to the raster rectangle (Sutherland-Hodgman, 64-bit intersections) and fills what
// is left.
void clip_and_fill(POLY_VERTEX* ring);
// Fills the convex polygon of count points (at most 16), clipped when it leaves the raster.
void fill_convex_points(const int32_t (*points)[2], int count);
