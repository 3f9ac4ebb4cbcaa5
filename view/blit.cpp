/*
 * Paints onto the RGB32 image in two ways: one-bit planes are blended in by blit_plane, and the
 * render target's brush fills the whole image or a set of polygons. blit_plane picks a blit_rows
 * variant by raster operation and then empties the plane, so each picture can be blitted once.
 * fill_polygons_gdi lends the scan-line fill its own span drawer and view values through globals,
 * and puts the former ones back before it returns.
 */
#include "view/blit.h"

#include <algorithm>

#include "geometry/polygon_group.h"
#include "geometry/scanline_fill.h"
#include "geometry/transform.h"
#include "model/layers.h"
#include "view/raster_planes.h"
#include "view/transform.h"

namespace {

// How one set bit changes a target pixel; clear bits leave it (copy: make it black).
enum class BLEND { OR, XOR, COPY, AND_NOT };

// The mode is a template argument, so the choice per pixel is settled at compile time. The ranges
// clip the plane to the image: at x = -3 plane column 3 is the first one drawn, and at x = 10 an
// image 50 wide ends a plane of 100 at column 39.
template <BLEND MODE>
void blit_rows(const RASTER_PLANE& plane, RGB32_IMAGE& image, int32_t x, int32_t y, int32_t used, uint32_t rgb) {
  const int64_t width = plane.rounded_width;
  const int64_t x_first = std::max<int64_t>(0, -int64_t{x});
  const int64_t x_last = std::min<int64_t>(width, int64_t{image.width} - x) - 1;
  const int64_t r_first = std::max<int64_t>(0, -int64_t{y});
  const int64_t r_last = std::min<int64_t>(used, int64_t{image.height} - y) - 1;
  for (int64_t r = r_first; r <= r_last; ++r) {
    const uint8_t* bits = plane.row(static_cast<uint32_t>(r));
    uint32_t* out = &image.pixels[static_cast<size_t>(r + y) * image.width + x];
    int64_t i = x_first;
    while (i <= x_last) {
      const uint8_t byte = bits[i >> 3];
      // Whole clear bytes are skipped for OR and XOR: most of a picture is empty.
      if (MODE != BLEND::COPY && byte == 0 && (i & 7) == 0 && i + 7 <= x_last) {
        // Skipping requires a byte boundary and all eight pixels within the range. Copy mode must
        // not skip, as its clear bits paint black.
        i += 8;
        continue;
      }
      // The highest bit is the leftmost pixel: column 10 is in byte 1, shifted down by 5.
      const bool set = (byte >> (7 - (i & 7))) & 1;
      if constexpr (MODE == BLEND::OR) {
        if (set) out[i] |= rgb;
      } else if constexpr (MODE == BLEND::XOR) {
        // The mask leaves the pixel's top byte, which holds no colour, unchanged.
        if (set) out[i] ^= rgb & 0x00FFFFFFu;
      } else if constexpr (MODE == BLEND::AND_NOT) {
        if (set) out[i] &= ~(rgb & 0x00FFFFFFu);
      } else {
        out[i] = set ? rgb : 0xFF000000u;
      }
      ++i;
    }
  }
}

// Draws one span, both ends included, for the scan-line fill. The pattern is anchored to the
// image's corner rather than to the span, so neighbouring spans join without a seam and a repeated
// XOR meets the same pixels.
void fill_span_with_brush(int32_t y, int32_t x1, int32_t x2) {
  RGB32_IMAGE* image = render_target.image;
  if (!image || y < 0 || y >= image->height) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, image->width - 1);
  const uint32_t rgb = colorref_to_rgb32(render_target.brush_colour);
  const uint8_t pattern = render_target.brush_patterned ? render_target.brush_pattern[y & 7] : 0xFF;
  uint32_t* row = &image->pixels[static_cast<size_t>(y) * image->width];
  // A span clipped to nothing has x1 above x2, and the loop does not run.
  for (int32_t x = x1; x <= x2; ++x)
    if ((pattern >> (7 - (x & 7))) & 1) row[x] = render_target.brush_xor ? row[x] ^ (rgb & 0x00FFFFFFu) : rgb;
}

}  // namespace

bool blit_plane(RASTER_PLANE& plane, RGB32_IMAGE* image, uint32_t rop, int32_t x, int32_t y, COLORREF colour) {
  // An unknown operation is refused before the plane is touched, so its bits survive.
  if (rop != ROP_SRCPAINT && rop != ROP_SRCINVERT && rop != ROP_SRCCOPY && rop != ROP_DSNA) return false;
  const int32_t used = plane.used_rows();
  // Without used rows there is nothing to blend, and only the row count is reset.
  if (used == 0) {
    plane.used_row_count = -1;
    return true;
  }
  if (image) {
    const uint32_t rgb = colorref_to_rgb32(colour);
    if (rop == ROP_SRCPAINT) blit_rows<BLEND::OR>(plane, *image, x, y, used, rgb);
    else if (rop == ROP_SRCINVERT) blit_rows<BLEND::XOR>(plane, *image, x, y, used, rgb);
    else if (rop == ROP_DSNA) blit_rows<BLEND::AND_NOT>(plane, *image, x, y, used, rgb);
    else blit_rows<BLEND::COPY>(plane, *image, x, y, used, rgb);
  }
  plane.reset();
  return true;
}

// Ignores brush_xor: the brush is always ORed in, with the pixels' top byte left alone.
void paint_image_with_brush(RGB32_IMAGE& image) {
  const uint32_t rgb = colorref_to_rgb32(render_target.brush_colour) & 0x00FFFFFFu;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t pattern = render_target.brush_patterned ? render_target.brush_pattern[y & 7] : 0xFF;
    uint32_t* row = &image.pixels[static_cast<size_t>(y) * image.width];
    for (int32_t x = 0; x < image.width; ++x)
      if ((pattern >> (7 - (x & 7))) & 1) row[x] |= rgb;
  }
}

void paint_negative_background(int layer, COLORREF colour, const uint8_t* pattern) {
  if (!render_target.active || !render_target.image || layer < 1 || layer > 255) return;
  const uint8_t state = layer_attrs[layer].cfg.state;
  if (!(state & LAYER_NEGATIVE) || (state & LAYER_SCRATCH)) return;
  // The XOR setting needs no saving here, since paint_image_with_brush does not look at it.
  const COLORREF saved_colour = render_target.brush_colour;
  const bool saved_patterned = render_target.brush_patterned;
  uint8_t saved_pattern[8];
  std::copy(render_target.brush_pattern, render_target.brush_pattern + 8, saved_pattern);
  render_target.brush_colour = colour;
  render_target.brush_patterned = pattern != nullptr;
  if (pattern) std::copy(pattern, pattern + 8, render_target.brush_pattern);
  paint_image_with_brush(*render_target.image);
  render_target.brush_colour = saved_colour;
  render_target.brush_patterned = saved_patterned;
  std::copy(saved_pattern, saved_pattern + 8, render_target.brush_pattern);
}

void fill_polygons_gdi(const std::vector<const lPOLYGROUP*>& groups) {
  if (!render_target.image) return;
  const SCREEN_TRANSFORM& st = screen_transform;
  // The scan-line fill reads the raster through the view values; they are put back afterwards.
  const auto saved_drawer = raster_span_drawer;
  const int32_t saved_column = raster_last_column, saved_row = raster_last_row;
  const double saved_sx = view_scale_x, saved_sy = view_scale_y;
  const POINT_FN saved_transform = current_point_transform();
  raster_span_drawer = fill_span_with_brush;
  // Last column and row are inclusive: with a view 800 wide, an image of 800 columns ends at 799.
  raster_last_column = std::min(st.W, render_target.image->width - 1);
  raster_last_row = std::min(st.H, render_target.image->height - 1);
  view_scale_x = st.scale_x;
  view_scale_y = st.scale_y;
  // Must be set before the loop, where transform_vertices applies the current point transform.
  set_point_transform(world_to_screen_d);
  for (const lPOLYGROUP* group : groups) {
    if (!group || group->is_degenerate()) continue;
    // The box is tested in world coordinates, before the cost of copying and transforming the
    // group.
    if (!world_box_meets_view(group->polygons->box, 0)) continue;
    // A copy is transformed because the caller's group, such as one of the cached blankout
    // outline, has to keep its world coordinates.
    lPOLYGROUP copy(*group);
    copy.transform_vertices();
    raster_fill_group(copy);
  }
  set_point_transform(saved_transform);
  raster_span_drawer = saved_drawer;
  raster_last_column = saved_column;
  raster_last_row = saved_row;
  view_scale_x = saved_sx;
  view_scale_y = saved_sy;
}
