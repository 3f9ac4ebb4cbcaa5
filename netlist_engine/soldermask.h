#pragma once
// Which pads and holes the soldermask openings expose, top (flag 0x04) and bottom (flag 0x08), so
// that the endpoints pass and the writers can tell the features a tester can reach.

#include <cstdint>

struct BOARD_NODE;
struct pkPOLY;

constexpr int32_t EXPOSED_UPPER_FLAG = 0x04;
constexpr int32_t EXPOSED_LOWER_FLAG = 0x08;

// The mask node (SKU, MSU, SKL or MSL) of a board-layer number, or null.
BOARD_NODE* mask_node(int board_layer);
// A mask layer's contours are its openings: they are kept in the node's tree as they are, without
// net numbers.
void take_mask_contours(BOARD_NODE& node, pkPOLY* contours, int count);

// Whether a flash of the D code at the position is exposed through the side's soldermask: always
// without an MSU (MSL) layer; otherwise it must lie within the first opening found under it (its
// outline when the D code has one, else the four extreme points of its box).
bool exposed_through_mask(bool upper, int32_t x, int32_t y, uint32_t aperture);

// Sets flags 0x04 and 0x08 on the exposed features; runs only when a side has a mask layer.
void soldermask_pass();
