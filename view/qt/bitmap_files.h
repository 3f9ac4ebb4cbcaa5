#pragma once
// Bitmap files of the desktop program: the view drawn and written as a 24-bit file, and bitmap
// files read back through a size-limited image reader (the custom toolbar's images).

#include <QImage>
#include <string>

// The image's top-left width x height pixels as a 24-bit file at dpi; false (errno set) on failure.
bool capture_dc_to_file(const std::string& path, const QImage& image, int width, int height, double dpi);
// The main view drawn afresh and written without its overlays, at the screen's logical resolution;
// false without a view or when the drawing did not complete.
bool capture_main_view_to_file(const std::string& path);
// Reads a bitmap file of at most max_pixels pixels (0: the reader's own limit); false for a file
// that is missing, not a bitmap or larger.
bool read_bitmap_file(const std::string& path, QImage& out, uint64_t max_pixels = uint64_t{1} << 24);
