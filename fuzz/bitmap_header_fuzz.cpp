// libFuzzer target of the bitmap header reader: each input is read as a BMP file; a bitmap that is
// accepted must come back unchanged from its own written form, with the bits its header promises.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/bitmap_import.h"
#include "platform/headless/headless_ui.h"
#include "utility/exceptions.h"
#include "utility/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MESSAGES_MODE_SCOPE batch(MESSAGES_BATCH);
  const std::vector<uint8_t> file(data, data + size);
  CDib dib;
  try {
    dib.read(file, "fuzz.bmp");
  } catch (const QTR_EXCEPTION&) {
    platform::headless_ui().reset();
    return 0;
  }
  platform::headless_ui().reset();
  const int bits = dib.bit_count();
  if (bits != 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  if (dib.width() <= 0 || dib.height() <= 0) std::abort();
  if (static_cast<uint64_t>(dib.width()) * static_cast<uint64_t>(dib.height()) > MAX_BITMAP_PIXELS) std::abort();
  if (dib.palette().size() != dib.colour_count()) std::abort();
  if (dib.compression() != BMP_RLE8) {
    const uint64_t row = (static_cast<uint64_t>(dib.width()) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
    if (dib.bits().size() != row * static_cast<uint64_t>(dib.height())) std::abort();
  }
  CDib again;
  again.read(dib.file_bytes(), "again.bmp");
  if (again.header() != dib.header() || again.bits() != dib.bits()) std::abort();
  return 0;
}
