// The Qt image decoder installed in the program that links it (the desktop program and the tests); the
// module of qt_image_decoder_module.cpp has no port of its own to install into.

#include "platform/bitmap/qt/qt_image_decoder.h"

namespace platform {

void install_qt_image_decoder() {
  static QT_IMAGE_DECODER decoder;
  set_image_decoder_port(&decoder);
}

}  // namespace platform
