#pragma once
// Runs camtool in-process and keeps what it printed.

#include <sstream>
#include <string>

#include "tools/camtool.h"

struct CAMTOOL_RESULT {
  int status;
  std::string out, err;
};

inline CAMTOOL_RESULT camtool_run(const camtool::ARGS& args) {
  std::ostringstream out, err;
  const int status = camtool::run(args, out, err);
  return {status, out.str(), err.str()};
}
