#pragma once
// The image decoder port over QImage (QtGui only: no display or application object is needed).

#include "platform/bitmap/image_decoder_port.h"

namespace platform {

class QT_IMAGE_DECODER : public IMAGE_DECODER_PORT {
 public:
  bool decode_bmp(const std::vector<uint8_t>& file, int32_t width, int32_t height, const DECODED_ROW_FN& row,
                  std::string& error) override;
};

// Installs one process-wide QT_IMAGE_DECODER.
void install_qt_image_decoder();

}  // namespace platform
