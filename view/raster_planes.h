#pragma once
// One-bit raster planes in the row layout of a monochrome bitmap: the most significant bit of a byte
// is the leftmost pixel, and every row has one spare 32-bit word after the width rounded up to 32
// pixels. Sizes are 64-bit; a plane over max_raster_side pixels a side (the line routine's run
// slices count in 16 bits) or over the memory cap is refused with a message naming its size.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

constexpr uint32_t max_raster_side = 65535;
// Bytes one plane may take.
constexpr uint64_t raster_memory_cap = uint64_t{1} << 30;

struct RASTER_PLANE {
  std::unique_ptr<uint8_t[]> bits;
  uint64_t byte_size = 0;  // rows * stride
  uint32_t width = 0, height = 0;
  uint8_t has_content = 0, is_clear = 0, negative = 0;
  uint32_t rounded_width = 0;  // width rounded up to 32
  uint32_t rows = 0;
  uint32_t stride = 0;          // (rounded width + 32) / 8
  int32_t used_row_count = -1;  // -1: not counted
  // Bytes the bits hold. A plane resized after its allocation keeps its old bits until the next
  // allocate or clear; nothing reads or writes past them meanwhile.
  uint64_t allocated_size = 0;

  void set_size(uint32_t w, uint32_t h);
  // Frees the old bits and allocates byte size + 4 bytes; false (with the message) when the size is
  // refused or memory runs out.
  bool allocate();
  // Zeroes the bits, allocating them first when there are none or they are smaller than the size.
  bool clear();
  void reset();
  void free_bits();
  void swap_bits(RASTER_PLANE& other);
  void or_from(const RASTER_PLANE& other);
  void and_not_from(const RASTER_PLANE& other);
  // Every set pixel and its eight neighbours into out, which holds bits of this plane's size (its
  // former bits are replaced).
  void dilate_into(RASTER_PLANE& out) const;
  int32_t used_rows();
  // ANDs each used row with pattern row (r mod 8) (low byte); returns the used rows.
  int32_t stipple(const uint16_t pattern[8]);
  void invert_width();
  void invert_all();
  void repack(uint32_t alignment_bits);
  // The byte size, or fewer when the bits are smaller.
  uint64_t bytes_available() const { return bits ? std::min(byte_size, allocated_size) : 0; }

  uint8_t* row(uint32_t y) { return bits.get() + uint64_t{y} * stride; }
  const uint8_t* row(uint32_t y) const { return bits.get() + uint64_t{y} * stride; }
  bool pixel(uint32_t x, uint32_t y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

// The renderer's four planes.
extern RASTER_PLANE element_plane;
extern RASTER_PLANE layer_plane;
extern RASTER_PLANE group_plane;
extern RASTER_PLANE stamp_plane;

// Span masks by x mod 8: the pixel and those right of it, the pixel and those left of it.
extern const uint8_t left_fill_mask[8];
extern const uint8_t right_fill_mask[8];

// Empty when a plane of w x h pixels may be made, else the message naming its size.
std::string raster_size_problem(uint64_t w, uint64_t h);
// Likewise for a colour picture of w x h pixels, four bytes each, under the same memory cap.
std::string picture_size_problem(uint64_t w, uint64_t h);
// True when there is no problem; else the problem as error 42 (the size refused by its bound), false.
bool refuse_size_problem(const std::string& problem);

// Sizes the plane, squares it under the memory limit (megabytes, 0 none) and points the transform's
// raster size at it.
void prepare_raster(RASTER_PLANE& plane, uint32_t w, uint32_t h, uint32_t limit_mb);
// The view's raster before a paint: the layer raster operation, mode 0, the element plane sized to
// (W + 1) x (H + 1).
void prepare_view_raster();
// The raster operation the layer planes are copied to the view with (SRCPAINT or SRCINVERT).
extern uint32_t layer_raster_op;

// All planes freed and the layer raster operation back to its start.
void reset_raster_planes();
