#include "view/span_back_end.h"

CURRENT_LINE current_line;

int set_raster_mode(int) { return 0; }
void span_element_set(int32_t, int32_t, int32_t) {}
void span_stamp_set(int32_t, int32_t, int32_t) {}
void span_stamp_clear(int32_t, int32_t, int32_t) {}
void span_target_xor(int32_t, int32_t, int32_t) {}
void line_element() {}
void line_through_span() {}
void line_target_xor() {}
void draw_line(int32_t, int32_t, int32_t, int32_t) {}
bool clip_current_line() { return false; }
void set_pixel(int32_t, int32_t) {}
void vertical_run(int32_t, int32_t, int32_t) {}
void span_clipped(int32_t, int32_t, int32_t) {}
void fill_rect(int32_t, int32_t, int32_t, int32_t) {}
void fill_raster_rect(int32_t, int32_t, int32_t, int32_t) {}
