#include "view/qt/bitmap_files.h"

#include <QImageReader>
#include <QScreen>
#include <algorithm>

#include "view/bmp_writer.h"
#include "view/qt/main_view.h"

bool capture_dc_to_file(const std::string& path, const QImage& image, int width, int height, double dpi) {
  if (image.isNull()) return false;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const int w = std::clamp(width, 0, rgb.width()), h = std::clamp(height, 0, rgb.height());
  if (w == 0 || h == 0) return false;
  return write_bmp_rgb32(path, reinterpret_cast<const uint32_t*>(rgb.constBits()), uint32_t(w), uint32_t(h),
                         size_t(rgb.bytesPerLine() / 4), dpi);
}

bool capture_main_view_to_file(const std::string& path) {
  CK4170View* view = main_view();
  // The view is drawn afresh with the visibility of the moment: by board layer each file shows its
  // own layers, not the picture last shown. A pass that did not complete writes no file.
  if (!view || !view->apply_pending_size() || !view->render_view(true)) return false;
  const QImage& frame = view->frame_image();
  const QScreen* screen = view->screen();
  const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
  return capture_dc_to_file(path, frame, frame.width(), frame.height(), dpi);
}

bool read_bitmap_file(const std::string& path, QImage& out, uint64_t max_pixels) {
  QImageReader reader(QString::fromStdString(path), "BMP");
  const QSize size = reader.size();
  if (!size.isValid() || (max_pixels && uint64_t(size.width()) * uint64_t(size.height()) > max_pixels)) return false;
  QImage image;
  if (!reader.read(&image)) return false;
  out = std::move(image);
  return true;
}
