#pragma once

#include <cstdint>

// Layer type codes of the layer setup that the readers set and the netlist extraction sorts by.
enum : uint8_t {
  LAYER_TYPE_SIG = 0,
  LAYER_TYPE_PAD = 1,
  LAYER_TYPE_DRI = 2,
  LAYER_TYPE_VIA = 3,
  LAYER_TYPE_VID = 4,
  LAYER_TYPE_CPU = 5,
  LAYER_TYPE_CPL = 6,
  LAYER_TYPE_SKU = 7,
  LAYER_TYPE_SKL = 8,
  LAYER_TYPE_MSU = 9,
  LAYER_TYPE_MSL = 10,
  LAYER_TYPE_SPU = 11,
  LAYER_TYPE_SPL = 12,
  LAYER_TYPE_GD1 = 13,
  LAYER_TYPE_GD5 = 17,
  LAYER_TYPE_PW1 = 23,
  LAYER_TYPE_PW5 = 27,
  LAYER_TYPE_P01 = 36,
  LAYER_TYPE_P99 = 134,
  LAYER_TYPE_PTH = 135,
  LAYER_TYPE_BLI = 137,
  LAYER_TYPE_BUR = 138,
};
