#include "view/png_writer.h"

#include <zlib.h>

#include <memory>
#include <vector>

#include "utility/replace_file.h"

namespace {

void put_be32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

void put_chunk(std::string& out, const char type[4], const std::string& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t type_at = out.size();
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + type_at), static_cast<uInt>(4 + data.size()));
  put_be32(out, static_cast<uint32_t>(crc));
}

struct DEFLATE_END {
  void operator()(z_stream* s) const {
    deflateEnd(s);
    delete s;
  }
};

// Compresses the filtered rows (filter byte 0, then the row) one row at a time, so that a large
// picture never needs a second full copy in memory.
bool deflate_rows(uint32_t width, uint32_t height, const PNG_ROW_SOURCE& rows, std::string& idat) {
  auto owned = std::make_unique<z_stream>();
  if (deflateInit(owned.get(), 6) != Z_OK) return false;
  std::unique_ptr<z_stream, DEFLATE_END> stream(owned.release());
  std::vector<uint8_t> line(1 + static_cast<size_t>(width) * 3);
  std::vector<uint8_t> chunk(1 << 16);
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    if (!last) {
      line[0] = 0;
      rows(y, line.data() + 1);
      stream->next_in = line.data();
      stream->avail_in = static_cast<uInt>(line.size());
    }
    int status = Z_OK;
    do {
      stream->next_out = chunk.data();
      stream->avail_out = static_cast<uInt>(chunk.size());
      status = deflate(stream.get(), last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) return false;
      idat.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - stream->avail_out);
    } while (stream->avail_out == 0 || (last && status != Z_STREAM_END));
  }
  return true;
}

}  // namespace

std::string encode_png(uint32_t width, uint32_t height, const PNG_ROW_SOURCE& rows) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFF / 3 || height > 0x7FFFFFFF) return {};
  std::string idat;
  if (!deflate_rows(width, height, rows, idat)) return {};
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_be32(header, width);
  put_be32(header, height);
  header += '\x08';  // bit depth
  header += '\x02';  // colour type: RGB
  header.append(3, '\0');
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", idat);
  put_chunk(out, "IEND", {});
  return out;
}

std::string encode_png_rgb32(const uint32_t* pixels, uint32_t width, uint32_t height, size_t stride) {
  return encode_png(width, height, [&](uint32_t row, uint8_t* rgb) {
    const uint32_t* p = pixels + row * stride;
    for (uint32_t x = 0; x < width; ++x, rgb += 3) {
      rgb[0] = static_cast<uint8_t>(p[x] >> 16);
      rgb[1] = static_cast<uint8_t>(p[x] >> 8);
      rgb[2] = static_cast<uint8_t>(p[x]);
    }
  });
}

std::string encode_png_bits(const uint8_t* bits, uint32_t width, uint32_t height, size_t stride) {
  return encode_png(width, height, [&](uint32_t row, uint8_t* rgb) {
    const uint8_t* p = bits + row * stride;
    for (uint32_t x = 0; x < width; ++x, rgb += 3) {
      const uint8_t v = (p[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
      rgb[0] = rgb[1] = rgb[2] = v;
    }
  });
}

bool write_png_file(const std::string& path, const std::string& png) {
  if (png.empty()) return false;
  REPLACING_FILE file;
  if (!file.open(path)) return false;
  if (!file.write(png.data(), png.size())) return false;
  return file.commit();
}
