#include "platform/bitmap/image_decoder_port.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

namespace {

IMAGE_DECODER_PORT* installed = nullptr;
// Whether loading the named module was tried (once per process).
bool module_tried = false;

// The decoder module named by the program; a function's own, since programs name it while their
// statics are built.
std::string& module_name() {
  static std::string name;
  return name;
}

std::filesystem::path executable_folder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// The module beside the program first (an installed program), then where the build put it.
IMAGE_DECODER_PORT* load_module() {
  module_tried = true;
  std::vector<std::string> candidates;
  const std::filesystem::path name = std::filesystem::path(module_name()).filename();
  if (const std::filesystem::path folder = executable_folder(); !folder.empty())
    candidates.push_back((folder / name).string());
  candidates.push_back(module_name());
  for (const std::string& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    // Kept loaded for the rest of the process: the decoder it returns lives in it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    auto entry = reinterpret_cast<IMAGE_DECODER_PORT* (*)()>(dlsym(handle, IMAGE_DECODER_MODULE_ENTRY));
    if (IMAGE_DECODER_PORT* decoder = entry ? entry() : nullptr) return decoder;
    dlclose(handle);
  }
  return nullptr;
}

}  // namespace

IMAGE_DECODER_PORT* image_decoder_port() {
  if (!installed && !module_tried && !module_name().empty()) installed = load_module();
  return installed;
}

IMAGE_DECODER_PORT* set_image_decoder_port(IMAGE_DECODER_PORT* port) {
  IMAGE_DECODER_PORT* previous = installed;
  installed = port;
  return previous;
}

void set_image_decoder_module(const std::string& path) {
  module_name() = path;
  module_tried = false;
}

}  // namespace platform
