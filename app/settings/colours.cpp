#include "app/settings/colours.h"

const COLORREF builtin_colours[COLOUR_COUNT] = {0x000000, 0x8F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F,
                                                0x007F7F, 0x4F4F4F, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                0x0000FF, 0xFF00FF, 0x00FFFF, 0x8080FF, 0x303030};
const uint8_t builtin_layer_cycle[8] = {14, 10, 12, 9, 2, 4, 1, 8};

COLOR_SET::COLOR_SET(int) {}
bool COLOR_SET::apply(int) const { return false; }
COLOR_SET COLOR_SET::read_file(const char*) { return COLOR_SET(-1); }
bool COLOR_SET::write_file(const char*) const { return false; }
COLORREF layer_color(int) { return 0; }
int saved_layer_colour(int) { return 1; }
void install_colour_hooks() {}
