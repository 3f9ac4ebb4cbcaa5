#include "platform/bitmap/image_decoder_port.h"

namespace platform {

namespace {
IMAGE_DECODER_PORT* installed = nullptr;
}

IMAGE_DECODER_PORT* image_decoder_port() { return installed; }

IMAGE_DECODER_PORT* set_image_decoder_port(IMAGE_DECODER_PORT* port) {
  IMAGE_DECODER_PORT* previous = installed;
  installed = port;
  return previous;
}

}  // namespace platform
