/*
 * Writes uncompressed bitmap files from one-bit planes or 32-bit pixels. Both public writers hand
 * write_bmp a function that fills one row; write_bmp puts out the headers, asks for the rows from
 * the last to the first and commits the file at the end. Only one row is buffered at a time. On
 * failure the result is false.
 */
#include "view/bmp_writer.h"

#include <cerrno>
#include <cmath>
#include <functional>

#include "utility/le_codec.h"
#include "utility/replace_file.h"

namespace {

constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"
constexpr uint32_t BI_RGB = 0;
// The file header stores the size in 32 bits.
constexpr uint64_t largest_file = 0xFFFFFFFFu;

// One bit gives 2 entries and eight bits 256; 24-bit pixels carry their colour themselves and have
// no table.
uint32_t colour_entries(uint16_t bit_count) { return bit_count <= 8 ? 1u << bit_count : 0u; }

using ROW_FILLER = std::function<void(uint32_t row, uint8_t* out)>;

// Streams the rows bottom-up through one padded row buffer, so that a large frame is never held twice.
bool write_bmp(const std::string& path, uint32_t width, uint32_t height, uint16_t bit_count, double dpi,
               const ROW_FILLER& fill_row) {
  const std::vector<uint8_t> headers = bmp_headers(width, height, bit_count, dpi);
  if (headers.empty()) {
    // No system call has failed here, so errno is set by hand to give the caller a reason.
    errno = EFBIG;
    return false;
  }
  REPLACING_FILE file;
  if (!file.open(path)) return false;
  // The buffer starts zeroed and the fillers write pixel bytes only, so the padding at the end
  // stays zero in every row.
  std::vector<uint8_t> row(bmp_row_bytes(width, bit_count), 0);
  if (!file.write(headers.data(), headers.size())) return false;
  // Testing before the decrement lets the unsigned counter run from height - 1 down to 0 and makes
  // a height of 0 write no rows.
  for (uint32_t y = height; y-- > 0;) {
    fill_row(y, row.data());
    if (!file.write(row.data(), row.size())) return false;
  }
  return file.commit();
}

}  // namespace

// Rows are padded to four bytes: 33 one-bit pixels take 8 bytes, and 5 pixels of 24 bits take 16
// for 15 used. Widening first keeps the product from overflowing 32 bits.
uint64_t bmp_row_bytes(uint32_t width, uint16_t bit_count) { return (uint64_t{width} * bit_count + 31) / 32 * 4; }

// 300 dots per inch become 11811 per metre. Zero, negative, infinite or NaN input gives 0, and a
// result too large for the field is held at its maximum.
uint32_t bmp_pels_per_metre(double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi)) return 0;
  const double pels = std::nearbyint(dpi / 0.0254);
  return pels >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(pels);
}

// An empty result means the picture does not fit the format; write_bmp turns that into a failure
// before opening the file.
std::vector<uint8_t> bmp_headers(uint32_t width, uint32_t height, uint16_t bit_count, double dpi) {
  const uint32_t table_bytes = colour_entries(bit_count) * BMP_COLOUR_ENTRY_SIZE;
  const uint32_t offset = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + table_bytes;
  const uint64_t image_bytes = bmp_row_bytes(width, bit_count) * height;
  // Widths and heights are signed in the info header.
  if (width > INT32_MAX || height > INT32_MAX || offset + image_bytes > largest_file) return {};
  std::vector<uint8_t> b;
  b.reserve(offset);
  le::append_u16(b, BMP_SIGNATURE);
  le::append_u32(b, static_cast<uint32_t>(offset + image_bytes));
  le::append_u16(b, 0);
  le::append_u16(b, 0);
  le::append_u32(b, offset);
  le::append_u32(b, BMP_INFO_HEADER_SIZE);
  le::append_i32(b, static_cast<int32_t>(width));
  // A positive height declares the rows bottom-up, which is the order write_bmp sends them in.
  le::append_i32(b, static_cast<int32_t>(height));
  le::append_u16(b, 1);
  le::append_u16(b, bit_count);
  le::append_u32(b, BI_RGB);
  le::append_u32(b, static_cast<uint32_t>(image_bytes));
  const uint32_t pels = bmp_pels_per_metre(dpi);
  le::append_u32(b, pels);
  le::append_u32(b, pels);
  le::append_u32(b, 0);  // colours used: all of the table
  le::append_u32(b, 0);  // colours important: all
  // Grey ramp: for one bit black then white, entries stored blue, green, red, reserved.
  const uint32_t entries = colour_entries(bit_count);
  for (uint32_t i = 0; i < entries; ++i) {
    // Spreads the entries evenly from 0 to 255: with 16 entries each step is 17. The test avoids
    // dividing by zero.
    const uint8_t level = static_cast<uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
    b.insert(b.end(), {level, level, level, 0});
  }
  return b;
}

// The stride counts bytes and must cover the width. A set bit selects table entry 1, white, unless
// invert flips it.
bool write_bmp_bits(const std::string& path, const uint8_t* bits, uint32_t width, uint32_t height, size_t stride,
                    double dpi, bool invert) {
  const size_t used_bytes = (size_t{width} + 7) / 8;
  const uint8_t flip = invert ? 0xFF : 0x00;
  // Bits past the width in the last byte are cleared, so a file compares equal whatever the plane held.
  const uint8_t last_mask = static_cast<uint8_t>(0xFF00u >> (width % 8 == 0 ? 8 : width % 8));
  // For a width of 10, two bytes are used and the last is masked with 0xC0. The mask comes after
  // the flip, which would otherwise turn the unused bits into ones.
  return write_bmp(path, width, height, 1, dpi, [&](uint32_t y, uint8_t* out) {
    const uint8_t* in = bits + size_t{y} * stride;
    for (size_t i = 0; i < used_bytes; ++i) out[i] = static_cast<uint8_t>(in[i] ^ flip);
    if (used_bytes > 0) out[used_bytes - 1] &= last_mask;
  });
}

// The stride counts pixels here, not bytes as in write_bmp_bits.
bool write_bmp_rgb32(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height, size_t stride,
                     double dpi) {
  return write_bmp(path, width, height, 24, dpi, [&](uint32_t y, uint8_t* out) {
    const uint32_t* in = pixels + size_t{y} * stride;
    for (uint32_t x = 0; x < width; ++x, out += 3) {
      // Bitmap order is blue, green, red, from the lowest byte up; the top byte is left out.
      out[0] = static_cast<uint8_t>(in[x]);
      out[1] = static_cast<uint8_t>(in[x] >> 8);
      out[2] = static_cast<uint8_t>(in[x] >> 16);
    }
  });
}
