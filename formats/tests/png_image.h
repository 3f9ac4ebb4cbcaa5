#pragma once
// A small PNG decoder for the render comparisons with gerbv: 8-bit RGB or RGBA, non-interlaced,
// reduced to one grey byte per pixel (the red channel).

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace png_test {

struct IMAGE {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> grey;  // one byte per pixel
};

inline uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// 8-bit RGB or RGBA PNG, non-interlaced: enough for gerbv's pictures.
inline bool decode_png(const std::string& file, IMAGE& out) {
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string idat;
  int channels = 0;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = be32(file, at);
    const std::string type = file.substr(at + 4, 4);
    if (at + 12 + length > file.size()) return false;
    if (type == "IHDR") {
      out.width = be32(file, at + 8);
      out.height = be32(file, at + 12);
      const int depth = static_cast<uint8_t>(file[at + 16]), colour = static_cast<uint8_t>(file[at + 17]);
      if (depth != 8 || file[at + 20] != 0) return false;
      channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
      if (!channels || out.width > 20000 || out.height > 20000) return false;
    } else if (type == "IDAT") {
      idat += file.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const size_t stride = static_cast<size_t>(out.width) * channels;
  std::vector<uint8_t> raw((stride + 1) * out.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      raw_size != raw.size())
    return false;
  std::vector<uint8_t> prev(stride, 0), row(stride);
  out.grey.resize(static_cast<size_t>(out.width) * out.height);
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* line = raw.data() + y * (stride + 1);
    const int filter = line[0];
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0, b = prev[i],
                c = i >= static_cast<size_t>(channels) ? prev[i - channels] : 0;
      int v = line[1 + i];
      switch (filter) {
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: break;
      }
      row[i] = static_cast<uint8_t>(v);
    }
    for (uint32_t x = 0; x < out.width; ++x) out.grey[y * out.width + x] = row[x * channels];
    prev = row;
  }
  return true;
}

}  // namespace png_test
