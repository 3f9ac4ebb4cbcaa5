#pragma once
// The keys of the extraction options' macro string ("Key=Value, ..."), in table order (the index
// decides prefix ties), with the form each value takes. The engine reads a string by them; a
// driver that takes a string from a user checks it against them first.

#include <strings.h>

#include <cstdint>
#include <string>

enum MACRO_VALUE : uint8_t {
  MACRO_BOOLEAN,  // true when its first character is T or Y, false for any other non-empty value
  MACRO_WORD,     // a prefix of one of the key's words
  MACRO_NUMBER,   // a number within the unit's limits
  MACRO_TEXT,     // any text
  MACRO_IGNORED,  // accepted and ignored
};

struct MACRO_KEY {
  const char* name;
  MACRO_VALUE value;
};

inline constexpr MACRO_KEY MACRO_KEY_TABLE[] = {
    {"AdjacencyData", MACRO_WORD},
    {"BaseFilename", MACRO_TEXT},
    {"CombineLayers", MACRO_BOOLEAN},
    {"ExportFiles", MACRO_BOOLEAN},
    {"IdentifyMidpoints", MACRO_WORD},
    {"DrillMidAny", MACRO_IGNORED},
    {"MinNetSeparation", MACRO_NUMBER},
    {"MinPlaneSize", MACRO_NUMBER},
    {"NetCountReport", MACRO_BOOLEAN},
    {"PhaseTestData", MACRO_BOOLEAN},
    {"AddTestPointsAlso", MACRO_BOOLEAN},
    {"Format2", MACRO_BOOLEAN},
    {"Format4", MACRO_BOOLEAN},
    {"StepAndRepeat", MACRO_BOOLEAN},
    {"IPC356A", MACRO_BOOLEAN},
    {"IPCSoldermaskTestable", MACRO_IGNORED},
    {"Obrounds", MACRO_WORD},
    {"PadstackMidpoint", MACRO_BOOLEAN},
    {"PadstackRound", MACRO_BOOLEAN},
};
inline constexpr int MACRO_KEY_COUNT = static_cast<int>(sizeof MACRO_KEY_TABLE / sizeof MACRO_KEY_TABLE[0]);

// The first key that the name begins (case ignored); -1 for none or an empty name.
inline int macro_key_index(const std::string& name) {
  if (name.empty()) return -1;
  for (int i = 0; i < MACRO_KEY_COUNT; ++i)
    if (strncasecmp(MACRO_KEY_TABLE[i].name, name.c_str(), name.size()) == 0) return i;
  return -1;
}
