#include "view/edge_walk.h"

POLY_VERTEX* link_ring(POLY_VERTEX* vertices, int) { return vertices; }
void EDGE_WALKER::start(int32_t, int32_t, int32_t, int32_t, bool) {}
void EDGE_WALKER::step() {}
void fill_convex(POLY_VERTEX*) {}
void clip_and_fill(POLY_VERTEX*) {}
void fill_convex_points(const int32_t (*)[2], int) {}
