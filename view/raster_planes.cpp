/*
 * Holds the renderer's shared one-bit planes and does the byte arithmetic on them: sizing,
 * allocating, combining, widening, inverting and packing rows. A plane is first given its size,
 * which touches no memory, and then gets bits through allocate or clear. Between those steps the
 * recorded size and the held bytes can differ, so the combining loops stop at the smaller of the
 * two. The count of used rows is cached, and code that changes bits must set it back to -1. The
 * content, clear and negative flags are left to the render pass, apart from free_bits, which
 * zeroes the first two.
 */
#include "view/raster_planes.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/str_printf.h"
#include "view/render_target.h"
#include "view/span_back_end.h"
#include "view/transform.h"
#include "view/view_options.h"

RASTER_PLANE element_plane;
RASTER_PLANE layer_plane;
RASTER_PLANE group_plane;
RASTER_PLANE stamp_plane;

namespace {
// Windows raster operation codes: SRCPAINT ORs the source into the destination, SRCINVERT XORs it.
constexpr uint32_t ROP_SRCPAINT_VALUE = 0x00EE0086;
constexpr uint32_t ROP_SRCINVERT_VALUE = 0x00660046;
}  // namespace

uint32_t layer_raster_op = ROP_SRCPAINT_VALUE;

// A span inside one byte takes the AND of both masks: pixels 2 to 5 give 0x3F & 0xFC = 0x3C.
const uint8_t left_fill_mask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const uint8_t right_fill_mask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

namespace {

// Width 100 rounds up to 128, the spare word makes 160 bits, so a row takes 20 bytes.
uint64_t stride_for(uint64_t width) { return ((width + 31) / 32 * 32 + 32) / 8; }

bool plane_is_default(const RASTER_PLANE& p) {
  return !p.bits && p.byte_size == 0 && p.width == 0 && p.height == 0 && p.has_content == 0 && p.is_clear == 0 &&
         p.negative == 0 && p.rows == 0 && p.stride == 0;
}

bool planes_are_default() {
  return plane_is_default(element_plane) && plane_is_default(layer_plane) && plane_is_default(group_plane) &&
         plane_is_default(stamp_plane) && layer_raster_op == ROP_SRCPAINT_VALUE;
}

// The constant exists for its initialiser, which registers the check and the reset during static
// initialisation.
const bool registered = register_process_state("raster planes", planes_are_default, reset_raster_planes);

}  // namespace

void reset_raster_planes() {
  // Assigning a fresh plane also drops width, height, rows and stride, which free_bits would keep.
  for (RASTER_PLANE* p : {&element_plane, &layer_plane, &group_plane, &stamp_plane}) *p = RASTER_PLANE{};
  layer_raster_op = ROP_SRCPAINT_VALUE;
}

namespace {
// What of w x h pixels taking `bytes` passes the limits, named as `what`; empty when nothing does.
std::string size_problem(const char* what, uint64_t w, uint64_t h, uint64_t bytes) {
  if (w <= max_raster_side && h <= max_raster_side && bytes <= raster_memory_cap) return {};
  return str_printf(
      "A %s of %llu x %llu pixels (%llu bytes) is too large to draw.\nThe limit is %u pixels a side and %llu bytes.",
      what, static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
      static_cast<unsigned long long>(bytes), max_raster_side, static_cast<unsigned long long>(raster_memory_cap));
}
}  // namespace

// At 65535 pixels a side a raster takes 8196 * 65535 = 537,124,860 bytes, below the cap, so here
// the side limit decides.
std::string raster_size_problem(uint64_t w, uint64_t h) { return size_problem("raster", w, h, stride_for(w) * h); }

// The cap itself still passes: 16384 x 16384 pixels take exactly 2^30 bytes.
std::string picture_size_problem(uint64_t w, uint64_t h) { return size_problem("picture", w, h, w * h * 4); }

bool refuse_size_problem(const std::string& problem) {
  if (problem.empty()) return true;
  show_error_number(42, problem.c_str());
  return false;
}

// Leaves the bits, their allocated size and the cached row count as they were.
void RASTER_PLANE::set_size(uint32_t w, uint32_t h) {
  width = w;
  height = rows = h;
  rounded_width = static_cast<uint32_t>((uint64_t{w} + 31) / 32 * 32);
  stride = static_cast<uint32_t>(stride_for(w));
  byte_size = uint64_t{rows} * stride;
}

bool RASTER_PLANE::allocate() {
  // Worked out again because free_bits zeroes the byte size but keeps rows and stride.
  byte_size = uint64_t{rows} * stride;
  // The old bits go first, so both buffers are never held at once; a refused size therefore leaves
  // the plane without bits.
  bits.reset();
  if (!refuse_size_problem(raster_size_problem(width, height))) return false;
  allocated_size = 0;
  // The new bytes are uninitialised; a caller that needs an empty plane must clear it.
  bits.reset(new (std::nothrow) uint8_t[byte_size + 4]);
  if (!bits) return false;
  allocated_size = byte_size + 4;
  used_row_count = -1;
  return true;
}

bool RASTER_PLANE::clear() {
  // A buffer larger than the present size is kept and zeroed whole.
  if ((!bits || allocated_size < byte_size + 4) && !allocate()) return false;
  std::memset(bits.get(), 0, allocated_size);
  used_row_count = -1;
  return true;
}

void RASTER_PLANE::reset() {
  if (bits) std::memset(bits.get(), 0, allocated_size);
  used_row_count = -1;
}

void RASTER_PLANE::free_bits() {
  bits.reset();
  byte_size = 0;
  allocated_size = 0;
  has_content = 0;
  is_clear = 0;
  used_row_count = -1;
}

// Exchanges buffers without copying pixels. A plane without bits takes over the other's
// dimensions; when both hold bits each keeps its own, so the two should have the same layout. The
// other plane keeps its size even if it ends without bits, which lets clear allocate it again.
void RASTER_PLANE::swap_bits(RASTER_PLANE& other) {
  if (!bits) {
    width = other.width;
    height = other.height;
    rounded_width = other.rounded_width;
    rows = other.rows;
    stride = other.stride;
    byte_size = other.byte_size;
  }
  bits.swap(other.bits);
  std::swap(allocated_size, other.allocated_size);
  used_row_count = other.used_row_count = -1;
}

// Works byte by byte without regard to rows, so pixels line up only when both strides are equal.
void RASTER_PLANE::or_from(const RASTER_PLANE& other) {
  if (!bits || !other.bits) return;
  const uint64_t n = std::min(bytes_available(), other.bytes_available());
  uint8_t* d = bits.get();
  const uint8_t* s = other.bits.get();
  for (uint64_t i = 0; i < n; ++i) d[i] |= s[i];
  used_row_count = -1;
}

// Erases the other plane's set pixels from this one: 0xF0 with 0x30 leaves 0xC0.
void RASTER_PLANE::and_not_from(const RASTER_PLANE& other) {
  if (!bits || !other.bits) return;
  const uint64_t n = std::min(bytes_available(), other.bytes_available());
  uint8_t* d = bits.get();
  const uint8_t* s = other.bits.get();
  for (uint64_t i = 0; i < n; ++i) d[i] &= static_cast<uint8_t>(~s[i]);
  used_row_count = -1;
}

void RASTER_PLANE::dilate_into(RASTER_PLANE& out) const {
  if (!bits || !out.bits || stride == 0 || out.stride != stride) return;
  const uint64_t rows_held = std::min(bytes_available(), out.bytes_available()) / stride;
  // Each row widened by a pixel to both sides (the leftmost pixel is a byte's high bit).
  const auto widened = [this](uint64_t y, std::vector<uint8_t>& into) {
    const uint8_t* r = bits.get() + y * stride;
    for (uint32_t i = 0; i < stride; ++i) {
      // The neighbouring byte supplies the pixel that crosses the byte edge; within one byte 0x10
      // widens to 0x38.
      const uint8_t to_right = static_cast<uint8_t>((r[i] >> 1) | (i > 0 ? r[i - 1] << 7 : 0));
      const uint8_t to_left = static_cast<uint8_t>((r[i] << 1) | (i + 1 < stride ? r[i + 1] >> 7 : 0));
      into[i] = static_cast<uint8_t>(r[i] | to_right | to_left);
    }
  };
  std::vector<uint8_t> above(stride, 0), here(stride, 0), below(stride, 0);
  if (rows_held > 0) widened(0, here);
  for (uint64_t y = 0; y < rows_held; ++y) {
    if (y + 1 < rows_held) widened(y + 1, below);
    else std::fill(below.begin(), below.end(), 0);
    uint8_t* d = out.bits.get() + y * stride;
    for (uint32_t i = 0; i < stride; ++i) d[i] = static_cast<uint8_t>(above[i] | here[i] | below[i]);
    // The two swaps slide the three-row window down; the oldest row ends in below, to be
    // overwritten next round.
    above.swap(here);
    here.swap(below);
  }
  out.used_row_count = -1;
}

int32_t RASTER_PLANE::used_rows() {
  if (used_row_count >= 0) return used_row_count;
  used_row_count = 0;
  if (!bits || stride == 0) return 0;
  // Whole 32-bit words from the end; the stride is a multiple of 4, so a word never spans two rows.
  const uint64_t words = bytes_available() / 4;
  for (uint64_t i = words; i-- > 0;) {
    uint32_t word;
    std::memcpy(&word, bits.get() + i * 4, 4);
    if (word != 0) {
      // With a stride of 20, word 12 starts at byte 48, which lies in row 2, so three rows are
      // used.
      used_row_count = static_cast<int32_t>(i * 4 / stride + 1);
      break;
    }
  }
  return used_row_count;
}

int32_t RASTER_PLANE::stipple(const uint16_t pattern[8]) {
  const int32_t used = used_rows();
  // set_size keeps a cached count, so the count may belong to an earlier size and reach past the
  // bits.
  if (uint64_t{static_cast<uint32_t>(used)} * stride > bytes_available()) return used;
  for (int32_t r = 0; r < used; ++r) {
    const uint8_t mask = static_cast<uint8_t>(pattern[r % 8] & 0xFF);
    uint8_t* p = row(static_cast<uint32_t>(r));
    for (uint32_t i = 0; i < stride; ++i) p[i] &= mask;
  }
  // The mask may have emptied the last used rows, so they must be counted again.
  used_row_count = -1;
  return used;
}

void RASTER_PLANE::invert_width() {
  if (!bits || byte_size > allocated_size) return;
  const uint32_t whole = width / 8, rest = width % 8;
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* p = row(y);
    for (uint32_t i = 0; i < whole; ++i) p[i] = static_cast<uint8_t>(~p[i]);
    // Flips only the pixels inside the width: at width 100, 12 whole bytes and then 0xF0 of the
    // next. The padding stays unchanged, so it adds no used rows.
    if (rest) p[whole] ^= right_fill_mask[rest - 1];
  }
  used_row_count = -1;
}

// Unlike invert_width, this also flips the padding and the spare word of each row.
void RASTER_PLANE::invert_all() {
  const uint64_t n = bytes_available();
  for (uint64_t i = 0; i < n; ++i) bits[i] = static_cast<uint8_t>(~bits[i]);
  used_row_count = -1;
}

void RASTER_PLANE::repack(uint32_t alignment_bits) {
  if (alignment_bits == 0) return;
  // Leaves out the spare word: width 100 aligned to 32 bits goes from a stride of 20 to 16.
  const uint64_t aligned = (uint64_t{width} + alignment_bits - 1) / alignment_bits * alignment_bits;
  const uint32_t new_stride = static_cast<uint32_t>(aligned / 8);
  if (new_stride == stride) return;
  if (bits && byte_size <= allocated_size) {
    // Rows only move towards the start (the new stride is never larger), row 0 first.
    for (uint32_t y = 1; y < rows; ++y)
      std::memmove(bits.get() + uint64_t{y} * new_stride, bits.get() + uint64_t{y} * stride, new_stride);
  }
  stride = new_stride;
  byte_size = uint64_t{rows} * stride;
  used_row_count = -1;
}

void prepare_raster(RASTER_PLANE& plane, uint32_t w, uint32_t h, uint32_t limit_mb) {
  plane.set_size(w, h);
  if (limit_mb != 0 && plane.byte_size > uint64_t{limit_mb} << 20) {
    // A megabyte holds 8 * 1024 * 1024 pixels, so a limit of 2 gives a side of 4 * 1024 = 4096,
    // counting pixel bits alone. The original proportions are lost.
    const uint32_t side = static_cast<uint32_t>(std::nearbyint(std::sqrt(limit_mb * 8.0) * 1024));
    plane.set_size(side, side);
  }
  // The transform takes the last pixel's index, not the count, hence the 1 taken off each side.
  set_screen_size(static_cast<int32_t>(plane.width) - 1, static_cast<int32_t>(plane.height) - 1);
}

void prepare_view_raster() {
  layer_raster_op = view_options.draw_layer_colors_with_xor ? ROP_SRCINVERT_VALUE : ROP_SRCPAINT_VALUE;
  set_raster_mode(0);
  const SCREEN_TRANSFORM& st = screen_transform;
  // The view keeps W and H at least 1; a raster never has fewer than one pixel a side.
  prepare_raster(element_plane, static_cast<uint32_t>(std::max(st.W, 0)) + 1,
                 static_cast<uint32_t>(std::max(st.H, 0)) + 1, 0);
}
