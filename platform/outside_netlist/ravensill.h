#pragma once
// The outside netlist conversion library as the netlist engine calls it (only when a caller asks
// for outside conversions; the program never does). This build carries a stand-in that refuses.

#include <cstdint>

extern "C" {

struct RAVENSILL_INIT_RECORD {
  const char* macro;  // the caller's option text, or null
  const char* text;   // filled: options to add to the effective-options text
};

struct RAVENSILL_CONVERT_RECORD {
  const char* path;  // the netlist file just written
  int32_t format;    // 1 upper, 2 inner, 3 lower, 4 plane, 0 combined or final
};

bool InitializeZazadIruziNetlist(RAVENSILL_INIT_RECORD* record);
bool ZazadIruziNetlist(RAVENSILL_CONVERT_RECORD* record);
}
