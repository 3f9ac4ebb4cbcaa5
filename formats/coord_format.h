#pragma once
// The 3-byte coordinate format of the Gerber, aperture and NC readers.

#include <cstdint>

enum : uint8_t {
  COORD_LEADING_OMITTED = 0x01,  // digits count from the right; clear: trailing zeros omitted
  COORD_ABSOLUTE = 0x02,
  COORD_METRIC = 0x04,
  COORD_ALL_QUADRANT = 0x08,
};

struct COORD_FORMAT {
  uint8_t flags = COORD_LEADING_OMITTED | COORD_ABSOLUTE;
  uint8_t int_digits = 2;
  uint8_t dec_digits = 4;
  bool operator==(const COORD_FORMAT&) const = default;
};
