/*
 * Turns a BMP file into copper polygons. The file is read whole, then CDib::read checks its header
 * and rewrites it as a 40-byte header with tables and bottom-up rows. From that form file_bytes
 * builds a fresh BMP for the decoder, whose rows are split into copper and background and traced.
 * The outlines are scaled to database units, staged in element_dbs[2] and centred on the origin.
 * ImportStart comes only after decoding and tracing have succeeded, so an earlier refusal has
 * staged nothing.
 */
#include "formats/bitmap_import.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/expansion_bound.h"
#include "formats/import_commands.h"
#include "formats/import_options.h"
#include "geometry/polygon.h"
#include "geometry/polygon_group.h"
#include "model/el_handle.h"
#include "model/element_db.h"
#include "platform/bitmap/image_decoder_port.h"
#include "platform/bitmap/raster_trace.h"
#include "utility/exceptions.h"
#include "utility/le_codec.h"
#include "utility/messages.h"
#include "utility/numbered_messages.h"
#include "utility/process_state.h"
#include "utility/progress.h"
#include "utility/replace_file.h"
#include "utility/str_printf.h"
#include "utility/text_units.h"

BITMAP_IMPORT_OPTIONS bitmap_import_options;

using namespace le;

namespace {

// The bool exists only to run the registration during static initialisation. The first callback
// tells whether the options still equal their defaults, the second puts them back.
const bool options_registered = register_process_state(
    "bitmap import options", [] { return bitmap_import_options == BITMAP_IMPORT_OPTIONS(); },
    [] { bitmap_import_options = BITMAP_IMPORT_OPTIONS(); });

constexpr int SYNTAX_ERROR_IN_FILE = 33;  // "Syntax error in file '%s'"
constexpr int BIT_COUNT_NOT_SUPPORTED = 131;
constexpr int TEXT_ERROR = 142;  // "%s"
constexpr int COORDINATE_TOO_LARGE = 60;
// In database units: 1000 inches in an inch job, 10 metres in a metric one.
constexpr double COORDINATE_LIMIT = 1000000000.0;
// Stands in when the file gives no positive resolution: 0.2 mm per pixel, or 127 pixels per inch.
constexpr double DEFAULT_PIXELS_PER_METRE = 5000.0;
// The outlines a bitmap may trace into (polygons and their holes).
constexpr int64_t MAX_TRACED_OUTLINES = 100000;
// A file larger than the largest raster at 32 bits per pixel plus its tables is not read at all.
constexpr uint64_t MAX_BITMAP_FILE_BYTES = MAX_BITMAP_PIXELS * 4 + (uint64_t(1) << 20);

// Offsets in the 40-byte information header.
enum : size_t {
  // Counted from the start of the information header, not of the file: the width at 4 is file byte
  // 18.
  INFO_SIZE = 0,
  INFO_WIDTH = 4,
  INFO_HEIGHT = 8,
  INFO_PLANES = 12,
  INFO_BIT_COUNT = 14,
  INFO_COMPRESSION = 16,
  INFO_IMAGE_SIZE = 20,
  INFO_X_RESOLUTION = 24,
  INFO_Y_RESOLUTION = 28,
  INFO_COLOURS_USED = 32,
  INFO_COLOURS_IMPORTANT = 36,
};

// Four-bit bitmaps are absent, so they end in the importer's bit count message.
bool supported_bit_count(int bits) { return bits == 1 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

[[noreturn]] void malformed(const char* path) { throw QTR_EXCEPTION(SYNTAX_ERROR_IN_FILE, path); }

// A picture beyond the raster cap is refused for its size, not for want of memory: nothing was
// allocated yet.
[[noreturn]] void beyond_cap(const char* path, uint64_t width, uint64_t height) {
  const std::string what = str_printf("The picture '%s' is too large: %llu x %llu pixels (at most %llu pixels)", path,
                                      static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                                      static_cast<unsigned long long>(MAX_BITMAP_PIXELS));
  throw QTR_EXCEPTION(TEXT_ERROR, what.c_str());
}

// Row bytes of an uncompressed bitmap: whole 32-bit words.
uint64_t row_bytes(uint64_t width, int bits) { return (width * static_cast<uint64_t>(bits) + 31) / 32 * 4; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CDib

void CDib::clear() {
  header_.clear();
  bits_.clear();
  mask_words_ = 0;
  colour_count_ = 0;
  palette_.clear();
}

// An empty header_ means no bitmap is held, and these getters then give 0 instead of indexing into
// it.
int32_t CDib::width() const { return header_.empty() ? 0 : get_i32(&header_[INFO_WIDTH]); }
int32_t CDib::height() const { return header_.empty() ? 0 : get_i32(&header_[INFO_HEIGHT]); }
int CDib::bit_count() const { return header_.empty() ? 0 : get_u16(&header_[INFO_BIT_COUNT]); }
uint32_t CDib::compression() const { return header_.empty() ? 0 : get_u32(&header_[INFO_COMPRESSION]); }
int32_t CDib::x_resolution() const { return header_.empty() ? 0 : get_i32(&header_[INFO_X_RESOLUTION]); }

void CDib::read(const std::vector<uint8_t>& file, const char* path) {
  clear();
  const uint64_t file_size = file.size();
  // The length test must come first: it covers the reads at bytes 10 and 14 just below as well as
  // the two signature bytes.
  if (file_size < BMP_FILE_HEADER_BYTES + 4 || file[0] != 'B' || file[1] != 'M') malformed(path);
  const uint64_t bits_offset = get_u32(&file[10]);
  const uint64_t header_size = get_u32(&file[BMP_FILE_HEADER_BYTES]);
  const bool core = header_size == BMP_CORE_HEADER_BYTES;
  if (!core && (header_size < BMP_INFO_HEADER_BYTES || header_size > 1024)) malformed(path);
  const uint64_t header_end = BMP_FILE_HEADER_BYTES + header_size;
  // Establishes header_end <= bits_offset <= file_size. The header reads through h and the
  // unsigned subtractions further down rely on this order; without it they could run past the file
  // or wrap.
  if (header_end > file_size || header_end > bits_offset || bits_offset > file_size) malformed(path);

  // Every header version becomes the 40-byte one.
  const uint8_t* h = &file[BMP_FILE_HEADER_BYTES];
  // Starts from zeros, so a field the file's header version lacks reads as 0, such as the
  // resolution of a 12-byte header.
  header_.assign(BMP_INFO_HEADER_BYTES, 0);
  int64_t width, height;
  uint32_t compression = BMP_RGB, colours_used = 0;
  int bits;
  // The 12-byte header holds 16-bit sizes and has no compression, resolution or colour count, so
  // the defaults set above stand.
  if (core) {
    width = get_u16(h + 4);
    height = get_i16(h + 6);
    bits = get_u16(h + 10);
  } else {
    width = get_i32(h + INFO_WIDTH);
    height = get_i32(h + INFO_HEIGHT);
    bits = get_u16(h + INFO_BIT_COUNT);
    compression = get_u32(h + INFO_COMPRESSION);
    colours_used = get_u32(h + INFO_COLOURS_USED);
    // Eight bytes take both resolutions at once, as the vertical one directly follows the
    // horizontal one.
    std::memcpy(&header_[INFO_X_RESOLUTION], h + INFO_X_RESOLUTION, 8);
    put_u32(&header_[INFO_COLOURS_IMPORTANT], get_u32(h + INFO_COLOURS_IMPORTANT));
  }
  put_u32(&header_[INFO_SIZE], BMP_INFO_HEADER_BYTES);
  put_u16(&header_[INFO_PLANES], 1);
  // Stored ahead of the early return because ImportBitmap reads it back for its message. On that
  // path width and height stay 0 and no bits are kept.
  put_u16(&header_[INFO_BIT_COUNT], static_cast<uint16_t>(bits));
  // The importer refuses other bit counts by their own message.
  if (!supported_bit_count(bits)) return;

  const bool top_down = height < 0;
  // The height is 64-bit so that even -2147483648 has an absolute value; the pixel cap below then
  // refuses it.
  height = std::llabs(height);
  if (width <= 0 || height == 0) malformed(path);
  // Each factor is at most 2^31, so the product cannot overflow 64 bits. Past this test both sides
  // are at most 2^28, which is why the casts to int32_t below lose nothing.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > MAX_BITMAP_PIXELS)
    beyond_cap(path, static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  put_i32(&header_[INFO_WIDTH], static_cast<int32_t>(width));
  put_i32(&header_[INFO_HEIGHT], static_cast<int32_t>(height));

  const bool rle = compression == BMP_RLE8;
  const bool bitfields = compression == BMP_BITFIELDS;
  // Accepted are plain rows at each supported depth, RLE8 for bottom-up 8-bit pictures, and bit
  // fields at 16 or 32 bits. RLE4 is refused.
  if (!(compression == BMP_RGB || (rle && bits == 8 && !top_down) || (bitfields && (bits == 16 || bits == 32))))
    malformed(path);
  put_u32(&header_[INFO_COMPRESSION], compression);

  // Bit-field masks follow a short header and sit inside the longer ones (52 bytes and more) at the
  // same place.
  const bool masks_inside = header_size >= BMP_INFO_HEADER_BYTES + 12;
  // Both cases give byte 54 for the usual headers: a 40-byte header ends there, and a 108-byte one
  // holds its masks there.
  const uint64_t masks_start = masks_inside ? BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES : header_end;
  if (bitfields) {
    if (masks_start + 12 > bits_offset) malformed(path);
    mask_words_ = 3;
    header_.insert(header_.end(), &file[masks_start], &file[masks_start] + 12);
  }
  // Masks outside the header push the table back by 12 bytes. With bit fields a 40-byte header has
  // its table at 66, a 124-byte header at 138.
  const uint64_t table_start = bitfields && !masks_inside ? masks_start + 12 : header_end;

  // The colour table: the used-colours value, else the full table of a palette bitmap; no more than
  // fits before the bits.
  const uint64_t entry_bytes = core ? 3 : 4;
  uint64_t colours = colours_used != 0 ? colours_used : (bits <= 8 ? uint64_t(1) << bits : 0);
  if (bits <= 8) colours = std::min<uint64_t>(colours, uint64_t(1) << bits);
  // For an 8-bit file with a 40-byte header and its bits at 1078 this allows (1078 - 54) / 4 = 256
  // entries. The division drops a partial last entry, so the loop below stays before the bits.
  colours = std::min<uint64_t>(colours, (bits_offset - table_start) / entry_bytes);
  colour_count_ = static_cast<uint32_t>(colours);
  put_u32(&header_[INFO_COLOURS_USED], colours_used != 0 ? colour_count_ : 0);
  for (uint64_t k = 0; k < colours; ++k) {
    const uint8_t* e = &file[table_start + k * entry_bytes];
    // Three-byte entries of the old header are widened to four bytes here, so the table in header_
    // has one layout.
    header_.insert(header_.end(), {e[0], e[1], e[2], 0});
  }

  // The bits: all rows of an uncompressed bitmap must be in the file; run-length data runs to the
  // image size the header gives, or to the end of the file.
  const uint64_t available = file_size - bits_offset;
  uint64_t size;
  if (rle) {
    // A 12-byte header never gets here, since its compression is always BMP_RGB; the field
    // therefore exists in h.
    size = get_u32(h + INFO_IMAGE_SIZE);
    if (size == 0) size = available;
    if (size > available) malformed(path);
  } else {
    // Ten pixels at 24 bits take (240 + 31) / 32 * 4 = 32 bytes a row, two of them padding.
    size = row_bytes(static_cast<uint64_t>(width), bits) * static_cast<uint64_t>(height);
    if (size > available) malformed(path);
  }
  const uint8_t* first = &file[bits_offset];
  // Run-length data was refused for top-down files, so size is exactly stride * height and whole
  // rows can be swapped. In a picture of 100 rows, file row 0 goes to row 99.
  if (top_down) {
    // Kept bottom row first like every other bitmap.
    const uint64_t stride = row_bytes(static_cast<uint64_t>(width), bits);
    bits_.resize(size);
    for (uint64_t y = 0; y < static_cast<uint64_t>(height); ++y)
      std::memcpy(&bits_[(static_cast<uint64_t>(height) - 1 - y) * stride], first + y * stride, stride);
  } else {
    bits_.assign(first, first + size);
  }
  put_u32(&header_[INFO_IMAGE_SIZE], static_cast<uint32_t>(bits_.size()));
  create_palette();
}

// The caller gives rows bottom first and padded to 32-bit words; nothing is checked here. The
// compression stays 0, which is BMP_RGB, and there are no masks.
void CDib::assign(int32_t width, int32_t height, int bit_count, int32_t pixels_per_metre,
                  const std::vector<PALETTE_ENTRY>& colours, std::vector<uint8_t> bits) {
  clear();
  header_.assign(BMP_INFO_HEADER_BYTES, 0);
  put_u32(&header_[INFO_SIZE], BMP_INFO_HEADER_BYTES);
  put_i32(&header_[INFO_WIDTH], width);
  put_i32(&header_[INFO_HEIGHT], height);
  put_u16(&header_[INFO_PLANES], 1);
  put_u16(&header_[INFO_BIT_COUNT], static_cast<uint16_t>(bit_count));
  // Must be taken before bits is moved from below.
  put_u32(&header_[INFO_IMAGE_SIZE], static_cast<uint32_t>(bits.size()));
  put_i32(&header_[INFO_X_RESOLUTION], pixels_per_metre);
  put_i32(&header_[INFO_Y_RESOLUTION], pixels_per_metre);
  for (const PALETTE_ENTRY& c : colours) header_.insert(header_.end(), {c.blue, c.green, c.red, 0});
  colour_count_ = static_cast<uint32_t>(colours.size());
  put_u32(&header_[INFO_COLOURS_USED], colour_count_);
  bits_ = std::move(bits);
  create_palette();
}

// Rebuilds palette_ from header_, so the table, mask_words_ and colour_count_ must be in place
// before the call.
void CDib::create_palette() {
  palette_.clear();
  const size_t table = BMP_INFO_HEADER_BYTES + mask_words_ * 4;
  for (uint32_t k = 0; k < colour_count_; ++k) {
    const uint8_t* e = &header_[table + k * 4];
    palette_.push_back({e[2], e[1], e[0], 0});
  }
}

std::vector<uint8_t> CDib::file_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(BMP_FILE_HEADER_BYTES + header_.size() + bits_.size());
  append_u16(out, 0x4D42);  // "BM"
  append_u32(out, 0);
  append_u16(out, 0);
  append_u16(out, 0);
  // An 8-bit bitmap with 256 colours gives 256 * 4 + 14 + 40 = 1078.
  append_u32(out, (mask_words_ + colour_count_) * 4 + BMP_FILE_HEADER_BYTES + BMP_INFO_HEADER_BYTES);
  out.insert(out.end(), header_.begin(), header_.end());
  out.insert(out.end(), bits_.begin(), bits_.end());
  return out;
}

bool CDib::write(const char* path) const {
  const std::vector<uint8_t> bytes = file_bytes();
  REPLACING_FILE file;
  // The chain stops at the first failure, so commit is reached only when all bytes were written.
  return file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit();
}

// ---------------------------------------------------------------------------------------------
// The import

namespace {

// Returns false when the file cannot be opened, measured or read in full, but throws when it is
// too large, before the buffer is allocated.
bool read_whole_file(const char* path, std::vector<uint8_t>& out) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  if (static_cast<uint64_t>(size) > MAX_BITMAP_FILE_BYTES) {
    const std::string what = str_printf("The picture file '%s' is too large: %ld bytes (at most %llu bytes)", path,
                                        size, static_cast<unsigned long long>(MAX_BITMAP_FILE_BYTES));
    throw QTR_EXCEPTION(TEXT_ERROR, what.c_str());
  }
  out.resize(static_cast<size_t>(size));
  return std::fread(out.data(), 1, out.size(), file.get()) == out.size();
}

// Copper or background of each pixel by its intensity: the sum of red, green and blue against the
// threshold's share of full intensity. One-bit pixels are their own brightness (the palette is not
// looked at); a palette index takes its entry's colour, or is a grey level without a palette.
class PIXEL_CLASSIFIER {
 public:
  // Works out the answer for all 256 index values once, so that an indexed pixel costs one lookup.
  PIXEL_CLASSIFIER(const CDib& dib, const BITMAP_IMPORT_OPTIONS& options)
      : one_bit_(dib.bit_count() == 1),
        darker_(options.flags & BITMAP_DARKER),
        limit_(static_cast<int>(std::nearbyint(3 * 256 * std::clamp(options.threshold, 0.0, 100.0) / 100))) {
    for (int k = 0; k < 256; ++k) {
      // Used for indices beyond the palette as well. With a limit of 154, grey 51 (sum 153) is
      // dark and grey 52 (sum 156) is bright.
      int sum = 3 * k;
      if (static_cast<size_t>(k) < dib.palette().size()) {
        const PALETTE_ENTRY& e = dib.palette()[static_cast<size_t>(k)];
        sum = e.red + e.green + e.blue;
      }
      index_copper_[k] = is_copper(one_bit_ ? k != 0 : sum > limit_);
    }
  }

  bool index_copper(uint8_t index) const { return index_copper_[index]; }
  bool rgb_copper(uint32_t rgb) const {
    return is_copper(static_cast<int>((rgb >> 16) & 0xFF) + static_cast<int>((rgb >> 8) & 0xFF) +
                         static_cast<int>(rgb & 0xFF) >
                     limit_);
  }

 private:
  // BITMAP_DARKER inverts the choice: bright pixels are copper without it, dark ones with it.
  bool is_copper(bool bright) const { return bright != darker_; }

  bool one_bit_, darker_;
  int limit_;
  bool index_copper_[256];
};

// Database units per pixel from the horizontal resolution.
double pixel_size(const CDib& dib) {
  const double resolution = dib.x_resolution() > 0 ? dib.x_resolution() : DEFAULT_PIXELS_PER_METRE;
  // At 5000 pixels per metre this is 20, so a pixel is 20000 units in a metric job (0.2 mm) and
  // about 7874 in an inch job (0.007874 inch).
  double size = 100000.0 / resolution;
  if (!job_metric) size /= 2.54;
  return size * 1000;
}

platform::ONE_BIT_RASTER copper_raster(const CDib& dib, const char* path) {
  platform::IMAGE_DECODER_PORT* decoder = platform::image_decoder_port();
  if (!decoder)
    throw QTR_EXCEPTION(std::string("Bitmaps cannot be imported: this program was built without an image decoder"));
  const int32_t width = dib.width(), height = dib.height();
  platform::ONE_BIT_RASTER raster(width, height);
  const PIXEL_CLASSIFIER classify(dib, bitmap_import_options);
  std::string error;
  const bool decoded = decoder->decode_bmp(
      dib.file_bytes(), width, height,
      [&](const platform::DECODED_ROW& row) {
        // Decoder row 0 becomes the highest raster row. The outlines are later scaled without a
        // flip, so raster y must already grow upwards.
        const int32_t y = height - 1 - row.y;
        // A row carries either palette indices or, when indices is null, packed colours with red
        // in bits 16 to 23.
        if (row.indices) {
          for (int32_t x = 0; x < width; ++x)
            if (classify.index_copper(row.indices[x])) raster.set(x, y);
        } else {
          for (int32_t x = 0; x < width; ++x)
            if (classify.rgb_copper(row.rgb[x])) raster.set(x, y);
        }
      },
      error);
  if (!decoded) malformed(path);
  return raster;
}

// The caller owns the result and must test it for null.
lPOLY* outline_polygon(const platform::TRACED_OUTLINE& outline, double scale) {
  std::vector<lPOINT> points;
  points.reserve(outline.points.size());
  for (const platform::TRACED_POINT& p : outline.points)
    points.push_back(
        {static_cast<int32_t>(std::nearbyint(p.x * scale)), static_cast<int32_t>(std::nearbyint(p.y * scale))});
  return lPOLY::from_points(points.data(), static_cast<int>(points.size()));
}

// Each outer outline with the holes that follow it becomes well-formed polygon groups in staging.
void stage_outlines(const std::vector<platform::TRACED_OUTLINE>& outlines, double scale) {
  // Relies on each outer outline being directly followed by its holes. For outer, hole, hole,
  // outer the first pass moves k from 0 to 3 and the second to 4. Holes of an outer that was
  // dropped are still stepped over, so they never attach to the next one.
  for (size_t k = 0; k < outlines.size();) {
    POLYGROUP_LIST list;
    std::unique_ptr<lPOLY> outer(outline_polygon(outlines[k++], scale));
    if (outer && outer->count >= 3) list.first = make_polygroup(outer.release());
    for (; k < outlines.size() && outlines[k].hole; ++k) {
      std::unique_ptr<lPOLY> hole(outline_polygon(outlines[k], scale));
      if (list.first && hole && hole->count >= 3) list.first->add_hole(hole.release());
    }
    if (!list.first) continue;
    list.make_well_formed(true, true, false);
    add_polygon_elements(list.first, nullptr);
  }
}

// Moves the layer's staged elements so that their extent is centred on the origin.
void centre_staged_layer(int layer) {
  LAYER_DATA& staged = element_dbs[2].layers[layer];
  lRECT extent = lRECT::empty();
  staged.bbox(extent, false, false, true);
  // With nothing staged the extent is still the empty, unordered rectangle, which has no centre.
  if (!extent.is_ordered()) return;
  const lPOINT saved = move_delta;
  // The sum is taken in 64 bits because two large coordinates can overflow 32. An extent of 0 to
  // 20000 gives a shift of -10000.
  move_delta = {static_cast<int32_t>(-((static_cast<int64_t>(extent.xmin) + extent.xmax) / 2)),
                static_cast<int32_t>(-((static_cast<int64_t>(extent.ymin) + extent.ymax) / 2))};
  staged.move_all();
  // move_delta is shared state that passes the shift to move_all, so the earlier value goes back
  // afterwards.
  move_delta = saved;
}

}  // namespace

// Failure comes in two ways: false after a message or a user abort, and an exception for a
// malformed or oversized file, a missing decoder or exhausted memory. Callers must handle both.
bool ImportBitmap(const char* path) {
  show_progress("Importing bitmap %s", path);
  std::vector<uint8_t> file;
  if (!read_whole_file(path, file)) {
    file_read_error(path);
    return false;
  }
  CDib dib;
  dib.read(file, path);
  // The CDib has its own copy, so the file's bytes are released before decoding needs its large
  // buffers.
  file.clear();
  file.shrink_to_fit();
  if (!supported_bit_count(dib.bit_count())) {
    show_error_number(BIT_COUNT_NOT_SUPPORTED, dib.bit_count(), path);
    return false;
  }
  // Must be computed while dib still holds its header, which is cleared after decoding.
  const double scale = pixel_size(dib);
  // At 20000 units per pixel, 50000 pixels make exactly the limit and pass, while 50001 are
  // refused. This also keeps the scaled outline points within int32_t.
  if (scale * std::max(dib.width(), dib.height()) > COORDINATE_LIMIT) {
    show_error_number(COORDINATE_TOO_LARGE, str_printf("%.0f", COORDINATE_LIMIT).c_str());
    return false;
  }

  std::vector<platform::TRACED_OUTLINE> outlines;
  {
    // The block ends the raster's life before the polygons are built, and the dib is dropped as
    // soon as the raster exists, which limits peak memory.
    const platform::ONE_BIT_RASTER raster = copper_raster(dib, path);
    dib.clear();
    // Each outline costs the tracer and the job several kilobytes: a picture of many small specks
    // (a checkerboard) would take minutes and gigabytes, so it is refused before it is traced.
    if (platform::outline_count_bound(raster) > MAX_TRACED_OUTLINES) {
      refuse_expansion(
          0, str_printf("The picture traces to more than %lld outlines.", static_cast<long long>(MAX_TRACED_OUTLINES)));
      return false;
    }
    // The callback lets the user stop a long trace; a cancelled trace returns before ImportStart,
    // with no message from here.
    switch (platform::trace_raster(raster, outlines, [] { return user_abort_pending(); })) {
      case platform::TRACE_RESULT::DONE: break;
      case platform::TRACE_RESULT::CANCELLED: return false;
      case platform::TRACE_RESULT::FAILED: throw std::bad_alloc();
    }
  }
  if (!ImportStart(EL_POLYGON, 0)) return false;
  stage_outlines(outlines, scale);
  // Runs last because the centre is known only once all polygons are staged.
  centre_staged_layer(current_el_handle.layer);
  return true;
}
