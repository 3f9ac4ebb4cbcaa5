#pragma once
// Copies of one-bit planes onto the RGB32 image of the render target, and the target's own fills.

#include <cstdint>
#include <vector>

#include "view/render_target.h"

struct RASTER_PLANE;
struct lPOLYGROUP;

// Raster operations.
constexpr uint32_t ROP_SRCCOPY = 0x00CC0020;
constexpr uint32_t ROP_SRCPAINT = 0x00EE0086;
constexpr uint32_t ROP_SRCINVERT = 0x00660046;
constexpr uint32_t ROP_PATPAINT_OR = 0x00FA0089;  // destination OR pattern
constexpr uint32_t ROP_DSNA = 0x00220326;         // destination AND NOT source

// Copies the plane's used rows to (x, y) of the image: set bits painted with colour (OR, XOR, or
// copied, clear bits then black) or taking the colour's channels away (DSna: white makes black); the
// plane's bits are zeroed afterwards and its row count reset.
// A null image only clears the plane. False for an unknown raster operation.
bool blit_plane(RASTER_PLANE& plane, RGB32_IMAGE* image, uint32_t rop, int32_t x, int32_t y, COLORREF colour);
// ORs the render target's brush over the whole image.
void paint_image_with_brush(RGB32_IMAGE& image);
// With an active target and a negative, non-scratch layer: the whole raster ORed with colour, as an
// 8 x 8 stipple when a pattern is given; the current colour stays.
void paint_negative_background(int layer, COLORREF colour, const uint8_t* pattern);
// Fills each group whose box meets the visible world rectangle with the target's brush.
void fill_polygons_gdi(const std::vector<const lPOLYGROUP*>& groups);
