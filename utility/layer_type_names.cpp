#include "utility/layer_type_names.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "utility/str_printf.h"

namespace {

const char* const type_names_0_12[] = {"SIG", "PAD", "DRI", "VIA", "VID", "CPU", "CPL",
                                       "SKU", "SKL", "MSU", "MSL", "SPU", "SPL"};

struct TYPE_PAIR {
  const char* name;
  int code;
};
const TYPE_PAIR type_pairs[] = {{"OTH", 33},  {"BOL", 34},  {"NFL", 35},  {"PTH", 135}, {"NTH", 136},
                                {"BLI", 137}, {"BUR", 138}, {"ROU", 139}, {"RPE", 140}, {"RNE", 141},
                                {"RPI", 142}, {"RNI", 143}, {"PLA", 144}, {"SCG", 145}};

}  // namespace

std::string LayerTypeName(int code) {
  if (code >= 0 && code <= 12) return type_names_0_12[code];
  if (code >= 13 && code <= 17) return str_printf("GD%d", code - 12);
  if (code >= 18 && code <= 22) return str_printf("GS%d", code - 17);
  if (code >= 23 && code <= 27) return str_printf("PW%d", code - 22);
  if (code >= 28 && code <= 32) return str_printf("PS%d", code - 27);
  if (code >= 36 && code <= 134) return str_printf("P%02d", code - 35);
  for (const auto& p : type_pairs)
    if (p.code == code) return p.name;
  return {};
}

int LayerTypeFromName(const char* name) {
  if (!name || std::strlen(name) < 2) return -1;
  for (int c = 0; c <= 12; ++c)
    if (strcasecmp(name, type_names_0_12[c]) == 0) return c;
  char first = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  char second = static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])));
  int base = -1;
  if (first == 'G') {
    if (second == 'D') base = 13;
    else if (second == 'S') base = 18;
    else return -1;
  } else if (first == 'P') {
    if (second == 'L') return 144;
    if (second == 'T') return 135;
    if (second == 'S') base = 28;
    else if (second == 'W') base = 23;
    else if (std::isdigit(static_cast<unsigned char>(name[1]))) {
      int n = std::atoi(name + 1);
      return n >= 1 && n <= 99 ? n + 35 : -1;
    } else {
      return -1;
    }
  } else {
    for (const auto& p : type_pairs)
      if (strcasecmp(name, p.name) == 0) return p.code;
    return -1;
  }
  int n = std::atoi(name + 2);
  return n >= 1 && n <= 5 ? base + n - 1 : -1;
}
