#pragma once
// Custom apertures on the raster: the primitive list of the bucket's aperture decoded once per
// bucket and taken to raster offsets, drawn into a stamp plane when the stamp fits the raster (then
// ORed in at each flash), else drawn around each flash directly or through a raster-sized stamp.

#include <cstdint>
#include <vector>

#include "model/custom_apertures.h"
#include "model/walks.h"

struct RASTER_PLANE;

// What a prepared stamp was made for: the bucket walked (null: not kept), its aperture, the scales,
// the raster size and whether pads are outlined.
struct CUSTOM_PAD_KEY {
  const void* bucket = nullptr;
  uint32_t aperture = 0;
  double scale_x = 0, scale_y = 0;
  int32_t w = 0, h = 0;
  bool outlined = false;
  bool operator==(const CUSTOM_PAD_KEY&) const = default;
};

// The routine of a stamp prepared in this pass for the key, made current; null when there is none.
ELEMENT_FN prepared_custom_pad_routine(const CUSTOM_PAD_KEY& key);
// The custom-aperture routine for the current aperture and pixel size (hw, hh > 1 on one axis):
// the stamp is prepared here, and kept for the key until the pass ends; the routine draws the
// flash of the current relative origin.
ELEMENT_FN choose_custom_pad_routine(const std::vector<uint8_t>& primitive_list, bool outlined,
                                     const CUSTOM_PAD_KEY& key);

// One decoded primitive around the relative origin in the current raster mode; world_x, world_y is
// the world position of the relative origin (the arcs and contours convert their own points).
// Throws RENDER_ABORT for a type outside 1..10.
void draw_decoded_primitive(const PRIMITIVE& primitive, int32_t world_x, int32_t world_y);
// The outline of one primitive around the relative origin (outlined pads).
void outline_decoded_primitive(const PRIMITIVE& primitive, int32_t world_x, int32_t world_y);

// ORs the source plane's pixels into the destination with the source's pixel (0, 0) at (x, y) of
// the destination, clipped to the destination's width and height.
void or_plane_at(RASTER_PLANE& destination, const RASTER_PLANE& source, int32_t x, int32_t y);
