#pragma once
// The span and line routines of the raster modes, and the small clipped routines built on them.
// Raster pixels of the current transform: x from 0 to W, y from 0 (top) to H.
//
//   mode 0: spans and lines set bits of the element plane
//   mode 1: spans set bits of the stamp plane, lines through the current span routine
//   mode 2: spans clear bits of the stamp plane, lines through the current span routine
//   mode 4: spans and lines XOR the render target's pen into its RGB32 image (overlays)
// Mode 3 is not built: nothing selects it, set_raster_mode treats it as an unknown mode.

#include <cstdint>

#include "view/render_target.h"

// The raster work of the running pass: spans, pixels of lines, stamp rows, outline points and the
// elements and buckets drawn. The render pass bounds it (render_work_limit, the largest value
// outside a pass) and starts it again with each pass.
extern uint64_t render_work;
extern uint64_t render_work_limit;
// Called when the work passes the limit: the pass says so and ends.
[[noreturn]] void render_work_limit_met();
inline void add_render_work(uint64_t units) { render_work += units; }
inline void check_render_work() {
  if (render_work > render_work_limit) render_work_limit_met();
}

struct CURRENT_LINE {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// Filled by callers before the line routine; the clipper rewrites it.
extern CURRENT_LINE current_line;

// Stores the mode and installs its routines (modes 0, 1, 2, 4); any other mode only stores the
// number. Returns the previous mode.
int set_raster_mode(int mode);

// Span routines of the modes; the callers clip (x1 <= x2 within 0..W, y within 0..H).
void span_element_set(int32_t y, int32_t x1, int32_t x2);
void span_stamp_set(int32_t y, int32_t x1, int32_t x2);
void span_stamp_clear(int32_t y, int32_t x1, int32_t x2);
void span_target_xor(int32_t y, int32_t x1, int32_t x2);
// Line routines of the modes (they read and clip current_line).
void line_element();
void line_through_span();
void line_target_xor();

// The current mode's span and line.
inline void draw_span(int32_t y, int32_t x1, int32_t x2) { render_target.span(y, x1, x2); }
void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Clips the current line to (0, 0)-(W, H) in 64 bits; false when it lies outside.
bool clip_current_line();

void set_pixel(int32_t x, int32_t y);
void vertical_run(int32_t n, int32_t x, int32_t y);
void span_clipped(int32_t y, int32_t x1, int32_t x2);
void fill_rect(int32_t y_high, int32_t x1, int32_t y_low, int32_t x2);
void fill_raster_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
