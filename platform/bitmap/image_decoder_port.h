#pragma once
// The image decoder port: the pixels of a bitmap file whose header the caller has checked. The
// desktop program and the tests install the Qt implementation. camtool names the module that holds
// it instead, loaded the first time a bitmap is decoded: a headless run that reads no bitmap never
// loads the graphical libraries. A build without Qt has none, and bitmaps are then refused.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One decoded row, top row first. Indexed bitmaps (1 and 8 bits per pixel) give the colour-table
// index of each pixel, the others 0xRRGGBB.
struct DECODED_ROW {
  int32_t y = 0;  // 0 is the top row
  const uint8_t* indices = nullptr;
  const uint32_t* rgb = nullptr;
};
using DECODED_ROW_FN = std::function<void(const DECODED_ROW&)>;

class IMAGE_DECODER_PORT {
 public:
  virtual ~IMAGE_DECODER_PORT() = default;
  // Decodes a whole BMP file held in memory, width x height pixels as the caller read them from its
  // header; false, with the reason in error, when it cannot.
  virtual bool decode_bmp(const std::vector<uint8_t>& file, int32_t width, int32_t height, const DECODED_ROW_FN& row,
                          std::string& error) = 0;
};

// The installed decoder; without one, the decoder of the named module, loaded on this first call
// (tried once); null when there is none.
IMAGE_DECODER_PORT* image_decoder_port();
// Installs a decoder (null removes it); returns the previous one.
IMAGE_DECODER_PORT* set_image_decoder_port(IMAGE_DECODER_PORT* port);
// The shared module that holds a decoder: looked for beside the program under its file name, then at
// the path given.
void set_image_decoder_module(const std::string& path);
// The module's entry point: extern "C" IMAGE_DECODER_PORT* lumora_image_decoder().
constexpr const char* IMAGE_DECODER_MODULE_ENTRY = "lumora_image_decoder";

}  // namespace platform
