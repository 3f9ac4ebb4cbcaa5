#pragma once
// Windows bitmap files through our own little-endian field writer: the file header, the info header,
// a colour table for pictures of up to 256 colours and uncompressed rows, bottom row first, each
// padded to four bytes. One-bit pictures come from a raster plane, 24-bit ones from an RGB32 image.
// Files are written through a temporary file renamed over the target.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint32_t BMP_COLOUR_ENTRY_SIZE = 4;

// Bytes of one stored row of width pixels at bit_count bits, padded to four bytes.
uint64_t bmp_row_bytes(uint32_t width, uint16_t bit_count);
// Pixels per metre of a resolution in dots per inch: rint(dpi / 0.0254); 0 for no resolution.
uint32_t bmp_pels_per_metre(double dpi);
// The file header, info header and colour table of a width x height picture (bit count 1 or 24);
// dpi 0 leaves the resolution fields 0. Empty when the file would pass 4 GB.
std::vector<uint8_t> bmp_headers(uint32_t width, uint32_t height, uint16_t bit_count, double dpi);

// A one-bit raster (most significant bit leftmost, stride bytes a row, top row first): set bits
// white (colour-table entry 1), clear bits black; invert swaps them (Black on White). False, with
// errno set, when the file cannot be written; the target is then untouched.
bool write_bmp_bits(const std::string& path, const uint8_t* bits, uint32_t width, uint32_t height, size_t stride,
                    double dpi, bool invert);
// Pixels of 0xAARRGGBB, stride in pixels, top row first, as 24-bit colour without a colour table.
bool write_bmp_rgb32(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height, size_t stride,
                     double dpi);
