#pragma once
// Golden pictures of the view tests: PNG files in tests/data/goldens, reviewed by eye once and then
// compared pixel by pixel. LUMORA_UPDATE_GOLDEN=1 writes the pictures instead of comparing.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "view/png_writer.h"

namespace golden_png {

inline const std::string directory = std::string(VIEW_TEST_DATA) + "/goldens/";

inline bool updating() { return std::getenv("LUMORA_UPDATE_GOLDEN") != nullptr; }

inline uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint32_t(uint8_t(s[at + 3]));
}

// The pixels (0xRRGGBB, row by row) of an 8-bit RGB PNG whose rows all use filter 0, as our writer
// writes them; empty when the file is not such a PNG.
inline std::vector<std::vector<uint32_t>> read_rows(const std::string& png) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  uint32_t width = 0, height = 0;
  std::string idat;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return {};
    if (type == "IHDR") width = be32(png, at + 8), height = be32(png, at + 12);
    if (type == "IDAT") idat += png.substr(at + 8, length);
    at += 12 + length;
  }
  const size_t row_bytes = 1 + 3 * size_t{width};
  std::string raw(row_bytes * height, '\0');
  uLongf raw_size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      raw_size != raw.size())
    return {};
  std::vector<std::vector<uint32_t>> rows;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(raw.data()) + y * row_bytes;
    if (r[0] != 0) return {};
    std::vector<uint32_t> row;
    for (uint32_t x = 0; x < width; ++x)
      row.push_back((uint32_t(r[1 + 3 * x]) << 16) | (uint32_t(r[2 + 3 * x]) << 8) | r[3 + 3 * x]);
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::vector<std::vector<uint32_t>> read_file(const std::string& name) {
  std::ifstream in(directory + name + ".png", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return read_rows(bytes.str());
}

}  // namespace golden_png
