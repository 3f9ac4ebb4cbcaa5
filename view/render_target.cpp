#include "view/render_target.h"

RENDER_TARGET render_target;

void RENDER_TARGET::attach(RGB32_IMAGE*, bool) {}
void RENDER_TARGET::attach(std::unique_ptr<RGB32_IMAGE>) {}
void RENDER_TARGET::release_dc() {}
void RENDER_TARGET::reset_colour() {}
bool RENDER_TARGET::draw_x(int32_t, int32_t, int32_t, int32_t) { return false; }
void reset_render_target() {}
