#pragma once
// The target of every raster routine: the raster mode with its span and line routines, the colour
// state of the composition, and the RGB32 image that colour output and XOR drawing go to (or none).

#include <cstdint>
#include <memory>
#include <vector>

// Colours are stored as the system stores them: 0x00BBGGRR.
using COLORREF = uint32_t;

// A 32-bit image, 0xFFRRGGBB per pixel, rows top to bottom.
struct RGB32_IMAGE {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;

  RGB32_IMAGE() = default;
  RGB32_IMAGE(int32_t w, int32_t h, uint32_t fill = 0xFF000000u)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  uint32_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The colour as an opaque RGB32 pixel.
constexpr uint32_t colorref_to_rgb32(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

using SPAN_ROUTINE = void (*)(int32_t y, int32_t x1, int32_t x2);
using LINE_ROUTINE = void (*)();

struct RENDER_TARGET {
  RGB32_IMAGE* image = nullptr;
  std::unique_ptr<RGB32_IMAGE> owned_image;  // set when the target owns the image
  COLORREF current_colour = 0;               // background colour: what set bits are painted with
  uint8_t active = 0;                        // composed planes are copied to the image in colour
  uint8_t render_flags = 0;
  int32_t raster_mode = 0;
  SPAN_ROUTINE span = nullptr;
  SPAN_ROUTINE base_span = nullptr;
  LINE_ROUTINE line = nullptr;
  // The XOR pen of mode 4: pixels drawn are XORed with it (alpha untouched).
  COLORREF xor_pen = 0xFFFFFF;
  // The brush of fill_polygons_gdi and paint_negative_background: a colour and, optionally, an
  // 8 x 8 pattern (bit 7 of row 0 is the top-left pixel); pixels of clear pattern bits stay.
  COLORREF brush_colour = 0;
  bool brush_patterned = false;
  uint8_t brush_pattern[8] = {};
  // The brush XORs its colour into the pixels instead of painting them (overlays drawn twice vanish).
  bool brush_xor = false;

  // Replaces the image (deleting an owned one); owns makes the target delete it later.
  void attach(RGB32_IMAGE* new_image, bool owns);
  void attach(std::unique_ptr<RGB32_IMAGE> new_image);
  void release_dc();
  void reset_colour();
  // An X marker of half sizes dx, dy through the current line routine; false when its box misses
  // the raster.
  bool draw_x(int32_t x, int32_t y, int32_t dx, int32_t dy);
};
extern RENDER_TARGET render_target;

// The target back to no image, mode 0 and its routines.
void reset_render_target();
