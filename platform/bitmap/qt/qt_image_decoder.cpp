#include "platform/bitmap/qt/qt_image_decoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace platform {

namespace {

// The file's first colour-table entry (blue, green, red) against the decoded table.
bool swapped_two_colour_table(const std::vector<uint8_t>& file, const QImage& image) {
  const QList<QRgb> table = image.colorTable();
  if (table.size() != 2 || file.size() < 18) return false;
  const size_t header_size = file[14] | file[15] << 8 | file[16] << 16 | static_cast<size_t>(file[17]) << 24;
  const size_t at = 14 + header_size;
  if (header_size > file.size() || at + 3 > file.size()) return false;
  const QRgb first = qRgb(file[at + 2], file[at + 1], file[at]);
  return (table[0] & 0xFFFFFFu) != (first & 0xFFFFFFu) && (table[1] & 0xFFFFFFu) == (first & 0xFFFFFFu);
}

}  // namespace

bool QT_IMAGE_DECODER::decode_bmp(const std::vector<uint8_t>& file, int32_t width, int32_t height,
                                  const DECODED_ROW_FN& row, std::string& error) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, "BMP");
  // The caller has capped the raster already; Qt's own default cap is lower than ours.
  QImageReader::setAllocationLimit(0);
  QImage image = reader.read();
  if (image.isNull()) {
    error = reader.errorString().toStdString();
    return false;
  }
  if (image.width() != width || image.height() != height) {
    error = "decoded size differs from the header";
    return false;
  }
  const QImage::Format format = image.format();
  const bool mono = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
  const bool indexed = mono || format == QImage::Format_Indexed8;
  // The colour channels as stored, whatever the alpha says (a premultiplied copy would darken them).
  if (!indexed && format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
    image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) {
    error = "out of memory";
    return false;
  }
  // Qt may reorder a two-colour table (and flip the bits with it); the caller wants the file's own
  // bits, so the swap is undone when the first colour has moved.
  const uint8_t flip = mono && swapped_two_colour_table(file, image) ? 1 : 0;
  // One row at a time, so a large one-bit bitmap is never held at a byte per pixel.
  std::vector<uint8_t> indices(mono ? static_cast<size_t>(width) : 0);
  std::vector<uint32_t> rgb(indexed ? 0 : static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    DECODED_ROW r;
    r.y = y;
    const uchar* line = image.constScanLine(y);
    if (mono) {
      const bool msb_first = format == QImage::Format_Mono;
      for (int32_t x = 0; x < width; ++x) {
        const int shift = msb_first ? 7 - (x & 7) : (x & 7);
        indices[static_cast<size_t>(x)] = static_cast<uint8_t>(((line[x >> 3] >> shift) & 1) ^ flip);
      }
      r.indices = indices.data();
    } else if (indexed) {
      r.indices = line;
    } else {
      const QRgb* pixels = reinterpret_cast<const QRgb*>(line);
      for (int32_t x = 0; x < width; ++x) rgb[static_cast<size_t>(x)] = pixels[x] & 0xFFFFFFu;
      r.rgb = rgb.data();
    }
    row(r);
  }
  return true;
}

}  // namespace platform
