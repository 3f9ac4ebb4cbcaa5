#pragma once
// A small PNG writer over zlib: 8-bit RGB, non-interlaced, one IDAT stream. camtool render writes
// its pictures with it, so that they can be set beside those of other viewers without Qt.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Fills one row of width × 3 bytes (red, green, blue) for the given row number, top row first.
using PNG_ROW_SOURCE = std::function<void(uint32_t row, uint8_t* rgb)>;

// The whole file in memory; empty when the size is 0 or zlib fails.
std::string encode_png(uint32_t width, uint32_t height, const PNG_ROW_SOURCE& rows);
// Pixels of 0x00RRGGBB, stride in pixels.
std::string encode_png_rgb32(const uint32_t* pixels, uint32_t width, uint32_t height, size_t stride);
// A one-bit raster, most significant bit leftmost, stride in bytes: set bits white, clear bits black.
std::string encode_png_bits(const uint8_t* bits, uint32_t width, uint32_t height, size_t stride);
// Written through a temporary file renamed over the target; false (errno set) on any failure.
bool write_png_file(const std::string& path, const std::string& png);
