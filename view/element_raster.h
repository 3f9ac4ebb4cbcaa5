#pragma once
// The element and aperture rasterisers: how each element of a walked bucket becomes spans of the
// current raster mode. Flashes go by their aperture's shape (custom shapes through a stamp drawn once
// per bucket), traces by round or rectangular apertures, arcs with a pen, polygons through the
// polygon fill, routing paths along their compensated outline, and step-and-repeat copies as boxes.
//
// The render pass walks a level with `walk_sublayer` and `choose_routine`; the walk loads each
// element into `current_el_handle`. Segments are clipped in world coordinates before they are taken
// to the raster, so elements far off the raster keep their shape where they cross it, whatever the
// zoom.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/point.h"
#include "model/walks.h"
#include "view/ellipse.h"

struct ARC_WORDS;
struct BUCKET_HEAD;
struct lPOLYGROUP;
struct lPOLY;
struct pkPOLY_D;

// nearest(sx * scale_x) by nearest(sy * scale_y), sizes read as unsigned database units; the half
// sizes are the half axes of the ellipses of round pads and round trace ends.
PIXEL_SIZE aperture_pixel_size(uint32_t sx, uint32_t sy);
// The first and last pixel of a box `size` pixels wide around the raster position `centre` (pixel
// centres at whole numbers): the pixels whose centres it holds, its near edge included and its far
// edge not, so that boxes which meet share no pixel; at least the pixel at the centre.
void box_range(double centre, double size, int32_t& first, int32_t& last);
// The pixel size of a round shape: its half sizes are those whose ellipse (2 hw + 1 pixels across,
// a pixel-centred disc) comes nearest the exact size, the smaller on a tie, so round edges fall within
// half a pixel of the true circle.
PIXEL_SIZE round_pixel_size(uint32_t sx, uint32_t sy);
// A filled ellipse around the raster position c (half axes rx, ry in pixels) less its hole's
// (hole_rx, hole_ry; 0 for none): the pixels whose centres lie inside, each row's left end included
// and its right end not, as for boxes. False when no pixel centre (of any row) lies inside.
bool fill_exact_round(const dPOINT& c, double rx, double ry, double hole_rx, double hole_ry);
// A stroke between the raster positions a and b with a round pen of half axes rx, ry (pixels): the
// pixels whose centres its outline holds, by the same rule. False when none (of the raster's rows).
bool fill_exact_stroke(const dPOINT& a, const dPOINT& b, double rx, double ry);
// A stroke of an upright w x h box (pixels) between a and b: the box from end to end, or the hexagon
// it sweeps; the pixels whose centres it holds, by the rule of the polygon fill. False when none.
bool fill_exact_box_stroke(const dPOINT& a, const dPOINT& b, double w, double h);
// The pixel size of the bucket's aperture, set by the choosers.
extern PIXEL_SIZE current_aperture_pixels;

// The pen of arcs and routing paths.
extern ARC_PEN current_arc_pen;
// A round pen of the diameter (database units) at the current scales; thick (drawn as its stroke)
// whenever a trace of that size would be.
void set_round_pen(int32_t diameter);
void set_thin_pen();

// The arm of the cursor cross in pixels (its half width and half height): the polygon
// pseudo-aperture's X marker is sized from it.
extern int32_t cursor_arm_half_width;
extern int32_t cursor_arm_half_height;

// The routine of a flash bucket for the current aperture (`set_current_aperture` done by the
// chooser); it draws the flash of `current_el_handle`.
ELEMENT_FN choose_pad_routine();
// Relative origin = the flash's raster position, then the chosen pad routine.
bool draw_flash();
// The routine of a bucket of type 1 traces, 2 arcs, 3 polygons, 4 routing paths; null when the type
// is not shown.
ELEMENT_FN choose_element_routine(uint8_t type);
// The chooser handed to the level walk (`walk_sublayer`, which makes the bucket's aperture current
// first): the routine of the bucket's type (pads or the others), after the pass's element step.
ELEMENT_FN choose_routine(uint8_t bucket_type);

// The pass's element step, run once per bucket before its elements (an upward call into the render
// pass, which installs it); for_others is false for flash buckets.
extern void (*element_step_hook)(bool for_others);
// Called for every routing path drawn (the path navigation list); may be null.
extern void (*routing_path_drawn_hook)(const pkPOLY_D& path);

// One custom aperture primitive record around the relative origin, in the current raster mode.
// Throws RENDER_ABORT for an unknown or truncated record: the pass cannot draw the aperture.
void draw_primitive(const uint8_t* record, size_t available);

// The arc of `current_el_handle` with the current pen (see draw_arc_with_pen).
bool draw_arc_element();
// A trace from (x1, y1) to (x2, y2) (world) with the current aperture and its pixel size.
bool draw_trace(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A trace between raster points a and b with an aperture of pixel size p, rectangular or round;
// dx, dy are its world deltas (they pick the straight cases and the body's offset).
void draw_trace_between(lPOINT a, lPOINT b, int64_t dx, int64_t dy, const PIXEL_SIZE& p, bool rectangular);
// An arc record (centre absolute, ends relative to it and in clockwise order, world units) with the
// current pen. A thick pen sets the pixels whose centres lie within half the pen of the arc, by the
// rule of traces, so that an arc is as thick as a trace of its aperture; one that holds no pixel
// centre, and a thin pen, draw the arc's one-pixel line (a dot when it shrinks to one pixel).
void draw_arc_with_pen(const ARC_WORDS& arc);
// The body of a thick segment between two raster points with the pen offset (ox, oy); false when
// nothing or only a one-pixel line was drawn.
bool draw_segment_body(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ox, int32_t oy);
// Fills (or, with outlined, outlines) a polygon group given in world coordinates.
bool draw_polygon_group(const lPOLYGROUP& group, bool outlined);
// Fills rings in raster doubles (pixel centres at whole numbers) by the even-odd rule: the pixels
// whose centres lie inside, an edge's upper and left side included and its lower and right side not,
// so that shapes which meet share no pixel. False when no pixel centre lies inside.
bool fill_raster_rings(const std::vector<std::vector<dPOINT>>& rings);
// The outline of a closed ring of raster points with the line routine's pixels, each pixel once
// (corners too), so that an outline drawn in XOR keeps its corners.
void outline_closed_ring(const std::vector<lPOINT>& points);

// The boxes of the step-and-repeat copies of a bucket list (blocks shown as boxes).
bool draw_block_boxes(BUCKET_HEAD* list);

// Frees the stamp data of the current custom aperture (the render pass's end).
void free_stamp_data();

// The exception that ends a pass from inside a rasteriser (a primitive that cannot be drawn, a stamp
// plane that cannot be allocated). The render pass catches it like its own abort.
struct RENDER_ABORT {
  int reason = 0;
};
