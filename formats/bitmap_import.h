#pragma once
// Bitmap import: a Windows bitmap (BMP) file becomes copper polygons on the current layer, centred on
// the origin. The file's header is read and checked here; the pixels are decoded through the image
// decoder port, reduced to copper and background by an intensity threshold, and traced into
// outlines by the raster tracer.
//
// Every header field is checked against the file before anything is allocated from it; a file that
// fails leaves the job as it was.

#include <cstdint>
#include <string>
#include <vector>

// The bitmap import options of the job's settings ("Import Bitmap Options").
enum : uint8_t {
  BITMAP_DARKER = 0x01,  // copper where the pixel is dark (else where it is light)
};

// The live copy of the settings block's bitmap import options, with the block's defaults (who fills
// it: formats/import_options_pages.h).
struct BITMAP_IMPORT_OPTIONS {
  uint8_t flags = 0;
  double threshold = 20.0;  // "White starts at", percent of full intensity (0..100)
  bool operator==(const BITMAP_IMPORT_OPTIONS&) const = default;
};
extern BITMAP_IMPORT_OPTIONS bitmap_import_options;

// The largest raster imported: 2^28 pixels (16384 x 16384), about 1 GB while decoded.
constexpr uint64_t MAX_BITMAP_PIXELS = uint64_t(1) << 28;

// Bytes the bitmap file format counts with.
constexpr uint32_t BMP_FILE_HEADER_BYTES = 14;
constexpr uint32_t BMP_INFO_HEADER_BYTES = 40;
constexpr uint32_t BMP_CORE_HEADER_BYTES = 12;

enum : uint32_t { BMP_RGB = 0, BMP_RLE8 = 1, BMP_RLE4 = 2, BMP_BITFIELDS = 3 };

struct PALETTE_ENTRY {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// A device-independent bitmap as it is kept in memory: the 40-byte information header followed by
// the colour masks (bit-field bitmaps) and the colour table, and the pixel rows bottom row first.
// Whatever header version or row order a file had, read leaves it in this form.
class CDib {
 public:
  void clear();
  // Reads a whole BMP file held in memory. A file that is not a bitmap or whose header does not fit
  // the file throws the numbered message; an unsupported bit count is refused by the importer, so it
  // is read as far as the header.
  void read(const std::vector<uint8_t>& file, const char* path);
  // The file bytes: "BM", size 0, reserved words 0, offset to bits = (masks + colours) x 4 + 54,
  // the header and tables, then the bits.
  std::vector<uint8_t> file_bytes() const;
  // Writes through a temporary file renamed over the target; false (target untouched) on failure.
  bool write(const char* path) const;
  // The logical palette: one entry per colour-table entry, red, green and blue from the table's
  // blue-green-red order.
  void create_palette();

  int32_t width() const;
  int32_t height() const;
  int bit_count() const;
  uint32_t compression() const;
  int32_t x_resolution() const;  // pixels per metre; 0 when not given
  uint32_t colour_count() const { return colour_count_; }
  uint32_t image_size() const { return static_cast<uint32_t>(bits_.size()); }
  const std::vector<PALETTE_ENTRY>& palette() const { return palette_; }
  const std::vector<uint8_t>& bits() const { return bits_; }
  // The header and tables as written (40 bytes, the masks, the colour table).
  const std::vector<uint8_t>& header() const { return header_; }

  // Builds a bitmap from its parts (the print-to-bitmap code writes what it drew this way).
  void assign(int32_t width, int32_t height, int bit_count, int32_t pixels_per_metre,
              const std::vector<PALETTE_ENTRY>& colours, std::vector<uint8_t> bits);

 private:
  std::vector<uint8_t> header_;
  std::vector<uint8_t> bits_;
  uint32_t mask_words_ = 0;
  uint32_t colour_count_ = 0;
  std::vector<PALETTE_ENTRY> palette_;
};

// Imports the bitmap file onto the current import layer, into staging table 2; true on success.
bool ImportBitmap(const char* path);
