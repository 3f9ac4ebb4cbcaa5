/*
 * Loads the netlist engine as a shared library at run time and fills a table with its entry
 * points. trellick_library_path picks the file, a path set beforehand coming first, and open
 * returns an object only when every symbol was found. That object owns the handle, so the function
 * pointers must not be used after it is destroyed.
 */
#include "analysis/trellick_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace {

std::string chosen_path;

template <class FN>
bool look_up(void* handle, const char* name, FN& out) {
  out = reinterpret_cast<FN>(dlsym(handle, name));
  return out != nullptr;
}

std::filesystem::path executable_folder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

TRELLICK_LIBRARY::~TRELLICK_LIBRARY() {
  if (handle_) dlclose(handle_);
}

std::unique_ptr<TRELLICK_LIBRARY> TRELLICK_LIBRARY::open(const std::string& path, std::string& error) {
  std::unique_ptr<TRELLICK_LIBRARY> library(new TRELLICK_LIBRARY);
  library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library->handle_) {
    const char* text = dlerror();
    error = text ? text : path;
    return nullptr;
  }
  void* h = library->handle_;
  TRELLICK_API& a = library->api_;
  const bool complete =
      look_up(h, "tlk_init", a.init) && look_up(h, "tlk_start", a.start) &&
      look_up(h, "tlk_put_dcode_data", a.put_dcode_data) && look_up(h, "tlk_put_NC_data", a.put_NC_data) &&
      look_up(h, "tlk_ready_for_board_data", a.ready_for_board_data) &&
      look_up(h, "tlk_build_layer_data", a.build_layer_data) && look_up(h, "tlk_extract_nets", a.extract_nets) &&
      look_up(h, "tlk_progress_message", a.progress_message) && look_up(h, "tlk_export_net_list", a.export_net_list);
  // Returning here destroys library, whose destructor closes the handle, so a rejected file does
  // not stay open.
  if (!complete) {
    error = path + ": not the netlist engine";
    return nullptr;
  }
  return library;
}

std::string trellick_library_path() {
  if (!chosen_path.empty()) return chosen_path;
  const std::filesystem::path folder = executable_folder();
  std::error_code ec;
  // When the executable's folder could not be read, folder is empty and both candidates are
  // skipped, which leaves the fallback below.
  for (const std::filesystem::path& candidate :
       {folder / "libtrellick.so", folder.parent_path() / "netlist_engine" / "libtrellick.so"})
    if (!folder.empty() && std::filesystem::exists(candidate, ec)) return candidate.string();
#ifdef TRELLICK_BUILD_PATH
  return TRELLICK_BUILD_PATH;
#else
  // A bare name without a slash makes dlopen search the loader's own library paths.
  return "libtrellick.so";
#endif
}

void set_trellick_library_path(const std::string& path) { chosen_path = path; }
