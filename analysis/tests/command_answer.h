#pragma once
// Sends a command line through the automation link as the control would, for the command tests.

#include <cstdint>
#include <string>

#include "analysis/automation.h"

struct COMMAND_ANSWER {
  int32_t status;
  std::string text;
};

inline COMMAND_ANSWER send_command(QUOTE_DATA& link, const std::string& line) {
  DFM_RESPONSE r;
  r.command = line;
  link.process_cmd(&r);
  return {r.status, r.result};
}
