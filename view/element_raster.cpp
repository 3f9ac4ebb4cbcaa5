#include "view/element_raster.h"

APERTURE_PIXELS current_aperture_pixels;
PEN current_pen;
void (*element_step_hook)(bool for_others) = nullptr;
void (*routing_path_drawn_hook)(const pkPOLY_D& path) = nullptr;

APERTURE_PIXELS aperture_pixel_size(int64_t, int64_t) { return {}; }
void set_round_pen(int32_t) {}
void set_thin_pen() { current_pen = {}; }
ELEMENT_FN choose_pad_routine() { return nullptr; }
bool draw_flash() { return true; }
ELEMENT_FN choose_element_routine(uint8_t) { return nullptr; }
ELEMENT_FN choose_routine(uint8_t) { return nullptr; }
void draw_primitive(const uint8_t*, size_t) {}
bool draw_arc_element() { return true; }
bool draw_trace(int32_t, int32_t, int32_t, int32_t) { return true; }
bool draw_segment_body(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
bool draw_polygon_group(const lPOLYGROUP&, bool) { return true; }
bool draw_block_boxes(BUCKET_HEAD*) { return true; }
void free_stamp_data() {}
