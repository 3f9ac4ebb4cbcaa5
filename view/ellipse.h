#pragma once
// Ellipses to spans: the scan converter with selectable halves, the span filters that cut a hole or
// keep only the outline, and elliptic arcs drawn with a pen (the arc's angular sector kept by
// boundary lines). Raster pixels of the current transform.

#include <cstdint>

struct ARC_WORDS;

// An aperture's size in pixels: width, height and the half sizes (w >> 1, h >> 1).
struct PIXEL_SIZE {
  int32_t w = 0, h = 0, hw = 0, hh = 0;
};

// The pen of an arc or a routing path: its pixel half sizes and its size in database units.
struct ARC_PEN {
  int32_t half_width = 0, half_height = 0;
  int32_t size = 0;
  bool thick = false;  // drawn as its stroke, not as a one-pixel line
};

// Parts of draw_ellipse.
enum : int {
  ELLIPSE_WHOLE = 0,
  ELLIPSE_RIGHT = 1,  // x >= cx
  ELLIPSE_LOWER = 2,  // centre row and the rows below it
  ELLIPSE_LEFT = 4,   // x <= cx
  ELLIPSE_UPPER = 8,  // centre row and the rows above it
};

// Half axes (hw, hh) of the pixel size.
void set_ellipse(const PIXEL_SIZE& size);
// Half axes in exact pixels: each row keeps the pixels whose centres lie strictly inside.
void set_ellipse_exact(double rx, double ry);
void draw_ellipse(int32_t cx, int32_t cy, int part);
// The nearest integer to a * sqrt(b^2 - d^2) / b for the ellipse set.
int32_t half_width_at(int32_t d);

// The outline filter centred at (cx, cy) as the span routine.
void set_filter_centre(int32_t cx, int32_t cy);
// The ring filter with an inner ellipse of the pixel size.
void set_hole(const PIXEL_SIZE& inner);
// Prepares the hole for an ellipse about to be drawn at (cx, cy); false when the hole covers the
// raster's whole width there.
// The ring filter with an inner ellipse of exact half axes, closed (negative: no hole).
void set_hole_exact(double rx, double ry);
bool start_hole(int32_t cx, int32_t cy);
// The span routine back to the mode's own.
void restore_base_span();

// The arc of the current element handle; true when the caller must add the pen at both ends.
bool draw_arc(const ARC_PEN& pen);
// The same for an arc record whose centre is absolute and whose ends are relative to it.
bool draw_arc_words(const ARC_WORDS& arc, const ARC_PEN& pen);

void draw_ellipse_outline(int32_t x, int32_t y, int32_t rx, int32_t ry);
