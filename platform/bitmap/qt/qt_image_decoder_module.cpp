// The Qt image decoder as a module that camtool loads when it first decodes a bitmap.

#include "platform/bitmap/qt/qt_image_decoder.h"

extern "C" __attribute__((visibility("default"))) platform::IMAGE_DECODER_PORT* lumora_image_decoder() {
  static platform::QT_IMAGE_DECODER decoder;
  return &decoder;
}
