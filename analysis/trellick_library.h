#pragma once
// The netlist engine as the program loads it: libtrellick.so opened at run time and its nine
// exports looked up by name. A run reaches the engine only through this table, so a job that fails
// the host's own checks never loads the library.

#include <memory>
#include <string>

#include "netlist_engine/trellick.h"

struct TRELLICK_API {
  int (*init)(KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) = nullptr;
  int (*start)(KRX_APP_PARAMS*, TLK_PARAM_BLOCK*) = nullptr;
  int (*put_dcode_data)(const KRX_DCODE_DATA*) = nullptr;
  void (*put_NC_data)(const NC_TOOL_TABLE*) = nullptr;
  int (*ready_for_board_data)() = nullptr;
  int (*build_layer_data)(int, pkPOLY*, int) = nullptr;
  int (*extract_nets)(KRX_APP_PARAMS*) = nullptr;
  bool (*progress_message)(const char*) = nullptr;
  int (*export_net_list)() = nullptr;
};

class TRELLICK_LIBRARY {
 public:
  ~TRELLICK_LIBRARY();
  TRELLICK_LIBRARY(const TRELLICK_LIBRARY&) = delete;
  TRELLICK_LIBRARY& operator=(const TRELLICK_LIBRARY&) = delete;

  // The library at the path with all nine exports; null (and the loader's text in error) otherwise.
  static std::unique_ptr<TRELLICK_LIBRARY> open(const std::string& path, std::string& error);
  const TRELLICK_API& api() const { return api_; }

 private:
  TRELLICK_LIBRARY() = default;
  void* handle_ = nullptr;
  TRELLICK_API api_;
};

// Where the program looks for the library: beside the executable, then in the build tree's engine
// folder next to the executable's folder, then the path the build recorded. A test may name another.
std::string trellick_library_path();
void set_trellick_library_path(const std::string& path);
