#include "view/raster_planes.h"

RASTER_PLANE element_plane;
RASTER_PLANE layer_plane;
RASTER_PLANE group_plane;
RASTER_PLANE stamp_plane;
uint32_t layer_raster_op = 0x00EE0086;

const uint8_t left_fill_mask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const uint8_t right_fill_mask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

void RASTER_PLANE::set_size(uint32_t, uint32_t) {}
bool RASTER_PLANE::allocate() { return false; }
bool RASTER_PLANE::clear() { return false; }
void RASTER_PLANE::reset() {}
void RASTER_PLANE::free_bits() {}
void RASTER_PLANE::swap_bits(RASTER_PLANE&) {}
void RASTER_PLANE::or_from(const RASTER_PLANE&) {}
void RASTER_PLANE::and_not_from(const RASTER_PLANE&) {}
int32_t RASTER_PLANE::used_rows() { return 0; }
int32_t RASTER_PLANE::stipple(const uint16_t*) { return 0; }
void RASTER_PLANE::invert_width() {}
void RASTER_PLANE::invert_all() {}
void RASTER_PLANE::repack(uint32_t) {}
std::string raster_size_problem(uint64_t, uint64_t) { return {}; }
void prepare_raster(RASTER_PLANE&, uint32_t, uint32_t, uint32_t) {}
void prepare_view_raster() {}
void reset_raster_planes() {}
