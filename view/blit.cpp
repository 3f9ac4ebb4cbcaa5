#include "view/blit.h"

bool blit_plane(RASTER_PLANE&, RGB32_IMAGE*, uint32_t, int32_t, int32_t, COLORREF) { return false; }
void paint_image_with_brush(RGB32_IMAGE&) {}
void paint_negative_background(int, COLORREF, const uint8_t*) {}
void fill_polygons_gdi(const std::vector<const lPOLYGROUP*>&) {}
