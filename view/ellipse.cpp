#include "view/ellipse.h"

void set_ellipse(const PIXEL_SIZE&) {}
void draw_ellipse(int32_t, int32_t, int) {}
int32_t half_width_at(int32_t) { return 0; }
void set_filter_centre(int32_t, int32_t) {}
void set_hole(const PIXEL_SIZE&) {}
bool start_hole(int32_t, int32_t) { return false; }
void restore_base_span() {}
bool draw_arc(const ARC_PEN&) { return false; }
bool draw_arc_words(const ARC_WORDS&, const ARC_PEN&) { return false; }
void draw_ellipse_outline(int32_t, int32_t, int32_t, int32_t) {}
